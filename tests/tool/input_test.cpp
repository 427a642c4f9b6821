// pcxconv's inputs: standard input, pipes and FIFOs (which cannot seek and
// are spooled first), folders and the options given before the command.
#include <filesystem>

#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

// The 256-colour palette lies behind the lines and a DCX file's pages are
// found through its directory, so each of these needs the whole input in a
// place where the module can seek.  A bound of 100 bytes sends the input to
// the temporary file; a missing temporary folder shows that it did.
TEST_F(Pcxconv, ReadsStandardInputPipesAndFifosAsFiles) {
    Copy("photo.pcx");
    Copy("pages.dcx");
    // The run that reads the named file sets the standard: every converting case below must write
    // the same bytes. ASSERT ends the test here, because without this file the later comparisons
    // mean nothing.
    ASSERT_EQ(Run({"convert", "photo.pcx", "-o", "expected.png"}).status, 0);
    const Bytes expected = Read("expected.png");
    // info starts its output with the input's name as given. Cutting off the 9 characters of
    // "pages.dcx" leaves the text from the colon on, which must be the same whatever the input is
    // called.
    const std::string pagesInfo = Run({"info", "pages.dcx"}).out.substr(std::string("pages.dcx").size());
    struct Case {
        std::string command;  // writes out.png, or describes pages.dcx
        bool convert;
    };
    // A setting such as PCXCONV_SPOOL_MEMORY=100 stands directly before the tool because the shell
    // applies it to that one command, not to cat. The FIFO cases run cat in the background, since
    // opening a FIFO for writing blocks until a reader opens it. The case with a bound of 100000
    // and a missing TMPDIR can succeed only if the input stays in memory.
    const std::vector<Case> cases = {
        {"\"$PCXCONV\" convert - -o out.png < photo.pcx", true},
        {"cat photo.pcx | \"$PCXCONV\" convert - -o out.png", true},
        {"cat photo.pcx | \"$PCXCONV\" convert /dev/stdin -o out.png", true},
        {"cat photo.pcx | PCXCONV_SPOOL_MEMORY=100 \"$PCXCONV\" convert - -o out.png", true},
        {"cat photo.pcx | \"$PCXCONV\" convert - -o - > out.png", true},
        {"mkfifo fifo.pcx && { cat photo.pcx > fifo.pcx & \"$PCXCONV\" convert fifo.pcx -o out.png; }", true},
        {"cat pages.dcx | \"$PCXCONV\" info -", false},
        {"cat pages.dcx | PCXCONV_SPOOL_MEMORY=100 \"$PCXCONV\" info -", false},
        {"cat pages.dcx | PCXCONV_SPOOL_MEMORY=100000 TMPDIR=/nonexistent \"$PCXCONV\" info -", false},
        {"mkfifo fifo && { cat pages.dcx > fifo & \"$PCXCONV\" info fifo; }", false},
    };
    for (const Case &c : cases) {
        // Without this a case that writes nothing could pass on the previous case's picture. The
        // FIFOs go too, because mkfifo fails on a name that exists.
        fs::remove(folder_ / "out.png");
        fs::remove(folder_ / "fifo.pcx");
        fs::remove(folder_ / "fifo");
        const ToolRun run = RunShell(c.command);
        EXPECT_EQ(run.status, 0) << c.command << ": " << run.err;
        if (c.convert) {
            EXPECT_EQ(Read("out.png"), expected) << c.command;
        } else {
            // The name before the colon differs from case to case. With no colon at all the whole
            // output is compared, so the case fails with a readable message; substr(npos) would
            // throw instead.
            const size_t colon = run.out.find(':');
            EXPECT_EQ(colon == std::string::npos ? run.out : run.out.substr(colon), pagesInfo) << c.command;
        }
    }
    // The counterpart of the case with the bound of 100000: the same input and the same missing
    // folder, but a bound of 100 forces the temporary file, so this run has to fail.
    const ToolRun spilled =
        RunShell("cat pages.dcx | PCXCONV_SPOOL_MEMORY=100 TMPDIR=/nonexistent \"$PCXCONV\" info -");
    EXPECT_EQ(spilled.status, 1);
    EXPECT_EQ(spilled.err, "pcxconv: standard input: cannot make a temporary file to hold the input: "
                           "No such file or directory\n");
}

// An endless input (/dev/zero) would fill the disk: it stops at
// --max-input, in memory and in the temporary file alike; one of exactly
// that size is read.
TEST_F(Pcxconv, StopsAnInputThatGoesOnBeyondMaxInput) {
    // The exact size of the file serves as a limit below: a limit of that size lets the file
    // through, and one byte less stops it.
    const std::string size = std::to_string(Read(Copy("pages.dcx")).size());
    const std::string pagesInfo = Run({"info", "pages.dcx"}).out.substr(std::string("pages.dcx").size());
    // If the limit did not stop /dev/zero, the run would never end. timeout then kills it after 60
    // seconds and exits with 124, which no case expects.
    const std::string pcxconv = "timeout 60 \"$PCXCONV\"";
    const std::string beyond = " goes on beyond 1048576 bytes, the most an input may have\n";
    struct Case {
        std::string command;
        int status;
        std::string err;
    };
    // 1M, 1024K and 1m are three spellings of the same 1048576 bytes. The runs on zeros name the
    // type themselves, because zero bytes carry neither a PCX nor a DCX signature. In the piped
    // cases the status is that of the tool, the last command of the pipeline, however head or cat
    // ends.
    const std::vector<Case> cases = {
        {pcxconv + " info --type pcx --max-input 1M /dev/zero", 1, "pcxconv: /dev/zero:" + beyond},
        {"head -c 2000000 /dev/zero | " + pcxconv + " info --type pcx --max-input 1024K -", 1,
         "pcxconv: standard input:" + beyond},
        {"PCXCONV_SPOOL_MEMORY=1000 " + pcxconv + " convert --type dcx --max-input 1m /dev/zero -o out.png", 1,
         "pcxconv: /dev/zero:" + beyond},
        {"cat pages.dcx | " + pcxconv + " info --max-input 1M -", 0, ""},
        {"cat pages.dcx | PCXCONV_SPOOL_MEMORY=100 " + pcxconv + " info --max-input " + size + " -", 0, ""},
        {"cat pages.dcx | " + pcxconv + " info --max-input " + std::to_string(std::stoi(size) - 1) + " -", 1,
         "pcxconv: standard input: goes on beyond " + std::to_string(std::stoi(size) - 1) +
             " bytes, the most an input may have\n"},
    };
    for (const Case &c : cases) {
        const ToolRun run = RunShell(c.command);
        EXPECT_EQ(run.status, c.status) << c.command;
        EXPECT_EQ(run.err, c.err) << c.command;
        if (c.status == 0) {
            EXPECT_EQ(run.out.substr(run.out.find(':')), pagesInfo) << c.command;
        }
    }
    // 4097M lies one megabyte above the 4G bound, which is 4096M. The others include zero, a
    // negative number, a fraction, a unit without a number and a unit of two letters. Status 2
    // marks a fault in the command line, while an input that fails gives 1.
    for (const char *refused : {"0", "4097M", "5G", "1T", "1.5M", "M", "-1", "12MB", ""}) {
        const ToolRun run = Run({"info", "pages.dcx", "--max-input", refused});
        EXPECT_EQ(run.status, 2) << refused;
        EXPECT_NE(run.err.find("--max-input takes a size from 1 byte to 4G"), std::string::npos) << run.err;
    }
    // The upper bound itself is still a valid size.
    EXPECT_EQ(Run({"info", "pages.dcx", "--max-input", "4G"}).status, 0);
}

// Without --type the content decides what standard input is; with it the option wins, even over a
// DCX file's own signature. The status separates the faults: 1 for content that cannot be used, 2
// for a command line that asks for the impossible, such as reading standard input twice.
TEST_F(Pcxconv, TellsTheKindOfStandardInputByItsContentOrAsTold) {
    Copy("pages.dcx");
    Put("notes.txt", Bytes{'h', 'i'});
    struct Case {
        std::string command, err;
        int status;
    };
    const std::vector<Case> cases = {
        {"\"$PCXCONV\" info - < notes.txt", "pcxconv: standard input: not a PCX, DCX or Ami Pro Snapshot file\n", 1},
        {"\"$PCXCONV\" info --type pcx - < pages.dcx", "", 1},
        {"\"$PCXCONV\" convert - < pages.dcx",
         "pcxconv: standard input (-) has no name to write beside; give -o FILE or -o -\n"
         "Try 'pcxconv --help'.\n", 2},
        {"\"$PCXCONV\" info - - < pages.dcx",
         "pcxconv: standard input (-) can be read only once\nTry 'pcxconv --help'.\n", 2},
    };
    for (const Case &c : cases) {
        const ToolRun run = RunShell(c.command);
        EXPECT_EQ(run.status, c.status) << c.command;
        EXPECT_EQ(run.err, c.err) << c.command;
    }
    // info puts the reason an image cannot be read into its description on standard output, so the
    // table's check of standard error does not cover it.
    EXPECT_NE(RunShell("\"$PCXCONV\" info --type pcx - < pages.dcx").out.find("the image cannot be read: no PCX header"),
              std::string::npos);
}

}  // namespace

namespace {

// A tree of inputs among other files: a DCX file without an extension, a
// text file that begins with the PCX manufacturer byte (a line feed), a
// .pcx name on a file that holds none, all below the folder given.
TEST_F(Pcxconv, WalksFoldersWithRecursiveKeepingTheirLayout) {
    Copy("photo.pcx", "in/photo.pcx");
    Copy("pages.dcx", "in/a/fax");
    Copy("snapshot-16.snap", "in/a/b/snapshot-16.snap");
    // This file and empty.pcx differ in how they are treated: the walk passes over the text file
    // in silence, but reports the .pcx name that holds nothing.
    Put("in/a/notes.txt", Bytes{'\n', 'h', 'i', '\n'});
    Put("in/a/b/empty.pcx", Bytes{});
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> written;  // below out/, in name order
        std::string err;
    };
    // Layout is kept relative to the folder given, not to the working folder: in/a/fax lands in
    // out/a/ when "in" is given, while the snapshot in in/a/b lands directly in out/ when "in/a/b"
    // is given. A file named by itself also goes directly into out/. In the last case the folder
    // is refused without -r, yet the file after it is still converted.
    const std::vector<Case> cases = {
        {{"convert", "-r", "in", "-o", "out/"},
         {"a/b/snapshot-16.png", "a/fax-1.png", "a/fax-2.png", "a/fax-3.png", "photo.png"},
         "pcxconv: in/a/b/empty.pcx: empty file\n"},
        {{"convert", "--recursive", "in/a/b", "in/photo.pcx", "-o", "out/"},
         {"photo.png", "snapshot-16.png"},
         "pcxconv: in/a/b/empty.pcx: empty file\n"},
        {{"convert", "in", "in/photo.pcx", "-o", "out/"}, {"photo.png"},
         "pcxconv: in: is a folder; -r reads the files in it\n"},
    };
    for (const Case &c : cases) {
        fs::remove_all(folder_ / "out");
        const ToolRun run = Run(c.arguments);
        // Each case holds one input that fails, so the status is 1 even though the other inputs
        // are converted.
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
        std::vector<std::string> written;
        for (const auto &entry : fs::recursive_directory_iterator(folder_ / "out"))
            if (entry.is_regular_file())
                written.push_back(entry.path().lexically_relative(folder_ / "out").string());
        // Directory iteration has no specified order, so the names are sorted before they meet the
        // table's list.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written) << testing::PrintToString(c.arguments);
    }
    // out/ still holds the files of the last case, whose photo.png must equal the one made by
    // converting that file alone. A new last case must therefore write photo.png as well.
    ASSERT_EQ(Run({"convert", "in/photo.pcx", "-o", "alone.png"}).status, 0);
    EXPECT_EQ(Read("out/photo.png"), Read("alone.png"));

    // With the empty file gone nothing in the tree fails, so info must end with 0 although
    // notes.txt is still there.
    fs::remove(folder_ / "in/a/b/empty.pcx");
    const ToolRun info = Run({"info", "-r", "in/a"});
    EXPECT_EQ(info.status, 0) << info.err;
    // The first name shows the order of the walk: in/a/b comes before in/a/fax, as the names sort.
    EXPECT_EQ(info.out.substr(0, info.out.find(':')), "in/a/b/snapshot-16.snap");
    EXPECT_NE(info.out.find("\nin/a/fax: DCX, 3 pages\n"), std::string::npos) << info.out;

    // A folder without a single usable file counts as a failed input, so a mistyped folder does
    // not pass for success.
    fs::create_directories(folder_ / "bare");
    const ToolRun none = Run({"info", "-r", "bare"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "pcxconv: bare: no PCX, DCX or Ami Pro Snapshot file in it\n");
}

}  // namespace

namespace {

// A DCX file whose directory names the one page `entries` times, as the
// format allows.
Bytes RepeatedPageDcx(const Bytes &page, uint32_t entries) {
    // The DCX signature 0x3ADE68B1, low byte first.
    Bytes file = {0xB1, 0x68, 0xDE, 0x3A};
    // The page follows 4 bytes of signature, 4 for each entry and 4 for the zero that ends the
    // directory: with 600 entries it starts at 4 * 602 = 2408.
    const uint32_t pageAt = 4 * (entries + 2);
    // The loop runs once more than there are entries, and that last round writes the closing zero.
    for (uint32_t entry = 0; entry <= entries; ++entry)
        pcxtest::AppendDwordLe(file, entry < entries ? pageAt : 0);
    file.insert(file.end(), page.begin(), page.end());
    return file;
}

// The pages info describes: a line each that begins "  page ".
size_t PageLines(const std::string &out) {
    size_t lines = 0;
    // The pattern begins with a line feed, so a page is counted only where its line starts.
    // Searching on from at + 1 steps past the match just found.
    for (size_t at = out.find("\n  page "); at != std::string::npos; at = out.find("\n  page ", at + 1))
        ++lines;
    return lines;
}

// The limits stop an input at a page's header, before its lines; the pages
// before it are done.  A header of 30000 x 30000 pixels goes beyond the
// default of one page with no data behind it, so nothing slow is decoded.
TEST_F(Pcxconv, StopsAnInputThatGoesBeyondALimit) {
    const Bytes rings = Read(Copy("rings.pcx"));  // 101 x 61 = 6161 pixels
    Put("many.dcx", RepeatedPageDcx(rings, 600));
    // Only the header is written, so a run that went on to decode would find no lines.
    Put("huge.pcx", pcxtest::PcxHeader(pcxtest::PcxGeometry(30000, 30000, 1, 1)));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        size_t pagesShown;  // by info, or files written into out/
    };
    const std::string stopped = "pcxconv: many.dcx: stopped: ";
    // For total=20000, three pages of 6161 pixels make 18483 and fit, while a fourth makes 24644,
    // so three files are written. One page of 6161 is already more than pixels=6000. The huge page
    // has 900000000 pixels against a default of 536870912. A limit of 0 lifts that limit, and
    // pages=600 lets exactly 600 pages through.
    const std::vector<Case> cases = {
        {{"info", "many.dcx", "--limit", "pages=10"}, 1,
         stopped + "the file has more pages than the limit of 10 (see --limit)\n", 10},
        {{"convert", "many.dcx", "-o", "out/", "--limit", "total=20000"}, 1,
         stopped + "the pages up to page 4 have more pixels than the limit of 20000 for one input (see --limit)\n", 3},
        {{"convert", "rings.pcx", "-o", "out/", "--limit=pages=0,pixels=6000"}, 1,
         "pcxconv: rings.pcx: stopped: page 1 has 101 x 61 pixels, more than the limit of 6000 pixels per page "
         "(see --limit)\n", 0},
        {{"info", "huge.pcx"}, 1,
         "pcxconv: huge.pcx: stopped: page 1 has 30000 x 30000 pixels, more than the limit of 536870912 pixels "
         "per page (see --limit)\n", 0},
        {{"info", "many.dcx"}, 0, "", 600},
        {{"info", "many.dcx", "--limit", "pages=0,total=0,pixels=0"}, 0, "", 600},
        {{"convert", "many.dcx", "--limit", "pages=600", "-o", "out/"}, 0, "", 600},
    };
    for (const Case &c : cases) {
        fs::remove_all(folder_ / "out");
        // The folder is made beforehand so that it can be listed even after a case that writes no
        // file.
        fs::create_directories(folder_ / "out");
        const ToolRun run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
        const size_t shown = c.arguments[0] == "info" ? PageLines(run.out) : FilesIn("out").size();
        EXPECT_EQ(shown, c.pagesShown) << testing::PrintToString(c.arguments);
    }
    // A name without a value, a value that is no number, an unknown name and a trailing comma are
    // all faults of the command line.
    for (const std::string bad : {"pages", "pages=x", "colours=3", "pixels=1,"}) {
        const ToolRun run = Run({"info", "rings.pcx", "--limit", bad});
        EXPECT_EQ(run.status, 2) << bad;
    }
}

}  // namespace

namespace {

// Each pair of runs must agree in status, output and errors, whether it succeeds or fails.
TEST_F(Pcxconv, TakesOptionsGivenBeforeTheCommand) {
    Copy("rings.pcx");
    Copy("pages.dcx", "fax");
    // The module is expected in the same folder as the tool under test.
    const std::string module = (fs::path(PCXCONV_PATH).parent_path() / "libpcxfilter.so").string();
    struct Case {
        std::vector<std::string> before, after;  // the same run both ways
    };
    // -qv must mean the same as -q -v. The pair with -o and info agrees by failing both ways,
    // since info does not take -o. The converting pairs write to the same out/, so their second
    // run also has to replace the first one's file without a word.
    const std::vector<Case> cases = {
        {{"--module", module, "info", "rings.pcx"}, {"info", "rings.pcx", "--module", module}},
        {{"-j", "2", "--type=dcx", "info", "fax"}, {"info", "fax", "-j", "2", "--type=dcx"}},
        {{"-v", "convert", "rings.pcx", "-o", "out/"}, {"convert", "rings.pcx", "-o", "out/", "-v"}},
        {{"-qv", "convert", "rings.pcx", "-o", "out/"}, {"convert", "-q", "-v", "rings.pcx", "-o", "out/"}},
        {{"-o", "x.png", "info", "rings.pcx"}, {"info", "rings.pcx", "-o", "x.png"}},
    };
    for (const Case &c : cases) {
        const ToolRun before = Run(c.before), after = Run(c.after);
        EXPECT_EQ(before.status, after.status) << testing::PrintToString(c.before);
        EXPECT_EQ(before.out, after.out) << testing::PrintToString(c.before);
        EXPECT_EQ(before.err, after.err) << testing::PrintToString(c.before);
    }
    // Agreement alone would also hold if both runs failed alike, so this one is checked for its
    // text. rfind from position 0 tests only the start of the output. It also shows that -q does
    // not silence what info describes.
    EXPECT_EQ(Run({"-q", "info", "rings.pcx"}).out.rfind("rings.pcx: PCX, 1 page\n  page 1: 101 x 61, bilevel, 1 bit per pixel\n", 0),
              0u);
    EXPECT_EQ(Run({"-o", "x.png", "info", "rings.pcx"}).status, 2) << "still an option of convert alone";
}

}  // namespace

namespace {

// Twelve pages: names padded to two digits, so that they sort as the pages.
TEST_F(Pcxconv, ConvertsThePagesNamedAndReportsThoseTheFileLacks) {
    const Bytes rings = Read(Copy("rings.pcx"));
    Put("twelve.dcx", pcxtest::DcxFile(std::vector<Bytes>(12, rings)));
    Put("one.dcx", pcxtest::DcxFile({rings}));
    Copy("pages.dcx");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> written;  // into out/
        std::string err;
    };
    // An open range such as 11- runs to the last page. For pages.dcx with its 3 pages, "2,4-6,9-"
    // converts page 2 and reports the rest, naming the open range by its first page alone, as 9. A
    // file of one page keeps the output name as given, while pages picked from a longer file get
    // their number: x-1.png and x-3.png.
    const std::vector<Case> cases = {
        {{"twelve.dcx", "--page", "2-3,11-"}, {"twelve-02.png", "twelve-03.png", "twelve-11.png", "twelve-12.png"}, ""},
        {{"twelve.dcx", "--page", "1,9-10"}, {"twelve-01.png", "twelve-09.png", "twelve-10.png"}, ""},
        {{"pages.dcx", "--page", "2,4-6,9-"}, {"pages-2.png"},
         "pcxconv: pages.dcx: there are no pages 4-6, 9 (the file has 3)\n"},
        {{"pages.dcx", "--page", "4"}, {}, "pcxconv: pages.dcx: there is no page 4 (the file has 3)\n"},
        {{"pages.dcx", "--page", "3-"}, {"pages-3.png"}, ""},
        {{"twelve.dcx", "--page", "2-2"}, {"twelve-02.png"}, ""},
        {{"one.dcx", "-o", "out/single.png"}, {"single.png"}, ""},
        {{"pages.dcx", "--page", "1,3", "-o", "out/x.png"}, {"x-1.png", "x-3.png"}, ""},
    };
    for (const Case &c : cases) {
        fs::remove_all(folder_ / "out");
        fs::create_directories(folder_ / "out");
        // This -o comes first so that a case with an -o of its own, given later, overrides it.
        std::vector<std::string> arguments = {"convert", "-o", "out/"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
        EXPECT_EQ(FilesIn("out"), c.written) << testing::PrintToString(c.arguments);
    }
    // Page zero, a range that runs backwards, an empty item, a range without a start, a word and
    // 32769 are refused before anything is converted.
    for (const std::string bad : {"0", "3-2", "1,,2", "-2", "x", "32769"})
        EXPECT_EQ(Run({"convert", "pages.dcx", "--page", bad}).status, 2) << bad;
}

// A DCX file's pages are numbered with as many digits as the page count
// has, from the first count that needs one more: 10 pages are -01 to -10.
TEST_F(Pcxconv, NumbersPagesToTheDigitsOfThePageCount) {
    // A page of one pixel keeps even the file of 1000 pages small and quick to convert.
    const Bytes dot = pcxtest::PcxFile(pcxtest::MakePcxImage(1, 1, 1, 1, {{1}}));
    // The counts lie on both sides of each power of ten, where the number of digits changes.
    const struct {
        size_t pages;
        int digits;
    } cases[] = {{1, 1}, {9, 1}, {10, 2}, {11, 2}, {99, 2}, {100, 3}, {101, 3}, {999, 3}, {1000, 4}};
    for (const auto &c : cases) {
        const std::string label = std::to_string(c.pages) + " pages";
        Put("p.dcx", pcxtest::DcxFile(std::vector<Bytes>(c.pages, dot)));
        fs::remove_all(folder_ / "out");
        ASSERT_EQ(Run({"convert", "p.dcx", "--format", "pnm", "-o", "out/"}).status, 0) << label;
        std::vector<std::string> expected;
        for (size_t page = 1; page <= c.pages; ++page) {
            const std::string number = std::to_string(page);
            // With 10 pages, page 1 gets one zero and becomes p-01.pbm, and page 10 gets none. The
            // digits in the table must be no fewer than those of the page count: the subtraction
            // is unsigned and would wrap to a huge length. The extension is .pbm because the page
            // is bilevel.
            expected.push_back("p-" + std::string(c.digits - number.size(), '0') + number + ".pbm");
        }
        EXPECT_EQ(FilesIn("out"), expected) << label;
    }
}

}  // namespace
