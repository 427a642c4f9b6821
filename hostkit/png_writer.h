// PNG files, written row by row as the lines arrive: bilevel as 1-bit grey,
// grey as 8-bit grey, palette pages indexed at their own depth with a PLTE
// of 2^depth entries (the delivered ones, black behind them), RGB as 8-bit
// RGB.  The file carries no time or text, so the same page always gives the
// same bytes, whatever the number of threads.
//
// The rows are cut into strips that are filtered and deflated on a pool's
// threads, each strip its own raw deflate stream primed with the 32 KB of
// filtered rows before it as its dictionary and ended with a sync flush (the
// last one finished), so that the pieces make one zlib stream; their
// Adler-32 sums are combined.  Filters are chosen per row as libpng chooses
// them by default: none for palette images and depths below 8, else the one
// whose bytes sum smallest as signed values, with zlib's filtered strategy.
// The container (signature, IHDR, pHYs when the page has a resolution,
// PLTE, IDAT, IEND) is the writer's own; the pages have no transparency, so
// there is no tRNS.  Needs only zlib.
#pragma once

#include <cstddef>

#include "pcxfilter/hostkit/page_writer.h"
#include "pcxfilter/hostkit/work_pool.h"

namespace pcxhost {

// Where the writer's buffers and zlib's state come from; a failed
// allocation (null) fails the page with "out of memory".
struct PngAllocator {
    void *(*allocate)(void *context, size_t bytes);
    void (*release)(void *context, void *block);
    void *context;
};

struct PngOptions {
    static constexpr int kDefaultLevel = 6;              // zlib's default, as libpng's
    static constexpr size_t kDefaultStripBytes = size_t{256} << 10;

    int level = kDefaultLevel;                  // 0 to 9
    size_t stripBytes = kDefaultStripBytes;     // rows' bytes per strip; at least one row
    WorkPool *pool = nullptr;                   // null: compressed on the writing thread
    const PngAllocator *allocator = nullptr;    // null: malloc and free
};

// `out` stays the caller's; Finish flushes it.  One strip at a time on the
// calling thread, at level 6.
std::unique_ptr<PageWriter> MakePngWriter(std::FILE *out);
// The same with `options`; the pool and the allocator must outlive the writer.
std::unique_ptr<PageWriter> MakePngWriterWith(std::FILE *out, const PngOptions &options);

// The bytes a page's strips in flight may hold in all: the budget to give a
// pool for PNG writing.
constexpr size_t kPngBudgetBytes = size_t{64} << 20;

}  // namespace pcxhost
