/*
 * Turns a comma-separated list of limit changes into a ReadLimits, and a limit that was hit into a
 * sentence. Items are applied from left to right to a copy of the caller's limits, and the first
 * bad one ends the parse, so the caller never sees a half-changed set.
 */
#include "pcxfilter/hostkit/read_limits.h"

#include <charconv>

namespace pcxhost {

namespace {

// The whole text must be digits: "12k" stops before the end, a sign or a space is refused, and a
// number beyond 64 bits reports a range error.
bool ParseCount(const std::string &text, uint64_t *value) {
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, *value);
    return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// One "name=N" into `limits`.
bool ParseOne(const std::string &item, ReadLimits &limits) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = item.substr(0, equals);
    uint64_t *field = name == "pixels" ? &limits.pixelsPerPage
                      : name == "pages" ? &limits.pages
                      : name == "total" ? &limits.totalPixels
                                        : nullptr;
    return field != nullptr && ParseCount(item.substr(equals + 1), field);
}

}  // namespace

std::optional<ReadLimits> ParseReadLimits(const std::string &text, ReadLimits limits, std::string *error) {
    size_t start = 0;
    // An empty text or a trailing comma gives an empty item, which has no equals sign and is
    // refused. A name given twice keeps its last value.
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!ParseOne(item, limits)) {
            *error = "'" + item + "' is not pixels=N, pages=N or total=N";
            return std::nullopt;
        }
        if (comma == std::string::npos)
            return limits;
        start = comma + 1;
    }
}

std::string DescribeLimitStop(const LimitStop &stop) {
    // Pages count from 0 inside and from 1 in messages, so index 2 reads "page 3".
    const std::string page = "page " + std::to_string(stop.pageIndex + 1);
    const std::string limit = std::to_string(stop.value);
    switch (stop.limit) {
    case LimitStop::Limit::PixelsPerPage:
        return page + " has " + std::to_string(stop.width) + " x " + std::to_string(stop.height) +
               " pixels, more than the limit of " + limit + " pixels per page";
    case LimitStop::Limit::Pages:
        return "the file has more pages than the limit of " + limit;
    case LimitStop::Limit::TotalPixels:
        break;
    }
    return "the pages up to " + page + " have more pixels than the limit of " + limit + " for one input";
}

}  // namespace pcxhost
