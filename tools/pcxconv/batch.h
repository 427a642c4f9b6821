// Working through many inputs: on several threads, each input with its own
// module instance, the outcomes printed in input order, and a progress line
// while the work is long.
#pragma once

#include <cstddef>
#include <functional>

#include "input_file.h"
#include "progress.h"

namespace pcxconv {

// True when standard error is a terminal.
bool ErrorsGoToTerminal();

// Runs `work` for inputs 0 to count - 1 on `jobs` threads and prints each
// outcome as soon as it and all before it are known, so the output is the
// same for every number of jobs.  True when no outcome failed.
bool RunInputs(size_t count, unsigned jobs, const std::function<Outcome(size_t)> &work, Progress &progress);

}  // namespace pcxconv
