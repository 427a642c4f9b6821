// PNG files through libpng, written row by row as the lines arrive: bilevel
// as 1-bit grey, grey as 8-bit grey, palette pages indexed at their own depth
// with a PLTE of 2^depth entries (the delivered ones, black behind them), RGB
// as 8-bit RGB.  The file carries no time or text, so the same page always
// gives the same bytes.
#pragma once

#include "pcxfilter/hostkit/page_writer.h"

namespace pcxhost {

// `out` stays the caller's; Finish flushes it.
std::unique_ptr<PageWriter> MakePngWriter(std::FILE *out);

}  // namespace pcxhost
