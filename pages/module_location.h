// Finding and loading the filter module for a document.
#pragma once

#include <memory>
#include <string>

#include "pcxfilter/hostkit/module.h"

namespace pcxpages {

// Loads `chosen` when it is given; else $PCXFILTER_MODULE when set; else
// the module beside the page reader's own library; else the module's name
// through the system's search.  Null with the reason in *error.
std::unique_ptr<pcxhost::Module> LoadFilterModule(const char *chosen, std::string *error);

} // namespace pcxpages
