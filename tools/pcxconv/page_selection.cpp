/*
 * Turns the text of --page into a list of ranges and answers which pages it covers. Parse takes
 * the text item by item and yields a selection only if every item is valid. The ranges stay as
 * written, neither sorted nor merged, so they may overlap or repeat. An open range stores
 * kToTheEnd, which is -1, as its last page, so code comparing `last` must test for that value
 * first.
 */
#include "page_selection.h"

#include <algorithm>
#include <charconv>

namespace pcxconv {

namespace {

// Requires the whole text to be used, so "3x" fails, as do an empty text and a number too large
// for int.
bool PageNumber(const std::string &text, int lastPage, int *number) {
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, *number);
    return !text.empty() && result.ec == std::errc{} && result.ptr == end && *number >= 1 && *number <= lastPage;
}

std::string RangeText(int first, int last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// "N", "N-M" or "N-" (`*last` left alone for the last).
bool ParseRange(const std::string &item, int lastPage, int *first, int *last) {
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
        if (!PageNumber(item, lastPage, first))
            return false;
        *last = *first;
        return true;
    }
    // "-5" fails here, since the part before the dash is empty.
    if (!PageNumber(item.substr(0, dash), lastPage, first))
        return false;
    if (dash + 1 == item.size())
        return true;
    return PageNumber(item.substr(dash + 1), lastPage, last) && *last >= *first;
}

}  // namespace

std::optional<PageSelection> PageSelection::Parse(const std::string &text, int lastPage, std::string *error) {
    PageSelection selection;
    size_t start = 0;
    // A trailing comma, as in "1,", leaves an empty last item, which ParseRange refuses.
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Range range{0, kToTheEnd};
        const bool ok = ParseRange(item, lastPage, &range.first, &range.last);
        if (!ok) {
            *error = "--page takes pages from 1 to " + std::to_string(lastPage) +
                     " as N, N-M, N- or a list of them (1,3,5-), or 'all'; not '" + text + "'";
            return std::nullopt;
        }
        selection.ranges_.push_back(range);
        if (comma == std::string::npos)
            return selection;
        start = comma + 1;
    }
}

bool PageSelection::Contains(int number) const {
    return std::any_of(ranges_.begin(), ranges_.end(), [number](const Range &range) {
        return number >= range.first && (range.last == kToTheEnd || number <= range.last);
    });
}

// "2", "2-2" and "2,2" are all single. "5-" is not, even for a file of five pages, because its
// last is -1.
bool PageSelection::Single() const {
    return std::all_of(ranges_.begin(), ranges_.end(), [this](const Range &range) {
        return range.last == range.first && range.first == ranges_.front().first;
    });
}

std::optional<int> PageSelection::Last() const {
    int last = 0;
    for (const Range &range : ranges_) {
        if (range.last == kToTheEnd)
            return std::nullopt;
        last = std::max(last, range.last);
    }
    return last;
}

// A range that runs to the end lacks only its first page, when the file is
// shorter than that.
std::string PageSelection::MissingFrom(int pages) const {
    // For a file of 5 pages, "3-7" lacks "6-7" and "8-" lacks "8", while "4-" lacks nothing: its
    // first missing page, 6, lies past 4.
    std::string missing;
    for (const Range &range : ranges_) {
        const int last = range.last == kToTheEnd ? range.first : range.last;
        const int first = std::max(range.first, pages + 1);
        if (first <= last)
            missing += (missing.empty() ? "" : ", ") + RangeText(first, last);
    }
    return missing;
}

}  // namespace pcxconv
