// pcxconv end to end: the samples converted and read back, output naming,
// failing inputs, usage errors and parallel work.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "samples/sample_set.h"
#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::DecodedImage;
using pcxtest::kSamples;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

// The file name expected for the page at index `page`, which counts from 0 while names count from
// 1. A DCX file has its pages numbered even if it holds just one: page 0 of pages.dcx gives
// "pages-1.png", while rings.pcx gives "rings.png".
std::string OutputName(const pcxsamples::Sample &sample, size_t page, const std::string &extension) {
    const std::string stem = fs::path(sample.fileName).stem().string();
    return sample.pages.size() > 1 || fs::path(sample.fileName).extension() == ".dcx"
               ? stem + "-" + std::to_string(page + 1) + extension
               : stem + extension;
}

// What the PNG of each kind of page must be.
void ExpectPngLayout(const DecodedImage &image, const pcxsamples::ExpectedPage &page, const std::string &name) {
    // Bilevel and grey pages share the grey colour type and differ in depth. A palette must have
    // exactly as many entries as its depth can index, 16 for 4 bits. Any other kind is expected as
    // 8-bit RGB.
    if (page.kind == "bilevel") {
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_GRAY) << name;
        EXPECT_EQ(image.bitDepth, 1) << name;
    } else if (page.kind == "grey") {
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_GRAY) << name;
        EXPECT_EQ(image.bitDepth, 8) << name;
    } else if (page.kind == "palette") {
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE) << name;
        EXPECT_EQ(image.bitDepth, page.bitsPerPixel) << name;
        EXPECT_EQ(image.paletteEntries, 1 << page.bitsPerPixel) << name;
    } else {
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGB) << name;
        EXPECT_EQ(image.bitDepth, 8) << name;
    }
}

// Full paths into the sample folder itself, not copies. A test that passes them needs -o, since
// outputs otherwise land beside their inputs.
std::vector<std::string> SampleFiles() {
    std::vector<std::string> names;
    for (const pcxsamples::Sample &sample : pcxsamples::SampleSet())
        names.push_back((kSamples / sample.fileName).string());
    return names;
}

// All samples go through one run, and each PNG is then decoded and held against the size, pixels
// and kind the sample set records for its page.
TEST_F(Pcxconv, ConvertsEverySampleToPngsOfItsPixels) {
    std::vector<std::string> arguments = {"convert", "-o", "out/"};
    for (const std::string &file : SampleFiles())
        arguments.push_back(file);
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    // Without -v a successful run prints nothing on either stream.
    EXPECT_EQ(run.out + run.err, "");
    for (const pcxsamples::Sample &sample : pcxsamples::SampleSet())
        for (size_t p = 0; p < sample.pages.size(); ++p) {
            const std::string name = OutputName(sample, p, ".png");
            const DecodedImage image = pcxtest::DecodePng(Read("out/" + name));
            // An assertion, because the checks below mean nothing for an image that did not
            // decode.
            ASSERT_TRUE(image.ok) << name << ": " << image.error;
            EXPECT_EQ(image.width, sample.pages[p].width) << name;
            EXPECT_EQ(image.height, sample.pages[p].height) << name;
            // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole pixel
            // buffers.
            EXPECT_TRUE(image.rgb == sample.pages[p].rgb) << name << " holds other pixels";
            ExpectPngLayout(image, sample.pages[p], name);
        }
}

TEST_F(Pcxconv, ConvertsEverySampleToNetpbmFilesOfItsPixels) {
    std::vector<std::string> arguments = {"convert", "--format", "pnm", "-o", "out/"};
    for (const std::string &file : SampleFiles())
        arguments.push_back(file);
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const pcxsamples::Sample &sample : pcxsamples::SampleSet())
        for (size_t p = 0; p < sample.pages.size(); ++p) {
            const std::string &kind = sample.pages[p].kind;
            // Palette and colour pages both become .ppm, as the format has no palette; the magic
            // numbers checked below are those of the binary forms.
            const std::string extension = kind == "bilevel" ? ".pbm" : kind == "grey" ? ".pgm" : ".ppm";
            const std::string name = OutputName(sample, p, extension);
            const DecodedImage image = pcxtest::DecodePnm(Read("out/" + name));
            ASSERT_TRUE(image.ok) << name << ": " << image.error;
            EXPECT_EQ(image.pnmMagic, kind == "bilevel" ? "P4" : kind == "grey" ? "P5" : "P6") << name;
            EXPECT_TRUE(image.rgb == sample.pages[p].rgb) << name << " holds other pixels";
        }
}

TEST_F(Pcxconv, NamesOutputsAfterTheInputTheFolderOrTheFileGiven) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> written;  // in folder "in", where the inputs lie, or as named
    };
    // With the default name a chosen page keeps its number, so --page 2 gives pages-2.png. With a
    // file named by -o, a single page takes that name as it stands, and several pages get -1, -2
    // and so on before the extension. For pnm each page's kind picks its extension, hence the .pbm
    // of the third page.
    const std::vector<Case> cases = {
        {{"convert", "in/rings.pcx", "in/pages.dcx"}, {"pages-1.png", "pages-2.png", "pages-3.png", "rings.png"}},
        {{"convert", "in/pages.dcx", "--page", "2"}, {"pages-2.png"}},
        {{"convert", "in/rings.pcx", "-o", "in/x.png"}, {"x.png"}},
        {{"convert", "in/pages.dcx", "-o", "in/x.png"}, {"x-1.png", "x-2.png", "x-3.png"}},
        {{"convert", "in/pages.dcx", "--page=3", "--output=in/x.png"}, {"x.png"}},
        {{"convert", "in/pages.dcx", "--format", "pnm"}, {"pages-1.ppm", "pages-2.ppm", "pages-3.pbm"}},
    };
    for (const Case &c : cases) {
        // Outputs land among the inputs here, so each case starts from an empty folder; files of
        // the case before would otherwise be listed too.
        fs::remove_all(folder_ / "in");
        Copy("rings.pcx", "in/rings.pcx");
        Copy("pages.dcx", "in/pages.dcx");
        const ToolRun run = Run(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> expected = c.written;
        // The listing holds the two inputs as well, and FilesIn returns sorted names, so the
        // expected list gets both and is sorted alike.
        expected.insert(expected.end(), {"pages.dcx", "rings.pcx"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesIn("in"), expected) << testing::PrintToString(c.arguments);
    }
    // A page chosen by number holds that page.
    Copy("pages.dcx", "in/pages.dcx");
    ASSERT_EQ(Run({"convert", "in/pages.dcx", "--page", "3", "-o", "in/third.png"}).status, 0);
    ASSERT_EQ(Run({"convert", "in/rings.pcx", "-o", "in/rings-alone.png"}).status, 0);
    // The third page of pages.dcx holds the same picture as rings.pcx, so the two PNGs must match
    // byte for byte. The rings.pcx read here is the copy left by the last case above.
    EXPECT_EQ(Read("in/third.png"), Read("in/rings-alone.png"));
}

TEST_F(Pcxconv, WritesOnePageToStandardOutput) {
    Copy("pages.dcx");
    Copy("photo.pcx");
    ASSERT_EQ(Run({"convert", "photo.pcx"}).status, 0);
    const ToolRun single = Run({"convert", "photo.pcx", "-o", "-", "-v"});
    EXPECT_EQ(single.status, 0);
    // Standard output carries the same bytes as the file written by the plain conversion above.
    EXPECT_EQ(Bytes(single.out.begin(), single.out.end()), Read("photo.png"));
    EXPECT_EQ(single.err, "standard output (80 x 60, palette)\n") << "the listing keeps off the image";
    // The second page of pages.dcx is the picture of photo.pcx, so choosing it must give the same
    // output.
    EXPECT_EQ(Run({"convert", "pages.dcx", "--page", "2", "-o", "-"}).out, single.out);

    const ToolRun several = Run({"convert", "pages.dcx", "-o", "-"});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.err,
              "pcxconv: pages.dcx: several pages cannot go to standard output; choose one with --page\n");
    EXPECT_TRUE(several.out.empty()) << "not even the first page is written";
}

// One line for each page, in page order, with the path as built from -o, the size and the kind. It
// goes to standard output, unlike the listing of a run whose image goes there.
TEST_F(Pcxconv, ListsWhatItWroteWhenAsked) {
    Copy("pages.dcx");
    const ToolRun run = Run({"convert", "pages.dcx", "-v", "-o", "out/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "out/pages-1.png (61 x 33, palette)\nout/pages-2.png (80 x 60, palette)\n"
              "out/pages-3.png (101 x 61, bilevel)\n");
}

TEST_F(Pcxconv, TellsTheKindByContentThenByExtensionOrAsTold) {
    Copy("pages.dcx", "fax");                     // no extension: the identifier tells
    Copy("snapshot-rgb.snap", "picture.pcx");     // the content wins over the extension
    Bytes unmarked = Read(Copy("pages.dcx", "unmarked.dcx"));
    // The identifier takes up the first four bytes; the rest of the file stays a valid DCX file.
    std::fill(unmarked.begin(), unmarked.begin() + 4, 0);  // no identifier: the extension tells
    Put("unmarked.dcx", unmarked);
    const ToolRun run = Run({"convert", "fax", "picture.pcx", "unmarked.dcx", "-o", "out/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"fax-1.png", "fax-2.png", "fax-3.png", "picture.png",
                                                        "unmarked-1.png", "unmarked-2.png", "unmarked-3.png"}));
    // --type overrules the content: the DCX file is read as PCX and refused. The 177 in the
    // message is 0xB1, the low byte of the DCX identifier 0x3ADE68B1, which is stored first.
    const ToolRun forced = Run({"convert", "--type", "pcx", "fax", "-o", "forced.png"});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.err, "pcxconv: fax: the image cannot be read: no PCX header at byte 0 (it begins with 177, not 10)\n");
}

TEST_F(Pcxconv, NamesEachFailingInputAndItsReasonOnOneLine) {
    Copy("rings.pcx");
    const Bytes rings = Read("rings.pcx");
    Put("scan.png", rings);  // a PCX file, whatever its name says
    Put("cut.pcx", pcxtest::Truncated(rings, rings.size() / 2));
    Put("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    // An ordinary file that a case below uses as if it were a folder, which makes the system
    // answer "Not a directory".
    Put("a-file", Bytes{});
    pcxtest::PcxImage twoPlanes = pcxtest::MakePcxImage(3, 2, 2, 8, {{1, 2, 3}, {4, 5, 6}});  // no conversion
    Put("two-planes.pcx", pcxtest::PcxFile(twoPlanes));
    // Two pixels on one line in four 8-bit planes take 2 x 4 = 8 bytes, the length of the data
    // given.
    Put("deep.snap", pcxtest::SnapshotFile(pcxtest::SnapshotGeometry(2, 1, 4, 8), Bytes(8, 1)));
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The cases share one folder and run in order without cleaning, and the checks after the loop
    // look at what they left. In the last one the good input stands between two bad ones: both
    // failures are reported in input order and the input between them is still converted.
    const std::vector<Case> cases = {
        {{"convert", "missing.pcx"}, "pcxconv: missing.pcx: No such file or directory\n"},
        {{"convert", "/proc/self/mem"}, "pcxconv: /proc/self/mem: Input/output error\n"},  // a read that fails
        {{"convert", "notes.txt"}, "pcxconv: notes.txt: not a PCX, DCX or Ami Pro Snapshot file\n"},
        {{"convert", "cut.pcx"}, "pcxconv: cut.pcx: truncated: 27 of 61 lines whole\n"},
        {{"convert", "two-planes.pcx"}, "pcxconv: two-planes.pcx: the image cannot be read: two 8-bit planes: not supported\n"},
        {{"convert", "deep.snap"},
         "pcxconv: deep.snap: the image cannot be read: four 8-bit planes, 32 bits per pixel: not supported\n"},
        {{"convert", "rings.pcx", "-o", "a-file/x.png"}, "pcxconv: rings.pcx: a-file/x.png: Not a directory\n"},
        {{"convert", "scan.png", "-o", "scan.png"}, "pcxconv: scan.png: refusing to write scan.png: it is an input file\n"},
        {{"convert", "--page", "5", "rings.pcx", "-o", "out/"}, "pcxconv: rings.pcx: there is no page 5 (the file has 1)\n"},
        {{"convert", "missing.pcx", "rings.pcx", "notes.txt", "-o", "out/"},
         "pcxconv: missing.pcx: No such file or directory\n"
         "pcxconv: notes.txt: not a PCX, DCX or Ami Pro Snapshot file\n"},
    };
    for (const Case &c : cases) {
        const ToolRun run = Run(c.arguments);
        // One failing input is enough for status 1, even where another succeeded.
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
    }
    // The refused case named scan.png as both input and output, so its bytes must still be those
    // of rings.pcx.
    EXPECT_EQ(Read("rings.pcx"), rings) << "the input is untouched";
    EXPECT_EQ(Read("scan.png"), rings);
    EXPECT_TRUE(Exists("out/rings.png")) << "the other inputs go on";
    EXPECT_TRUE(Exists("cut.png")) << "a cut file keeps the lines that came";
    EXPECT_FALSE(Exists("two-planes.png")) << "an image that cannot be read leaves no file";
    EXPECT_FALSE(Exists("deep.png"));
}

// Through a link, so that not even a faulty pcxconv could take the device.
TEST_F(Pcxconv, ReportsAFullDiskAndLeavesWhatItWroteThroughAlone) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    Copy("photo.pcx");
    // Writes to /dev/full fail with "No space left on device", which stands in for a full disk.
    fs::create_symlink("/dev/full", folder_ / "full.png");
    const ToolRun run = Run({"convert", "photo.pcx", "-o", "full.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pcxconv: photo.pcx: full.png: No space left on device\n");
    // symlink_status looks at the link itself and does not follow it. A tool that deleted its
    // failed output here would have removed the link.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "full.png")));
}

// Both inputs would become out/rings.png. The later one is refused and the earlier one converted.
TEST_F(Pcxconv, RefusesTwoInputsOfOneNameInOneFolder) {
    Copy("rings.pcx", "a/rings.pcx");
    Copy("photo.pcx", "b/rings.pcx");
    const ToolRun run = Run({"convert", "a/rings.pcx", "b/rings.pcx", "-o", "out/"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pcxconv: b/rings.pcx: its outputs would replace those of a/rings.pcx\n");
    ASSERT_EQ(Run({"convert", "a/rings.pcx"}).status, 0);
    // The two inputs hold different pictures, so equal bytes show which of them was written.
    EXPECT_EQ(Read("out/rings.png"), Read("a/rings.png")) << "the first input was converted";
}

// scan.pcx and scan.dcx make one TIFF name, unless the names keep the
// input's extension; one file named twice is one input.
TEST_F(Pcxconv, KeepsTheInputsExtensionInTheOutputsNamesWhenAsked) {
    Copy("rings.pcx", "scan.pcx");
    Copy("pages.dcx", "scan.dcx");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> written;  // in out/
    };
    // TIFF puts all pages into one file, so scan.pcx and scan.dcx both ask for scan.tif and the
    // second fails. Keeping the extension separates them. As PNG, the page number follows the kept
    // extension, as in scan.dcx-1.png.
    const std::vector<Case> cases = {
        {{"--format", "tiff"}, 1, {"scan.tif"}},
        {{"--format", "tiff", "--keep-extension"}, 0, {"scan.dcx.tif", "scan.pcx.tif"}},
        {{"--keep-extension"}, 0, {"scan.dcx-1.png", "scan.dcx-2.png", "scan.dcx-3.png", "scan.pcx.png"}},
    };
    for (const Case &c : cases) {
        // Files of the case before would otherwise show up in the listing.
        fs::remove_all(folder_ / "out");
        std::vector<std::string> arguments = {"convert", "scan.pcx", "scan.dcx", "-o", "out/"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments) << run.err;
        EXPECT_EQ(FilesIn("out"), c.written) << testing::PrintToString(c.arguments);
    }
    ASSERT_EQ(Run({"convert", "--keep-extension", "scan.pcx"}).status, 0);
    // out/scan.pcx.png is left from the last case above, so a case that writes PNGs with
    // --keep-extension has to stay last.
    EXPECT_EQ(Read("out/scan.pcx.png"), Read("scan.pcx.png")) << "beside the input alike";

    // Three spellings of one file: the same name, one with "./", and one that goes through out/,
    // which must still exist from the cases above.
    for (const std::vector<std::string> &twice : {std::vector<std::string>{"scan.pcx", "scan.pcx"},
                                                 {"scan.pcx", "./scan.pcx"}, {"scan.pcx", "out/../scan.pcx"}}) {
        std::vector<std::string> arguments = {"convert", "-v", "--report", "run.jsonl"};
        arguments.insert(arguments.end(), twice.begin(), twice.end());
        // Removed so that the count below covers this run alone.
        fs::remove(folder_ / "run.jsonl");
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "scan.png (101 x 61, bilevel)\n") << testing::PrintToString(twice);
        const Bytes report = Read("run.jsonl");
        // The report has one line for each input, so a single line end shows that the two names
        // were taken as one input.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << testing::PrintToString(twice);
    }
}

// Status 2 sets a wrong command line apart from an input that failed, which gives 1. This test
// holds the status, the shape of the message and that nothing is written; the exact wording is
// held by the next test.
TEST_F(Pcxconv, AnswersUsageErrorsWithStatusTwo) {
    Copy("rings.pcx");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"convert"},
        {"frobnicate", "rings.pcx"},
        {"convert", "rings.pcx", "--format", "gif"},
        {"convert", "rings.pcx", "--bogus"},
        {"convert", "rings.pcx", "-x"},
        {"convert", "rings.pcx", "--page", "0"},
        {"convert", "rings.pcx", "-j", "0"},
        {"convert", "rings.pcx", "--type", "tiff"},
        {"convert", "rings.pcx", "--png-level", "10"},
        {"info", "rings.pcx", "--png-level", "6"},
        {"convert", "rings.pcx", "-o"},
        {"convert", "rings.pcx", "rings.pcx", "-o", "one.png"},
        {"convert", "rings.pcx", "rings.pcx", "-o", "-"},
        {"info", "rings.pcx", "-o", "x.png"},
        {"convert", "rings.pcx", "--json"},
        {"--version", "extra"},
    };
    for (const auto &arguments : cases) {
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(arguments);
        // In this regex "." matches no line end, so the message must fit on one line, with the
        // hint on the line after it.
        EXPECT_TRUE(std::regex_search(run.err, std::regex("^pcxconv: .*\nTry 'pcxconv --help'.\n$")))
            << testing::PrintToString(arguments) << ": " << run.err;
        EXPECT_EQ(run.out, "");
    }
    // An empty name lists the test's folder itself. The two dot files are where the test runner
    // captures the output, so apart from them only the input may be there.
    EXPECT_EQ(FilesIn(""), (std::vector<std::string>{".stderr", ".stdout", "rings.pcx"})) << "nothing written";
}

// Each usage error names what is wrong, whether the parser or the checks
// between the options found it.
TEST_F(Pcxconv, NamesTheFaultOfAUsageError) {
    Copy("rings.pcx");
    // Each message stands without the "pcxconv: " before it and the hint after it, which the loop
    // adds. Among the cases, -qx shows that short options can be joined, as the message names only
    // -x, and -j0 that a value can follow its letter directly. --compression lzw is a known value,
    // refused because the format is not TIFF.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given (convert or info)"},
        {{"frobnicate"}, "unknown command 'frobnicate' (convert or info)"},
        {{"--version", "extra"}, "'--version' takes no arguments"},
        {{"convert"}, "no input files"},
        {{"convert", "rings.pcx", "--bogus"}, "unknown option --bogus"},
        {{"convert", "rings.pcx", "-qx"}, "unknown option -x"},
        {{"info", "rings.pcx", "--png-level", "6"}, "--png-level is not an option of info"},
        {{"convert", "rings.pcx", "--json"}, "--json is not an option of convert"},
        {{"convert", "rings.pcx", "--quiet=yes"}, "--quiet takes no value"},
        {{"convert", "rings.pcx", "-o"}, "-o needs a value"},
        {{"convert", "rings.pcx", "--format", "gif"}, "unknown format 'gif' (png, pnm, tiff, pdf or null)"},
        {{"convert", "rings.pcx", "--compression", "zip"}, "unknown compression 'zip' (deflate, lzw or none)"},
        {{"convert", "rings.pcx", "--compression", "lzw"}, "--compression applies to TIFF files only"},
        {{"convert", "rings.pcx", "-j0"}, "-j takes a number from 1 to 1024, not '0'"},
        {{"convert", "rings.pcx", "--png-level=10"}, "--png-level takes a number from 0 to 9, not '10'"},
        {{"convert", "rings.pcx", "--dpi", "300x0"}, "--dpi takes N or HxV, each from 1 to 10000, not '300x0'"},
        {{"convert", "rings.pcx", "--report="}, "--report needs a file name"},
        {{"info", "rings.pcx", "--type", "tiff"}, "unknown type 'tiff' (pcx, dcx or snapshot)"},
        {{"convert", "rings.pcx", "rings.pcx", "-o", "one.png"},
         "-o one.png takes one input; name a folder (-o DIR/) for several"},
        {{"convert", "rings.pcx", "--report", "rings.pcx"}, "--report rings.pcx is an input file"},
    };
    for (const auto &[arguments, message] : cases) {
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(arguments);
        EXPECT_EQ(run.err, "pcxconv: " + message + "\nTry 'pcxconv --help'.\n") << testing::PrintToString(arguments);
    }
}

// A module that does not load is a failure of the run, with status 1 rather than 2, and it leaves
// no output.
TEST_F(Pcxconv, NamesAModuleItCannotLoad) {
    Copy("rings.pcx");
    const ToolRun run = Run({"convert", "rings.pcx", "--module", "/nonexistent/libpcxfilter.so"});
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 matches only at the start of the text. What follows the path is left
    // open, since the reason for a failed load is worded by the system.
    EXPECT_EQ(run.err.rfind("pcxconv: cannot load the filter module: /nonexistent/libpcxfilter.so", 0), 0u) << run.err;
    EXPECT_FALSE(Exists("rings.png"));
}

TEST_F(Pcxconv, ShowsHelpAndVersion) {
    const ToolRun help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage:\n  pcxconv convert INPUT..."), std::string::npos);
    // Help is given even after a command and an input that does not exist, and the text is the
    // same.
    EXPECT_EQ(Run({"convert", "x.pcx", "--help"}).out, help.out);
    // The usage line offers every format the parser takes, as its refusal
    // of an unknown one lists them.
    std::smatch listed;
    // Kept in a variable because `listed` holds positions within this string and is read after the
    // search.
    const std::string refusal = Run({"convert", "x.pcx", "--format", "gif"}).err;
    ASSERT_TRUE(std::regex_search(refusal, listed, std::regex("unknown format 'gif' \\((.*)\\)"))) << refusal;
    // Turns the list of the message into the form of the usage line: "png, pnm, tiff, pdf or null"
    // becomes "png|pnm|tiff|pdf|null". A format added to only one of the two texts fails the check
    // below.
    const std::string choices = std::regex_replace(listed[1].str(), std::regex(", | or "), "|");
    EXPECT_NE(help.out.find("[--format " + choices + "]"), std::string::npos) << choices << "\n" << help.out;
    const ToolRun version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("pcxconv [0-9]+\\.[0-9]+\\.[0-9]+ .*\n")));
}

TEST_F(Pcxconv, GivesTheSameFilesWhateverTheNumberOfJobs) {
    std::vector<std::string> inputs;
    // Three copies of each sample give the four jobs more to share out. The number in front, as in
    // 0-rings.pcx, keeps the copies from claiming one output name.
    for (int copy = 0; copy < 3; ++copy)
        for (const pcxsamples::Sample &sample : pcxsamples::SampleSet())
            inputs.push_back(Copy(sample.fileName, "in/" + std::to_string(copy) + "-" + sample.fileName));
    // One input that fails, so that the error text and the status are compared between the two
    // runs as well.
    inputs.push_back("in/missing.pcx");
    std::vector<std::string> serial = {"convert", "-v", "-j", "1", "-o", "serial/"};
    std::vector<std::string> parallel = {"convert", "-v", "-j", "4", "-o", "parallel/"};
    serial.insert(serial.end(), inputs.begin(), inputs.end());
    parallel.insert(parallel.end(), inputs.begin(), inputs.end());
    const ToolRun one = Run(serial), four = Run(parallel);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(four.status, 1);
    // The folder name is the one difference allowed between the listings, so it is replaced before
    // they are compared.
    EXPECT_EQ(std::regex_replace(four.out, std::regex("parallel/"), "serial/"), one.out) << "listed in input order";
    EXPECT_EQ(four.err, one.err);
    const std::vector<std::string> files = FilesIn("serial");
    ASSERT_EQ(files, FilesIn("parallel"));
    // One set of samples makes 16 files, and there are three copies of it. A change to the sample
    // set that alters its number of pages changes this figure too.
    EXPECT_EQ(files.size(), 3 * 16u);
    for (const std::string &file : files)
        EXPECT_EQ(Read("serial/" + file), Read("parallel/" + file)) << file;
}

}  // namespace
