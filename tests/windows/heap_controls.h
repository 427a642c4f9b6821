// The tests' process-heap controls on Windows: those of the stand-in
// library off Windows (standins/winapi/heap_faults.h, which sources that
// include windows.h can include), and one that only Windows has.
#pragma once

#include <stdint.h>

#include "standins/winapi/heap_faults.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Heap calls of the module that named another heap than the process heap,
 * or flags other than 0, since the program started. */
uint64_t ProcessHeapCallsWithOtherArguments(void);

#ifdef __cplusplus
}
#endif
