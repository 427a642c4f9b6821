#include "tests/windows/overrun.h"

#include <cstring>

namespace pcxtest {

namespace {

// Called through a volatile pointer, so that the compiler sees neither the
// size nor the overrun.
void *(*volatile fill)(void *, int, std::size_t) = &std::memset;

}  // namespace

void OverrunLocalArray() {
    char local[16];
    // The canary lies in the 16-byte slot above the array; the return address
    // and the saved registers lie beyond, out of reach.
    fill(local, 0x5a, 2 * sizeof local);
    __asm__ volatile("" : : "r"(local) : "memory");
}

}  // namespace pcxtest
