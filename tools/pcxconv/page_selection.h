// --page: the pages chosen by number, as "2", "2-3", "1,3,5-" (from 1).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pcxconv {

class PageSelection {
public:
    // Nothing, with the reason, for another spelling or a page beyond
    // `lastPage`.
    static std::optional<PageSelection> Parse(const std::string &text, int lastPage, std::string *error);

    bool Contains(int number) const;
    // Exactly one page, which -o FILE and -o - take without a number.
    bool Single() const;
    // The last page it names, or nothing when a range runs to the end.
    std::optional<int> Last() const;
    // The pages it names that a file of `pages` pages lacks, as "4" or
    // "4, 6-8"; empty when it has them all.
    std::string MissingFrom(int pages) const;

private:
    struct Range {
        int first, last;  // last is kToTheEnd for "5-"
    };
    static constexpr int kToTheEnd = -1;
    std::vector<Range> ranges_;
};

}  // namespace pcxconv
