// Bytes and little-endian numbers read through a reader, with the caller's
// end-of-input flag (the instance's, which its save block carries).
//
// Once a read has met the end of the input, or a host routine has failed,
// the flag is set and every read yields kEndOfInput at once, without
// touching the reader, until an absolute seek clears it.
#pragma once

#include <cstdint>

#include "reader/local_reader.h"

namespace pcx {

// The next byte of the input, 0 to 255, or kEndOfInput.  The common path is
// a flag test, a decrement and a load: the flag is 0 there and stays 0, so
// only a refill, the one read that can meet the end, stores it.
inline uint16_t NextByte(LocalReader *reader, uint32_t &endOfInput) {
    if (endOfInput != 0)
        return kEndOfInput;
    if (--reader->remaining >= 0)
        return *reader->cursor++;
    const uint16_t value = RefillBuffer(reader);
    endOfInput = value == kEndOfInput;
    return value;
}

// Little-endian numbers; a byte at the end of the input counts as -1.
inline uint16_t ReadWordLe(LocalReader *reader, uint32_t &endOfInput) {
    const uint16_t low = NextByte(reader, endOfInput);
    const uint16_t high = NextByte(reader, endOfInput);
    return static_cast<uint16_t>(low + 256u * high);
}

inline uint32_t ReadDwordLe(LocalReader *reader, uint32_t &endOfInput) {
    uint32_t value = 0;
    for (uint32_t weight = 1, i = 0; i < 4; ++i, weight <<= 8) {
        const uint16_t byte = NextByte(reader, endOfInput);
        value += (byte == kEndOfInput ? 0xFFFFFFFFu : byte) * weight;
    }
    return value;
}

// An absolute seek clears the flag first, whatever its outcome.
inline int32_t SeekAbsolute(LocalReader *reader, uint32_t &endOfInput, uint32_t position) {
    endOfInput = 0;
    return SeekReader(reader, position);
}

}  // namespace pcx
