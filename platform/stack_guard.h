// What happens when a stack-protector check in the module fails.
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

}  // namespace pcx
