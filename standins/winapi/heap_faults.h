/*
 * The process heap's counts and made failures, for the tests that make the
 * n-th allocation fail.  One logic for both heaps the module is tested on:
 * the stand-in library's off Windows and the tests' counting versions of
 * the real heap routines on Windows.  This header declares no heap routine
 * of its own, so sources that include windows.h may include it.
 */
#ifndef PCXFILTER_HEAP_FAULTS_H
#define PCXFILTER_HEAP_FAULTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef WINAPI_STANDIN_EXPORT
#define WINAPI_STANDIN_EXPORT __attribute__((visibility("default")))
#endif

/* Test controls.  Allocations are counted from 1 since the last reset; the
 * n-th one (0: none) and, when `failAfter` is set, every later one fails. */
WINAPI_STANDIN_EXPORT void ProcessHeapFailAllocation(uint64_t n, int failAfter);
WINAPI_STANDIN_EXPORT uint64_t ProcessHeapAllocationCount(void);
/* Blocks handed out and not yet freed. */
WINAPI_STANDIN_EXPORT int64_t ProcessHeapLiveBlocks(void);

#ifdef __cplusplus
}

/* For the heap routines behind the controls. */
namespace pcxheapfaults {

/* Counts an allocation about to be made; true when it is to fail. */
bool CountAllocation();
void BlockTaken();
void BlockReleased();

}  // namespace pcxheapfaults
#endif

#endif
