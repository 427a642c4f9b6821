// How a host reads the module's scan lines: the meaning of every layout a
// section can announce, in one place for every writer.
//
//   bilevel  1 bit per pixel, most significant bit first, 1 = white
//   grey     1, 4 or 8 bits per pixel, 0 = black, all bits set = white
//   palette  1, 4 or 8 bits per pixel, indexes into the delivered palette;
//            4-bit pixels take the high nibble first
//   RGB      24 bits per pixel: red, green, blue
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pcxfilter/host_interface.h"

namespace pcxhost {

enum class PixelKind { Bilevel, Grey, Palette, Rgb };

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb &) const = default;
};

// A section's palette: the entries the module delivered, black behind them.
struct Palette {
    std::array<Rgb, 256> entries{};
    uint32_t delivered = 0;
};

struct PixelLayout {
    PixelKind kind;
    uint32_t bitsPerPixel;
    uint32_t width;  // at least 1

    // The bytes of one line: ceil(width x bitsPerPixel / 8).
    size_t LineBytes() const { return (size_t{width} * bitsPerPixel + 7) / 8; }
    // The values one grey or palette pixel can take.
    uint32_t Levels() const { return 1u << bitsPerPixel; }
};

// The layout `header` announces, or nothing when a host cannot show it: a
// rejected header (kind 0), a width below 1, or a depth that does not go
// with the kind.
std::optional<PixelLayout> LayoutOf(const BitmapHeader &header);

// The name of a kind for people and scripts: "bilevel", "grey", "palette",
// "rgb"; "none" for a header's kind that is none of them.
const char *KindName(uint32_t headerKind);

// The value of pixel x of a 1, 4 or 8-bit line: the bit, level or index.
uint32_t PixelValue(const PixelLayout &layout, const uint8_t *line, uint32_t x);

// The line's LineBytes() bytes with the bits behind the last pixel cleared:
// the module hands over whatever the row held there.
void CopyPackedLine(const PixelLayout &layout, const uint8_t *line, uint8_t *out);

// A bilevel line as ink, 1 = black, with the bits behind the last pixel clear.
void InkBits(const PixelLayout &layout, const uint8_t *line, uint8_t *out);

// One 8-bit level per pixel of a bilevel or grey line.
void GreyLevels(const PixelLayout &layout, const uint8_t *line, uint8_t *out);

// Three bytes per pixel of a palette or RGB line.
void RgbTriplets(const PixelLayout &layout, const Palette &palette, const uint8_t *line, uint8_t *out);

// The pixels of a palette line whose index lies beyond the delivered entries.
uint32_t PixelsBeyondPalette(const PixelLayout &layout, const Palette &palette, const uint8_t *line);

// The black pixels of a bilevel line.
uint32_t InkPixels(const PixelLayout &layout, const uint8_t *line);

// What stands for the lines a cut page lacks.
enum class Fill { Black, White };

// Paper for bilevel and grey pages, which are mostly scanned documents;
// black for palette and RGB pictures, which have no paper.
Fill DefaultFill(PixelKind kind);

// A line of LineBytes() bytes all of `fill`; a palette page takes the
// darkest or the lightest of its delivered entries (index 0 without any).
void FillLine(const PixelLayout &layout, const Palette &palette, Fill fill, uint8_t *out);

}  // namespace pcxhost
