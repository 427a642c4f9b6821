// Where a test process keeps the files it writes: a folder of its own under
// the test temporary folder.  Two runs of the same tests at once (two build
// trees, a release and a sanitizer build) would otherwise share file names
// and remove or overwrite each other's files midway.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pcxtest {

inline std::filesystem::path ScratchFolder() {
#if defined(_WIN32)
    const int process = _getpid();
#else
    const int process = static_cast<int>(getpid());
#endif
    // Made once, and taken away at exit when the tests left nothing in it.
    static const struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } folder{std::filesystem::path(testing::TempDir()) / ("pcxfilter-tests-" + std::to_string(process))};
    std::filesystem::create_directories(folder.path);
    return folder.path;
}

}  // namespace pcxtest
