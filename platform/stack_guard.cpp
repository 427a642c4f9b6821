#include "platform/stack_guard.h"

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

// The report the C runtime gives for a smashed stack, then abnormal end.
[[noreturn]] void ReportStackSmashing() {
    std::fputs("*** stack smashing detected ***: terminated\n", stderr);
    std::abort();
}

}  // namespace

void StackGuardFailure() {
    if (Win32VGetUseNewSBOHandler() != 0)
        RaiseException(kStatusStackBufferOverrun, kExceptionNoncontinuable, 0, nullptr);
    ReportStackSmashing();
}

}  // namespace pcx

// The compiler's stack-protector checks call this when a canary is damaged.
// It is bound inside the module (hidden, never exported), so the module's
// own handler decides, not the runtime's.
extern "C" __attribute__((visibility("hidden"), noreturn)) void __stack_chk_fail(void) {
    pcx::StackGuardFailure();
}
