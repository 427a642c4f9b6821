// Pictures that may be wrong: pages pcxconv warns about are suspect in the
// report and in info, and fail a --strict run with their own status; a
// bilevel page that is mostly black (ImageMagick's 1-bit files, read by
// everyone else inverted) is told and shown the other way only on request;
// the missing lines of a cut page are paper unless --fill says otherwise.
#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::Pcxconv;
namespace fs = std::filesystem;

constexpr int kSuspectStatus = 3;
const std::string kMostlyBlack = "mostly black";

// A bilevel page of `width` x `height`, 1 is white, black where `ink` says.
Bytes BilevelPcx(int width, int height, const std::function<bool(int x, int y)> &ink) {
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(height),
                                            std::vector<uint32_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[size_t(y)][size_t(x)] = ink(x, y) ? 0 : 1;
    return pcxtest::PcxFile(pcxtest::MakePcxImage(width, height, 1, 1, rows));
}

// A page of text: a few black rows of letters on white paper.
Bytes TextPage() { return BilevelPcx(200, 120, [](int x, int y) { return y % 12 < 3 && x % 7 < 4; }); }
// The same page stored inverted.
Bytes InvertedTextPage() { return BilevelPcx(200, 120, [](int x, int y) { return !(y % 12 < 3 && x % 7 < 4); }); }

// Version 3 gives an 8-bit page the built-in 16 colours: index 200 names
// none of them.
Bytes BeyondPalettePcx() {
    pcxtest::PcxImage image = pcxtest::MakePcxImage(4, 1, 1, 8, {{0, 15, 16, 200}});
    image.fields.version = 3;
    return pcxtest::PcxFile(image);
}

// Lines said to be stored raw whose body has another size than theirs.
Bytes UnresolvedRawLinesPcx() {
    pcxtest::PcxFields fields;
    fields.encoding = 0;
    fields.bitsPerPlane = 1;
    fields.xMax = 31;
    fields.yMax = 1;
    fields.bytesPerLine = 4;
    Bytes file = pcxtest::PcxHeader(fields);
    const Bytes body = {0xC8, 0xFF, 0xC8, 0xFF};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}


TEST_F(Pcxconv, MakesPagesItWarnsAboutSuspectAndFailsThemUnderStrict) {
    Put("text.pcx", TextPage());
    Put("inverted.pcx", InvertedTextPage());
    Put("beyond.pcx", BeyondPalettePcx());
    Put("raw.pcx", UnresolvedRawLinesPcx());
    Put("inverted-then-cut.dcx",
        pcxtest::DcxFile({InvertedTextPage(), pcxtest::Truncated(TextPage(), 140)}));
    struct Case {
        std::string input;
        std::string reportStatus;  // of the input
        std::string pageStatus;    // of its first page
        int strictStatus;
        bool infoSuspect;  // info can tell it from the header or a bilevel page's lines
    };
    const Case cases[] = {
        {"text.pcx", "converted", "converted", 0, false},
        {"inverted.pcx", "suspect", "suspect", kSuspectStatus, true},
        {"beyond.pcx", "suspect", "suspect", kSuspectStatus, false},
        {"raw.pcx", "suspect", "suspect", kSuspectStatus, true},
        // A failure outranks a doubt.
        {"inverted-then-cut.dcx", "truncated", "suspect", 1, true},
    };
    for (const Case &c : cases) {
        fs::remove(folder_ / "report.jsonl");
        const pcxtest::ToolRun lenient = Run({"convert", c.input, "-o", "out/", "--report", "report.jsonl"});
        EXPECT_EQ(lenient.status, c.strictStatus == kSuspectStatus ? 0 : c.strictStatus) << c.input << lenient.err;
        const Bytes written = Read("report.jsonl");
        const std::string report(written.begin(), written.end());
        EXPECT_NE(report.find("\"status\": \"" + c.reportStatus + "\", \"pages\""), std::string::npos)
            << c.input << ": " << report;
        EXPECT_NE(report.find("\"status\": \"" + c.pageStatus + "\", \"lines\""), std::string::npos)
            << c.input << ": " << report;

        const pcxtest::ToolRun strict = Run({"convert", c.input, "-o", "out/", "--strict", "-q"});
        EXPECT_EQ(strict.status, c.strictStatus) << c.input << strict.err;
        EXPECT_EQ(strict.err.find("pcxconv: suspect (--strict): " + c.input + ": ") != std::string::npos,
                  c.strictStatus == kSuspectStatus)
            << c.input << ": -q keeps the line that says why the run fails: " << strict.err;

        const pcxtest::ToolRun info = Run({"info", c.input, "--strict"});
        EXPECT_EQ(info.out.find("    suspect: ") != std::string::npos, c.infoSuspect) << c.input << info.out;
        EXPECT_EQ(info.status, c.strictStatus == 1 ? 1 : c.infoSuspect ? kSuspectStatus : 0) << c.input << info.err;
        const pcxtest::ToolRun json = Run({"info", "--json", c.input});
        EXPECT_NE(json.out.find(std::string("\"suspect\": ") + (c.infoSuspect ? "true" : "false")), std::string::npos)
            << c.input << json.out;
    }
}

TEST_F(Pcxconv, TellsAMostlyBlackPageAndInvertsOnlyThePagesAsked) {
    Put("pages.dcx", pcxtest::DcxFile({TextPage(), InvertedTextPage(), InvertedTextPage()}));
    struct Case {
        std::vector<std::string> invert;
        std::string warnedPages;  // "page N: " of the warnings, in order
        std::vector<bool> mostlyWhite;  // each page as written
    };
    const Case cases[] = {
        {{}, "23", {true, false, false}},
        {{"--invert", "2-"}, "", {true, true, true}},
        {{"--invert", "3"}, "2", {true, false, true}},
        {{"--invert", "all"}, "", {false, true, true}},
    };
    for (const Case &c : cases) {
        fs::remove_all(folder_ / "out");
        std::vector<std::string> arguments = {"convert", "pages.dcx", "--format", "pnm", "-o", "out/"};
        arguments.insert(arguments.end(), c.invert.begin(), c.invert.end());
        const pcxtest::ToolRun run = Run(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string warned;
        for (size_t at = run.err.find(kMostlyBlack); at != std::string::npos; at = run.err.find(kMostlyBlack, at + 1))
            warned += run.err[at - 3];  // "page N: mostly black"
        EXPECT_EQ(warned, c.warnedPages) << run.err;
        for (size_t page = 0; page < 3; ++page) {
            const pcxtest::DecodedImage image =
                pcxtest::DecodePnm(Read("out/pages-" + std::to_string(page + 1) + ".pbm"));
            ASSERT_TRUE(image.ok) << image.error;
            size_t black = 0;
            for (size_t i = 0; i < image.rgb.size(); i += 3)
                black += image.rgb[i] == 0;
            EXPECT_EQ(black * 2 < image.rgb.size() / 3, c.mostlyWhite[page]) << "page " << page + 1;
        }
    }
}

TEST_F(Pcxconv, FillsTheLinesACutPageLacksWithPaperUnlessToldOtherwise) {
    // A fax page cut short: 40 lines of 64 pixels, each line three bytes
    // (a black byte, a run of white), of which the file keeps 10.
    Put("fax.pcx", pcxtest::Truncated(BilevelPcx(64, 40, [](int x, int) { return x < 8; }), 128 + 3 * 10));
    pcxtest::PcxImage grey =
        pcxtest::MakePcxImage(16, 40, 1, 8, std::vector<std::vector<uint32_t>>(40, std::vector<uint32_t>(16, 40)));
    grey.fields.paletteInfo = 2;
    Put("grey.pcx", pcxtest::Truncated(pcxtest::PcxFile(grey), 128 + 2 * 10));
    struct Case {
        std::string input;
        std::vector<std::string> fill;
        uint8_t missing;  // each sample of the lines the file lacks
    };
    const Case cases[] = {
        {"fax.pcx", {}, 0xFF},
        {"fax.pcx", {"--fill", "black"}, 0x00},
        {"grey.pcx", {}, 0xFF},
        {"grey.pcx", {"--fill", "black"}, 0x00},
        {"grey.pcx", {"--fill", "white"}, 0xFF},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"convert", c.input, "-o", "out.pnm"};
        arguments.insert(arguments.end(), c.fill.begin(), c.fill.end());
        const pcxtest::ToolRun run = Run(arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("truncated: "), std::string::npos) << run.err;
        const pcxtest::DecodedImage image = pcxtest::DecodePnm(Read("out.pnm"));
        ASSERT_TRUE(image.ok) << c.input << image.error;
        ASSERT_EQ(image.height, 40);
        const size_t rowSamples = size_t(image.width) * 3;
        // The lines the file holds, then the one it ends in (filled by the
        // module), then the lines it lacks.
        EXPECT_EQ(image.rgb[0], c.input == "fax.pcx" ? 0x00 : 40) << c.input << ": the first line as stored";
        for (size_t y = 12; y < 40; ++y)
            for (size_t i = 0; i < rowSamples; ++i)
                ASSERT_EQ(image.rgb[y * rowSamples + i], c.missing) << c.input << " row " << y;
    }
}

TEST_F(Pcxconv, RefusesInvertAndFillWhereNothingIsWritten) {
    Put("text.pcx", TextPage());
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", "text.pcx", "--format", "null", "--invert", "all"}, "--invert changes the pictures written"},
        {{"convert", "text.pcx", "--format", "null", "--fill", "black"}, "--fill changes the pictures written"},
        {{"convert", "text.pcx", "--fill", "grey"}, "unknown fill 'grey' (black or white)"},
        {{"convert", "text.pcx", "--invert", "0"}, "--invert: "},
        {{"info", "text.pcx", "--invert", "1"}, "--invert is not an option of info"},
    };
    for (const Case &c : cases) {
        const pcxtest::ToolRun run = Run(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// ImageMagick 6 writes a 1-bit page as 1 = black; Pillow, netpbm and the
// module read 1 as white, so a page drawn mostly white comes out mostly
// black, with nothing in the file to tell.
TEST_F(Pcxconv, ShowsAnImageMagickBilevelPageAsDrawnWithInvert) {
    if (!fs::exists("/usr/bin/convert"))
        GTEST_SKIP() << "no ImageMagick";
    ASSERT_TRUE(PythonPasses(R"(
import subprocess
from PIL import Image, ImageDraw
page = Image.new('L', (240, 160), 255)
draw = ImageDraw.Draw(page)
for y in range(10, 150, 14):
    draw.text((8, y), 'Invoice 1234 paid in full, thank you', fill=0)
page = page.point(lambda v: 255 if v > 128 else 0).convert('1')
page.save('drawn.pbm')
# ImageMagick writes 1 bit a pixel for an image it holds with a colour map.
page.convert('P').save('drawn.png')
for target in ('dcx:magick.dcx', 'pcx:magick.pcx'):
    subprocess.run(['timeout', '60', '/usr/bin/convert', 'drawn.png', target], check=True)
for name in ('magick.dcx', 'magick.pcx'):
    subprocess.run(['timeout', '60', '/usr/bin/convert', name + '[0]', 'pbm:' + name + '-own.pbm'], check=True)
)"));
    for (const std::string input : {"magick.dcx", "magick.pcx"}) {
        const pcxtest::ToolRun info = Run({"info", input});
        EXPECT_NE(info.out.find(kMostlyBlack), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("    suspect: "), std::string::npos) << info.out;
        const pcxtest::ToolRun asStored = Run({"convert", input, "-o", input + "-stored.pbm"});
        EXPECT_NE(asStored.err.find(kMostlyBlack + " ("), std::string::npos) << asStored.err;
        const pcxtest::ToolRun inverted = Run({"convert", input, "--invert", "1", "-o", input + "-inverted.pbm"});
        EXPECT_EQ(inverted.status, 0) << inverted.err;
        EXPECT_EQ(inverted.err.find(kMostlyBlack), std::string::npos) << inverted.err;
        // Without --invert the page is what Pillow reads of the file; with
        // it, the page as drawn, which ImageMagick reads of its own file.
        EXPECT_TRUE(PythonPasses(R"(
from PIL import Image
def bits(name):
    return Image.open(name).convert('1').tobytes()
name = ')" + input + R"('
assert bits(name + '-stored.pbm') == bits(name), 'as stored: not what Pillow reads'
assert bits(name + '-stored.pbm') != bits('drawn.pbm'), 'as stored: already the page as drawn'
assert bits(name + '-inverted.pbm') == bits('drawn.pbm'), '--invert: not the page as drawn'
assert bits(name + '-inverted.pbm') == bits(name + '-own.pbm'), "--invert: not ImageMagick's reading"
)")) << input;
    }
}

}  // namespace
