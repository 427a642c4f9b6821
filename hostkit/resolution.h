// A page's resolution in dots per inch: what its stored header says, where
// that is believable, and what a page size assumes where it is not.
#pragma once

#include <cstdint>
#include <optional>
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

// The resolution page `index` (from 0) of `stored` gives, or nothing.
std::optional<Resolution> StoredResolution(const std::vector<StoredPage> &stored, int index);

// The resolution a page size is worked out at when a page has no plausible
// one: 200 dpi for bilevel pages, as faxes are scanned, 96 for the others,
// as screens show them.
Resolution AssumedResolution(PixelKind kind);

// The one a page is shown at: `known` when there is one, else the assumed.
Resolution EffectiveResolution(const std::optional<Resolution> &known, PixelKind kind);

// Dots per metre, rounded, as PNG's pHYs counts them.
uint32_t DotsPerMetre(uint32_t dotsPerInch);

}  // namespace pcxhost
