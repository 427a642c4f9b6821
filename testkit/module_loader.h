// The module as the tests and the fuzzer load it: once per program, from the
// build folder or from $PCXFILTER_MODULE when set, through its routine table
// like any host.
#pragma once

#include "pcxfilter/hostkit/module.h"

namespace pcxtest {

// The loaded module; the test program stops at once if it cannot be loaded.
const pcxhost::Module &LoadedModule();

inline const pcxhost::EntryRoutines &Routines() { return LoadedModule().routines(); }

}  // namespace pcxtest
