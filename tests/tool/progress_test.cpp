// The progress line, watched through a pseudo-terminal: drawn with the
// lines of the inputs in flight out of those their headers announce, taken
// away before any message, at the end and on an interrupt, and never drawn
// off a terminal.
// How soon a run is over depends on the machine, so the test holds what a
// line says whenever one was drawn, never that one was.
#include <signal.h>

#include <cstring>
#include <map>
#include <regex>

#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

constexpr const char *kErase = "\033[K";

// What a terminal was sent, taken apart: the progress lines drawn and the
// messages between them.  `problems` says where the two were mixed up.
struct Transcript {
    std::vector<std::string> drawn;
    std::string messages;
    std::vector<std::string> problems;
    bool endsErased = true;
};

// "pcxconv: 1 of 3 inputs; big.dcx: 1200 of 2000 lines, 60%", with "2 in
// progress: " for two inputs in flight together; between two inputs only
// the first part.
const std::regex kLine(
    R"(pcxconv: (\d+) of (\d+) inputs(?:; (?:(\S+): |(\d+) in progress: )(\d+) of (\d+) lines, (\d+)%)?)");

Transcript Parse(const std::string &shown) {
    Transcript transcript;
    size_t at = shown.find('\r');
    transcript.messages = shown.substr(0, at);  // before any line was drawn
    while (at != std::string::npos) {
        const size_t next = shown.find('\r', at + 1);
        const std::string segment = shown.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next;
        const size_t erase = segment.find(kErase);
        if (erase == std::string::npos) {
            transcript.problems.push_back("a carriage return without an erase: " + segment);
            continue;
        }
        const std::string text = segment.substr(0, erase), rest = segment.substr(erase + std::strlen(kErase));
        transcript.endsErased = text.empty();
        if (text.empty()) {
            transcript.messages += rest;
            continue;
        }
        transcript.drawn.push_back(text);
        if (!rest.empty())
            transcript.problems.push_back("text behind a progress line: " + rest);
    }
    return transcript;
}

TEST_F(Pcxconv, DrawsTheLinesOfTheInputsInFlightOnATerminalOnly) {
    if (!fs::exists("/usr/bin/taskset"))
        GTEST_SKIP() << "no taskset";
    // Noise compressed at level 9 on one processor: about two seconds in
    // all, so that the line is likely to show.
    Put("big.pcx", pcxtest::PcxFile(pcxtest::NoisyRgbImage(2500, 2500)));
    const Bytes page = pcxtest::PcxFile(pcxtest::NoisyRgbImage(2000, 800));
    Put("big.dcx", pcxtest::DcxFile({page, page}));
    Put("damaged.pcx", pcxtest::PcxFile(pcxtest::MakePcxImage(3, 2, 2, 8, {{1, 2, 3}, {4, 5, 6}})));
    // The lines each input's headers announce.
    const std::map<std::string, uint64_t> lines = {{"big.pcx", 2500}, {"big.dcx", 1600}, {"damaged.pcx", 2}};
    const std::string failure = "pcxconv: damaged.pcx: the image cannot be read: two 8-bit planes: not supported\n";
    const std::vector<std::string> convert = {"convert", "big.pcx", "damaged.pcx", "big.dcx", "-o", "out/",
                                              "--png-level", "9"};
    struct Case {
        const char *jobs;
        bool quiet;
        bool interrupted;  // by SIGINT once a line shows
    };
    for (const Case c : {Case{"1", false, false}, Case{"2", false, false}, Case{"1", true, false},
                         Case{"1", false, true}}) {
        const std::string label =
            std::string("-j ") + c.jobs + (c.quiet ? " -q" : "") + (c.interrupted ? ", interrupted" : "");
        std::vector<std::string> words = {"/usr/bin/taskset", "-c", "0", PCXCONV_PATH};
        words.insert(words.end(), convert.begin(), convert.end());
        words.insert(words.end(), {"-j", c.jobs});
        if (c.quiet)
            words.push_back("-q");
        const ToolRun run = pcxtest::RunOnTerminal(words, folder_.string(), c.interrupted ? " lines, " : "");
        const Transcript transcript = Parse(run.err);
        if (c.interrupted && run.signal != 0) {
            EXPECT_EQ(run.signal, SIGINT) << label;
        } else {
            ASSERT_EQ(run.status, 1) << label << ": " << run.err;
            EXPECT_EQ(transcript.messages, failure) << label << ": the message whole, the line away first";
        }
        EXPECT_EQ(transcript.problems, std::vector<std::string>{}) << label;
        EXPECT_TRUE(transcript.endsErased) << label << ": the last line was left on the terminal";
        if (c.quiet) {
            EXPECT_EQ(transcript.drawn, std::vector<std::string>{}) << label;
        }
        std::printf("%s: %zu lines drawn\n", label.c_str(), transcript.drawn.size());
        for (const std::string &text : transcript.drawn) {
            std::smatch fields;
            ASSERT_TRUE(std::regex_match(text, fields, kLine)) << label << ": " << text;
            EXPECT_EQ(fields[2], "3") << text;
            if (!fields[5].matched)
                continue;
            const uint64_t done = std::stoull(fields[5]), total = std::stoull(fields[6]);
            // One input in flight is named, with its lines; two together
            // count the lines of both.
            if (fields[3].matched) {
                ASSERT_EQ(lines.count(fields[3]), 1u) << text;
                EXPECT_EQ(total, lines.at(fields[3])) << text;
            } else {
                EXPECT_EQ(fields[4], "2") << text;
                EXPECT_TRUE(total == 4100 || total == 2502 || total == 1602) << text;
            }
            EXPECT_LE(done, total) << text;
            EXPECT_EQ(std::stoull(fields[7]), done * 100 / total) << text;
        }
        if (transcript.drawn.empty() && !c.quiet)
            std::printf("%s: the run ended before a progress line was due\n", label.c_str());
    }
    const ToolRun offTerminal = Run(convert);
    EXPECT_EQ(offTerminal.status, 1);
    EXPECT_EQ(offTerminal.err, failure) << "nothing drawn where standard error is a file";
}

}  // namespace
