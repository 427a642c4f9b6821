// Multi-page TIFF files through libtiff, each page written row by row as
// its lines arrive, in strips of a bounded size, so that memory stays at a
// strip whatever the page's height:
//
//   bilevel  1 bit, MinIsWhite (the module's 1 = white inverted), CCITT
//            Group 4
//   grey     8 bits, MinIsBlack
//   palette  a colour map at the page's own depth (1, 4 or 8 bits)
//   RGB      8 bits per sample
//
// the others with Deflate and the horizontal predictor.  Every page is a
// FILETYPE_PAGE with PageNumber, Software and DocumentName, and X and Y
// resolution in inches when it has a resolution.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "pcxfilter/hostkit/document_writer.h"

namespace pcxhost {

enum class TiffCompression {
    Default,  // Group 4 for bilevel pages, Deflate for the others
    Deflate,
    Lzw,
    None,
};

struct TiffOptions {
    static constexpr size_t kDefaultStripBytes = size_t{64} << 10;
    // Group 4 codes each row against the one above, and each strip starts
    // over from a white row: strips of 64 KiB made a 16000-pixel-wide page
    // 2.4 % larger than one strip does, 1 MiB ones 0.2 %.  libtiff writes a
    // strip's codes as they come, so a long strip costs no memory.
    static constexpr size_t kDefaultGroupFourStripBytes = size_t{1} << 20;

    TiffCompression compression = TiffCompression::Default;
    size_t stripBytes = kDefaultStripBytes;  // the rows' bytes per strip; at least one row
    size_t groupFourStripBytes = kDefaultGroupFourStripBytes;  // the same for Group 4 pages
};

// `out` must be open for writing and able to seek (a file, not a pipe); it
// stays the caller's, and Finish flushes it.
std::unique_ptr<DocumentWriter> MakeTiffWriter(std::FILE *out, const DocumentInfo &info,
                                               const TiffOptions &options = TiffOptions{});

}  // namespace pcxhost
