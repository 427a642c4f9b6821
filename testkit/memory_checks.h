// What the MemorySanitizer build adds to a host's reading of the bytes it is
// handed.  Hashing a byte uses it in no way MemorySanitizer reports (only a
// branch, an address or a system call on it does), so the host asks for the
// check itself; in other builds this is nothing.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#include <sanitizer/msan_interface.h>
#define PCX_MEMORY_SANITIZER 1
#endif
#endif

namespace pcxrobust {

// Reports, and stops at, the first of the `count` bytes at `bytes` that is
// not initialised.
inline void RequireInitialised([[maybe_unused]] const void *bytes, [[maybe_unused]] size_t count) {
#ifdef PCX_MEMORY_SANITIZER
    __msan_check_mem_is_initialized(bytes, count);
#endif
}

}  // namespace pcxrobust
