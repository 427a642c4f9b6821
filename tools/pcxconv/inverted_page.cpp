#include "inverted_page.h"

namespace pcxconv {

bool InvertedPage::Begin(const pcxhost::PageFormat &format) {
    pcxhost::PageFormat inverted = format;
    invertLines_ = format.layout.kind != pcxhost::PixelKind::Palette;
    for (pcxhost::Rgb &entry : inverted.palette.entries)
        entry = pcxhost::Rgb{static_cast<uint8_t>(255 - entry.red), static_cast<uint8_t>(255 - entry.green),
                             static_cast<uint8_t>(255 - entry.blue)};
    line_.resize(format.layout.LineBytes());
    return Passed(writer_.Begin(inverted));
}

// Every bit turned over: a bilevel pixel, a grey level (all bits set is
// white) or an RGB sample becomes its opposite; the writers clear the bits
// behind the last pixel.
bool InvertedPage::WriteLine(const uint8_t *line) {
    if (!invertLines_)
        return Passed(writer_.WriteLine(line));
    for (size_t i = 0; i < line_.size(); ++i)
        line_[i] = static_cast<uint8_t>(~line[i]);
    return Passed(writer_.WriteLine(line_.data()));
}

bool InvertedPage::Finish() { return Passed(writer_.Finish()); }

bool InvertedPage::Passed(bool done) { return done || Fail(writer_.error()); }

}  // namespace pcxconv
