// Finding and loading the filter module.
#pragma once

#include <memory>
#include <string>

#include "pcxfilter/hostkit/module.h"

namespace pcxconv {

// Loads `chosen` when it is not empty; else $PCXFILTER_MODULE when set; else
// the module beside the executable or in ../lib beside it; else the module's
// name through the system's own search.  Null with the reason in *error.
std::unique_ptr<pcxhost::Module> LoadFilterModule(const std::string &chosen, std::string *error);

}  // namespace pcxconv
