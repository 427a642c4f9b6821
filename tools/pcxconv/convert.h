// pcxconv convert: every page of one input into an image file.
#pragma once

#include <string>

#include "input_file.h"

namespace pcxconv {

// Converts `input`.  A non-empty `clash` names an earlier input whose
// outputs this one's would replace; the input then fails without a file
// being written.
// `subfolder` is where -r found it below the folder given.
Outcome ConvertInput(const RunContext &context, const std::string &input, const std::filesystem::path &subfolder,
                     const std::string &clash);

}  // namespace pcxconv
