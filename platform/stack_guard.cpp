#include "platform/stack_guard.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "standins/hostcore/host_core.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "standins/winapi/winapi_standin.h"
#endif

namespace pcx {

namespace {

constexpr char kStackSmashingReport[] = "*** stack smashing detected ***: terminated\n";

#if defined(_WIN32)
// The report the Windows runtimes give for a smashed stack: the message on
// standard error, then the process ends with the overrun status, through
// fail-fast where the processor offers it, so that no handler of the
// damaged process runs.  (The DLL links no C runtime; see windows_dll.cpp.)
[[noreturn]] void ReportStackSmashing() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(error, kStackSmashingReport, sizeof kStackSmashingReport - 1, &written, nullptr);
    }
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE))
        __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
    TerminateProcess(GetCurrentProcess(), kStatusStackBufferOverrun);
    __builtin_unreachable();
}
#else
// The report the C runtime gives for a smashed stack, then abnormal end.
[[noreturn]] void ReportStackSmashing() {
    std::fputs(kStackSmashingReport, stderr);
    std::abort();
}
#endif

}  // namespace

void StackGuardFailure() {
    if (Win32VGetUseNewSBOHandler() != 0)
        RaiseException(kStatusStackBufferOverrun, kExceptionNoncontinuable, 0, nullptr);
    ReportStackSmashing();
}

}  // namespace pcx

// The compiler's stack-protector checks call this when a canary is damaged.
// It is bound inside the module (hidden, never exported), so the module's
// own handler decides, not the runtime's.  A Windows DLL exports only the
// names of its module definition file, so there it needs no mark.
#if defined(_WIN32)
#define PCX_MODULE_LOCAL

// mingw-w64's checks compare against this one canary (glibc keeps its own
// per thread).  The module does no work when the DLL loads, so nothing could
// randomise it: it is a fixed terminator value, read-only, whose zero,
// line-feed and 0xFF bytes keep the string routines behind most overruns
// from writing it back intact.
extern "C" const uintptr_t __stack_chk_guard = 0xff0a00000000ff00u;
#else
#define PCX_MODULE_LOCAL __attribute__((visibility("hidden")))
#endif
extern "C" PCX_MODULE_LOCAL __attribute__((noreturn)) void __stack_chk_fail(void) {
    pcx::StackGuardFailure();
}
