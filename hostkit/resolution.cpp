#include "pcxfilter/hostkit/resolution.h"

namespace pcxhost {

namespace {

constexpr uint32_t kAssumedBilevelDpi = 200;
constexpr uint32_t kAssumedOtherDpi = 96;

// A fax line's pixels and the resolutions it is sent at (ITU T.4): fine
// mode's lines per inch, and standard mode's, half of them.
struct FaxWidth {
    uint32_t pixels, dpi, fineLines, standardLines;
};
constexpr FaxWidth kFaxWidths[] = {
    {1728, 204, 196, 98},  {2048, 204, 196, 98},  {2432, 204, 196, 98},
    {3456, 408, 391, 196}, {4096, 408, 391, 196}, {4864, 408, 391, 196},
};

// A page of fine lines shorter than this many inches was sent in standard
// mode, its lines twice as tall.  Full pages at 196 lines per inch run 2156
// (Letter, 11 in), 2292 (A4, 297 mm) and 2809 lines (B4, 364 mm); the same
// pages in standard mode are 1078, 1146 and 1404 lines, 7.2 in at most when
// read as fine.  8 inches keeps the longest standard page (B4) below and the
// shortest whole fine one (Letter) well above.
constexpr uint32_t kLeastFinePageInches = 8;

// The widths in inches a fax page's scan line covers, in halves of an inch:
// 1728 pixels are 8.5 in at 204 dpi, 2432 are 11.9 in (A3's width).
constexpr uint32_t kLeastFaxHalfInches = 15, kMostFaxHalfInches = 25;

const FaxWidth *FaxWidthOf(const PageShape &shape) {
    if (shape.kind != PixelKind::Bilevel)
        return nullptr;
    for (const FaxWidth &fax : kFaxWidths)
        if (fax.pixels == shape.width)
            return &fax;
    return nullptr;
}

Resolution FaxResolution(const FaxWidth &fax, uint32_t height) {
    const bool fine = height >= kLeastFinePageInches * fax.fineLines;
    return Resolution{fax.dpi, fine ? fax.fineLines : fax.standardLines};
}

StoredDpi JudgeStored(const StoredPcxHeader *header, const PageShape &shape) {
    if (header == nullptr)
        return StoredDpi::Absent;
    const std::optional<Resolution> words = PlausibleResolution(header->hDpi, header->vDpi);
    if (!words)
        return StoredDpi::NotGiven;
    // netpbm's ppmtopcx stores the page's width and height there, in that
    // order, wherever its window starts.
    if (words->horizontal == shape.width && words->vertical == shape.height)
        return StoredDpi::PixelSize;
    const uint64_t halfInchesTimesDpi = uint64_t{shape.width} * 2;
    if (FaxWidthOf(shape) != nullptr && (halfInchesTimesDpi < uint64_t{kLeastFaxHalfInches} * words->horizontal ||
                                         halfInchesTimesDpi > uint64_t{kMostFaxHalfInches} * words->horizontal))
        return StoredDpi::NotFaxWidth;
    return StoredDpi::Believable;
}

std::string DpiText(uint32_t horizontal, uint32_t vertical) {
    return std::to_string(horizontal) + "x" + std::to_string(vertical);
}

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

Resolution AssumedResolution(PixelKind kind) {
    const uint32_t dpi = kind == PixelKind::Bilevel ? kAssumedBilevelDpi : kAssumedOtherDpi;
    return Resolution{dpi, dpi};
}

Resolution EffectiveResolution(const std::optional<Resolution> &known, PixelKind kind) {
    return known ? *known : AssumedResolution(kind);
}

// An inch is 0.0254 m exactly.
uint32_t DotsPerMetre(uint32_t dotsPerInch) { return (dotsPerInch * 10000u + 127u) / 254u; }

const char *DpiSourceName(DpiSource source) {
    switch (source) {
    case DpiSource::Stored:
        return "stored";
    case DpiSource::FaxGeometry:
        return "fax geometry";
    case DpiSource::Assumed:
        return "assumed";
    case DpiSource::UserDefault:
        return "default given";
    case DpiSource::Forced:
        return "forced";
    }
    return "";
}

const char *StoredDpiName(StoredDpi stored) {
    switch (stored) {
    case StoredDpi::Believable:
        return "";
    case StoredDpi::Absent:
        return "none stored";
    case StoredDpi::NotGiven:
        return "not given";
    case StoredDpi::PixelSize:
        return "the pixel size";
    case StoredDpi::NotFaxWidth:
        return "not a fax page's width";
    }
    return "";
}

std::optional<Resolution> PageDpi::Recorded() const {
    if (source == DpiSource::Assumed)
        return std::nullopt;
    return resolution;
}

std::string PageDpi::Text() const {
    std::string text = DpiText(resolution.horizontal, resolution.vertical) + " (" + DpiSourceName(source);
    if (stored == StoredDpi::Absent) {
        text += std::string("; ") + StoredDpiName(stored);
    } else if (source != DpiSource::Stored) {
        // The words as stored, signed, so that a reader sees what was refused.
        text += "; stored " + std::to_string(storedHorizontal) + "x" + std::to_string(storedVertical);
        if (stored != StoredDpi::Believable)
            text += std::string(", ") + StoredDpiName(stored);
    }
    return text + ")";
}

PageDpi ChoosePageDpi(const StoredPcxHeader *header, const PageShape &shape, const DpiRequest &request) {
    PageDpi dpi;
    dpi.stored = JudgeStored(header, shape);
    if (header != nullptr) {
        dpi.storedHorizontal = header->hDpi;
        dpi.storedVertical = header->vDpi;
    }
    const FaxWidth *fax = FaxWidthOf(shape);
    if (request.forced) {
        dpi.resolution = *request.forced;
        dpi.source = DpiSource::Forced;
    } else if (dpi.stored == StoredDpi::Believable) {
        dpi.resolution = Resolution{static_cast<uint32_t>(header->hDpi), static_cast<uint32_t>(header->vDpi)};
        dpi.source = DpiSource::Stored;
    } else if (request.fallback) {
        dpi.resolution = *request.fallback;
        dpi.source = DpiSource::UserDefault;
    } else if (fax != nullptr) {
        dpi.resolution = FaxResolution(*fax, shape.height);
        dpi.source = DpiSource::FaxGeometry;
    } else {
        dpi.resolution = AssumedResolution(shape.kind);
        dpi.source = DpiSource::Assumed;
    }
    return dpi;
}

PageDpi ChoosePageDpi(const std::vector<StoredPage> &stored, int index, const PageShape &shape,
                      const DpiRequest &request) {
    const bool held = index >= 0 && static_cast<size_t>(index) < stored.size();
    const StoredPcxHeader *header =
        held && stored[static_cast<size_t>(index)].pcx ? &*stored[static_cast<size_t>(index)].pcx : nullptr;
    return ChoosePageDpi(header, shape, request);
}

}  // namespace pcxhost
