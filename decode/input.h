// The reads of the decoding steps: through the instance's reader, with its
// end-of-input flag.
#pragma once

#include "instance/filter_instance.h"
#include "reader/byte_reads.h"

namespace pcx {

inline uint16_t NextByte(FilterInstance *instance) {
    return NextByte(instance->reader, instance->saveBlock.endOfInput);
}

inline uint16_t ReadWordLe(FilterInstance *instance) {
    return ReadWordLe(instance->reader, instance->saveBlock.endOfInput);
}

inline uint32_t ReadDwordLe(FilterInstance *instance) {
    return ReadDwordLe(instance->reader, instance->saveBlock.endOfInput);
}

// Clears endOfInput first, whatever the outcome.
inline int32_t SeekAbsolute(FilterInstance *instance, uint32_t position) {
    return SeekAbsolute(instance->reader, instance->saveBlock.endOfInput, position);
}

// Leaves endOfInput alone.
inline int32_t SeekRelative(FilterInstance *instance, int32_t offset, SeekOrigin origin) {
    return SeekFrom(instance->reader, offset, origin);
}

}  // namespace pcx
