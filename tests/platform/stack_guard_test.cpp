// A failed stack check ends the process the way the host asks for: raised
// as the non-continuable overrun exception 0xC0000409, or through the
// runtime's standard report.  (Off Windows the RaiseException stand-in
// reports the exception and exits with status 3.)
// Internal test: calls the module's StackGuardFailure directly.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/stack_guard.h"
#include "standins/hostcore/host_core.h"

// What the compiler's checks call; this program links the module's objects,
// so the name is bound to the module's handler here as inside the module.
extern "C" void __stack_chk_fail(void);

namespace {

constexpr const char *kRaisedOverrun = "RaiseException: code 0xC0000409 flags 0x1 ";
constexpr const char *kStandardReport = "\\*\\*\\* stack smashing detected \\*\\*\\*";

class StackGuardDeathTest : public testing::Test {
protected:
    // The child runs this program afresh, which suits the sanitizers.
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StackGuardDeathTest, HostWantingTheExceptionGetsTheOverrunRaised) {
    EXPECT_EXIT(
        {
            Win32VSetUseNewSBOHandler(1);
            pcx::StackGuardFailure();
        },
        testing::ExitedWithCode(3), kRaisedOverrun);
}

TEST_F(StackGuardDeathTest, OtherHostsGetTheStandardReport) {
    EXPECT_EXIT(
        {
            Win32VSetUseNewSBOHandler(0);
            pcx::StackGuardFailure();
        },
        testing::KilledBySignal(SIGABRT), kStandardReport);
}

// Any non-zero answer means yes.
TEST_F(StackGuardDeathTest, AnyNonZeroAnswerAsksForTheException) {
    EXPECT_EXIT(
        {
            Win32VSetUseNewSBOHandler(-2);
            pcx::StackGuardFailure();
        },
        testing::ExitedWithCode(3), kRaisedOverrun);
}

TEST_F(StackGuardDeathTest, CompilerChecksReachTheModulesHandler) {
    EXPECT_EXIT(
        {
            Win32VSetUseNewSBOHandler(1);
            __stack_chk_fail();
        },
        testing::ExitedWithCode(3), kRaisedOverrun);
    EXPECT_EXIT(
        {
            Win32VSetUseNewSBOHandler(0);
            __stack_chk_fail();
        },
        testing::KilledBySignal(SIGABRT), kStandardReport);
}

}  // namespace
