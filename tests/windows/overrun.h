// A function built with the module's stack checks, whose check fails.
#pragma once

namespace pcxtest {

// Writes past the end of a local array, over the canary that the check
// compares on the way out; never returns.
void OverrunLocalArray();

}  // namespace pcxtest
