// -r: the PCX, DCX and Ami Pro Snapshot files in folders given as inputs,
// each with the folder below the one given where it lies, so that the
// outputs keep that layout under -o DIR/.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pcxconv {

struct WalkedInputs {
    std::vector<std::string> paths;
    std::vector<std::filesystem::path> subfolders;  // empty for an input named itself
    std::vector<std::string> errors;                // whole lines: a folder unread, or without a file taken
};

// `inputs` with every folder among them replaced by the files found in it
// and below it, in name order.  A file is taken when its first bytes are a
// DCX identifier or a plausible PCX header, else when its extension is one
// of .pcx, .dcx, .snap; other files are left alone.  Files named
// themselves are kept whatever they hold.
WalkedInputs WalkFolders(const std::vector<std::string> &inputs);

}  // namespace pcxconv
