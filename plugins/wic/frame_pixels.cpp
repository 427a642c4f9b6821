/*
 * Turns rows from the page reader into rows of a WIC pixel format. PixelsOfPage picks the pair of
 * formats from the page's layout, and the resulting FramePixels then steers FrameRowBytes, which
 * sizes the output, and CopySpan, which writes it. These functions keep no state; the caller sees
 * to it that `out` has room for FrameRowBytes bytes.
 */
#include "frame_pixels.h"

#include <cstring>

#include <wincodec.h>

namespace pcxwic {

namespace {

// Bits [x, x + width) of a row packed most significant bit first, moved to
// the front of `out`.
void CopyBits(const uint8_t *row, uint32_t x, uint32_t width, uint8_t *out) {
    const uint32_t shift = x % 8;
    const uint8_t *from = row + x / 8;
    const size_t bytes = (size_t{width} + 7) / 8;
    // Source bytes the span touches, which may be one more than it fills. x = 3, width = 7 fills 1
    // byte from 2: from[0] << 3 | from[1] >> 5, then the lowest bit is cleared. With width = 5 the
    // span stays in one byte and from[1] is not read.
    const size_t available = (size_t{x % 8} + width + 7) / 8;
    for (size_t i = 0; i < bytes; ++i) {
        unsigned value = static_cast<unsigned>(from[i]) << shift;
        if (shift != 0 && i + 1 < available)
            value |= from[i + 1] >> (8 - shift);
        out[i] = static_cast<uint8_t>(value);
    }
    if (width % 8 != 0)
        out[bytes - 1] &= static_cast<uint8_t>(0xFFu << (8 - width % 8));
}

// One index a byte into `bits`-bit fields, most significant first.
void PackIndexes(const uint8_t *indexes, uint32_t width, uint32_t bits, uint8_t *out) {
    const uint32_t per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    // Cleared first, as the fields are ORed in; two 4-bit indexes 0xA and 0x3 become 0xA3.
    std::memset(out, 0, (size_t{width} * bits + 7) / 8);
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t place = (per_byte - 1 - i % per_byte) * bits;
        out[i / per_byte] = static_cast<uint8_t>(out[i / per_byte] | (indexes[i] & mask) << place);
    }
}

// `rgb` and `out` must not overlap: out[0] is written before rgb[0] is read.
void SwapToBgr(const uint8_t *rgb, uint32_t width, uint8_t *out) {
    for (uint32_t i = 0; i < width; ++i) {
        out[3 * i] = rgb[3 * i + 2];
        out[3 * i + 1] = rgb[3 * i + 1];
        out[3 * i + 2] = rgb[3 * i];
    }
}

}  // namespace

bool PixelsOfPage(const pcxpages_page_info &page, FramePixels *pixels) {
    switch (page.layout) {
    case PCXPAGES_LAYOUT_BILEVEL:
        *pixels = {GUID_WICPixelFormatBlackWhite, PCXPAGES_FORMAT_BITS1, 1, false};
        return true;
    case PCXPAGES_LAYOUT_GREY:
        *pixels = {GUID_WICPixelFormat8bppGray, PCXPAGES_FORMAT_GREY8, 8, false};
        return true;
    // Other depths, such as 2 bits, give no frame: CreateFrame answers WINCODEC_ERR_BADIMAGE.
    case PCXPAGES_LAYOUT_PALETTE:
        if (page.bits_per_pixel == 1)
            *pixels = {GUID_WICPixelFormat1bppIndexed, PCXPAGES_FORMAT_INDEXED8, 1, true};
        else if (page.bits_per_pixel == 4)
            *pixels = {GUID_WICPixelFormat4bppIndexed, PCXPAGES_FORMAT_INDEXED8, 4, true};
        else if (page.bits_per_pixel == 8)
            *pixels = {GUID_WICPixelFormat8bppIndexed, PCXPAGES_FORMAT_INDEXED8, 8, true};
        else
            return false;
        return true;
    case PCXPAGES_LAYOUT_RGB:
        *pixels = {GUID_WICPixelFormat24bppBGR, PCXPAGES_FORMAT_RGB24, 24, false};
        return true;
    default:
        return false;
    }
}

size_t FrameRowBytes(const FramePixels &pixels, uint32_t width) {
    // Rounded up to whole bytes: 5 pixels of 4 bits take 3 bytes.
    return (size_t{width} * pixels.bits_per_pixel + 7) / 8;
}

void CopySpan(const FramePixels &pixels, const uint8_t *row, uint32_t x, uint32_t width, uint8_t *out) {
    switch (pixels.source) {
    case PCXPAGES_FORMAT_BITS1:
        CopyBits(row, x, width, out);
        break;
    case PCXPAGES_FORMAT_RGB24:
        SwapToBgr(row + size_t{x} * 3, width, out);
        break;
    // One byte a pixel in the source, so x is a byte offset.
    default:
        if (pixels.bits_per_pixel < 8)
            PackIndexes(row + x, width, pixels.bits_per_pixel, out);
        else
            std::memcpy(out, row + x, width);
        break;
    }
}

}  // namespace pcxwic
