// The buffered reader between the decoder and the host's file object.
//
// Every byte of the input reaches the decoder through NextByte.  The host's
// file object is read in blocks of the reader's buffer size; running out of
// input yields kEndOfInput and sets the instance's endOfInput flag, which
// stays set (and makes NextByte answer at once) until an absolute seek.
//
// Positions leaving or entering the reader are unsigned 32-bit byte offsets,
// so inputs of up to 4 GiB - 1 bytes can be addressed.
#pragma once

#include <cstdint>

#include "host/host_interface.h"

struct LocalReader {
    int32_t remaining;       // bytes behind the cursor not yet taken
    uint32_t filled;         // bytes the last refill put into the buffer
    int64_t bufferPos;       // input position of the buffer's first byte
    const uint8_t *cursor;   // the next byte to take
    HostFile *hostFile;      // borrowed; null for a detached reader
    void *selfAllocation;    // this record's own allocation
    uint8_t *buffer;         // owned, bufferSize bytes
    uint32_t bufferSize;
    uint32_t inUse;          // non-zero while a stream routine reads through it
    uint32_t inHostCall;     // non-zero while one of the host file's routines runs
};

namespace pcx {

inline constexpr uint16_t kEndOfInput = 0xFFFF;
inline constexpr uint32_t kDefaultReadBufferKb = 2;

// Creates a reader over `file`, its buffer sized by the host's
// OptionReadBufferKb; null without memory, with nothing left allocated.
LocalReader *CreateLocalReader(HostFile *file);

// Releases the reader's buffer and record; true when the record was released.
bool DestroyLocalReader(LocalReader *reader);

// Brings the next block into the buffer and takes its first byte, or answers
// kEndOfInput (end of input, or a failing host routine).
uint16_t RefillBuffer(LocalReader *reader);

uint32_t ReaderPosition(const LocalReader *reader);

// Moves within the buffer when `position` lies in it, otherwise empties the
// reader and seeks the host's file; 0, or -1 when the host's seek failed.
int32_t SeekReader(LocalReader *reader, uint32_t position);

enum class SeekOrigin : uint16_t { Start = 0, Current = 1, End = 2 };

// Seek by `offset` from `origin`; leaves the instance's endOfInput alone.
int32_t SeekFrom(LocalReader *reader, int32_t offset, SeekOrigin origin);

// Whether the reader is inside a routine of the host's file object, which
// returns into the reader and the decoding that called it.
inline bool InHostCall(const LocalReader *reader) { return reader->inHostCall != 0; }

}  // namespace pcx
