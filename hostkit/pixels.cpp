/*
 * Reads packed scan lines: tells whether a header's kind and depth go together, fetches single
 * pixel values, and turns whole lines into clean packed bytes, ink bits, grey levels or RGB
 * triplets. LayoutOf comes first, since the line functions trust the layout they are given and
 * check nothing again. They keep no state, and the caller supplies output buffers large enough for
 * the line.
 */
#include "pcxfilter/hostkit/pixels.h"

#include <cstring>

namespace pcxhost {

namespace {

bool DepthFits(uint32_t kind, uint32_t bitsPerPixel) {
    switch (kind) {
    case KindBilevel:
        return bitsPerPixel == 1;
    case KindGrey:
    case KindPalette:
        return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
    case KindRgb24:
        return bitsPerPixel == 24;
    default:
        return false;
    }
}

PixelKind KindOf(uint32_t kind) {
    switch (kind) {
    case KindBilevel:
        return PixelKind::Bilevel;
    case KindGrey:
        return PixelKind::Grey;
    case KindPalette:
        return PixelKind::Palette;
    // LayoutOf asks DepthFits first, so only KindRgb24 arrives here.
    default:
        return PixelKind::Rgb;
    }
}

// The mask of the bits of the last byte that belong to pixels.
uint8_t LastByteMask(const PixelLayout &layout) {
    // The 32-bit product may wrap for huge widths, but its remainder by 8 stays right. Ten 1-bit
    // pixels leave 2 used bits, so the mask is 0xC0.
    const uint32_t usedBits = (layout.width * layout.bitsPerPixel) % 8;
    return usedBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - usedBits));
}

}  // namespace

std::optional<PixelLayout> LayoutOf(const BitmapHeader &header) {
    if (header.imageWidth < 1 || !DepthFits(header.kind, header.bitsPerPixel))
        return std::nullopt;
    // The width is known to be positive here, so the cast keeps its value.
    return PixelLayout{KindOf(header.kind), header.bitsPerPixel, static_cast<uint32_t>(header.imageWidth)};
}

const char *KindName(uint32_t headerKind) {
    switch (headerKind) {
    case KindBilevel:
        return "bilevel";
    case KindGrey:
        return "grey";
    case KindPalette:
        return "palette";
    case KindRgb24:
        return "rgb";
    default:
        return "none";
    }
}

uint32_t PixelValue(const PixelLayout &layout, const uint8_t *line, uint32_t x) {
    switch (layout.bitsPerPixel) {
    case 1:
        return (line[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) == 0 ? line[x >> 1] >> 4 : line[x >> 1] & 0x0Fu;
    default:
        // One byte per pixel; a 24-bit line would give single colour bytes, so RgbTriplets copies
        // those lines without coming here.
        return line[x];
    }
}

void CopyPackedLine(const PixelLayout &layout, const uint8_t *line, uint8_t *out) {
    const size_t bytes = layout.LineBytes();
    std::memcpy(out, line, bytes);
    out[bytes - 1] &= LastByteMask(layout);
}

void InkBits(const PixelLayout &layout, const uint8_t *line, uint8_t *out) {
    const size_t bytes = layout.LineBytes();
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(~line[i]);
    // Masked after the inversion, or cleared padding would come out as ink.
    out[bytes - 1] &= LastByteMask(layout);
}

void GreyLevels(const PixelLayout &layout, const uint8_t *line, uint8_t *out) {
    // Divides evenly at each depth: 255 for 1 bit, 17 for 4 bits, 1 for 8 bits, so the highest
    // value always becomes 255.
    const uint32_t scale = 255 / (layout.Levels() - 1);
    for (uint32_t x = 0; x < layout.width; ++x)
        out[x] = static_cast<uint8_t>(PixelValue(layout, line, x) * scale);
}

void RgbTriplets(const PixelLayout &layout, const Palette &palette, const uint8_t *line, uint8_t *out) {
    if (layout.kind == PixelKind::Rgb) {
        std::memcpy(out, line, size_t{layout.width} * 3);
        return;
    }
    for (uint32_t x = 0; x < layout.width; ++x) {
        const Rgb &entry = palette.entries[PixelValue(layout, line, x)];
        out[3 * x] = entry.red;
        out[3 * x + 1] = entry.green;
        out[3 * x + 2] = entry.blue;
    }
}

uint32_t PixelsBeyondPalette(const PixelLayout &layout, const Palette &palette, const uint8_t *line) {
    // With every possible index delivered, no pixel can lie beyond, and the scan is spared.
    if (palette.delivered >= layout.Levels())
        return 0;
    uint32_t beyond = 0;
    for (uint32_t x = 0; x < layout.width; ++x)
        beyond += PixelValue(layout, line, x) >= palette.delivered;
    return beyond;
}

}  // namespace pcxhost
