/*
 * The host's utility and core library routines that the module imports,
 * and a small stand-in for them.  The module calls UTGetGlobalOption once per
 * reader (option 112, the read buffer in kilobytes) and
 * Win32VGetUseNewSBOHandler when a stack check fails.  A host that defines
 * and exports its own UTGetGlobalOption takes precedence over the stand-in.
 * The setters let a host or a test give the answers.
 */
#ifndef PCXFILTER_HOST_CORE_H
#define PCXFILTER_HOST_CORE_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(PCXHOSTCORE_BUILD)
#define HOST_CORE_API __declspec(dllexport)
#else
#define HOST_CORE_API __declspec(dllimport)
#endif
#else
#define HOST_CORE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Copy the value of `option` into `value` (an area of *size bytes, at most
 * 16 used).  0 for success; non-zero when the option has no value. */
HOST_CORE_API int32_t UTGetGlobalOption(int32_t option, void *value, uint32_t *size);

/* Non-zero when the host wants a failed stack check raised as an exception
 * rather than reported by the runtime. */
HOST_CORE_API int32_t Win32VGetUseNewSBOHandler(void);

/* Give `option` the first `size` bytes (at most 16) of `value`. */
HOST_CORE_API void UTSetGlobalOption(int32_t option, const void *value, uint32_t size);
/* Take the value of `option` away: UTGetGlobalOption then fails for it. */
HOST_CORE_API void UTClearGlobalOption(int32_t option);
HOST_CORE_API void Win32VSetUseNewSBOHandler(int32_t useNewHandler);

#ifdef __cplusplus
}
#endif

#endif
