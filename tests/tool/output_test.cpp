// pcxconv's outputs as files: each appears whole or not at all, whatever
// stops the run.
#include <signal.h>
#include <sys/types.h>

#include <chrono>

#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::DecodedImage;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

bool IsTemporary(const std::string &name) { return !name.empty() && name[0] == '.'; }

// Waits until the first output is being written in `folder`, for at most
// 30 s.
bool AwaitFirstOutput(const fs::path &folder) {
    return pcxtest::AwaitCondition(
        [&] {
            std::error_code ignored;
            return fs::directory_iterator(folder, ignored) != fs::directory_iterator();
        },
        std::chrono::seconds(30));
}

TEST_F(Pcxconv, LeavesOnlyWholeOutputsWhenInterrupted) {
    constexpr int kSide = 1500;
    const Bytes big = pcxtest::PcxFile(pcxtest::NoisyRgbImage(kSide, kSide));
    struct Case {
        int signal;
        const char *jobs;
    };
    for (const Case c : {Case{SIGINT, "1"}, Case{SIGINT, "8"}, Case{SIGTERM, "4"}}) {
        const std::string label = std::string("signal ") + std::to_string(c.signal) + ", -j " + c.jobs;
        // A slow machine (or valgrind around this test) may let the batch
        // finish before the signal lands: then it runs again, twice as long.
        ToolRun run;
        for (int copies = 16, attempt = 0; attempt < 3; copies *= 2, ++attempt) {
            fs::remove_all(folder_ / "out");
            fs::create_directories(folder_ / "out");
            std::vector<std::string> arguments = {"convert", "-j", c.jobs, "-o", "out/"};
            for (int copy = 0; copy < copies; ++copy)
                arguments.push_back(Put(std::to_string(copy) + ".pcx", big));
            const pcxtest::StartedTool tool = pcxtest::StartPcxconv(arguments, folder_);
            ASSERT_GT(tool.pid, 0);
            const bool caughtWriting = AwaitFirstOutput(folder_ / "out");
            kill(tool.pid, c.signal);
            run = pcxtest::WaitFor(tool);
            ASSERT_TRUE(caughtWriting) << label << ": no output was being written";
            if (run.signal != 0 || run.status != 0)
                break;
        }
        EXPECT_EQ(run.signal, c.signal) << label << ": ends as the signal would";
        for (const std::string &name : FilesIn("out")) {
            EXPECT_FALSE(IsTemporary(name)) << label << ": " << name << " left behind";
            const DecodedImage image = pcxtest::DecodePng(Read("out/" + name));
            EXPECT_TRUE(image.ok && image.width == kSide && image.height == kSide)
                << label << ": " << name << " is not whole: " << image.error;
        }
    }
}

// The strips of a page compressed on one processor (on the converting
// thread) and on all of them make the same file, of the page's pixels, at
// every level.
TEST_F(Pcxconv, WritesTheSamePngOnOneProcessorAsOnAll) {
    // Slopes with a little noise, which compress; 2.1 MB of rows: several strips.
    std::vector<std::vector<uint32_t>> slopes(700, std::vector<uint32_t>(1000));
    uint32_t state = 7;
    for (uint32_t y = 0; y < slopes.size(); ++y)
        for (uint32_t x = 0; x < slopes[y].size(); ++x) {
            state = state * 1664525u + 1013904223u;
            slopes[y][x] = (((x + y) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF)) ^ (state >> 29);
        }
    Put("noise.pcx", pcxtest::PcxFile(pcxtest::MakePcxImage(1000, 700, 3, 8, slopes)));
    ASSERT_EQ(Run({"convert", "noise.pcx", "-o", "noise.ppm"}).status, 0);
    const Bytes pixels = pcxtest::DecodePnm(Read("noise.ppm")).rgb;
    std::vector<size_t> sizes;
    for (const char *level : {"0", "6", "9"}) {
        const std::string convert = std::string(" convert noise.pcx --png-level ") + level + " -o ";
        for (const auto &[command, output] : {std::pair{"\"$PCXCONV\"", "all.png"},
                                               std::pair{"taskset -c 0 \"$PCXCONV\"", "one.png"}}) {
            const ToolRun run = RunShell(command + convert + output);
            ASSERT_EQ(run.status, 0) << command << ", level " << level << ": " << run.err;
        }
        const Bytes all = Read("all.png");
        EXPECT_TRUE(all == Read("one.png")) << "level " << level;
        const DecodedImage image = pcxtest::DecodePng(all);
        ASSERT_TRUE(image.ok) << level << ": " << image.error;
        EXPECT_TRUE(image.rgb == pixels) << "level " << level;
        sizes.push_back(all.size());
    }
    EXPECT_GT(sizes.front(), sizes.back()) << "level 0 stores, level 9 compresses";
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

// An output whose close fails (a network file system, a full disk reported
// only then) is neither put in place nor reported as written.
TEST_F(Pcxconv, RemovesTheOutputWhoseCloseFailed) {
    Copy("photo.pcx");
    Copy("pages.dcx");
    fs::create_directories(folder_ / "out");
    const struct {
        const char *arguments;
        const char *err;
    } cases[] = {
        {"photo.pcx pages.dcx -o out/",
         "pcxconv: photo.pcx: out/photo.png: Input/output error\n"
         "pcxconv: pages.dcx: out/pages-1.png: Input/output error\n"},
        {"pages.dcx -o out/all.pdf", "pcxconv: pages.dcx: out/all.pdf: Input/output error\n"},
    };
    for (const auto &c : cases) {
        const ToolRun run =
            RunShell(std::string("LD_PRELOAD='" CLOSE_FAILS_PATH "' \"$PCXCONV\" convert -v ") + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments << ": nothing reported as written";
        EXPECT_EQ(run.err, c.err) << c.arguments;
        EXPECT_EQ(FilesIn("out"), std::vector<std::string>{}) << c.arguments << ": no output, no temporary";
    }
}

}  // namespace

namespace {

// What a file's first bytes say it is: "PNG", or the Netpbm magic ("P5").
std::string Magic(const Bytes &bytes) {
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return "PNG";
    return bytes.size() >= 2 ? std::string(bytes.begin(), bytes.begin() + 2) : std::string();
}

TEST_F(Pcxconv, TakesTheFormatFromTheOutputFilesExtension) {
    Copy("rings.pcx");  // bilevel
    Copy("grey.pcx");
    Copy("photo.pcx");  // 8-bit palette
    struct Case {
        std::vector<std::string> arguments;
        std::string written, magic;
    };
    const std::vector<Case> cases = {
        {{"photo.pcx", "-o", "a.png"}, "a.png", "PNG"},
        {{"photo.pcx", "-o", "a.PNG"}, "a.PNG", "PNG"},
        {{"photo.pcx", "-o", "a"}, "a", "PNG"},
        {{"photo.pcx", "-o", "a", "--format", "pnm"}, "a", "P6"},
        {{"grey.pcx", "-o", "a.pnm"}, "a.pnm", "P5"},
        {{"rings.pcx", "-o", "a.pnm", "--format", "pnm"}, "a.pnm", "P4"},
        {{"grey.pcx", "-o", "a.ppm"}, "a.ppm", "P6"},
        {{"rings.pcx", "-o", "a.ppm"}, "a.ppm", "P6"},
        {{"rings.pcx", "-o", "a.pgm"}, "a.pgm", "P5"},
        {{"rings.pcx", "-o", "a.pbm"}, "a.pbm", "P4"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"convert"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(c.arguments) << run.err;
        EXPECT_EQ(Magic(Read(c.written)), c.magic) << testing::PrintToString(c.arguments);
        fs::remove(folder_ / c.written);
    }
    // A grey page is a PGM file by its kind, also on standard output.
    const ToolRun piped = Run({"convert", "grey.pcx", "--format", "pnm", "-o", "-"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 2), "P5");

    // Widened losslessly: the pixels are those of the file by the page's kind.
    ASSERT_EQ(Run({"convert", "grey.pcx", "-o", "grey.ppm"}).status, 0);
    ASSERT_EQ(Run({"convert", "grey.pcx", "-o", "grey.pgm"}).status, 0);
    EXPECT_EQ(pcxtest::DecodePnm(Read("grey.ppm")).rgb, pcxtest::DecodePnm(Read("grey.pgm")).rgb);

    // A page the named file cannot hold fails alone and leaves nothing.
    const ToolRun narrowed = Run({"convert", "photo.pcx", "-o", "photo.pgm"});
    EXPECT_EQ(narrowed.status, 1);
    EXPECT_EQ(narrowed.err, "pcxconv: photo.pcx: photo.pgm: a colour palette page does not fit a PGM file "
                            "without loss; write it as .pnm or .ppm\n");
    EXPECT_FALSE(Exists("photo.pgm"));
}

TEST_F(Pcxconv, RefusesAnOutputNameItCannotWriteOrThatContradictsTheFormat) {
    Copy("photo.pcx");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-o", "out.pcx"}, "-o out.pcx: cannot write .pcx files; pcxconv writes .png, .pnm, .ppm, .pgm, .pbm, .tif, .tiff or .pdf"},
        {{"-o", "foo.jpg"}, "-o foo.jpg: cannot write .jpg files; pcxconv writes .png, .pnm, .ppm, .pgm, .pbm, .tif, .tiff or .pdf"},
        {{"--format", "pnm", "-o", "foo.png"}, "--format pnm contradicts -o foo.png"},
        {{"--format", "png", "-o", "foo.ppm"}, "--format png contradicts -o foo.ppm"},
        {{"--format", "null", "-o", "foo.png"}, "--format null contradicts -o foo.png"},
    };
    for (const auto &[options, message] : cases) {
        std::vector<std::string> arguments = {"convert", "photo.pcx"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(options);
        EXPECT_EQ(run.err, "pcxconv: " + message + "\nTry 'pcxconv --help'.\n");
    }
    EXPECT_EQ(FilesIn(""), (std::vector<std::string>{".stderr", ".stdout", "photo.pcx"})) << "nothing written";
}

}  // namespace

namespace {

// A bilevel PCX whose header says its lines are stored raw, as some writers
// make them; the line bytes follow the header as they are.
// Lines said to be stored raw in a body of another size than theirs (8
// bytes), which is read as run-length data.
Bytes RawLinesPcx(const Bytes &body) {
    pcxtest::PcxFields fields;
    fields.encoding = 0;
    fields.bitsPerPlane = 1;
    fields.xMax = 31;
    fields.yMax = 1;
    fields.bytesPerLine = 4;
    Bytes file = pcxtest::PcxHeader(fields);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST_F(Pcxconv, WarnsThatLinesStoredRawWereDecodedAsRunLengthData) {
    const std::string warning =
        "the file says its lines are uncompressed (encoding 0), but they were decoded as run-length data; "
        "the picture may be wrong";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"convert", "raw.pcx", "-o", "out/"}, "pcxconv: warning: raw.pcx: " + warning + "\n"},
        {{"convert", "mixed.dcx", "-o", "out/"}, "pcxconv: warning: mixed.dcx: page 2: " + warning + "\n"},
        {{"convert", "mixed.dcx", "--page", "1", "-o", "out/"}, ""},
        {{"convert", "-q", "raw.pcx", "-o", "out/"}, ""},
        {{"convert", "rings.pcx", "-o", "out/"}, ""},
    };
    // One byte short of the lines, one byte more.
    for (const Bytes &body : {Bytes{0xC4, 0xF0, 0xC4, 0x0F, 0, 0, 0}, Bytes{0xC4, 0xF0, 0xC4, 0x0F, 0, 0, 0, 0, 0}}) {
        Put("raw.pcx", RawLinesPcx(body));
        Put("mixed.dcx", pcxtest::DcxFile({Read(Copy("rings.pcx")), RawLinesPcx(body)}));
        for (const Case &c : cases) {
            const ToolRun run = Run(c.arguments);
            EXPECT_EQ(run.status, 0) << testing::PrintToString(c.arguments);
            EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
        }
        const ToolRun info = Run({"info", "mixed.dcx"});
        EXPECT_EQ(info.status, 0);
        EXPECT_NE(info.out.find("  page 2: 32 x 2, bilevel, 1 bit per pixel; warning: " + warning + "\n"),
                  std::string::npos)
            << info.out;
        EXPECT_EQ(info.out.find("page 1: 101 x 61, bilevel, 1 bit per pixel;"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("(uncompressed)"), std::string::npos) << info.out;
    }
}

// ImageMagick's files written with -compress none: an 8-bit palette image
// (its palette behind the lines), a 24-bit one, a 1-bit one and a DCX file
// of two such pages.  Their pixels are ImageMagick's own reading of the same
// files, and Pillow's of the same pictures written with run-length codes
// (Pillow reads no lines stored raw).  ImageMagick shows 1-bit data as
// 1 = black, the module and Pillow 1 = white.
TEST_F(Pcxconv, ConvertsLinesStoredRawAsImageMagickWritesThem) {
    const std::string magick = "timeout 60 /usr/bin/convert ";
    const std::string pillow = "timeout 60 /usr/bin/python3 -c 'import sys; from PIL import Image; "
                               "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGB\").tobytes())' ";
    if (!fs::exists("/usr/bin/convert"))
        GTEST_SKIP() << "no ImageMagick (/usr/bin/convert)";
    if (RunShell("timeout 60 /usr/bin/python3 -c 'import PIL'").status != 0)
        GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    const ToolRun written = RunShell(
        magick + "-size 37x13 gradient:red-blue -colors 200 -type Palette -compress none p8.pcx && " + magick +
        "-size 37x13 gradient:yellow-navy -type TrueColor -compress none p24.pcx && " + magick +
        "-size 37x13 xc:black -fill white -draw 'rectangle 3,2 20,9' two.gif && " + magick +
        "two.gif -compress none p1.pcx && " + magick + "p8.pcx p24.pcx -compress none dcx:pages.dcx && " + magick +
        "p8.pcx p8-rle.pcx && " + magick + "p24.pcx p24-rle.pcx && " + magick + "two.gif p1-rle.pcx");
    ASSERT_EQ(written.status, 0) << written.err;
    const Bytes dcx = Read("pages.dcx");
    ASSERT_GT(dcx.size(), 8u);
    const size_t firstPage = dcx[4] | dcx[5] << 8 | dcx[6] << 16 | size_t(dcx[7]) << 24;
    ASSERT_GT(dcx.size(), firstPage + 66);
    EXPECT_EQ(dcx[firstPage + 2], 0) << "the DCX page's encoding";
    struct Case {
        std::string input, png, magickInput, twin;
        uint8_t planes, bits;
    };
    const Case cases[] = {
        {"p8.pcx", "p8.png", "p8.pcx", "p8-rle.pcx", 1, 8},
        {"p24.pcx", "p24.png", "p24.pcx", "p24-rle.pcx", 3, 8},
        {"p1.pcx", "p1.png", "p1.pcx", "p1-rle.pcx", 1, 1},
        {"pages.dcx", "pages-1.png", "pages.dcx[0]", "p8-rle.pcx", 1, 8},
        {"pages.dcx", "pages-2.png", "pages.dcx[1]", "p24-rle.pcx", 3, 8},
    };
    const ToolRun run = Run({"convert", "p8.pcx", "p24.pcx", "p1.pcx", "pages.dcx", "-o", "out/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.png);
        if (c.input.ends_with(".pcx")) {
            const Bytes file = Read(c.input);
            ASSERT_EQ(file.size() > 65 ? std::vector<int>({file[2], file[65], file[3]}) : std::vector<int>{},
                      std::vector<int>({0, c.planes, c.bits}))
                << "encoding, planes and bits as ImageMagick wrote them";
        }
        const DecodedImage ours = pcxtest::DecodePng(Read("out/" + c.png));
        ASSERT_TRUE(ours.ok) << ours.error;
        const ToolRun theirs = RunShell(magick + "'" + c.magickInput + "' -depth 8 rgb:-");
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        std::vector<uint8_t> expected(theirs.out.begin(), theirs.out.end());
        if (c.bits == 1)
            for (uint8_t &value : expected)
                value = static_cast<uint8_t>(255 - value);
        EXPECT_EQ(ours.rgb, expected) << "ImageMagick";
        const ToolRun twin = RunShell(pillow + c.twin);
        ASSERT_EQ(twin.status, 0) << twin.err;
        EXPECT_EQ(ours.rgb, std::vector<uint8_t>(twin.out.begin(), twin.out.end())) << "Pillow";
    }
    const ToolRun info = Run({"info", "p8.pcx", "pages.dcx"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("version 5, encoding 0 (uncompressed), palette information"), std::string::npos)
        << info.out;
    EXPECT_EQ(info.out.find("warning"), std::string::npos) << info.out;
}

}  // namespace

namespace {

// Standard output that takes nothing: the fault is the output's, whether it
// shows while the lines are written (a tall page) or only at the end.
TEST_F(Pcxconv, SaysWhenStandardOutputCannotBeWritten) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    pcxtest::PcxImage tall = pcxtest::MakePcxImage(
        800, 1100, 1, 1, std::vector<std::vector<uint32_t>>(1100, std::vector<uint32_t>(800, 1)));
    for (size_t y = 0; y < tall.lineSpans.size(); ++y)
        for (size_t x = 0; x < tall.lineSpans[y].size(); ++x)
            tall.lineSpans[y][x] = static_cast<uint8_t>((x * 7 + y * 13) % 0xC0);  // little to compress
    Put("tall.pcx", pcxtest::PcxFile(tall));
    Copy("photo.pcx");
    for (const std::string input : {"tall.pcx", "photo.pcx"})
        for (const std::string format : {"png", "pnm"}) {
            const ToolRun run = RunShell("\"$PCXCONV\" convert " + input + " --format " + format + " -o - > /dev/full");
            EXPECT_EQ(run.status, 1) << input << " as " << format;
            EXPECT_EQ(run.err, "pcxconv: " + input + ": standard output could not be written: No space left on device\n")
                << input << " as " << format;
        }
}

}  // namespace
