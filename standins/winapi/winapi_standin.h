/*
 * A stand-in, off Windows, for the few Windows API routines the module
 * imports: the process heap and RaiseException.  Same names, same argument
 * lists, plain C types.  A test controls the heap through the
 * ProcessHeap... routines of heap_faults.h, which Windows does not have.
 */
#ifndef PCXFILTER_WINAPI_STANDIN_H
#define PCXFILTER_WINAPI_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#include "standins/winapi/heap_faults.h"

#ifdef __cplusplus
extern "C" {
#endif

WINAPI_STANDIN_EXPORT void *GetProcessHeap(void);
WINAPI_STANDIN_EXPORT void *HeapAlloc(void *heap, uint32_t flags, size_t bytes);
WINAPI_STANDIN_EXPORT int HeapFree(void *heap, uint32_t flags, void *block);

/* Reports the exception on standard error and ends the process with status
 * 3: there is no handler to unwind to off Windows. */
WINAPI_STANDIN_EXPORT void RaiseException(uint32_t code, uint32_t flags, uint32_t argumentCount,
                                          const uintptr_t *arguments);

#ifdef __cplusplus
}
#endif

#endif
