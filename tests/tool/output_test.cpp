// pcxconv's outputs as files: each appears whole or not at all, whatever
// stops the run.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <thread>

#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::DecodedImage;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

// Noise, so that compressing it takes long enough to interrupt.
pcxtest::PcxImage NoisyRgbImage(int width, int height) {
    std::vector<std::vector<uint32_t>> pixels(height, std::vector<uint32_t>(width));
    uint32_t state = 12345;
    for (auto &row : pixels)
        for (uint32_t &pixel : row) {
            state = state * 1664525u + 1013904223u;
            pixel = state >> 8;
        }
    return pcxtest::MakePcxImage(width, height, 3, 8, pixels);
}

bool IsTemporary(const std::string &name) { return !name.empty() && name[0] == '.'; }

// Waits until the first output is being written in `folder`, for at most
// 30 s.
bool AwaitFirstOutput(const fs::path &folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        if (fs::directory_iterator(folder, ignored) != fs::directory_iterator())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST_F(Pcxconv, LeavesOnlyWholeOutputsWhenInterrupted) {
    constexpr int kSide = 1500;
    const Bytes big = pcxtest::PcxFile(NoisyRgbImage(kSide, kSide));
    struct Case {
        int signal;
        const char *jobs;
    };
    for (const Case c : {Case{SIGINT, "1"}, Case{SIGINT, "8"}, Case{SIGTERM, "4"}}) {
        const std::string label = std::string("signal ") + std::to_string(c.signal) + ", -j " + c.jobs;
        fs::remove_all(folder_ / "out");
        fs::create_directories(folder_ / "out");
        std::vector<std::string> arguments = {"convert", "-j", c.jobs, "-o", "out/"};
        for (int copy = 0; copy < 16; ++copy)
            arguments.push_back(Put(std::to_string(copy) + ".pcx", big));
        const pcxtest::StartedTool tool = pcxtest::StartPcxconv(arguments, folder_);
        ASSERT_GT(tool.pid, 0);
        const bool caughtWriting = AwaitFirstOutput(folder_ / "out");
        kill(tool.pid, c.signal);
        const ToolRun run = pcxtest::WaitFor(tool);
        ASSERT_TRUE(caughtWriting) << label << ": no output was being written";
        EXPECT_EQ(run.signal, c.signal) << label << ": ends as the signal would";
        const std::vector<std::string> left = FilesIn("out");
        EXPECT_LT(left.size(), 16u) << label << ": interrupted before the end";
        for (const std::string &name : left) {
            EXPECT_FALSE(IsTemporary(name)) << label << ": " << name << " left behind";
            const DecodedImage image = pcxtest::DecodePng(Read("out/" + name));
            EXPECT_TRUE(image.ok && image.width == kSide && image.height == kSide)
                << label << ": " << name << " is not whole: " << image.error;
        }
    }
}

// A file size limit makes every write past the first kilobyte fail.
TEST_F(Pcxconv, RemovesTheOutputWhoseWritingFailed) {
    Copy("photo.pcx");
    Copy("pages.dcx");
    const ToolRun run = RunShell("ulimit -f 1; trap '' XFSZ; \"$PCXCONV\" convert photo.pcx pages.dcx -o out/");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "pcxconv: photo.pcx: out/photo.png: File too large\n"
              "pcxconv: pages.dcx: out/pages-2.png: File too large\n");
    EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"pages-1.png"})) << "the small first page is whole";
}

}  // namespace
