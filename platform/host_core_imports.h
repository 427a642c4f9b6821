// The two routines the module imports from the host's core library.  The
// host (or the stand-in library beside the module) exports them; the module
// calls UTGetGlobalOption once per reader and Win32VGetUseNewSBOHandler only
// when a stack check fails.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#if defined(PCXHOSTCORE_BUILD)
#define PCX_HOST_CORE_ROUTINE __declspec(dllexport)
#else
#define PCX_HOST_CORE_ROUTINE __declspec(dllimport)
#endif
#else
#define PCX_HOST_CORE_ROUTINE __attribute__((visibility("default")))
#endif

extern "C" {

// Copies the value of `option` into `value`, an area of *size bytes; 0 for
// success, non-zero when the option has no value.
PCX_HOST_CORE_ROUTINE int32_t UTGetGlobalOption(int32_t option, void *value, uint32_t *size);

// Non-zero when the host wants a failed stack check raised as an exception.
PCX_HOST_CORE_ROUTINE int32_t Win32VGetUseNewSBOHandler(void);

}  // extern "C"
