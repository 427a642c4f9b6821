// --skip-existing: whether an input's outputs are already there, so that a
// batch stopped part way can be run again and do only the rest.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "output_names.h"
#include "pcxfilter/hostkit/stored_headers.h"

namespace pcxconv {

// The outputs converting `input` would write, when every one of them
// exists and none is older than the input; nothing otherwise.  A DCX file's
// pages are those its stored headers list (its directory), as they decide
// the outputs' numbers; a Netpbm output may be any of the three files.
// Nothing for inputs whose outputs have no name: standard input, -o - and
// --format null.
std::vector<std::string> OutputsUpToDate(const Options &options, const OutputTarget &target,
                                         const std::string &input, FileKind kind,
                                         const std::vector<pcxhost::StoredPage> &stored);

}  // namespace pcxconv
