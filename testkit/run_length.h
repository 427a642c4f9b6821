// Run-length decoding of one line in its plainest form: a byte with both
// top bits set is a run of (byte & 0x3F) copies of the byte behind it, any
// other byte stands for itself, and a run is cut at the line's end.  The
// reference the tests compare the module's decoding with, and the floor
// the benchmarks measure it against; the module does not use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pcxtest {

// Decodes one line of `total` bytes from `input` (anything with a
// `bool Next(uint8_t &byte)` that answers false at the end) into `line`.
// False when the input ended first, the line decoded as far as it got.
template <typename Input>
inline bool RunLengthLine(Input &input, uint8_t *line, uint32_t total) {
    uint32_t j = 0;
    while (j < total) {
        uint8_t code;
        if (!input.Next(code))
            return false;
        if (code < 0xC0) {
            line[j++] = code;
            continue;
        }
        uint8_t value;
        if (!input.Next(value))
            return false;
        const uint32_t count = std::min<uint32_t>(code & 0x3F, total - j);
        std::memset(line + j, value, count);
        j += count;
    }
    return true;
}

// Bytes already in memory.
struct SpanInput {
    const uint8_t *cursor;
    const uint8_t *end;

    bool Next(uint8_t &byte) {
        if (cursor == end)
            return false;
        byte = *cursor++;
        return true;
    }
};

}  // namespace pcxtest
