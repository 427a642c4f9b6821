// The meaning of each layout's bytes, as every writer reads them.
#include <gtest/gtest.h>

#include "pcxfilter/hostkit/pixels.h"

namespace {

using pcxhost::LayoutOf;
using pcxhost::Palette;
using pcxhost::PixelKind;
using pcxhost::PixelLayout;
using Bytes = std::vector<uint8_t>;

// Cases differ only in kind, depth and width; the other fields are the same for all, so a refusal
// can come from these three alone.
BitmapHeader Header(uint32_t kind, uint32_t bitsPerPixel, int32_t width) {
    BitmapHeader header{};
    header.recordSize = 52;
    header.kind = kind;
    header.bitsPerPixel = bitsPerPixel;
    header.imageWidth = header.widthRepeat = width;
    header.imageHeight = 1;
    return header;
}

TEST(PixelLayout, AcceptsTheLayoutsAHostCanShowAndNothingElse) {
    struct Case {
        uint32_t kind, bitsPerPixel;
        int32_t width;
        bool shown;
    };
    // Each kind has its own depths: 1 for bilevel, 1, 4 or 8 for grey and palette, 24 for RGB.
    // Refused are a missing kind, two kinds at once, a depth of another kind, and a width of zero
    // or less.
    const Case cases[] = {
        {KindBilevel, 1, 5, true},   {KindGrey, 1, 5, true},      {KindGrey, 4, 5, true},
        {KindGrey, 8, 5, true},      {KindPalette, 1, 5, true},   {KindPalette, 4, 5, true},
        {KindPalette, 8, 5, true},   {KindRgb24, 24, 5, true},    {0, 0, 0, false},
        {0, 8, 5, false},            {KindBilevel, 8, 5, false},  {KindGrey, 2, 5, false},
        {KindPalette, 24, 5, false}, {KindPalette, 32, 5, false}, {KindRgb24, 8, 5, false},
        {KindPalette, 8, 0, false},  {KindRgb24, 24, -3, false},  {KindGrey | KindPalette, 8, 5, false},
    };
    for (const Case &c : cases) {
        const auto layout = LayoutOf(Header(c.kind, c.bitsPerPixel, c.width));
        EXPECT_EQ(layout.has_value(), c.shown) << "kind " << c.kind << ", " << c.bitsPerPixel << " bits, width "
                                               << c.width;
    }
}

struct LineCase {
    const char *name;
    PixelKind kind;
    uint32_t bitsPerPixel, width;
    Bytes line;
    // Its size also sets the size of the output buffer: one byte per pixel for grey levels, three
    // for triplets.
    Bytes levels;  // grey levels (bilevel, grey) or RGB triplets (palette, RGB)
};

// GoogleTest finds this function by its name and argument type, and prints the case's name instead
// of dumping the struct.
void PrintTo(const LineCase &c, std::ostream *out) { *out << c.name; }

// Entries from 3 on keep their default value; the case with indices 3 and 255 expects them to be
// read as black.
Palette ThreeEntries() {
    Palette palette;
    palette.entries[0] = {10, 20, 30};
    palette.entries[1] = {40, 50, 60};
    palette.entries[2] = {70, 80, 90};
    palette.delivered = 3;
    return palette;
}

class LineMeaning : public testing::TestWithParam<LineCase> {};

// Shallow grey is stretched to the full range: a 4-bit value is multiplied by 17, so 8 gives 136
// and 15 gives 255.
TEST_P(LineMeaning, GivesEachPixelItsValue) {
    const LineCase &c = GetParam();
    const PixelLayout layout{c.kind, c.bitsPerPixel, c.width};
    // Prefilled with a value that no case expects, so a byte the conversion leaves unwritten fails
    // the comparison.
    Bytes out(c.levels.size(), 0xEE);
    if (c.kind == PixelKind::Bilevel || c.kind == PixelKind::Grey)
        pcxhost::GreyLevels(layout, c.line.data(), out.data());
    else
        pcxhost::RgbTriplets(layout, ThreeEntries(), c.line.data(), out.data());
    EXPECT_EQ(out, c.levels);
}

// The last byte's bits behind the width hold garbage on purpose.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LineMeaning,
    testing::Values(
        LineCase{"bilevel_one_is_white_msb_first", PixelKind::Bilevel, 1, 10, {0b10110000, 0b01111111},
                 {255, 0, 255, 255, 0, 0, 0, 0, 0, 255}},
        LineCase{"grey_1_bit", PixelKind::Grey, 1, 3, {0b10111111}, {255, 0, 255}},
        LineCase{"grey_4_bits_high_nibble_first", PixelKind::Grey, 4, 3, {0x0F, 0x8A}, {0, 255, 136}},
        LineCase{"grey_8_bits", PixelKind::Grey, 8, 3, {0, 127, 255}, {0, 127, 255}},
        LineCase{"palette_1_bit", PixelKind::Palette, 1, 3, {0b01011111}, {10, 20, 30, 40, 50, 60, 10, 20, 30}},
        LineCase{"palette_4_bits_high_nibble_first", PixelKind::Palette, 4, 3, {0x21, 0x0F},
                 {70, 80, 90, 40, 50, 60, 10, 20, 30}},
        LineCase{"palette_8_bits", PixelKind::Palette, 8, 2, {2, 0}, {70, 80, 90, 10, 20, 30}},
        LineCase{"palette_index_beyond_the_entries_is_black", PixelKind::Palette, 8, 2, {3, 255},
                 {0, 0, 0, 0, 0, 0}},
        LineCase{"rgb_as_delivered", PixelKind::Rgb, 24, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}),
    [](const testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// Ten pixels take two bytes and use only the top two bits of the second. The third input byte lies
// behind the line and must not reach the two-byte outputs.
TEST(PackedLines, ClearTheBitsBehindTheLastPixel) {
    const PixelLayout bilevel{PixelKind::Bilevel, 1, 10};
    const Bytes line = {0b10110000, 0b01111111, 0xAA};
    Bytes packed(2), ink(2);
    pcxhost::CopyPackedLine(bilevel, line.data(), packed.data());
    pcxhost::InkBits(bilevel, line.data(), ink.data());
    EXPECT_EQ(packed, (Bytes{0b10110000, 0b01000000}));
    // The ink is the inverted line, so the unused bits have to be cleared after inverting:
    // 0b01111111 becomes 0b10000000, and the mask 0b11000000 leaves it so. Clearing them first
    // would turn them into ink.
    EXPECT_EQ(ink, (Bytes{0b01001111, 0b10000000}));

    const PixelLayout fourBits{PixelKind::Palette, 4, 3};
    Bytes nibbles(2);
    // The temporary vector lives until the end of this statement, long enough for the call to read
    // from it. The fourth nibble, 0xF, lies behind the width and comes out as 0.
    pcxhost::CopyPackedLine(fourBits, Bytes{0x21, 0x0F}.data(), nibbles.data());
    EXPECT_EQ(nibbles, (Bytes{0x21, 0x00}));
}

TEST(PackedLines, CountThePixelsBeyondTheDeliveredPalette) {
    const Palette palette = ThreeEntries();
    // With three entries delivered, index 2 is the last valid one; 3 and 200 are beyond.
    const Bytes eightBit = {0, 2, 3, 200, 1};
    EXPECT_EQ(pcxhost::PixelsBeyondPalette({PixelKind::Palette, 8, 5}, palette, eightBit.data()), 2u);
    const Bytes fourBit = {0x3F, 0x20};  // 3, 15, 2 and a nibble behind the width
    EXPECT_EQ(pcxhost::PixelsBeyondPalette({PixelKind::Palette, 4, 3}, palette, fourBit.data()), 2u);
    // Sixteen entries cover every value a nibble can hold, so a 4-bit line has nothing left to
    // count.
    Palette full;
    full.delivered = 16;
    EXPECT_EQ(pcxhost::PixelsBeyondPalette({PixelKind::Palette, 4, 3}, full, fourBit.data()), 0u);
}

}  // namespace
