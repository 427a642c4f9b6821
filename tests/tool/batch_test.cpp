// Batches that survive being stopped: --report tells what became of each
// input as it finished, and --skip-existing lets a rerun do only the rest.
#include <signal.h>

#include <chrono>

#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::kSamples;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

// A page that cannot be read: two planes of 8 bits.
Bytes TwoPlanePcx() { return pcxtest::PcxFile(pcxtest::MakePcxImage(3, 2, 2, 8, {{1, 2, 3}, {4, 5, 6}})); }

std::string Text(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// The number of lines in `path`, 0 when it does not exist.
size_t LinesIn(const fs::path &path) {
    std::ifstream in(path);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

TEST_F(Pcxconv, ReportsEachInputAsOneLineOfJson) {
    Copy("photo.pcx");
    Copy("pages.dcx");
    Put("cut.pcx", pcxtest::Truncated(Read(Copy("rings.pcx")), 700));
    Put("damaged.pcx", TwoPlanePcx());
    // A DCX file whose second page is damaged: the others are still written.
    Put("mixed.dcx", pcxtest::DcxFile({Read("rings.pcx"), TwoPlanePcx(), Read("photo.pcx")}));
    for (const char *jobs : {"1", "4"}) {
        fs::remove_all(folder_ / "out");
        fs::remove(folder_ / "run.jsonl");
        const ToolRun run = Run({"convert", "-j", jobs, "photo.pcx", "pages.dcx", "cut.pcx", "damaged.pcx",
                                 "mixed.dcx", "missing.pcx", "-o", "out/", "--report", "run.jsonl"});
        EXPECT_EQ(run.status, 1) << jobs;
        EXPECT_TRUE(PythonPasses(R"(import json
lines = open('run.jsonl').read().split('\n')
assert lines[-1] == '', 'ends with a newline'
records = {r['input']: r for r in map(json.loads, lines[:-1])}
assert len(records) == 6 == len(lines) - 1, lines
assert all(r['schema'] == 1 for r in records.values())
assert all(sorted(r) == ['input', 'kind', 'outputs', 'pages', 'reason', 'schema', 'status', 'warnings']
           for r in records.values())
def pages(name):
    return [(p['page'], p['width'], p['height'], p['kind'], p['status'], p['lines'], p['output'], p['problem'])
            for p in records[name]['pages']]
def summary(name):
    r = records[name]
    return (r['kind'], r['status'], r['outputs'], r['warnings'], r['reason'])
assert summary('photo.pcx') == ('pcx', 'converted', ['out/photo.png'], [], None), summary('photo.pcx')
assert pages('photo.pcx') == [(1, 80, 60, 'palette', 'converted', 60, 'out/photo.png', None)]
assert summary('pages.dcx') == ('dcx', 'converted', ['out/pages-1.png', 'out/pages-2.png', 'out/pages-3.png'], [], None)
assert [p[:6] for p in pages('pages.dcx')] == [(1, 61, 33, 'palette', 'converted', 33),
    (2, 80, 60, 'palette', 'converted', 60), (3, 101, 61, 'bilevel', 'converted', 61)], pages('pages.dcx')
assert summary('cut.pcx') == ('pcx', 'truncated', ['out/cut.png'], [], 'truncated: 32 of 61 lines whole')
assert pages('cut.pcx') == [(1, 101, 61, 'bilevel', 'truncated', 32, 'out/cut.png', 'truncated: 32 of 61 lines whole')]
assert summary('damaged.pcx') == ('pcx', 'failed', [], [], 'the image cannot be read: two 8-bit planes: not supported'), summary('damaged.pcx')
assert [(p[4], p[6], p[7]) for p in pages('damaged.pcx')] == [('failed', None, 'the image cannot be read: two 8-bit planes: not supported')]
assert summary('mixed.dcx') == ('dcx', 'failed', ['out/mixed-1.png', 'out/mixed-3.png'], [],
                                'page 2: the image cannot be read: two 8-bit planes: not supported'), summary('mixed.dcx')
assert [p[4] for p in pages('mixed.dcx')] == ['converted', 'failed', 'converted']
assert summary('missing.pcx') == (None, 'failed', [], [], 'No such file or directory')
assert records['missing.pcx']['pages'] == []
)")) << "-j " << jobs << ":\n" << Text(Read("run.jsonl"));
    }
}

// A failure that throws (here out of memory: --bilevel takes a page's bits
// at once, 128 MiB for this one, beyond the address space allowed) is
// reported as every other, and the next input is converted all the same.
TEST_F(Pcxconv, ReportsAnInputWhoseConversionThrowsAndGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's runtime cannot run within a small address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "a sanitizer's runtime cannot run within a small address space";
#endif
#endif
    Copy("rings.pcx");
    Put("huge.pcx", pcxtest::PcxHeader(pcxtest::PcxGeometry(32000, 32000, 1, 4)));
    const ToolRun run = RunShell("ulimit -v 100000; \"$PCXCONV\" convert --bilevel --format tiff --limit pixels=0 "
                                 "huge.pcx rings.pcx -o out/ --report run.jsonl");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pcxconv: huge.pcx: out of memory\n");
    EXPECT_EQ(FilesIn("out"), std::vector<std::string>{"rings.tif"});
    EXPECT_TRUE(PythonPasses(R"(import json
records = [json.loads(line) for line in open('run.jsonl')]
assert [(r['input'], r['status'], r['reason'], r['outputs']) for r in records] == [
    ('huge.pcx', 'failed', 'out of memory', []), ('rings.pcx', 'converted', None, ['out/rings.tif'])], records
)")) << Text(Read("run.jsonl"));
}

// The report is appended to, so that a resumed run adds its lines, and a
// line cut short by a killed run is ended first; it is never an input, and
// a report that cannot be written fails the run.
TEST_F(Pcxconv, AppendsToTheReportAndEndsALineCutShort) {
    Copy("photo.pcx");
    Put("run.jsonl", Bytes{'{', '"', 's'});
    ASSERT_EQ(Run({"convert", "photo.pcx", "--report", "run.jsonl"}).status, 0);
    ASSERT_EQ(Run({"convert", "photo.pcx", "--report", "run.jsonl", "--skip-existing"}).status, 0);
    EXPECT_TRUE(PythonPasses(R"(import json
lines = open('run.jsonl').read().split('\n')
assert lines[0] == '{"s' and lines[-1] == '', lines
assert [json.loads(line)['status'] for line in lines[1:-1]] == ['converted', 'skipped'], lines
)"));
    const ToolRun onInput = Run({"convert", "photo.pcx", "-o", "out/", "--report", "photo.pcx"});
    EXPECT_EQ(onInput.status, 2);
    EXPECT_EQ(onInput.err, "pcxconv: --report photo.pcx is an input file\nTry 'pcxconv --help'.\n");
    EXPECT_EQ(Read("photo.pcx"), Read(kSamples / "photo.pcx")) << "the input is untouched";
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", folder_ / "full.jsonl");
        const ToolRun full = Run({"convert", "photo.pcx", "-o", "out/", "--report", "full.jsonl"});
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "pcxconv: full.jsonl: No space left on device\n");
        EXPECT_TRUE(Exists("out/photo.png")) << "the conversion does not depend on the report";
    }
}

// Whatever names the outputs (a folder, a file, a page picked, Netpbm
// files by the page's kind), an input whose outputs are all there and
// newer is skipped; one whose output is missing or older is converted.
TEST_F(Pcxconv, SkipsAnInputWhoseOutputsAreAllThereAndNewer) {
    Copy("photo.pcx");
    Copy("pages.dcx");
    // Eleven pages: numbered to two digits, which the rerun must work out
    // from the headers before deciding.
    std::vector<Bytes> eleven(11, Read("photo.pcx"));
    Put("eleven.dcx", pcxtest::DcxFile(eleven));
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::vector<std::string> outputs;
    };
    const std::vector<Case> cases = {
        {{"pages.dcx", "-o", "out/"}, "pages.dcx", {"out/pages-1.png", "out/pages-2.png", "out/pages-3.png"}},
        {{"eleven.dcx", "-o", "out/"}, "eleven.dcx", {"out/eleven-01.png", "out/eleven-11.png"}},
        {{"photo.pcx", "-o", "one.png"}, "photo.pcx", {"one.png"}},
        {{"pages.dcx", "--page", "2", "-o", "two.png"}, "pages.dcx", {"two.png"}},
        {{"pages.dcx", "--page", "2-", "-o", "some/"}, "pages.dcx", {"some/pages-2.png", "some/pages-3.png"}},
        {{"pages.dcx", "--format", "pnm", "-o", "pnm/"}, "pages.dcx", {"pnm/pages-1.ppm", "pnm/pages-3.pbm"}},
        // Documents: every page in the one file.
        {{"pages.dcx", "--format", "tiff", "-o", "archive/"}, "pages.dcx", {"archive/pages.tif"}},
        {{"pages.dcx", "-o", "all.pdf"}, "pages.dcx", {"all.pdf"}},
    };
    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const Case &c : cases) {
        const std::string label = testing::PrintToString(c.arguments);
        for (const char *input : {"photo.pcx", "pages.dcx", "eleven.dcx"})
            fs::last_write_time(folder_ / input, past);
        std::vector<std::string> arguments = {"convert", "--skip-existing", "-v"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ASSERT_EQ(Run(arguments).status, 0) << label;
        const std::string skipped = "skipped " + c.input + " (its outputs are up to date)\n";
        EXPECT_EQ(Run(arguments).out, skipped) << label;

        // One output older than the input, then one missing: converted.
        fs::last_write_time(folder_ / c.outputs.back(), past - std::chrono::minutes(1));
        EXPECT_NE(Run(arguments).out, skipped) << label << ": an older output";
        EXPECT_GT(fs::last_write_time(folder_ / c.outputs.back()), past) << label;
        EXPECT_EQ(Run(arguments).out, skipped) << label;
        fs::remove(folder_ / c.outputs.front());
        EXPECT_NE(Run(arguments).out, skipped) << label << ": a missing output";
        EXPECT_TRUE(Exists(c.outputs.front())) << label;

        // The input changed after its outputs were written.
        fs::last_write_time(folder_ / c.input, fs::file_time_type::clock::now() + std::chrono::hours(1));
        EXPECT_NE(Run(arguments).out, skipped) << label << ": a newer input";
    }
}

// The way a migration of a large archive goes: stopped part way, then run
// again with --skip-existing, which converts only what is missing, and in
// the end every output is there and whole.
TEST_F(Pcxconv, FinishesAnInterruptedBatchWhenRunAgainWithSkipExisting) {
    constexpr int kSide = 1500;
    const Bytes big = pcxtest::PcxFile(pcxtest::NoisyRgbImage(kSide, kSide));
    ToolRun stopped;
    std::vector<std::string> inputs;
    // A machine fast enough to finish before the interrupt lands gets a
    // batch twice as long.
    for (int copies = 16, attempt = 0; attempt < 3; copies *= 2, ++attempt) {
        fs::remove_all(folder_ / "out");
        fs::remove(folder_ / "run.jsonl");
        inputs.clear();
        for (int copy = 0; copy < copies; ++copy)
            inputs.push_back(Put(std::to_string(copy) + ".pcx", big));
        std::vector<std::string> arguments = {"convert", "-j", "2", "-o", "out/", "--report", "run.jsonl"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const pcxtest::StartedTool tool = pcxtest::StartPcxconv(arguments, folder_);
        ASSERT_GT(tool.pid, 0);
        const bool reported =
            pcxtest::AwaitCondition([&] { return LinesIn(folder_ / "run.jsonl") > 0; }, std::chrono::seconds(60));
        kill(tool.pid, SIGINT);
        stopped = pcxtest::WaitFor(tool);
        ASSERT_TRUE(reported) << "no input was reported";
        if (stopped.signal != 0 || stopped.status != 0)
            break;
    }
    ASSERT_EQ(stopped.signal, SIGINT);
    const size_t done = LinesIn(folder_ / "run.jsonl");
    ASSERT_LT(done, inputs.size()) << "the interrupt came after the last input";

    std::vector<std::string> arguments = {"convert", "-j", "2", "-o", "out/", "--report", "run.jsonl",
                                          "--skip-existing"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const ToolRun rerun = Run(arguments);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(FilesIn("out").size(), inputs.size());
    for (const std::string &input : inputs) {
        const std::string name = "out/" + fs::path(input).stem().string() + ".png";
        const pcxtest::DecodedImage image = pcxtest::DecodePng(Read(name));
        EXPECT_TRUE(image.ok && image.width == kSide && image.height == kSide) << name << ": " << image.error;
    }
    // What the first run finished, the second skips, and nothing twice.
    EXPECT_TRUE(PythonPasses(R"(import json
lines = open('run.jsonl').read().splitlines()
first, second = lines[:)" + std::to_string(done) + R"(], lines[)" + std::to_string(done) + R"(:]
first = {r['input'] for r in map(json.loads, first) if r['status'] == 'converted'}
second = [json.loads(line) for line in second]
skipped = {r['input'] for r in second if r['status'] == 'skipped'}
converted = {r['input'] for r in second if r['status'] == 'converted'}
# An input whose outputs were in place when the interrupt came may not have
# had its line yet: skipped all the same.
assert first <= skipped and not (skipped & converted), (skipped, first)
assert len(skipped) + len(converted) == len(second) == )" + std::to_string(inputs.size()) + R"(, second
)")) << Text(Read("run.jsonl"));
}

}  // namespace
