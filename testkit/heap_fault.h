// A process heap that fails from the test's chosen allocation on, until the
// guard goes: the module's allocation failures, made where a test wants
// them and never left armed for the next test.
#pragma once

#include <cstdint>

#include "standins/winapi/winapi_standin.h"

namespace pcxtest {

class HeapFault {
public:
    // The n-th allocation from now fails (from 1; 0 none), and with
    // `andLater` every later one as well.
    explicit HeapFault(uint64_t n, bool andLater = false) { ProcessHeapFailAllocation(n, andLater); }
    ~HeapFault() { ProcessHeapFailAllocation(0, 0); }
    HeapFault(const HeapFault &) = delete;
    HeapFault &operator=(const HeapFault &) = delete;
};

}  // namespace pcxtest
