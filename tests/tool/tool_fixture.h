// The folder each tool test works in, and what the tests do there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/hostkit/image_files.h"
#include "testkit/image_writer.h"
#include "testkit/scratch_folder.h"
#include "tests/tool/run_tool.h"

namespace pcxtest {

namespace fs = std::filesystem;

inline const fs::path kSamples = SAMPLES_DIR;

// Noise, so that compressing it takes long enough to interrupt or to watch.
inline PcxImage NoisyRgbImage(int width, int height) {
    std::vector<std::vector<uint32_t>> pixels(height, std::vector<uint32_t>(width));
    uint32_t state = 12345;
    for (auto &row : pixels)
        for (uint32_t &pixel : row) {
            state = state * 1664525u + 1013904223u;
            pixel = state >> 8;
        }
    return MakePcxImage(width, height, 3, 8, pixels);
}

// Polls `condition` every 2 ms until it holds, for at most `limit`: false
// when it never did.
inline bool AwaitCondition(const std::function<bool()> &condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class Pcxconv : public testing::Test {
protected:
    void SetUp() override {
        folder_ = pcxtest::ScratchFolder() / "pcxconv" / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    // A failing test's files stay, to be looked at.
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure() && fs::remove_all(folder_, ignored) != static_cast<std::uintmax_t>(-1))
            fs::remove(folder_.parent_path(), ignored);
    }

    ToolRun Run(const std::vector<std::string> &arguments) { return RunPcxconv(arguments, folder_); }
    ToolRun RunShell(const std::string &command) { return pcxtest::RunShell(command, folder_); }

    // A copy of a sample (or any bytes) in the test's folder.
    std::string Copy(const std::string &sample, const std::string &as = "") {
        const std::string name = as.empty() ? sample : as;
        fs::create_directories((folder_ / name).parent_path());
        fs::copy_file(kSamples / sample, folder_ / name, fs::copy_options::overwrite_existing);
        return name;
    }
    std::string Put(const std::string &name, const Bytes &bytes) {
        std::ofstream out(folder_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return name;
    }
    // Runs the Python `script` in the test's folder: true when it passed.
    bool PythonPasses(const std::string &script) {
        if (!fs::exists("/usr/bin/python3")) {
            ADD_FAILURE() << "no /usr/bin/python3 (scripts/packages.txt installs it)";
            return false;
        }
        Put("check.py", Bytes(script.begin(), script.end()));
        return RunShell("/usr/bin/python3 check.py").status == 0;
    }
    Bytes Read(const fs::path &name) const { return pcxtest::ReadWholeFile((folder_ / name).string()); }
    bool Exists(const fs::path &name) const { return fs::exists(folder_ / name); }

    // The files of a folder below the test's, by name.
    std::vector<std::string> FilesIn(const std::string &sub) const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_ / sub))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

}  // namespace pcxtest
