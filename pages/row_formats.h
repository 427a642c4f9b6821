// The module's lines turned into the rows a caller asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pcxfilter/hostkit/pixels.h"
#include "pcxfilter/pages.h"

namespace pcxpages {

// A known format: one of pcxpages_format's values.
bool KnownFormat(int format);

// The bytes of one row of `width` pixels; 0 for an unknown format.
size_t RowBytes(uint32_t width, int format);

// Pages of `kind` can be given in `format`.
bool Serves(pcxhost::PixelKind kind, int format);

// The colours INDEXED8 values stand for on a page; empty for RGB pages.
std::vector<pcxhost::Rgb> IndexColours(const pcxhost::PixelLayout &layout, const pcxhost::Palette &palette);

// Writes one row in `format` (which Serves the page) from a line as the
// module delivers it.
class RowConverter {
public:
    RowConverter(const pcxhost::PixelLayout &layout, const pcxhost::Palette &palette, int format);
    void Convert(const uint8_t *line, uint8_t *row);

private:
    pcxhost::PixelLayout layout_;
    const pcxhost::Palette &palette_;
    int format_;
    std::vector<uint8_t> scratch_;
};

} // namespace pcxpages
