// The libFuzzer target: the module loaded as a host loads it, each input
// driven by fuzz_driver.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_driver.h"
#include "testkit/module_loader.h"

// Loaded before the first input, so that the module's coverage counters are
// known to the fuzzer from the start.
extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    pcxtest::Routines();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pcxrobust::RunFuzzInput(pcxtest::Routines(), data, size);
    return 0;
}
