// A page's resolution in dots per inch: what its stored header says, where
// that is believable, what a fax page's geometry implies, what the user
// gives, and what a page size assumes where nothing else does; each with
// where it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/pixels.h"
#include "pcxfilter/hostkit/stored_headers.h"

namespace pcxhost {

struct Resolution {
    uint32_t horizontal = 0, vertical = 0;  // dots per inch
    bool operator==(const Resolution &) const = default;
};

// The range of a believable resolution, each direction on its own: writers
// leave 0 (unset), the word read as negative and scanner noise alike out.
inline constexpr uint32_t kLeastPlausibleDpi = 1;
inline constexpr uint32_t kMostPlausibleDpi = 10000;

// A resolution word that names a real resolution.
bool PlausibleDpi(int32_t dpi);

// The resolution of the stored words, when both are plausible; else nothing.
std::optional<Resolution> PlausibleResolution(int32_t horizontal, int32_t vertical);

// The resolution a page size is worked out at when a page has no plausible
// one: 200 dpi for bilevel pages, as faxes are scanned, 96 for the others,
// as screens show them.
Resolution AssumedResolution(PixelKind kind);

// The one a page is shown at: `known` when there is one, else the assumed.
Resolution EffectiveResolution(const std::optional<Resolution> &known, PixelKind kind);

// Dots per metre, rounded, as PNG's pHYs counts them.
uint32_t DotsPerMetre(uint32_t dotsPerInch);

// Where a page's resolution came from.
enum class DpiSource {
    Stored,       // its header's words, believable
    FaxGeometry,  // a bilevel page of a fax width whose header gives no believable one
    Assumed,      // AssumedResolution: nothing else gave one
    UserDefault,  // given by the user for pages without a believable one
    Forced,       // given by the user for every page
};

// What a page's header words are worth.
enum class StoredDpi {
    Believable,
    Absent,       // no PCX header: a Snapshot stores none
    NotGiven,     // a word outside 1 to 10000
    PixelSize,    // the page's width and height, as some writers fill them
    NotFaxWidth,  // a fax-width bilevel page would not be a fax page's width at them
};

// "stored", "fax geometry", "assumed", "default given", "forced".
const char *DpiSourceName(DpiSource source);
// "", "none stored", "not given", "the pixel size", "not a fax page's width".
const char *StoredDpiName(StoredDpi stored);

// What the user asked for: a resolution for every page, one for pages
// without a believable one of their own, or neither.
struct DpiRequest {
    std::optional<Resolution> forced;
    std::optional<Resolution> fallback;
};

// The page a resolution is chosen for, as the module delivers it.
struct PageShape {
    PixelKind kind = PixelKind::Bilevel;
    uint32_t width = 0, height = 0;
};

struct PageDpi {
    Resolution resolution;
    DpiSource source = DpiSource::Assumed;
    StoredDpi stored = StoredDpi::Absent;
    int32_t storedHorizontal = 0, storedVertical = 0;  // the header's words, as stored

    // What a writer records (PNG pHYs, TIFF tags, PNM comment): all but an
    // assumed resolution, which a PDF page's size alone falls back to.
    std::optional<Resolution> Recorded() const;
    // "204x196 (fax geometry; stored 1728x2200, the pixel size)".
    std::string Text() const;
};

// The resolution page `shape` is given: the user's forced one; else the
// header's words where believable; else the user's fallback; else, for a
// bilevel page of a fax width, the fax resolution its height implies; else
// the assumed.  `header` is null where the page has no PCX header.
PageDpi ChoosePageDpi(const StoredPcxHeader *header, const PageShape &shape, const DpiRequest &request);

// The same for page `index` (from 0) of `stored`.
PageDpi ChoosePageDpi(const std::vector<StoredPage> &stored, int index, const PageShape &shape,
                      const DpiRequest &request);

}  // namespace pcxhost
