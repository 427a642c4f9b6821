// The tests' process-heap controls on Windows: the routines of
// standins/winapi/winapi_standin.h, declared again for the sources that
// include windows.h (whose heap routines that header's would clash with),
// and one that only Windows has.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void ProcessHeapFailAllocation(uint64_t n, int failAfter);
uint64_t ProcessHeapAllocationCount(void);
int64_t ProcessHeapLiveBlocks(void);

/* Heap calls of the module that named another heap than the process heap,
 * or flags other than 0, since the program started. */
uint64_t ProcessHeapCallsWithOtherArguments(void);

#ifdef __cplusplus
}
#endif
