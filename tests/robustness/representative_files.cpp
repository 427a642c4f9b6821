/*
 * Builds the test files in memory from arithmetic on pixel and palette indices, so their pixels
 * and colours are the same in every run. Pattern supplies the pixel values, Image adds a header
 * palette, and the small builders vary planes, depth, version or trailer. RepresentativeFiles
 * pairs each file with the id to open it with and its section count.
 */
#include "tests/robustness/representative_files.h"

#include "pcxfilter/host_interface.h"

namespace pcxrobust {

namespace {

using pcxtest::Bytes;

std::vector<std::vector<uint32_t>> Pattern(int width, int height, int bitsPerPixel) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; 4 bits give (1 << 4) -
    // 1 = 15.
    const uint32_t mask = bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel) - 1;
    std::vector<std::vector<uint32_t>> pixels(height, std::vector<uint32_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y][x] = (uint32_t(x) * 0x9E3779B1u + uint32_t(y) * 0x85EBCA77u + 0x1234567u) & mask;
    return pixels;
}

pcxtest::PcxImage Image(int width, int height, int planes, int bits) {
    pcxtest::PcxImage image = pcxtest::MakePcxImage(width, height, planes, bits, Pattern(width, height, planes * bits));
    for (size_t i = 0; i < image.fields.headerPalette.size(); ++i)
        image.fields.headerPalette[i] = static_cast<uint8_t>(7 * i + 3);
    return image;
}

Bytes Bilevel() { return pcxtest::PcxFile(Image(17, 3, 1, 1)); }

Bytes Default16() {
    pcxtest::PcxImage image = Image(10, 3, 4, 1);
    // The version is the only difference from Header16; the header palette stays filled in.
    image.fields.version = 3;
    return pcxtest::PcxFile(image);
}

Bytes Header16() { return pcxtest::PcxFile(Image(10, 3, 4, 1)); }

Bytes Trailer256() {
    pcxtest::PcxImage image = Image(9, 3, 1, 8);
    std::array<uint8_t, 768> colours{};
    // The bytes wrap modulo 256: 36 * 7 = 252 is followed by 259 - 256 = 3. Entry k starts with 21
    // * k modulo 256, and as 21 is odd, all 256 entries differ.
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint8_t>(i * 7);
    image.trailer = colours;
    return pcxtest::PcxFile(image);
}

Bytes EightColour() { return pcxtest::PcxFile(Image(10, 3, 3, 1)); }

Bytes Rgb() { return pcxtest::PcxFile(Image(5, 2, 3, 8)); }

Bytes Snapshot() { return pcxtest::SnapshotFile(pcxtest::MakeSnapshotImage(9, 3, 1, 8, Pattern(9, 3, 8))); }

}  // namespace

std::vector<Representative> RepresentativeFiles() {
    return {
        {"Bilevel", Bilevel(), FileIdPcx, 1},
        {"Default16", Default16(), FileIdPcx, 1},
        {"Header16", Header16(), FileIdPcx, 1},
        {"Trailer256", Trailer256(), FileIdPcx, 1},
        {"EightColour", EightColour(), FileIdPcx, 1},
        {"Rgb", Rgb(), FileIdPcx, 1},
        {"DcxThreePages", pcxtest::DcxFile({Trailer256(), Header16(), Bilevel()}), FileIdDcx, 3},
        {"Snapshot", Snapshot(), FileIdSnapshot, 1},
    };
}

}  // namespace pcxrobust
