// The README's C host (examples/host.c) beside the host kit and pcxconv: it
// tells the kinds of file as pcxhost::KindFromContent does, reads every
// page of every sample, counts the lines of a cut file as pcxconv does and
// writes the PBM, PGM and PPM files pcxconv writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>

#include "pcxfilter/host_interface.h"
#include "pcxfilter/hostkit/file_kind.h"
#include "samples/sample_set.h"
#include "tests/tool/tool_fixture.h"

namespace {

using pcxhost::FileKind;
using pcxtest::Bytes;
using pcxtest::kSamples;
using pcxtest::ToolRun;
namespace fs = std::filesystem;

class ExampleHost : public pcxtest::Pcxconv {
protected:
    ToolRun Host(const std::string &file, const std::string &out = "") {
        return RunShell("'" EXAMPLE_HOST_PATH "' '" PCXFILTER_MODULE_FILE "' '" + file + "'" +
                        (out.empty() ? "" : " '" + out + "'"));
    }
};

const char *FormatName(FileKind kind) {
    switch (kind) {
    case FileKind::Pcx:
        return "PCX";
    case FileKind::Dcx:
        return "DCX";
    default:
        return "Ami Pro Snapshot";
    }
}

TEST_F(ExampleHost, TellsTheKindAsTheHostKitDoes) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::optional<FileKind> kind;
    };
    const std::vector<Case> cases = {
        {"pcx", Read(Copy("rings.pcx")), FileKind::Pcx},
        {"dcx", Read(Copy("pages.dcx")), FileKind::Dcx},
        {"snapshot", Read(Copy("snapshot-16.snap")), FileKind::Snapshot},
        {"manufacturer byte alone", {10}, FileKind::Pcx},  // a PCX file the module cannot read
        {"unknown bytes", {'G', 'I', 'F', '8', '9', 'a'}, std::nullopt},
        {"DCX identifier cut short", {0xB1, 0x68, 0xDE}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pcxhost::KindFromContent(c.bytes.data(), c.bytes.size()), c.kind) << c.name;
        const ToolRun run = Host(Put("input.bin", c.bytes));
        if (c.kind) {
            EXPECT_EQ(run.out.substr(0, run.out.find('\n')), FormatName(*c.kind)) << c.name;
        } else {
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_EQ(run.out, "") << c.name;
            EXPECT_EQ(run.err, "host: input.bin: not a PCX, DCX or Ami Pro Snapshot file\n") << c.name;
        }
    }
}

TEST_F(ExampleHost, ReadsEveryPageOfEverySample) {
    const std::map<std::string, int> kindNumbers = {
        {"bilevel", KindBilevel}, {"grey", KindGrey}, {"palette", KindPalette}, {"rgb", KindRgb24}};
    for (const pcxsamples::Sample &sample : pcxsamples::SampleSet()) {
        const std::optional<FileKind> kind = pcxhost::KindFromExtension(sample.fileName);
        ASSERT_TRUE(kind) << sample.fileName;
        std::string expected = std::string(FormatName(*kind)) + "\n";
        for (size_t p = 0; p < sample.pages.size(); ++p) {
            const pcxsamples::ExpectedPage &page = sample.pages[p];
            expected += "page " + std::to_string(p + 1) + ": " + std::to_string(page.width) + " x " +
                        std::to_string(page.height) + ", " + std::to_string(page.bitsPerPixel) +
                        (page.bitsPerPixel == 1 ? " bit" : " bits") + " per pixel, kind " + std::to_string(kindNumbers.at(page.kind)) + ", " +
                        std::to_string(page.height) + " lines delivered, " + std::to_string(page.height) +
                        " whole\n";
        }
        const ToolRun run = Host((kSamples / sample.fileName).string());
        EXPECT_EQ(run.status, 0) << sample.fileName << ": " << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

// Every match of `pattern`'s first two groups in `text`, as numbers.
std::vector<std::pair<int, int>> CountPairs(const std::string &text, const std::regex &pattern) {
    std::vector<std::pair<int, int>> pairs;
    for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at)
        pairs.emplace_back(std::stoi((*at)[1]), std::stoi((*at)[2]));
    return pairs;
}

TEST_F(ExampleHost, CountsTheLinesOfACutFileAsPcxconvDoes) {
    const std::regex hostCounts(R"((\d+) lines delivered, (\d+) whole)");
    const std::regex truncated(R"(truncated: (\d+) of (\d+) lines whole)");
    struct Case {
        std::string sample;
        size_t length;
    };
    // Cut within a run of lines, within a DCX file's second page, and
    // within a Snapshot's lines.
    const std::vector<Case> cases = {{"rings.pcx", 700}, {"pages.dcx", 3000}, {"snapshot-rgb.snap", 1000}};
    for (const Case &c : cases) {
        const std::string cut = Put("cut" + fs::path(c.sample).extension().string(),
                                    pcxtest::Truncated(Read(Copy(c.sample)), c.length));
        const ToolRun host = Host(cut);
        const ToolRun convert = Run({"convert", "--format", "null", cut});
        const std::vector<std::pair<int, int>> counts = CountPairs(host.out, hostCounts);
        EXPECT_EQ(host.status, 1) << c.sample;
        ASSERT_FALSE(counts.empty()) << c.sample;
        const std::pair<int, int> last = counts.back();
        EXPECT_EQ(last.first, last.second + 1) << c.sample << ": the line the input ended in is not whole";
        // The truncated page's whole lines, in pcxconv's words and the host's.
        EXPECT_EQ(CountPairs(convert.err, truncated).at(0).first, last.second) << convert.err;
        EXPECT_EQ(CountPairs(host.err, truncated).at(0).first, last.second) << host.err;
    }
}

// pcxconv's PNM file without the comment its header has where the file
// states a resolution.
Bytes WithoutResolutionComment(Bytes pnm) {
    const auto magicEnd = std::find(pnm.begin(), pnm.end(), '\n');
    if (magicEnd != pnm.end() && magicEnd + 1 != pnm.end() && magicEnd[1] == '#')
        pnm.erase(magicEnd + 1, std::find(magicEnd + 1, pnm.end(), '\n') + 1);
    return pnm;
}

TEST_F(ExampleHost, WritesThePixelsPcxconvWrites) {
    // Every sample; 4-bit grey levels; a cut bilevel file, whose missing
    // lines both write white; a DCX file whose second page cannot be read, which
    // neither writes.
    std::vector<std::string> inputs;
    for (const pcxsamples::Sample &sample : pcxsamples::SampleSet())
        inputs.push_back(Copy(sample.fileName));
    Bytes grey = Read(Copy("four-colours.pcx"));
    grey.at(68) = 2;  // palette information: grey levels
    inputs.push_back(Put("grey-4-bit.pcx", grey));
    inputs.push_back(Put("cut.pcx", pcxtest::Truncated(Read(Copy("rings.pcx")), 700)));
    Bytes damaged = Read(Copy("pages.dcx"));
    const size_t second = damaged[8] | damaged[9] << 8 | damaged[10] << 16 | size_t{damaged[11]} << 24;
    damaged.at(second + 65) = 0;  // no planes
    inputs.push_back(Put("damaged.dcx", damaged));
    for (const std::string &input : inputs) {
        const std::string stem = fs::path(input).stem().string();
        const bool dcx = fs::path(input).extension() == ".dcx";
        fs::remove_all(folder_ / "host");
        fs::remove_all(folder_ / "pcxconv");
        fs::create_directories(folder_ / "host");
        Host(input, "host/" + stem);
        Run({"convert", "--format", "pnm", "-q", "-o", "pcxconv/", input});
        std::vector<std::string> expected;  // pcxconv's names, as the host names them: a page number always
        for (const std::string &name : FilesIn("pcxconv")) {
            const fs::path path(name);
            expected.push_back(dcx ? name : path.stem().string() + "-1" + path.extension().string());
            EXPECT_EQ(Read("host/" + expected.back()), WithoutResolutionComment(Read("pcxconv/" + name))) << name;
        }
        EXPECT_FALSE(expected.empty()) << input;
        EXPECT_EQ(FilesIn("host"), expected) << input;
    }
}

}  // namespace
