// A failed stack check on Windows, for both answers of the host core: the
// non-continuable exception STATUS_STACK_BUFFER_OVERRUN that the host's
// handlers see, or the end of the process through the runtime's report,
// which no handler sees.  The failing check is compiled like the module's
// and reaches the module's handler, linked in with its objects.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/stack_guard.h"
#include "standins/hostcore/host_core.h"
#include "tests/windows/overrun.h"

namespace {

// The exit status by which a test's handler says that it saw the overrun.
constexpr int kHandlerSawOverrun = 71;

[[noreturn]] void ReportAndExit(const EXCEPTION_RECORD &record) {
    std::fprintf(stderr, "handler saw 0x%08lX%s\n", record.ExceptionCode,
                 (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) != 0 ? ", non-continuable" : "");
    std::fflush(stderr);
    std::_Exit(kHandlerSawOverrun);
}

LONG CALLBACK VectoredHandler(EXCEPTION_POINTERS *exception) {
    if (exception->ExceptionRecord->ExceptionCode == pcx::kStatusStackBufferOverrun)
        ReportAndExit(*exception->ExceptionRecord);
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS *exception) {
    ReportAndExit(*exception->ExceptionRecord);
}

void InstallVectoredHandler() { AddVectoredExceptionHandler(1, &VectoredHandler); }

void InstallUnhandledExceptionFilter() { SetUnhandledExceptionFilter(&UnhandledExceptionHandler); }

struct HostHandler {
    const char *name;
    void (*install)();
};

void PrintTo(const HostHandler &handler, std::ostream *out) { *out << handler.name; }

class HostWantsTheException : public testing::TestWithParam<HostHandler> {};

TEST_P(HostWantsTheException, HandlerSeesTheNonContinuableOverrun) {
    EXPECT_EXIT(
        {
            GetParam().install();
            Win32VSetUseNewSBOHandler(1);
            pcxtest::OverrunLocalArray();
        },
        testing::ExitedWithCode(kHandlerSawOverrun), "handler saw 0xC0000409, non-continuable");
}

INSTANTIATE_TEST_SUITE_P(StackGuard, HostWantsTheException,
                         testing::Values(HostHandler{"Vectored", &InstallVectoredHandler},
                                         HostHandler{"Unhandled", &InstallUnhandledExceptionFilter}),
                         [](const testing::TestParamInfo<HostHandler> &info) { return info.param.name; });

TEST(StackGuard, OtherwiseTheRuntimeEndsTheProcessPastEveryHandler) {
    EXPECT_EXIT(
        {
            InstallVectoredHandler();
            InstallUnhandledExceptionFilter();
            Win32VSetUseNewSBOHandler(0);
            pcxtest::OverrunLocalArray();
        },
        testing::ExitedWithCode(static_cast<int>(pcx::kStatusStackBufferOverrun)),
        "\\*\\*\\* stack smashing detected \\*\\*\\*: terminated");
}

}  // namespace
