// The palettes a section can deliver: three built into the module, two read
// from the file.
#pragma once

#include <array>
#include <cstdint>

#include "instance/filter_instance.h"

namespace pcx {

struct PaletteEntry {
    uint8_t red, green, blue;
};

template <std::size_t N>
using Palette = std::array<PaletteEntry, N>;

// Sixteen colours: indexes 1 to 7 at half intensity and 9 to 15 at full,
// red for bit 0, green for bit 1, blue for bit 2; 8 is light grey.
constexpr Palette<16> MakeDefault16() {
    Palette<16> palette{};
    for (int index = 1; index < 16; ++index) {
        if (index == 8) {
            palette[index] = {192, 192, 192};
            continue;
        }
        const uint8_t level = index < 8 ? 128 : 255;
        palette[index] = {uint8_t(index & 1 ? level : 0), uint8_t(index & 2 ? level : 0),
                          uint8_t(index & 4 ? level : 0)};
    }
    return palette;
}

// Eight colours at full intensity, red for bit 2, green bit 1, blue bit 0.
constexpr Palette<8> MakeEightColour() {
    Palette<8> palette{};
    for (int index = 0; index < 8; ++index)
        palette[index] = {uint8_t(index & 4 ? 255 : 0), uint8_t(index & 2 ? 255 : 0), uint8_t(index & 1 ? 255 : 0)};
    return palette;
}

// 256 colours: the system colours at both ends, a grey ramp, and a 6-level
// colour cube without its eight corners (which the system colours hold).
constexpr Palette<256> MakeDefault256() {
    Palette<256> palette{};  // every segment not set below is black
    for (int index = 1; index <= 6; ++index)
        palette[index] = {uint8_t(index & 4 ? 128 : 0), uint8_t(index & 2 ? 128 : 0), uint8_t(index & 1 ? 128 : 0)};
    palette[7] = {192, 192, 192};
    for (int k = 1; k <= 18; ++k) {
        const uint8_t grey = uint8_t(255 * k / 19);
        palette[9 + k] = {grey, grey, grey};
    }
    int next = 28;
    for (int blue = 0; blue <= 255; blue += 51)
        for (int green = 0; green <= 255; green += 51)
            for (int red = 0; red <= 255; red += 51) {
                const auto isExtreme = [](int level) { return level == 0 || level == 255; };
                if (isExtreme(red) && isExtreme(green) && isExtreme(blue))
                    continue;
                palette[next++] = {uint8_t(red), uint8_t(green), uint8_t(blue)};
            }
    palette[248] = {128, 128, 128};
    for (int index = 249; index <= 255; ++index)
        palette[index] = {uint8_t(index & 4 ? 255 : 0), uint8_t(index & 2 ? 255 : 0), uint8_t(index & 1 ? 255 : 0)};
    return palette;
}

inline constexpr Palette<16> kDefault16 = MakeDefault16();
inline constexpr Palette<8> kEightColour = MakeEightColour();
inline constexpr Palette<256> kDefault256 = MakeDefault256();

// Reports the entries of the section's palette source, one OutPaletteEntry
// each.  A palette read from the file leaves the reader at the image data.
void DeliverPalette(FilterInstance *instance);

}  // namespace pcx
