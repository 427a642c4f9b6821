// The rule that gives each page its resolution, at its edges: the words
// some writers fill with the pixel size, the fax widths and heights, and
// what the user's --dpi and --default-dpi take over.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pcxfilter/hostkit/resolution.h"

namespace {

using pcxhost::PixelKind;
using pcxhost::Resolution;

// The words are signed 16-bit values, as the header stores them, so a case can hold a negative one
// such as 300x-1.
pcxhost::StoredPcxHeader WithDpi(int16_t horizontal, int16_t vertical) {
    pcxhost::StoredPcxHeader header;
    header.hDpi = horizontal;
    header.vDpi = vertical;
    return header;
}

// Each case goes through ChoosePageDpi without any wish of the user's and is compared by its text,
// which shows the resolution, its source and why stored words were passed over. The width limits
// can be checked by hand: 1728 / 139 is 12.43 inches and kept, 1728 / 138 is 12.52 and refused;
// 1728 / 230 is 7.51 and kept, 1728 / 231 is 7.48 and refused.
TEST(PageDpi, TakesBelievableWordsAndGivesFaxPagesTheirGeometry) {
    struct Case {
        const char *what;
        PixelKind kind;
        uint32_t width, height;
        int16_t hDpi, vDpi;
        std::string text;
    };
    // The height picks the fax mode: 1568 rows at 196 dpi are exactly 8 inches and count as fine,
    // 1567 fall just short and get 98. Pages of twice a fax width start from 408 dpi across, where
    // 4400 rows give 391 and 2200 give 196. The assumed value depends on the kind: 200 for
    // bilevel, 96 for the others here.
    const Case cases[] = {
        {"ppmtopcx's words on a fine fax", PixelKind::Bilevel, 1728, 2200, 1728, 2200,
         "204x196 (fax geometry; stored 1728x2200, the pixel size)"},
        {"on a photo", PixelKind::Rgb, 640, 480, 640, 480, "96x96 (assumed; stored 640x480, the pixel size)"},
        {"the words swapped are not the pixel size", PixelKind::Rgb, 640, 480, 480, 640, "480x640 (stored)"},
        {"swapped on a fax page: 0.8 inches wide", PixelKind::Bilevel, 1728, 2200, 2200, 1728,
         "204x196 (fax geometry; stored 2200x1728, not a fax page's width)"},
        {"Pillow's 100 dpi: 17 inches wide", PixelKind::Bilevel, 1728, 2200, 100, 100,
         "204x196 (fax geometry; stored 100x100, not a fax page's width)"},
        {"Pillow's 100 dpi off the fax widths", PixelKind::Bilevel, 1700, 2200, 100, 100, "100x100 (stored)"},
        {"Pillow's 100 dpi on a grey page", PixelKind::Grey, 1728, 2200, 100, 100, "100x100 (stored)"},
        {"12.5 inches wide", PixelKind::Bilevel, 1728, 2200, 139, 139, "139x139 (stored)"},
        {"just over", PixelKind::Bilevel, 1728, 2200, 138, 138,
         "204x196 (fax geometry; stored 138x138, not a fax page's width)"},
        {"7.5 inches wide", PixelKind::Bilevel, 1728, 2200, 230, 230, "230x230 (stored)"},
        {"just under", PixelKind::Bilevel, 1728, 2200, 231, 231,
         "204x196 (fax geometry; stored 231x231, not a fax page's width)"},
        {"a standard-mode page", PixelKind::Bilevel, 1728, 1100, 0, 0,
         "204x98 (fax geometry; stored 0x0, not given)"},
        {"B4 in standard mode", PixelKind::Bilevel, 2048, 1404, 0, 0,
         "204x98 (fax geometry; stored 0x0, not given)"},
        {"just short of 8 inches at 196", PixelKind::Bilevel, 1728, 1567, 0, 0,
         "204x98 (fax geometry; stored 0x0, not given)"},
        {"8 inches at 196", PixelKind::Bilevel, 1728, 1568, 0, 0, "204x196 (fax geometry; stored 0x0, not given)"},
        {"twice the width, fine", PixelKind::Bilevel, 3456, 4400, 3456, 4400,
         "408x391 (fax geometry; stored 3456x4400, the pixel size)"},
        {"twice the width, standard", PixelKind::Bilevel, 4864, 2200, 0, 0,
         "408x196 (fax geometry; stored 0x0, not given)"},
        {"a fax width but grey", PixelKind::Grey, 1728, 2200, 1728, 2200,
         "96x96 (assumed; stored 1728x2200, the pixel size)"},
        {"a word out of range", PixelKind::Bilevel, 1000, 1000, 300, -1, "200x200 (assumed; stored 300x-1, not given)"},
    };
    for (const Case &c : cases) {
        const pcxhost::StoredPcxHeader header = WithDpi(c.hDpi, c.vDpi);
        const pcxhost::PageDpi dpi = pcxhost::ChoosePageDpi(&header, {c.kind, c.width, c.height}, {});
        EXPECT_EQ(dpi.Text(), c.text) << c.what;
        // Only an assumed resolution goes unrecorded.
        EXPECT_EQ(dpi.Recorded().has_value(), dpi.source != pcxhost::DpiSource::Assumed) << c.what;
    }
    // A null header stands for a page whose file stores no resolution, so the text says none
    // stored and names no refused words.
    const pcxhost::PageDpi snapshot = pcxhost::ChoosePageDpi(nullptr, {PixelKind::Palette, 32, 16}, {});
    EXPECT_EQ(snapshot.Text(), "96x96 (assumed; none stored)");
}

// Shows the order of precedence on a fax-sized page. A forced value beats even believable stored
// words; believable words beat the default; and the default beats the fax geometry, since
// 1728x2200 gives 300x300 here and not 204x196.
TEST(PageDpi, TheUsersDefaultServesPagesWithoutOneAndForcingServesAll) {
    const pcxhost::StoredPcxHeader faxWords = WithDpi(1728, 2200), stored = WithDpi(204, 196);
    const pcxhost::PageShape fax{PixelKind::Bilevel, 1728, 2200};
    // The first member is the forced resolution, the second the default. The forced request below
    // sets both, to show that the default is then ignored.
    const pcxhost::DpiRequest fallback{std::nullopt, Resolution{300, 300}};
    const pcxhost::DpiRequest forced{Resolution{150, 150}, Resolution{300, 300}};
    struct Case {
        const pcxhost::StoredPcxHeader *header;
        // A reference, so the requests have to outlive the table of cases.
        const pcxhost::DpiRequest &request;
        std::string text;
    };
    const Case cases[] = {
        {&faxWords, fallback, "300x300 (default given; stored 1728x2200, the pixel size)"},
        {&stored, fallback, "204x196 (stored)"},
        {nullptr, fallback, "300x300 (default given; none stored)"},
        {&faxWords, forced, "150x150 (forced; stored 1728x2200, the pixel size)"},
        {&stored, forced, "150x150 (forced; stored 204x196)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pcxhost::ChoosePageDpi(c.header, fax, c.request).Text(), c.text);
}

}  // namespace
