// --invert: a page shown the other way, black for white, every kind alike
// (the levels of grey and RGB pages turned over, a palette's colours too).
#pragma once

#include <vector>

#include "pcxfilter/hostkit/page_writer.h"

namespace pcxconv {

// Hands each line on to the page's writer inverted.
class InvertedPage : public pcxhost::PageWriter {
public:
    explicit InvertedPage(pcxhost::PageWriter &writer) : writer_(writer) {}

    bool Begin(const pcxhost::PageFormat &format) override;
    bool WriteLine(const uint8_t *line) override;
    bool Finish() override;

private:
    bool Passed(bool done);

    pcxhost::PageWriter &writer_;
    bool invertLines_ = false;  // a palette page keeps its indexes, inverting the colours
    std::vector<uint8_t> line_;
};

}  // namespace pcxconv
