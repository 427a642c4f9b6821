/*
 * Forwards allocation and release to the process heap; new blocks are not zeroed, as no flag asks
 * for it.
 */
#include "platform/process_heap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "standins/winapi/winapi_standin.h"
#endif

namespace pcx {

void *HeapAllocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

bool HeapRelease(void *block) { return HeapFree(GetProcessHeap(), 0, block) != 0; }

}  // namespace pcx
