// What the Windows heap controls add to those of
// standins/winapi/winapi_standin.h, which every test program has on every
// platform.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Heap calls of the module that named another heap than the process heap,
 * or flags other than 0, since the program started. */
uint64_t ProcessHeapCallsWithOtherArguments(void);

#ifdef __cplusplus
}
#endif
