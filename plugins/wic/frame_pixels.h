// How a page's rows become a frame's pixels: the WIC pixel format each page
// layout is given in, the page reader's row format it is made from, and the
// packing of any span of a row.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "pcxfilter/pages.h"

namespace pcxwic {

struct FramePixels {
    GUID format;               // the WIC pixel format
    pcxpages_format source;    // the rows it is made from
    uint32_t bits_per_pixel;   // in the frame
    bool indexed;              // CopyPalette gives its colours
};

// The frame's pixels for a page with a picture: bilevel pages in
// BlackWhite, grey ones in 8 bits of grey, palette pages indexed with the
// bits the reader delivers, RGB pages as BGR.  False for a layout without
// pixels.
bool PixelsOfPage(const pcxpages_page_info &page, FramePixels *pixels);

// The bytes of `width` frame pixels.
size_t FrameRowBytes(const FramePixels &pixels, uint32_t width);

// Pixels [x, x + width) of `row`, a whole row in pixels.source, into `out`
// in the frame's format, packed from its first byte on (bits behind the
// last pixel 0).
void CopySpan(const FramePixels &pixels, const uint8_t *row, uint32_t x, uint32_t width, uint8_t *out);

}  // namespace pcxwic
