// What the Windows DLL holds in place of a C runtime.  It links none, so its
// only imports are KERNEL32 and the host's core library, and nothing runs
// when a process or thread attaches or detaches but what a runtime's DLL
// start-up does before the DLL's own code: seeding the stack canary.
#include <windows.h>

#include <cstddef>

#include "platform/stack_guard.h"

// KERNEL32's memory routines under names of their own: the Windows headers
// turn RtlMoveMemory and RtlFillMemory into calls of memmove and memset.
extern "C" __declspec(dllimport) void WINAPI KernelMoveMemory(void *to, const void *from, SIZE_T bytes)
    __asm__("RtlMoveMemory");
extern "C" __declspec(dllimport) void WINAPI KernelFillMemory(void *to, SIZE_T bytes, BYTE value)
    __asm__("RtlFillMemory");

extern "C" {

// The DLL's entry point.  The loader calls it, under its lock, with the
// process attach before any other routine of the DLL can run, and once per
// mapping of the image, so the canary is seeded exactly once and before the
// first checked frame.  Itself unchecked, as its frame is live while the
// canary changes.  Past that, every attach and detach succeeds without work.
__attribute__((no_stack_protector)) BOOL WINAPI PcxDllEntry(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        pcx::SeedStackGuard(module);
    return TRUE;
}

// The C routines the module's code and the compiler's own copies call.
void *memcpy(void *to, const void *from, std::size_t bytes) {
    KernelMoveMemory(to, from, bytes);
    return to;
}

void *memset(void *to, int value, std::size_t bytes) {
    KernelFillMemory(to, bytes, static_cast<BYTE>(value));
    return to;
}

std::size_t strlen(const char *text) { return static_cast<std::size_t>(lstrlenA(text)); }

}  // extern "C"
