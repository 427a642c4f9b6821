// What happens when a stack-protector check in the module fails, and on
// Windows the canary those checks compare.
#pragma once

#include <cstdint>

namespace pcx {

// The status code of a stack buffer overrun on Windows.
inline constexpr std::uint32_t kStatusStackBufferOverrun = 0xC0000409u;
inline constexpr std::uint32_t kExceptionNoncontinuable = 0x1u;

// Asks the host core whether it wants the failure raised as the
// non-continuable exception kStatusStackBufferOverrun; otherwise ends the
// process through the runtime's standard report.  Never returns.
[[noreturn]] void StackGuardFailure();

#if defined(_WIN32)
// The canary the DLL's image holds, until SeedStackGuard replaces it; the
// one the module's checks compare where nothing seeds it (a program that
// links the module's objects).
inline constexpr std::uintptr_t kUnseededStackGuard = 0xff0a00000000ff00u;

// The canary made from `entropy`: every bit of the entropy reaches its upper
// seven bytes, its lowest byte is zero, and it is never 0 nor
// kUnseededStackGuard.
std::uintptr_t StackGuardFrom(std::uint64_t entropy);

// Gives the canary a value of this process, from the performance counter,
// the process and thread ids, the system time, the tick count and the
// addresses of `module` (the DLL's base) and of the stack.  Runs once,
// before any checked function of the module: only the DLL's entry point
// calls it, on process attach.
void SeedStackGuard(const void *module);
#endif

}  // namespace pcx
