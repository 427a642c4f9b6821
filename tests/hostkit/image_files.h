// Reading back what the writers produce, independently of them: PNG through
// libpng and the three Netpbm files, each expanded to 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcxtest {

struct DecodedImage {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    // PNG: colour type, bit depth and PLTE entries; PNM: the magic ("P4").
    int colourType = -1, bitDepth = 0, paletteEntries = 0;
    std::string pnmMagic;
    std::string pnmComments;  // each header comment's line, "# ..." and a line end
    // PNG: pHYs as stored (unit 1, the metre), 0 without the chunk.
    uint32_t dotsPerUnitX = 0, dotsPerUnitY = 0;
    int resolutionUnit = -1;
    std::vector<uint8_t> rgb;  // red, green, blue per pixel, top row first
};

DecodedImage DecodePng(const std::vector<uint8_t> &bytes);
DecodedImage DecodePnm(const std::vector<uint8_t> &bytes);

std::vector<uint8_t> ReadWholeFile(const std::string &path);

}  // namespace pcxtest
