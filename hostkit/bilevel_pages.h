// A page of any kind whose every pixel is black or white (an RGB page from a
// scanner that knows no bilevel one, say) handed on as a bilevel page, so
// that a document stores it as Group 4.  No pixel is thresholded: a page
// with any other colour is handed on as it came, pixel for pixel (a palette
// page's black and white each by one index: a second one counts as another
// colour).
//
// Until the first other colour, the page's rows are kept one bit a pixel
// (the page's height of them at most); at that colour the rows so far are
// given to the writer in the page's own layout, as they were, and the rest
// pass straight through.  A bilevel page passes straight through.
#pragma once

#include <memory>

#include "pcxfilter/hostkit/page_writer.h"

namespace pcxhost {

// Writes through `inner`, which must outlive the writer returned.  Its
// error() is the inner writer's.
std::unique_ptr<PageWriter> MakeBilevelWhereBlackAndWhite(PageWriter &inner);

}  // namespace pcxhost
