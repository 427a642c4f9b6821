// The tests' process-heap controls on Windows.  Off Windows a stand-in
// library serves the module's heap calls; here the module takes its memory
// from the real process heap, so the controls sit in between: the KERNEL32
// HeapAlloc and HeapFree that the loaded module and the test program import
// are redirected to counting versions, which fail allocations on request
// and note every call that does not use the process heap with flags 0.
// The counts and failures are the stand-in library's own
// (standins/winapi/heap_faults.cpp, built into these controls).
#include "tests/windows/heap_controls.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/windows/import_slots.h"

namespace {

std::atomic<uint64_t> callsWithOtherArguments{0};

// KERNEL32's own routines; the program's import slots for them lead to the
// counting versions once they are redirected.
using HeapAllocRoutine = LPVOID(WINAPI *)(HANDLE, DWORD, SIZE_T);
using HeapFreeRoutine = BOOL(WINAPI *)(HANDLE, DWORD, LPVOID);
HeapAllocRoutine kernelHeapAlloc = nullptr;
HeapFreeRoutine kernelHeapFree = nullptr;

template <typename Routine>
Routine KernelRoutine(const char *name) {
    // (Through void (*)(void), the one routine type that converts to any.)
    FARPROC routine = GetProcAddress(GetModuleHandleA("KERNEL32.dll"), name);
    return reinterpret_cast<Routine>(reinterpret_cast<void (*)()>(routine));
}

void NoteArguments(HANDLE heap, DWORD flags) {
    if (heap != GetProcessHeap() || flags != 0)
        ++callsWithOtherArguments;
}

LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    NoteArguments(heap, flags);
    if (pcxheapfaults::CountAllocation())
        return nullptr;
    LPVOID block = kernelHeapAlloc(heap, flags, bytes);
    if (block != nullptr)
        pcxheapfaults::BlockTaken();
    return block;
}

BOOL WINAPI CountingHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    if (block == nullptr)
        return FALSE;
    NoteArguments(heap, flags);
    const BOOL released = kernelHeapFree(heap, flags, block);
    if (released)
        pcxheapfaults::BlockReleased();
    return released;
}

void *ReplacementFor(const char *name) {
    if (lstrcmpA(name, "HeapAlloc") == 0)
        return reinterpret_cast<void *>(&CountingHeapAlloc);
    if (lstrcmpA(name, "HeapFree") == 0)
        return reinterpret_cast<void *>(&CountingHeapFree);
    return nullptr;
}

// The test program's own imports serve the module's objects linked into
// it; the module DLL is loaded here, before any test loads it, and stays
// loaded, so the module the tests load is the redirected one.
bool RedirectBeforeTheTestsStart() {
    kernelHeapAlloc = KernelRoutine<HeapAllocRoutine>("HeapAlloc");
    kernelHeapFree = KernelRoutine<HeapFreeRoutine>("HeapFree");
    pcxtest::RedirectImports(GetModuleHandleA(nullptr), "KERNEL32.dll", &ReplacementFor);
    const char *override = std::getenv("PCXFILTER_MODULE");
    const std::string path = override != nullptr ? override : PCXFILTER_MODULE_PATH;
    if (HMODULE module = LoadLibraryA(path.c_str()))
        pcxtest::RedirectImports(module, "KERNEL32.dll", &ReplacementFor);
    return true;
}

[[maybe_unused]] const bool redirected = RedirectBeforeTheTestsStart();

}  // namespace

extern "C" {

uint64_t ProcessHeapCallsWithOtherArguments(void) { return callsWithOtherArguments.load(); }

}  // extern "C"
