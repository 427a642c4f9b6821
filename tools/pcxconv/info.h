// pcxconv info: what the module reports about each page of one input.
#pragma once

#include <string>

#include "input_file.h"

namespace pcxconv {

// The description of `input`: lines of text, or with --json one object of
// the document's "files" array (`first` says whether a comma goes before).
Outcome DescribeInput(const RunContext &context, const std::string &input, bool first);

// What goes around the objects of DescribeInput with --json.
const char *JsonDocumentStart();
const char *JsonDocumentEnd();

}  // namespace pcxconv
