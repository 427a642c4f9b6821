// One fuzz input driven through the module's entry routines as a host
// drives them, over an in-memory HostFile.  Used by the libFuzzer target and
// by the replay program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcxfilter/hostkit/module.h"

namespace pcxrobust {

// Runs the input and ends the process with a message at the first fault: a
// protocol fault of the module's output, a leak, or a restored position that
// does not read as it did the first time.
void RunFuzzInput(const pcxhost::EntryRoutines &routines, const uint8_t *data, size_t size);

}  // namespace pcxrobust
