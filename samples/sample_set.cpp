/*
 * Builds the sample images in memory, each with the RGB pixels a correct reader should show for
 * it. A formula gives every pixel a value; those values go to the image writer on one path and
 * through a palette or channel split on the other, so the expected pixels never come from decoding
 * the file. Palettes and header fields must therefore agree on both paths. The DCX sample joins
 * three finished samples and reuses their expected pages.
 */
#include "samples/sample_set.h"

#include <array>
#include <functional>

namespace pcxsamples {

namespace {

using pcxtest::Bytes;
using Rgb = std::array<uint8_t, 3>;
using Values = std::vector<std::vector<uint32_t>>;  // per row, per pixel

// The module's built-in 16-colour palette.
const std::vector<Rgb> kDefault16 = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// The built-in palette of three 1-bit planes.
const std::vector<Rgb> kEightColour = {{0, 0, 0},     {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                       {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

// Some entries of the built-in 256-colour palette of an 8-bit Ami Pro
// Snapshot: its corners, greys and points of its colour cube.
struct IndexedColour {
    uint32_t index;
    Rgb colour;
};
// Serves both as palette entries and as the list of indices the 256-colour Snapshot draws from, so
// a point added here is also tested.
const std::vector<IndexedColour> kDefault256Points = {
    {0, {0, 0, 0}},         {4, {128, 0, 0}},        {2, {0, 128, 0}},       {1, {0, 0, 128}},
    {7, {192, 192, 192}},   {10, {13, 13, 13}},      {18, {120, 120, 120}},  {27, {241, 241, 241}},
    {28, {51, 0, 0}},       {31, {204, 0, 0}},       {33, {51, 51, 0}},      {59, {204, 255, 0}},
    {60, {0, 0, 51}},       {67, {51, 51, 51}},      {203, {255, 255, 204}}, {235, {204, 255, 255}},
    {248, {128, 128, 128}}, {249, {0, 0, 255}},      {252, {255, 0, 0}},     {255, {255, 255, 255}}};

// The function takes x first, but the result is indexed by row first. Both sizes must be positive,
// since later steps take the width from row 0.
Values Pattern(int width, int height, const std::function<uint32_t(int x, int y)> &value) {
    Values rows(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y][x] = value(x, y);
    return rows;
}

// Appends three bytes per pixel, row by row from the top and without padding: 101 x 61 pixels give
// 18483 bytes. The kind and the depth are stored as given and are not checked against the values.
ExpectedPage Expect(const Values &values, const std::string &kind, int bitsPerPixel,
                    const std::function<Rgb(uint32_t value)> &colour) {
    ExpectedPage page{static_cast<int>(values[0].size()), static_cast<int>(values.size()), kind, bitsPerPixel, {}};
    for (const auto &row : values)
        for (const uint32_t value : row) {
            const Rgb rgb = colour(value);
            page.rgb.insert(page.rgb.end(), rgb.begin(), rgb.end());
        }
    return page;
}

// The index is not checked, so every value must be below the palette's size. The depth is the one
// expected of the reader, not that of the planes: three 1-bit planes and one 2-bit plane are both
// entered as 4.
ExpectedPage ThroughPalette(const Values &values, int bitsPerPixel, const std::vector<Rgb> &palette) {
    return Expect(values, "palette", bitsPerPixel, [&](uint32_t index) { return palette[index]; });
}

// Holds at most 16 colours of three bytes. A shorter palette leaves the rest zero: four colours
// fill bytes 0 to 11.
std::array<uint8_t, 48> HeaderPalette(const std::vector<Rgb> &palette) {
    std::array<uint8_t, 48> bytes{};
    for (size_t i = 0; i < palette.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            bytes[3 * i + c] = palette[i][c];
    return bytes;
}

// The line length is that of one plane and must hold the full width: 50 pixels of 1 bit need 7
// bytes, 40 pixels of 8 bits need 40.
Bytes Snapshot(const Values &values, int planes, int bitsPerPlane, int bytesPerLine) {
    return pcxtest::SnapshotFile(pcxtest::MakeSnapshotImage(static_cast<int>(values[0].size()),
                                                            static_cast<int>(values.size()), planes, bitsPerPlane,
                                                            values, bytesPerLine));
}

Sample Rings() {
    // The parity of the squared distance from (50, 30), in steps of 90, makes the rings. The
    // centre gives 0 and is white; (60, 30) gives 100 / 90 = 1 and is black. A width of 101 leaves
    // the last byte of a line only partly used.
    const Values values = Pattern(101, 61, [](int x, int y) {
        return ((x - 50) * (x - 50) + (y - 30) * (y - 30)) / 90 % 2 == 0 ? 1u : 0u;
    });
    const pcxtest::PcxImage image = pcxtest::MakePcxImage(101, 61, 1, 1, values);
    return {"rings.pcx", "bilevel, 101 x 61, one 1-bit plane", pcxtest::PcxFile(image),
            {Expect(values, "bilevel", 1, [](uint32_t v) { return v ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; })}};
}

Sample HeaderPaletteImage() {
    std::vector<Rgb> hues;
    for (int i = 0; i < 16; ++i) {
        // Reaches 252 at most, so 255 - step stays within a byte. Colours 0 to 7 run from red to
        // green and 8 to 15 from green to blue: 3 is (147, 108, 40) and 11 is (40, 147, 108).
        const int step = (i % 8) * 36;
        hues.push_back(i < 8 ? Rgb{uint8_t(255 - step), uint8_t(step), 40} : Rgb{40, uint8_t(255 - step), uint8_t(step)});
    }
    const Values values = Pattern(61, 33, [](int x, int y) { return uint32_t(x / 4 + y / 3) % 16; });
    pcxtest::PcxImage image = pcxtest::MakePcxImage(61, 33, 4, 1, values);
    image.fields.headerPalette = HeaderPalette(hues);
    return {"header-palette.pcx", "16 colours from the header, 61 x 33, four 1-bit planes",
            pcxtest::PcxFile(image), {ThroughPalette(values, 4, hues)}};
}

Sample DefaultSixteen() {
    // Sixteen bars, each three pixels wide, show every colour once; x / 3 ends at 15, so no modulo
    // is needed.
    const Values values = Pattern(48, 24, [](int x, int) { return uint32_t(x / 3); });
    pcxtest::PcxImage image = pcxtest::MakePcxImage(48, 24, 4, 1, values);
    // The header palette is not filled in here, as the expected colours are those of the built-in
    // table.
    image.fields.version = 3;
    return {"built-in-16.pcx", "the built-in 16 colours (version 3), 48 x 24, four 1-bit planes",
            pcxtest::PcxFile(image), {ThroughPalette(values, 4, kDefault16)}};
}

Sample EightColours() {
    // Three planes carry three bits, hence the modulo 8: the last pixel (39, 20) gives 7 + 2 = 9,
    // so colour 1, blue.
    const Values values = Pattern(40, 21, [](int x, int y) { return uint32_t(x / 5 + y / 7) % 8; });
    const pcxtest::PcxImage image = pcxtest::MakePcxImage(40, 21, 3, 1, values);
    return {"eight-colours.pcx", "the built-in 8 colours, 40 x 21, three 1-bit planes", pcxtest::PcxFile(image),
            {ThroughPalette(values, 4, kEightColour)}};
}

Sample FourColours() {
    const std::vector<Rgb> palette = {{20, 20, 80}, {230, 200, 40}, {200, 40, 40}, {240, 240, 240}};
    // Diagonal stripes, five pixels wide. A line of 45 pixels takes 90 bits and so ends inside a
    // byte.
    const Values values = Pattern(45, 20, [](int x, int y) { return uint32_t(x + y) / 5 % 4; });
    pcxtest::PcxImage image = pcxtest::MakePcxImage(45, 20, 1, 2, values);
    image.fields.headerPalette = HeaderPalette(palette);
    return {"four-colours.pcx", "4 colours from the header, 45 x 20, one 2-bit plane", pcxtest::PcxFile(image),
            {ThroughPalette(values, 4, palette)}};
}

std::vector<Rgb> SunsetPalette() {
    std::vector<Rgb> palette;
    for (uint32_t i = 0; i < 256; ++i)
        palette.push_back({uint8_t(i), uint8_t(i * i / 255), uint8_t(255 - i)});
    return palette;
}

Sample Photo() {
    const std::vector<Rgb> palette = SunsetPalette();
    // The modulo brings the values back into the palette: (79, 59) gives 9722 / 12 = 810, so index
    // 42.
    const Values values = Pattern(80, 60, [](int x, int y) { return uint32_t(x * x + y * y) / 12 % 256; });
    pcxtest::PcxImage image = pcxtest::MakePcxImage(80, 60, 1, 8, values);
    std::array<uint8_t, 768> trailer{};
    for (size_t i = 0; i < 256; ++i)
        for (size_t c = 0; c < 3; ++c)
            trailer[3 * i + c] = palette[i][c];
    // Must hold the same palette, in the same order, as the expected page looks colours up in.
    image.trailer = trailer;
    return {"photo.pcx", "256 colours from behind the image data, 80 x 60, one 8-bit plane",
            pcxtest::PcxFile(image), {ThroughPalette(values, 8, palette)}};
}

Sample Grey() {
    // Wraps beyond 255: (63, 31) gives 283, so level 27.
    const Values values = Pattern(64, 32, [](int x, int y) { return uint32_t(x * 4 + y) & 0xFF; });
    pcxtest::PcxImage image = pcxtest::MakePcxImage(64, 32, 1, 8, values);
    // Marks the values as grey levels. No trailer is set, and the expected pixel repeats the value
    // in all three channels.
    image.fields.paletteInfo = 2;
    return {"grey.pcx", "grey levels, 64 x 32, one 8-bit plane", pcxtest::PcxFile(image),
            {Expect(values, "grey", 8, [](uint32_t v) { return Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}; })}};
}

// Three 8-bit planes hold red, green and blue, plane 0 red: the writer puts
// bits 0 to 7 of each value into plane 0, so the value is blue-green-red.
Sample TrueColour() {
    // The divisors are the last column and the last row, so red and green each run from 0 to
    // exactly 255.
    const Values channels = Pattern(49, 31, [](int x, int y) {
        return uint32_t(x * 255 / 48) | uint32_t(y * 255 / 30) << 8 | uint32_t((x + y) * 2 & 0xFF) << 16;
    });
    const pcxtest::PcxImage image = pcxtest::MakePcxImage(49, 31, 3, 8, channels);
    return {"truecolour.pcx", "RGB, 49 x 31, three 8-bit planes", pcxtest::PcxFile(image),
            {Expect(channels, "rgb", 24, [](uint32_t v) { return Rgb{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)}; })}};
}

// One 16-bit plane: five bits each of red, green and blue in little-endian
// words, widened to 8 bits by repeating their top bits.
Sample HiColour() {
    // Two bytes for each of the 33 pixels. With a width of 33, red takes all its 32 levels and the
    // last column repeats the first.
    const int width = 33, height = 17, bytesPerLine = 66;
    const Values words = Pattern(width, height, [](int x, int y) {
        return uint32_t(x % 32) << 10 | uint32_t(y * 2 % 32) << 5 | uint32_t(31 - x % 32);
    });
    pcxtest::PcxImage image = pcxtest::MakePcxImage(width, height, 1, 16, words, bytesPerLine);
    // The spans made from the values are replaced by one line of words per row; keeping both would
    // give the image twice its lines.
    image.lineSpans.clear();
    for (const auto &row : words)
        image.lineSpans.push_back(pcxtest::WordLine(row, bytesPerLine));
    // Maps the ends of the range exactly: 0 stays 0 and 31 becomes 248 | 7 = 255, while 16 becomes
    // 132.
    const auto widen = [](uint32_t field) { return uint8_t(field << 3 | field >> 2); };
    return {"hicolour.pcx", "RGB from 16-bit pixels, 33 x 17, one 16-bit plane", pcxtest::PcxFile(image),
            {Expect(words, "rgb", 24, [&](uint32_t w) {
                return Rgb{widen(w >> 10 & 31), widen(w >> 5 & 31), widen(w & 31)};
            })}};
}

// Three pages; the second one's palette lies just before the third page.
Sample Pages(const Sample &first, const Sample &second, const Sample &third) {
    // Takes only the first expected page of each part, so the parts must be single-page samples.
    return {"pages.dcx", "a DCX file of three pages: " + first.fileName + ", " + second.fileName + ", " +
                             third.fileName,
            pcxtest::DcxFile({first.bytes, second.bytes, third.bytes}),
            {first.pages[0], second.pages[0], third.pages[0]}};
}

Sample SnapshotBilevel() {
    // A checkerboard of squares five pixels wide, whose edges do not fall on byte borders.
    const Values values = Pattern(50, 20, [](int x, int y) { return uint32_t((x / 5 + y / 5) % 2); });
    return {"snapshot-bilevel.snap", "Ami Pro Snapshot, bilevel, 50 x 20", Snapshot(values, 1, 1, 7),
            {Expect(values, "bilevel", 1, [](uint32_t v) { return v ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; })}};
}

Sample SnapshotSixteen() {
    const Values values = Pattern(32, 16, [](int x, int y) { return uint32_t(x / 2 + y) % 16; });
    return {"snapshot-16.snap", "Ami Pro Snapshot, the built-in 16 colours, 32 x 16, four 1-bit planes",
            Snapshot(values, 4, 1, 4), {ThroughPalette(values, 4, kDefault16)}};
}

Sample Snapshot256() {
    // Entries not listed stay black. They are never looked up, because the pattern uses listed
    // indices only.
    std::vector<Rgb> palette(256);
    for (const IndexedColour &point : kDefault256Points)
        palette[point.index] = point.colour;
    const size_t stripes = kDefault256Points.size();
    // The 40 columns step through all twenty points in every row, moving on by one point each six
    // rows. Pixel (39, 17) gives 19 + 2 = 21, so point 1, which is index 4.
    const Values values = Pattern(40, 18, [&](int x, int y) { return kDefault256Points[(x / 2 + y / 6) % stripes].index; });
    return {"snapshot-256.snap", "Ami Pro Snapshot, the built-in 256 colours, 40 x 18, one 8-bit plane",
            Snapshot(values, 1, 8, 40), {ThroughPalette(values, 8, palette)}};
}

Sample SnapshotRgb() {
    // Red falls to 23 and green rises to 228, both within a byte. The product can reach 551, so it
    // is masked to keep the value within 24 bits.
    const Values channels = Pattern(30, 20, [](int x, int y) {
        return uint32_t(255 - x * 8) | uint32_t(y * 12) << 8 | uint32_t(x * y & 0xFF) << 16;
    });
    return {"snapshot-rgb.snap", "Ami Pro Snapshot, RGB, 30 x 20, three 8-bit planes", Snapshot(channels, 3, 8, 30),
            {Expect(channels, "rgb", 24, [](uint32_t v) { return Rgb{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)}; })}};
}

}  // namespace

std::vector<Sample> SampleSet() {
    // Built once and used twice, so the DCX pages are byte for byte the files that also stand
    // alone. Photo must be the second page, as it is the one of the three with a palette behind
    // its image data.
    const Sample rings = Rings(), headerPalette = HeaderPaletteImage(), photo = Photo();
    return {rings,       headerPalette, DefaultSixteen(), EightColours(), FourColours(),
            photo,       Grey(),        TrueColour(),     HiColour(),     Pages(headerPalette, photo, rings),
            SnapshotBilevel(), SnapshotSixteen(), Snapshot256(), SnapshotRgb()};
}

}  // namespace pcxsamples
