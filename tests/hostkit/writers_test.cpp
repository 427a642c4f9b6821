// The PNG and PNM writers, read back with libpng and a separate PNM reader.
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pcxfilter/hostkit/page_writer.h"
#include "pcxfilter/hostkit/png_writer.h"
#include "tests/hostkit/image_files.h"

namespace {

using pcxhost::PageFormat;
using pcxhost::PixelKind;
using Bytes = std::vector<uint8_t>;

// One page with what both formats must make of it: the PNG colour type, depth and palette size,
// the PNM magic, and the pixels as RGB triplets that either file must decode to.
struct WriterCase {
    const char *name;
    PixelKind kind;
    uint32_t bitsPerPixel, width;
    uint32_t paletteEntries;  // delivered entries: (10i, 10i + 1, 10i + 2)
    std::vector<Bytes> lines;
    int pngColourType, pngDepth, pngPaletteEntries;
    const char *pnmMagic;
    Bytes rgb;
};

void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }

PageFormat FormatOf(const WriterCase &c) {
    PageFormat format{{c.kind, c.bitsPerPixel, c.width}, {}, static_cast<uint32_t>(c.lines.size()), {}};
    for (uint32_t i = 0; i < c.paletteEntries; ++i)
        format.palette.entries[i] = {uint8_t(10 * i), uint8_t(10 * i + 1), uint8_t(10 * i + 2)};
    // Only this many entries count as delivered; the others keep their default. With 8 entries,
    // the pixel of index 9 in the 4-bit case is expected as black.
    format.palette.delivered = c.paletteEntries;
    return format;
}

// Writes the whole page with the writer that make creates and returns the file's bytes. Taking the
// factory as a parameter lets the PNG and PNM tests share the same sequence of calls.
Bytes Written(std::unique_ptr<pcxhost::PageWriter> (*make)(std::FILE *), const WriterCase &c) {
    std::FILE *file = std::tmpfile();
    {
        // The writer goes out of scope before the file is measured and read, so nothing of it is
        // still at work on the stream.
        const auto writer = make(file);
        EXPECT_TRUE(writer->Begin(FormatOf(c)));
        for (const Bytes &line : c.lines)
            EXPECT_TRUE(writer->WriteLine(line.data()));
        EXPECT_TRUE(writer->Finish()) << writer->error();
    }
    Bytes bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

class Writers : public testing::TestWithParam<WriterCase> {};

// The layout of the file is checked as well as its pixels: 4-bit grey must come out at depth 8,
// where level 8 becomes 8 * 17 = 136, while bilevel and palette pages keep their own depth.
TEST_P(Writers, PngHoldsThePixelsInItsOwnLayout) {
    const WriterCase &c = GetParam();
    const Bytes file = Written(&pcxhost::MakePngWriter, c);
    const pcxtest::DecodedImage image = pcxtest::DecodePng(file);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, int(c.width));
    EXPECT_EQ(image.height, int(c.lines.size()));
    EXPECT_EQ(image.colourType, c.pngColourType);
    EXPECT_EQ(image.bitDepth, c.pngDepth);
    // The palette is expected at its full size for the depth, whatever was delivered: 8 entries at
    // 4 bits give 16, and none at 8 bits give 256. Every index a pixel can hold then has an entry.
    EXPECT_EQ(image.paletteEntries, c.pngPaletteEntries);
    EXPECT_EQ(image.rgb, c.rgb);
    // Writes the page a second time, so nothing that changes from run to run may enter the file.
    EXPECT_EQ(Written(&pcxhost::MakePngWriter, c), file) << "the same page gives the same bytes";
}

// Bilevel pages must become P4, grey ones P5, and both palette and RGB pages P6, as PNM has no
// palette. A set bit is white in the page but black in a P4 file, so the pixels match only if the
// bits are inverted on the way.
TEST_P(Writers, PnmHoldsThePixels) {
    const WriterCase &c = GetParam();
    const pcxtest::DecodedImage image = pcxtest::DecodePnm(Written(&pcxhost::MakePnmWriter, c));
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.pnmMagic, c.pnmMagic);
    EXPECT_EQ(image.width, int(c.width));
    EXPECT_EQ(image.height, int(c.lines.size()));
    EXPECT_EQ(image.rgb, c.rgb);
}

// Bits behind the width are set on purpose: no writer may show them.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Writers,
    testing::Values(
        WriterCase{"bilevel", PixelKind::Bilevel, 1, 3, 0, {{0b10111111}, {0b01011111}},
                   PNG_COLOR_TYPE_GRAY, 1, 0, "P4",
                   {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}},
        WriterCase{"grey_4_bits", PixelKind::Grey, 4, 2, 0, {{0x0F}, {0x81}}, PNG_COLOR_TYPE_GRAY, 8, 0, "P5",
                   {0, 0, 0, 255, 255, 255, 136, 136, 136, 17, 17, 17}},
        WriterCase{"palette_1_bit", PixelKind::Palette, 1, 2, 2, {{0b10111111}}, PNG_COLOR_TYPE_PALETTE, 1, 2, "P6",
                   {10, 11, 12, 0, 1, 2}},
        WriterCase{"palette_4_bits_with_8_entries", PixelKind::Palette, 4, 3, 8, {{0x17, 0x9F}},
                   PNG_COLOR_TYPE_PALETTE, 4, 16, "P6", {10, 11, 12, 70, 71, 72, 0, 0, 0}},
        WriterCase{"palette_8_bits_without_entries", PixelKind::Palette, 8, 2, 0, {{5, 200}},
                   PNG_COLOR_TYPE_PALETTE, 8, 256, "P6", {0, 0, 0, 0, 0, 0}},
        WriterCase{"rgb", PixelKind::Rgb, 24, 2, 0, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, PNG_COLOR_TYPE_RGB,
                   8, 0, "P6", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
    [](const testing::TestParamInfo<WriterCase> &info) { return info.param.name; });

TEST(Writers, ReportTheSystemsReasonWhenTheStreamFails) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // Only the fields that FormatOf and WriteLine need are filled in; the expected values are left
    // blank because no file is decoded.
    const WriterCase page{"rgb", PixelKind::Rgb, 24, 2, 0, {{1, 2, 3, 4, 5, 6}}, 0, 0, 0, "", {}};
    for (auto make : {&pcxhost::MakePngWriter, &pcxhost::MakePnmWriter}) {
        std::FILE *full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        const auto writer = make(full);
        // The stream keeps its buffer here, and a page this small can fit into it. The failure
        // must still show by the time Finish returns, not only when the stream is closed.
        const bool written = writer->Begin(FormatOf(page)) && writer->WriteLine(page.lines[0].data()) &&
                             writer->Finish();
        EXPECT_FALSE(written);
        EXPECT_EQ(writer->error(), std::strerror(ENOSPC));
        std::fclose(full);
    }
}

}  // namespace

#include "pcxfilter/hostkit/bilevel_pages.h"

namespace {

// Keeps the page it is given.
class KeptLines : public pcxhost::PageWriter {
public:
    // Set by Begin and needed by WriteLine, which takes the length of a row from it.
    PageFormat format{};
    std::vector<Bytes> lines;
    bool finished = false;
    bool Begin(const PageFormat &given) override {
        format = given;
        // Each Begin starts an empty page, so the rows kept are those of the last page begun.
        lines.clear();
        return true;
    }
    bool WriteLine(const uint8_t *line) override {
        // Copies the row, as the caller's buffer need not outlive the call.
        lines.emplace_back(line, line + format.layout.LineBytes());
        return true;
    }
    bool Finish() override { return finished = true; }
};

// Each kind and depth: a page of black and white alone becomes the same
// pixels as a bilevel page (1 = white); one whose last row holds another
// colour reaches the writer as the lines came, the rows before it too.
TEST(BilevelWhereBlackAndWhite, TurnsOnlyBlackAndWhitePagesBilevelAndKeepsTheOthersAsTheyCame) {
    // Indexes 1 and 2 are both white, for the case of two whites. Index 3 is nearly black, and a
    // page that uses it must not be taken for black and white.
    pcxhost::Palette palette;
    palette.entries[0] = {0, 0, 0};
    palette.entries[1] = {255, 255, 255};
    palette.entries[2] = {255, 255, 255};
    palette.entries[3] = {9, 9, 9};
    palette.delivered = 16;
    struct Case {
        const char *name;
        PixelKind kind;
        uint32_t bitsPerPixel;
        std::vector<Bytes> blackAndWhite;  // 10 pixels a line
        // Empty for 1-bit grey, which has no levels besides black and white; the second half of
        // the test is then skipped.
        Bytes otherColour;  // for the last line
    };
    // Ten pixels: white, black, white, white, black, black, white, white, black, white. The last
    // two sit in the top bits of the second byte, and the six bits behind them must be 0 in the
    // converted row.
    const Bytes bits = {0b10110011, 0b01000000};  // the first line as bilevel bits
    const std::vector<Case> cases = {
        {"grey 1", PixelKind::Grey, 1, {{0b10110011, 0b01000000}, {0, 0}}, {}},
        {"grey 4", PixelKind::Grey, 4, {{0xF0, 0xFF, 0x00, 0xFF, 0x0F}, {0, 0, 0, 0, 0}}, {0x70, 0, 0, 0, 0}},
        {"grey 8", PixelKind::Grey, 8, {{255, 0, 255, 255, 0, 0, 255, 255, 0, 255}, Bytes(10, 0)}, Bytes(10, 128)},
        {"palette 4", PixelKind::Palette, 4, {{0x10, 0x11, 0x00, 0x11, 0x01}, {0, 0, 0, 0, 0}}, {0x13, 0, 0, 0, 0}},
        {"palette 8", PixelKind::Palette, 8, {{2, 0, 2, 2, 0, 0, 2, 2, 0, 2}, Bytes(10, 0)}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
        // White by two indexes: given back as it came, index for index.
        {"palette 8, two whites", PixelKind::Palette, 8, {{2, 0, 2, 2, 0, 0, 2, 2, 0, 2}, Bytes(10, 0)},
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rgb", PixelKind::Rgb, 24,
         {{255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0,
           255, 255, 255},
          Bytes(30, 0)},
         Bytes(30, 200)},
    };
    for (const Case &c : cases) {
        PageFormat format{};
        format.layout = {c.kind, c.bitsPerPixel, 10};
        format.palette = palette;
        format.height = 3;
        std::vector<Bytes> lines = c.blackAndWhite;
        // The first row again as the third, which fills the height of 3 and gives the second half
        // a last row to replace.
        lines.push_back(c.blackAndWhite[0]);
        KeptLines kept;
        // The wrapper writes into kept, which is declared first and so outlives it.
        const std::unique_ptr<pcxhost::PageWriter> writer = pcxhost::MakeBilevelWhereBlackAndWhite(kept);
        ASSERT_TRUE(writer->Begin(format));
        for (const Bytes &line : lines)
            ASSERT_TRUE(writer->WriteLine(line.data()));
        ASSERT_TRUE(writer->Finish());
        EXPECT_TRUE(kept.finished) << c.name;
        EXPECT_EQ(kept.format.layout.kind, PixelKind::Bilevel) << c.name;
        // Whatever the kind and depth, the same three bilevel rows must arrive, the middle one all
        // black.
        EXPECT_EQ(kept.lines, (std::vector<Bytes>{bits, {0, 0}, bits})) << c.name;
        if (c.otherColour.empty())
            continue;
        // In most cases this row brings a colour besides black and white. In the case of two
        // whites it uses index 1 after index 2: the colours would still fit a bilevel page, but
        // one bit could not tell the two indexes apart.
        lines.back() = c.otherColour;
        KeptLines asCame;
        const std::unique_ptr<pcxhost::PageWriter> other = pcxhost::MakeBilevelWhereBlackAndWhite(asCame);
        ASSERT_TRUE(other->Begin(format));
        for (const Bytes &line : lines)
            ASSERT_TRUE(other->WriteLine(line.data()));
        ASSERT_TRUE(other->Finish());
        EXPECT_EQ(asCame.format.layout.kind, c.kind) << c.name;
        // All three rows must equal the input byte for byte, including the first two, which would
        // have fitted a bilevel page on their own.
        EXPECT_EQ(asCame.lines, lines) << c.name;
    }
}

}  // namespace
