#include "platform/stack_guard.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/host_core_imports.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "standins/winapi/winapi_standin.h"
#endif

#if defined(_WIN32)
// mingw-w64's checks compare against this one canary of the module (glibc
// keeps its own per thread).  The DLL's entry point seeds it on process
// attach; the image's value serves only where nothing seeds it.
extern "C" {
std::uintptr_t __stack_chk_guard = pcx::kUnseededStackGuard;
}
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

#if defined(_WIN32)
// splitmix64's increment and finaliser.  Mix is a bijection whose every
// input bit reaches every output bit, so that the ids and addresses, whose
// varying bits lie low, vary the canary's upper bytes too.
constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15u;

constexpr std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

constexpr std::uint64_t Joined(std::uint32_t high, std::uint32_t low) { return std::uint64_t{high} << 32 | low; }
#endif

}  // namespace

#if defined(_WIN32)
std::uintptr_t StackGuardFrom(std::uint64_t entropy) {
    // The lowest byte stays zero, as in glibc's canary: it is the first byte
    // in memory, next to the buffer, so a string routine running off the
    // buffer stops there, before it could rewrite or hand out the random ones.
    // The loop ends, in practice on its first pass: only 512 of the distinct
    // values Mix gives become 0 or the unseeded canary once masked.
    std::uint64_t state = entropy;
    std::uintptr_t canary = 0;
    do {
        state += kGoldenGamma;
        canary = Mix(state) & ~std::uintptr_t{0xff};
    } while (canary == 0 || canary == kUnseededStackGuard);
    return canary;
}

// Not checked itself: its frame is live while the canary changes, and a
// check on the way out would compare the new canary with the old one.  The
// sources are the cheap ones the Windows runtimes seed their cookie from;
// the DLL's base and the stack address add what address randomisation gives.
__attribute__((no_stack_protector)) void SeedStackGuard(const void *module) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    std::uint64_t entropy = Mix(static_cast<std::uint64_t>(counter.QuadPart));
    entropy = Mix(entropy ^ Joined(GetCurrentProcessId(), GetCurrentThreadId()));
    entropy = Mix(entropy ^ Joined(now.dwHighDateTime, now.dwLowDateTime));
    entropy = Mix(entropy ^ GetTickCount64());
    entropy = Mix(entropy ^ reinterpret_cast<std::uintptr_t>(module));
    entropy = Mix(entropy ^ reinterpret_cast<std::uintptr_t>(&counter));
    __stack_chk_guard = StackGuardFrom(entropy);
}
#endif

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
#else
#define PCX_MODULE_LOCAL __attribute__((visibility("hidden")))
#endif
extern "C" PCX_MODULE_LOCAL __attribute__((noreturn)) void __stack_chk_fail(void) {
    pcx::StackGuardFailure();
}
