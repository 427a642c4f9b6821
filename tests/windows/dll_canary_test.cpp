// The module DLL's stack canary is its process's own: the entry point seeds
// it when the DLL is loaded, so the loaded DLL no longer holds the value of
// its image, and two processes get different ones.  The canary is read in
// the loaded DLL itself, at the place its symbol table gives.
// Internal test: compares the module's unseeded canary.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/stack_guard.h"
#include "tests/windows/dll_canary.h"

namespace {

testing::AssertionResult IsSeeded(std::uintptr_t canary) {
    if (canary == pcx::kUnseededStackGuard)
        return testing::AssertionFailure() << "the image's fixed value";
    if (canary == 0 || (canary & 0xff) != 0)
        return testing::AssertionFailure() << std::hex << canary << " is 0 or has a non-zero lowest byte";
    return testing::AssertionSuccess();
}

// The probe program's path: beside this program.
std::string ProbePath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + PCX_CANARY_PROBE_NAME;
}

// What the probe prints: the DLL's canary in a process of its own.
std::optional<std::uintptr_t> CanaryOfANewProcess() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE output = nullptr;
    HANDLE probeOutput = nullptr;
    if (!CreatePipe(&output, &probeOutput, &inheritable, 0))
        return std::nullopt;
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = probeOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = "\"" + ProbePath() + "\"";
    PROCESS_INFORMATION probe{};
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &probe);
    CloseHandle(probeOutput);
    std::string text;
    char chunk[64];
    for (DWORD read = 0; started && ReadFile(output, chunk, sizeof chunk, &read, nullptr) && read > 0;)
        text.append(chunk, read);
    CloseHandle(output);
    if (!started)
        return std::nullopt;
    WaitForSingleObject(probe.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(probe.hProcess, &status);
    CloseHandle(probe.hThread);
    CloseHandle(probe.hProcess);
    if (status != 0 || text.empty())
        return std::nullopt;
    return static_cast<std::uintptr_t>(std::stoull(text, nullptr, 16));
}

TEST(DllCanary, LoadedDllHoldsASeededCanaryWhereItsImageHoldsTheFixedOne) {
    const std::optional<pcxtest::CanaryPlace> place = pcxtest::FindCanary(PCXFILTER_MODULE_PATH);
    ASSERT_TRUE(place) << "no __stack_chk_guard in the symbol table of " << PCXFILTER_MODULE_PATH;
    // The place found is the canary's: the image holds its unseeded value there.
    EXPECT_EQ(place->valueInFile, pcx::kUnseededStackGuard);
    const HMODULE module = LoadLibraryA(PCXFILTER_MODULE_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(IsSeeded(pcxtest::LoadedCanary(module, *place)));
    FreeLibrary(module);
}

TEST(DllCanary, DiffersFromProcessToProcess) {
    const std::optional<std::uintptr_t> first = CanaryOfANewProcess();
    const std::optional<std::uintptr_t> second = CanaryOfANewProcess();
    ASSERT_TRUE(first && second) << "the probe " << ProbePath() << " gave no canary";
    EXPECT_TRUE(IsSeeded(*first));
    EXPECT_TRUE(IsSeeded(*second));
    EXPECT_NE(*first, *second);
}

}  // namespace
