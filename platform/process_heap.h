// The module's only source of memory: the process heap of the host's
// process, with no flags.  Off Windows the same three calls come from a
// stand-in library.
#pragma once

#include <cstddef>

namespace pcx {

// A block of `bytes` bytes (0 is a valid size), or null.
void *HeapAllocate(std::size_t bytes);

// Returns the block to the heap; true when the heap reports it released.
bool HeapRelease(void *block);

}  // namespace pcx
