/*
 * Decides which resolution a page has: the stored one if both directions pass the range check,
 * else one assumed from the kind of page. The conversion to metres works in whole numbers, adding
 * half the divisor to round: 300 dpi gives 3000127 / 254 = 11811. Its product stays far within 32
 * bits for plausible values.
 */
#include "pcxfilter/hostkit/resolution.h"

namespace pcxhost {

namespace {

constexpr uint32_t kAssumedBilevelDpi = 200;
constexpr uint32_t kAssumedOtherDpi = 96;

}  // namespace

bool PlausibleDpi(int32_t dpi) {
    return dpi >= static_cast<int32_t>(kLeastPlausibleDpi) && dpi <= static_cast<int32_t>(kMostPlausibleDpi);
}

std::optional<Resolution> PlausibleResolution(int32_t horizontal, int32_t vertical) {
    // One bad direction drops both, so 300 by 0 gives nothing.
    if (!PlausibleDpi(horizontal) || !PlausibleDpi(vertical))
        return std::nullopt;
    return Resolution{static_cast<uint32_t>(horizontal), static_cast<uint32_t>(vertical)};
}

std::optional<Resolution> StoredResolution(const std::vector<StoredPage> &stored, int index) {
    // The negative test comes before the cast, which would make the index huge. A page without a
    // complete PCX header gives nothing.
    if (index < 0 || static_cast<size_t>(index) >= stored.size() || !stored[static_cast<size_t>(index)].pcx)
        return std::nullopt;
    const StoredPcxHeader &header = *stored[static_cast<size_t>(index)].pcx;
    return PlausibleResolution(header.hDpi, header.vDpi);
}

Resolution AssumedResolution(PixelKind kind) {
    const uint32_t dpi = kind == PixelKind::Bilevel ? kAssumedBilevelDpi : kAssumedOtherDpi;
    return Resolution{dpi, dpi};
}

Resolution EffectiveResolution(const std::optional<Resolution> &known, PixelKind kind) {
    return known ? *known : AssumedResolution(kind);
}

// An inch is 0.0254 m exactly.
uint32_t DotsPerMetre(uint32_t dotsPerInch) { return (dotsPerInch * 10000u + 127u) / 254u; }

}  // namespace pcxhost
