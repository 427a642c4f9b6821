/*
 * Replaces the folders among the inputs with the image files below them. WalkFolders passes other
 * names through and sends each folder to WalkOne, which collects, sorts and appends its files.
 * paths and subfolders grow together, so one index serves both.
 */
#include "folder_walk.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "file_kind.h"
#include "messages.h"
#include "pcxfilter/hostkit/file_signatures.h"

namespace pcxconv {

namespace {

namespace fs = std::filesystem;

constexpr size_t kHeaderBytes = 4;

// More than the one manufacturer byte the module tests: a folder holds other
// files, and a text file may well begin with the byte 10.
bool PlausiblePcxHeader(const uint8_t *bytes) {
    const uint8_t version = bytes[1], encoding = bytes[2], bits = bytes[3];
    // All four bytes must fit: 10, 5, 1, 8 passes, while a newline followed by the letter a gives
    // version 97 and fails.
    return bytes[0] == pcxhost::kPcxManufacturer && (version == 0 || (version >= 2 && version <= 5)) &&
           encoding <= 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool IsImageFile(const fs::path &path) {
    uint8_t bytes[kHeaderBytes] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char *>(bytes), kHeaderBytes);
    // Content settles only DCX and PCX. Snapshots, short files and unreadable ones go by their
    // extension.
    if (in.gcount() == static_cast<std::streamsize>(kHeaderBytes)) {
        const std::optional<FileKind> kind = KindFromContent(bytes, kHeaderBytes);
        if (kind == FileKind::Dcx || (kind == FileKind::Pcx && PlausiblePcxHeader(bytes)))
            return true;
    }
    return KindFromExtension(path.string()).has_value();
}

void WalkOne(const fs::path &folder, WalkedInputs &walked) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_regular_file() && IsImageFile(entry->path()))
            found.push_back(entry->path());
    // An error ends the walk, but files found before it are still taken.
    if (error)
        walked.errors.push_back(MessageLine(folder.string() + ": " + error.message()));
    else if (found.empty())
        walked.errors.push_back(MessageLine(folder.string() + ": no PCX, DCX or Ami Pro Snapshot file in it"));
    std::sort(found.begin(), found.end());
    for (const fs::path &path : found) {
        walked.paths.push_back(path.string());
        // With the folder in, in/a/x.pcx gives a; in/x.pcx gives ".", stored as an empty path.
        const fs::path below = path.parent_path().lexically_relative(folder);
        walked.subfolders.push_back(below == "." ? fs::path() : below);
    }
}

}  // namespace

WalkedInputs WalkFolders(const std::vector<std::string> &inputs) {
    WalkedInputs walked;
    for (const std::string &input : inputs) {
        std::error_code ignored;
        // A name that cannot be examined counts as a file and stays in the list.
        if (fs::is_directory(input, ignored)) {
            WalkOne(input, walked);
        } else {
            walked.paths.push_back(input);
            walked.subfolders.emplace_back();
        }
    }
    return walked;
}

}  // namespace pcxconv
