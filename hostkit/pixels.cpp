/*
 * Checks a bitmap header's kind and depth once, then reads, converts, counts and fills single scan
 * lines on the strength of that check. LayoutOf is the gate: the line functions take its
 * PixelLayout and test neither depth nor width again. They keep no state between calls and write
 * into buffers the caller has sized. Sub-byte pixels are read through PixelValue, while whole-byte
 * work relies on LastByteMask to keep the bits behind the last pixel out of results.
 */
#include "pcxfilter/hostkit/pixels.h"

#include <bit>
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

// Maps every unlisted kind to Rgb, so DepthFits must have accepted the kind first, as LayoutOf
// ensures.
PixelKind KindOf(uint32_t kind) {
    switch (kind) {
    case KindBilevel:
        return PixelKind::Bilevel;
    case KindGrey:
        return PixelKind::Grey;
    case KindPalette:
        return PixelKind::Palette;
    default:
        return PixelKind::Rgb;
    }
}

// The delivered entry nearest `fill`, by the sum of its channels.
uint32_t FillIndex(const Palette &palette, Fill fill) {
    const auto brightness = [&](uint32_t index) {
        const Rgb &entry = palette.entries[index];
        return entry.red + entry.green + entry.blue;
    };
    uint32_t chosen = 0;
    // Strict comparisons keep the lowest index on a tie; with no or one delivered entry the loop
    // never runs and index 0 stands.
    for (uint32_t index = 1; index < palette.delivered; ++index)
        if (fill == Fill::White ? brightness(index) > brightness(chosen) : brightness(index) < brightness(chosen))
            chosen = index;
    return chosen;
}

// A byte of pixels that are each `value`, at `bitsPerPixel` bits.
uint8_t RepeatedPixel(uint32_t bitsPerPixel, uint32_t value) {
    uint32_t byte = 0;
    // `value` must fit in `bitsPerPixel` bits, or it would spill into its neighbours: 4 bits of
    // 0xA give 0xAA, 1 bit of 1 gives 0xFF.
    for (uint32_t bit = 0; bit < 8; bit += bitsPerPixel)
        byte = (byte << bitsPerPixel) | value;
    return static_cast<uint8_t>(byte);
}

// The mask of the bits of the last byte that belong to pixels.
uint8_t LastByteMask(const PixelLayout &layout) {
    // The product may wrap at 32 bits without harm, since 2^32 is a multiple of 8. Ten 1-bit
    // pixels use 2 bits of the last byte: mask 0xC0.
    const uint32_t usedBits = (layout.width * layout.bitsPerPixel) % 8;
    return usedBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - usedBits));
}

}  // namespace

std::optional<PixelLayout> LayoutOf(const BitmapHeader &header) {
    // The width is tested before the cast, which would turn a negative one into a huge line.
    if (header.imageWidth < 1 || !DepthFits(header.kind, header.bitsPerPixel))
        return std::nullopt;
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
        // Pixel 10 is in byte 1, shifted down by 5.
        return (line[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) == 0 ? line[x >> 1] >> 4 : line[x >> 1] & 0x0Fu;
    default:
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
    // Masked after the inversion, which turns clear padding bits into ones that would read as ink.
    out[bytes - 1] &= LastByteMask(layout);
}

void GreyLevels(const PixelLayout &layout, const uint8_t *line, uint8_t *out) {
    // Divides exactly at each accepted grey depth: 255, 17 or 1 for 1, 4 or 8 bits, so a 4-bit 10
    // becomes 170 and full level 255.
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
        // Even an 8-bit index stays within the 256 entries; undelivered ones give their black
        // default.
        const Rgb &entry = palette.entries[PixelValue(layout, line, x)];
        out[3 * x] = entry.red;
        out[3 * x + 1] = entry.green;
        out[3 * x + 2] = entry.blue;
    }
}

uint32_t PixelsBeyondPalette(const PixelLayout &layout, const Palette &palette, const uint8_t *line) {
    if (palette.delivered >= layout.Levels())
        return 0;
    uint32_t beyond = 0;
    for (uint32_t x = 0; x < layout.width; ++x)
        beyond += PixelValue(layout, line, x) >= palette.delivered;
    return beyond;
}

uint32_t InkPixels(const PixelLayout &layout, const uint8_t *line) {
    const size_t bytes = layout.LineBytes();
    uint32_t white = 0;
    for (size_t i = 0; i + 1 < bytes; ++i)
        white += static_cast<uint32_t>(std::popcount(line[i]));
    // Padding ones would count as white and could push the subtraction below zero. Width 10 with
    // bytes F0 FF: 4 + 2 white, 4 ink.
    white += static_cast<uint32_t>(std::popcount(static_cast<uint8_t>(line[bytes - 1] & LastByteMask(layout))));
    return layout.width - white;
}

Fill DefaultFill(PixelKind kind) {
    return kind == PixelKind::Bilevel || kind == PixelKind::Grey ? Fill::White : Fill::Black;
}

void FillLine(const PixelLayout &layout, const Palette &palette, Fill fill, uint8_t *out) {
    const uint8_t lit = fill == Fill::White ? 0xFF : 0x00;
    const uint8_t byte = layout.kind == PixelKind::Palette
                             ? RepeatedPixel(layout.bitsPerPixel, FillIndex(palette, fill))
                             : lit;
    // One repeated byte suffices because all pixels are alike and palette depths divide 8; padding
    // bits are filled too.
    std::memset(out, byte, layout.LineBytes());
}

}  // namespace pcxhost
