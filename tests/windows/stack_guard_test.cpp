// A failed stack check on Windows, for both answers of the host core: the
// non-continuable exception STATUS_STACK_BUFFER_OVERRUN that the host's
// handlers see, or the end of the process through the runtime's report,
// which no handler sees.  Each is shown twice: for a check compiled like
// the module's, which reaches the module's handler linked in with its
// objects and compares the image's canary; and for a check of the loaded
// DLL, which compares the canary its entry point seeded.  And the seeding
// never leaves the canary at 0 or at the image's value.
// Internal test: reaches the module's handler linked in with its objects.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

#include "testkit/event_recorder.h"
#include "testkit/memory_file.h"
#include "pcxfilter/hostkit/session.h"
#include "platform/stack_guard.h"
#include "standins/hostcore/host_core.h"
#include "testkit/module_loader.h"
#include "tests/windows/import_slots.h"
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

// The host core's option routine as a faulty host might have it: it fills
// twice the area it is given.  The module's area for the read buffer option
// is 16 bytes, and the canary lies in the 16-byte slot above it.
int32_t OverlongOption(int32_t, void *value, uint32_t *size) {
    std::memset(value, 0x5a, 2 * *size);
    return 0;
}

void *OverlongOptionFor(const char *name) {
    return lstrcmpA(name, "UTGetGlobalOption") == 0 ? reinterpret_cast<void *>(&OverlongOption) : nullptr;
}

// A session's reader asks the host core for the read buffer option, into
// the area on the loaded DLL's stack that the faulty routine overruns.
void OverrunInTheLoadedDll() {
    pcxtest::RedirectImports(LoadLibraryA(PCXFILTER_MODULE_PATH), "pcxhostcore.dll", &OverlongOptionFor);
    pcxtest::MemoryFile file;
    pcxtest::EventRecorder host;
    pcxhost::Session session(pcxtest::Routines(), file.hostFile(), &host);
}

struct Overrun {
    const char *name;
    void (*run)();
};

struct HostHandler {
    const char *name;
    void (*install)();
};

void PrintTo(const Overrun &overrun, std::ostream *out) { *out << overrun.name; }
void PrintTo(const HostHandler &handler, std::ostream *out) { *out << handler.name; }

const auto kOverruns = testing::Values(Overrun{"ModuleObjects", &pcxtest::OverrunLocalArray},
                                       Overrun{"LoadedDll", &OverrunInTheLoadedDll});

class HostWantsTheException : public testing::TestWithParam<std::tuple<Overrun, HostHandler>> {};

TEST_P(HostWantsTheException, HandlerSeesTheNonContinuableOverrun) {
    const auto [overrun, handler] = GetParam();
    EXPECT_EXIT(
        {
            handler.install();
            Win32VSetUseNewSBOHandler(1);
            overrun.run();
        },
        testing::ExitedWithCode(kHandlerSawOverrun), "handler saw 0xC0000409, non-continuable");
}

INSTANTIATE_TEST_SUITE_P(StackGuard, HostWantsTheException,
                         testing::Combine(kOverruns,
                                          testing::Values(HostHandler{"Vectored", &InstallVectoredHandler},
                                                          HostHandler{"Unhandled", &InstallUnhandledExceptionFilter})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class OtherwiseTheRuntime : public testing::TestWithParam<Overrun> {};

TEST_P(OtherwiseTheRuntime, EndsTheProcessPastEveryHandler) {
    EXPECT_EXIT(
        {
            InstallVectoredHandler();
            InstallUnhandledExceptionFilter();
            Win32VSetUseNewSBOHandler(0);
            GetParam().run();
        },
        testing::ExitedWithCode(static_cast<int>(pcx::kStatusStackBufferOverrun)),
        "\\*\\*\\* stack smashing detected \\*\\*\\*: terminated");
}

INSTANTIATE_TEST_SUITE_P(StackGuard, OtherwiseTheRuntime, kOverruns,
                         [](const testing::TestParamInfo<Overrun> &info) { return info.param.name; });

// Entropies whose first candidate canary, found by inverting the mixing,
// would be 0 or the image's value: the seeding moves on to the next.
TEST(StackGuard, SeedingYieldsNeitherZeroNorTheImagesCanary) {
    for (const std::uint64_t entropy : {0x61c8864680b583ebu, 0x90ef6fcfe469f5c8u}) {
        const std::uintptr_t canary = pcx::StackGuardFrom(entropy);
        EXPECT_NE(canary, 0u) << std::hex << entropy;
        EXPECT_NE(canary, pcx::kUnseededStackGuard) << std::hex << entropy;
        EXPECT_EQ(canary & 0xff, 0u) << std::hex << entropy;
    }
}

}  // namespace
