// Running pcxconv as a person would, with its output captured.
#pragma once

#include <string>
#include <vector>

namespace pcxtest {

struct ToolRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out, err;
};

// Runs pcxconv with `arguments` in the folder `workingFolder`.
ToolRun RunPcxconv(const std::vector<std::string> &arguments, const std::string &workingFolder);

}  // namespace pcxtest
