/*
 * Turns one line of a page, still packed as its layout describes, into a row of the format a
 * caller asks for. The free functions settle beforehand whether a format is known, how long its
 * rows are, whether a kind of page can be given in it and which colours its indexed values stand
 * for. RowConverter then works line by line. Its scratch buffer is the only state that changes
 * between calls, so one converter cannot serve two threads at once.
 */
#include "row_formats.h"

#include <cstring>

namespace pcxpages {

using pcxhost::PixelKind;

bool KnownFormat(int format) { return format >= PCXPAGES_FORMAT_BITS1 && format <= PCXPAGES_FORMAT_BGRA32; }

size_t RowBytes(uint32_t width, int format) {
    switch (format) {
    case PCXPAGES_FORMAT_BITS1:
        // Rounded up to whole bytes: 9 pixels give 16 / 8 = 2. The width is widened before 7 is
        // added, so that a 64-bit size_t cannot wrap.
        return (size_t{width} + 7) / 8;
    case PCXPAGES_FORMAT_GREY8:
    case PCXPAGES_FORMAT_INDEXED8:
        return width;
    case PCXPAGES_FORMAT_RGB24:
        return size_t{width} * 3;
    case PCXPAGES_FORMAT_RGBA32:
    case PCXPAGES_FORMAT_BGRA32:
        return size_t{width} * 4;
    default:
        return 0;
    }
}

// A page is never reduced: grey does not go to bits, nor colour to grey. RGB pages have only the
// three colour formats, and the default case also turns unknown formats away.
bool Serves(PixelKind kind, int format) {
    switch (format) {
    case PCXPAGES_FORMAT_BITS1:
        return kind == PixelKind::Bilevel;
    case PCXPAGES_FORMAT_GREY8:
        return kind == PixelKind::Bilevel || kind == PixelKind::Grey;
    case PCXPAGES_FORMAT_INDEXED8:
        return kind != PixelKind::Rgb;
    default:
        return KnownFormat(format);
    }
}

std::vector<pcxhost::Rgb> IndexColours(const pcxhost::PixelLayout &layout, const pcxhost::Palette &palette) {
    if (layout.kind == PixelKind::Rgb)
        return {};
    std::vector<pcxhost::Rgb> colours(layout.Levels());
    // Spreads the values evenly over 0 to 255: 4 levels give a scale of 85 and so 0, 85, 170 and
    // 255. There must be at least two levels, or this divides by zero.
    const uint32_t scale = 255 / (layout.Levels() - 1);
    for (uint32_t value = 0; value < colours.size(); ++value) {
        const uint8_t level = static_cast<uint8_t>(value * scale);
        colours[value] = layout.kind == PixelKind::Palette ? palette.entries[value] : pcxhost::Rgb{level, level, level};
    }
    return colours;
}

namespace {

// The eight pixel values (0 or 1, first pixel in the first byte) of each
// byte of a 1-bit line, as the bytes of a little- or big-endian word alike.
struct BitBytes {
    uint8_t values[256][8];
    // Filled at compile time from the highest bit down: byte 0xA0 becomes 1, 0, 1, 0, 0, 0, 0, 0.
    constexpr BitBytes() : values{} {
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                values[byte][bit] = static_cast<uint8_t>((byte >> (7 - bit)) & 1);
    }
};
constexpr BitBytes kBitBytes;

// A line's pixel values a byte each, a byte or a nibble at a time rather
// than through PixelValue's per-pixel switch: the rows of an 8000-pixel
// page are most of a read.
void UnpackValues(const pcxhost::PixelLayout &layout, const uint8_t *line, uint8_t *values) {
    const uint32_t width = layout.width;
    switch (layout.bitsPerPixel) {
    case 8:
        std::memcpy(values, line, width);
        return;
    case 1: {
        const uint32_t whole = width / 8;
        for (uint32_t i = 0; i < whole; ++i)
            std::memcpy(values + 8 * size_t{i}, kBitBytes.values[line[i]], 8);
        // The last width % 8 pixels go singly, as a whole table entry would write past the end of
        // `values`.
        for (uint32_t x = 8 * whole; x < width; ++x)
            values[x] = kBitBytes.values[line[x >> 3]][x & 7];
        return;
    }
    case 4:
        // Stops before an odd last pixel, which has only a high nibble: with width 5 the pairs
        // start at 0 and 2, and pixel 4 comes from the top of line[2].
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            values[x] = line[x >> 1] >> 4;
            values[x + 1] = line[x >> 1] & 0x0F;
        }
        if (width % 2 != 0)
            values[width - 1] = line[width >> 1] >> 4;
        return;
    default:
        for (uint32_t x = 0; x < width; ++x)
            values[x] = static_cast<uint8_t>(pcxhost::PixelValue(layout, line, x));
        return;
    }
}

}  // namespace

RowConverter::RowConverter(const pcxhost::PixelLayout &layout, const pcxhost::Palette &palette, int format)
    : layout_(layout), palette_(palette), format_(format) {
    // Used only for the four-byte formats, but sized once here so that Convert allocates nothing.
    // The palette is held by reference and must outlive the converter.
    scratch_.resize(size_t{layout.width} * 3);
}

void RowConverter::Convert(const uint8_t *line, uint8_t *row) {
    const uint32_t width = layout_.width;
    switch (format_) {
    case PCXPAGES_FORMAT_BITS1:
        pcxhost::CopyPackedLine(layout_, line, row);
        return;
    case PCXPAGES_FORMAT_GREY8:
        if (layout_.bitsPerPixel == 8) {
            std::memcpy(row, line, width);  // levels 0 to 255 as they are
        } else if (layout_.kind == PixelKind::Bilevel) {
            UnpackValues(layout_, line, row);
            for (uint32_t x = 0; x < width; ++x)
                row[x] = static_cast<uint8_t>(-row[x]);  // 1 to 255
        } else {
            pcxhost::GreyLevels(layout_, line, row);
        }
        return;
    case PCXPAGES_FORMAT_INDEXED8:
        UnpackValues(layout_, line, row);
        return;
    default:
        break;
    }
    // The colour formats: three bytes a pixel first, grey levels widened.
    uint8_t *rgb = format_ == PCXPAGES_FORMAT_RGB24 ? row : scratch_.data();
    if (layout_.kind == PixelKind::Bilevel || layout_.kind == PixelKind::Grey) {
        // The levels go into the last third of the buffer and are widened from the front, so no
        // second buffer is needed. With width 4 they lie at 8 to 11; pixel 2 reads 10 and writes 6
        // to 8, pixel 3 reads 11 and writes 9 to 11, so no level is overwritten before it is read.
        pcxhost::GreyLevels(layout_, line, rgb + 2 * size_t{width});
        for (uint32_t x = 0; x < width; ++x)
            std::memset(rgb + 3 * size_t{x}, rgb[2 * size_t{width} + x], 3);
    } else {
        pcxhost::RgbTriplets(layout_, palette_, line, rgb);
    }
    if (format_ == PCXPAGES_FORMAT_RGB24)
        return;
    const bool bgra = format_ == PCXPAGES_FORMAT_BGRA32;
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t *from = rgb + 3 * size_t{x};
        uint8_t *to = row + 4 * size_t{x};
        to[0] = bgra ? from[2] : from[0];
        to[1] = from[1];
        to[2] = bgra ? from[0] : from[2];
        to[3] = 255;
    }
}

} // namespace pcxpages
