// How much work one input may cost a host: the pixels of one page, the pages
// of one file and the pixels of all its pages together.  A DCX directory may
// name the same page data from each of its 32,767 entries (pages may
// overlap, and the module reads what it is told), so a small file can
// otherwise hold a host for minutes.  The limits are checked at each page's
// header, before any of its lines is decoded.  Every host of the kit shares
// the defaults and the spelling of a change to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pcxhost {

struct ReadLimits {
    // 0 for no limit.  The defaults are far above any real file: the largest
    // of the benchmarks has 64 million pixels on a page and 165 million in a
    // file; a page at the default is 23,170 pixels square (a PCX header
    // allows 32,767).
    uint64_t pixelsPerPage = uint64_t{1} << 29;
    uint64_t pages = 4096;
    uint64_t totalPixels = uint64_t{1} << 32;
};

// Where a limit stopped the reading of a file.
struct LimitStop {
    enum class Limit { PixelsPerPage, Pages, TotalPixels };
    Limit limit;
    int pageIndex;      // the page not read, from 0
    uint64_t value;     // the limit
    uint64_t width = 0, height = 0;  // the page's size, for PixelsPerPage
};

// "pixels=N,pages=N,total=N", any of them, in any order, over `limits`; 0
// lifts one.  Nothing, with the reason, for another spelling.
std::optional<ReadLimits> ParseReadLimits(const std::string &text, ReadLimits limits, std::string *error);

// In words: "page 3 has 40000 x 40000 pixels, more than the limit of
// 1073741824 pixels per page".
std::string DescribeLimitStop(const LimitStop &stop);

}  // namespace pcxhost
