// The layout of a fuzz input: the file's bytes, then a tail of kTailSize
// bytes that chooses how the host drives the module.  An input shorter than
// the tail is all tail, read as if zeros followed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pcxrobust {

inline constexpr size_t kTailSize = 12;

// Each byte of the tail, in order.  Values are taken modulo the number of
// choices, so every byte value means something.
struct FuzzTail {
    uint8_t fileChoice = 0;    // kFileIds
    uint8_t bufferChoice = 0;  // kReadBufferKb: option 112
    uint8_t hostFile = 0;      // bit 0: no 64-bit slots; bit 1: fileInfo refuses them;
                               // bits 2-4: kReadChunks; bit 5: reads claim all they were asked for
    uint8_t breakPolicy = 0;   // BreakPolicy
    uint8_t everyMinus1 = 0;   // k - 1 for the policies that count lines; bits 5-7: the
                               // re-entrant call comes at occurrence 1 + this of its place
    uint8_t saveAtStep = 0;    // take a save point once this many line steps passed; 0 none
    uint8_t restore = 0;       // bits 0-1: RestoreMode; bits 2-7: restore after 4 x this many further steps
    uint8_t fileFault = 0;     // 0 none, else 1 + routine (modulo 7); bit 7: and every later call
    uint8_t fileFaultCall = 0; // the failing call is this + 1
    uint8_t heapFault = 0;     // bits 0-6: the failing allocation, 0 none; bit 7: and every later one
    uint8_t sections = 0;      // visit at most 1 + this modulo 8 sections
    uint8_t flags = 0;         // bit 0: report each section twice; bits 1-3: Reentry;
                               // bits 4-5: ReentryPlace; bit 6: faults stay armed
                               // through the restore

    std::array<uint8_t, kTailSize> Bytes() const;
    static FuzzTail FromBytes(const uint8_t *tail, size_t size);
};

inline constexpr uint16_t kFileIds[] = {1502, 1539, 5002, 1503};
// Option 112 in kilobytes; choice 0 leaves the option unset.
inline constexpr uint32_t kReadBufferKb[] = {0, 0, 1, 3, 16, 64, 0x400000, 0xFFFFFFFFu};
inline constexpr uint32_t kReadChunks[] = {0, 1, 2, 3, 7, 64, 511, 1000};

enum class BreakPolicy : uint8_t {
    ToSectionEnd,  // go on after every line, stop after the section's last
    StopEvery,     // stop after every k-th line step as well
    Linger,        // answer 0 to the section's last break, then go on for k steps
};
inline constexpr int kBreakPolicies = 3;

enum class RestoreMode : uint8_t { None, SameStream, FreshStream };
inline constexpr int kRestoreModes = 3;

// A call back into the module that a host makes from its own routines.
enum class Reentry : uint8_t {
    None,
    StreamClose,
    SeekToAnotherSection,  // VwSetData and VwStreamSeek
    StreamSection,
    StreamRead,
    StreamOpen,
    FreeProc,
    LocalDown,
};

// Where the host makes it.
enum class ReentryPlace : uint8_t { FileRead, OutAbort, OutBreak, OutScanLine };

inline std::array<uint8_t, kTailSize> FuzzTail::Bytes() const {
    return {fileChoice, bufferChoice, hostFile, breakPolicy, everyMinus1, saveAtStep,
            restore,    fileFault,    fileFaultCall, heapFault, sections,    flags};
}

inline FuzzTail FuzzTail::FromBytes(const uint8_t *tail, size_t size) {
    uint8_t b[kTailSize] = {};
    for (size_t i = 0; i < size && i < kTailSize; ++i)
        b[i] = tail[i];
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11]};
}

}  // namespace pcxrobust
