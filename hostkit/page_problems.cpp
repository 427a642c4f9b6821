/*
 * Turns what the module reported about a page, together with the header the file stores for it,
 * into sentences for the user. The page's index leads to its stored header, StoredLayoutOf brings
 * PCX and Snapshot headers into one form, and the checks on that form name the first obstacle they
 * find. An empty string or optional means there is nothing to say. Nothing here reads the file:
 * the answers rest on the headers, the file size and the report alone.
 */
#include "pcxfilter/hostkit/page_problems.h"

#include <optional>

namespace pcxhost {

namespace {

// The encoding byte of a header whose lines are stored without run-length
// codes.
constexpr uint8_t kRawEncoding = 0;

// The module's limits: planes in a line, bits in a pixel, bytes in the line
// it builds.
constexpr int kMostPlanes = 4;
constexpr int kMostBitsPerPixel = 24;
constexpr int64_t kMostLineBufferBytes = 65535;

// A run-length pair gives at most 63 bytes of a line.
constexpr int64_t kLongestRun = 63;

// What the module reads of a stored header, for either kind of file.
struct StoredLayout {
    bool runLength;  // PCX and DCX pages; Snapshot lines are raw
    int planes, bitsPerPlane;
    int16_t width, height, bytesPerLine;
};

// Sizes are narrowed to 16 signed bits. A window from 0 to 639 gives 640, while one from 0 to
// 32767 gives 32768, which wraps to -32768 and is later told as holding no pixels.
std::optional<StoredLayout> StoredLayoutOf(const StoredPage &page) {
    if (page.pcx)
        return StoredLayout{true, page.pcx->planes, page.pcx->bitsPerPlane,
                            static_cast<int16_t>(page.pcx->xMax - page.pcx->xMin + 1),
                            static_cast<int16_t>(page.pcx->yMax - page.pcx->yMin + 1), page.pcx->bytesPerLine};
    if (page.snapshot)
        return StoredLayout{false, page.snapshot->planes, page.snapshot->bitsPerPlane,
                            static_cast<int16_t>(page.snapshot->width), static_cast<int16_t>(page.snapshot->height),
                            static_cast<int16_t>(page.snapshot->bytesPerLine)};
    // Neither header was stored; StoredProblem tells this as a header cut short.
    return std::nullopt;
}

// The bits per pixel the module makes of planes x bits per plane.
int DerivedBitsPerPixel(const StoredLayout &layout) {
    // Products between the supported depths are rounded up: three 1-bit planes give 4, two 3-bit
    // planes give 8, and 16 becomes 24. Others pass unchanged, so three 4-bit planes stay at 12,
    // which LinesConverted turns down.
    const int product = layout.planes * layout.bitsPerPlane;
    if (product == 2 || product == 3)
        return 4;
    if (product >= 5 && product <= 7)
        return 8;
    return product == 16 ? 24 : product;
}

uint32_t HeaderBytes(FileKind kind) {
    return kind == FileKind::Snapshot ? kSnapshotHeaderBytes : kPcxHeaderBytes;
}

std::string Count(int count) {
    static const char *const kWords[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    return count >= 0 && count < 10 ? kWords[count] : std::to_string(count);
}

// "four 8-bit planes", "one 2-bit plane".
std::string PlanesText(const StoredLayout &layout) {
    return Count(layout.planes) + " " + std::to_string(layout.bitsPerPlane) + "-bit plane" +
           (layout.planes == 1 ? "" : "s");
}

// The layouts whose lines the module turns into pixels: 1, 4, 8 and 24 bits
// per pixel, 24 of them from one 16-bit plane or from three or four planes.
bool LinesConverted(const StoredLayout &layout) {
    // Three 8-bit planes and one 16-bit plane both come to 24 and pass; two 8-bit planes and one
    // 24-bit plane come to 24 as well but are refused.
    const int bits = DerivedBitsPerPixel(layout);
    if (bits == 24)
        return layout.planes >= 3 || (layout.planes == 1 && layout.bitsPerPlane == 16);
    return bits == 1 || bits == 4 || bits == 8;
}

// The bytes of the line the module builds for layouts that need one.
int64_t BuiltLineBytes(const StoredLayout &layout) {
    // Expects a width and line length already checked, as LayoutProblem does before calling. Two
    // kinds of layout below 24 bits need a built line: several planes, which have to be merged,
    // and one plane of 2 or 3 bits, which is widened to 4. At 640 pixels and 4 bits that is 2560 /
    // 8 + 1 = 321 bytes.
    const int bits = DerivedBitsPerPixel(layout);
    if (bits == 24)
        return 3 * int64_t{layout.bytesPerLine} + 1;
    const bool built = layout.planes > 1 || (layout.planes == 1 && bits == 4 && layout.bitsPerPlane != 4);
    return built ? static_cast<uint32_t>(int32_t{layout.width} * bits) / 8 + 1 : 0;
}

std::string WindowText(const StoredPcxHeader &header) {
    return "(" + std::to_string(header.xMin) + "," + std::to_string(header.yMin) + ")-(" +
           std::to_string(header.xMax) + "," + std::to_string(header.yMax) + ")";
}

// What a stored layout holds that the module cannot read, or nothing.
std::string LayoutProblem(const StoredPage &page, const StoredLayout &layout) {
    // This is the plain product, not the derived depth, so the message names what the header
    // holds: four 8-bit planes are told as 32 bits. The order of the tests decides which fault is
    // named when a header has several.
    const int bits = layout.planes * layout.bitsPerPlane;
    if (layout.planes > kMostPlanes)
        return PlanesText(layout) + ": more than four planes are not supported";
    if (bits > kMostBitsPerPixel)
        return PlanesText(layout) + ", " + std::to_string(bits) + " bits per pixel: not supported";
    if (bits == 0)
        return "its header gives 0 bits per pixel (" + PlanesText(layout) + ")";
    if (layout.bytesPerLine < 0)
        return "its header gives a negative line length (" + std::to_string(layout.bytesPerLine) + " bytes)";
    // The corners are shown for a PCX page because its width is only derived from them: xMin 10
    // with xMax 9 gives a width of 0.
    if (layout.width < 1 || layout.height < 1)
        return page.pcx ? "its window " + WindowText(*page.pcx) + " holds no pixels"
                        : "its header gives a size of " + std::to_string(layout.width) + " x " +
                              std::to_string(layout.height) + " pixels";
    if (!LinesConverted(layout))
        return PlanesText(layout) + ": not supported";
    // Only 24-bit layouts can get this far: 21845 bytes per line need 3 * 21845 + 1 = 65536. At 8
    // bits the widest line, 32767 pixels, needs 32768.
    if (BuiltLineBytes(layout) > kMostLineBufferBytes)
        return "lines of " + std::to_string(BuiltLineBytes(layout)) + " bytes: more than 65535 are not supported";
    return {};
}

// Why the stored header of a page cannot be read, or nothing.
std::string StoredProblem(const StoredInput &input, const StoredPage *page) {
    if (page == nullptr)
        return "the file's page directory names no page";
    const uint64_t size = input.file.size;
    // Tested before the layout, since a page that starts past the end has no header either and
    // would be told as cut short after 0 bytes.
    if (input.kind == FileKind::Dcx && page->offset >= size)
        return "it starts beyond the end of the file (at byte " + std::to_string(page->offset) + " of " +
               std::to_string(size) + ")";
    const std::optional<StoredLayout> layout = StoredLayoutOf(*page);
    if (!layout)
        return "its header is cut short after " + std::to_string(page->headerBytes) + " of " +
               std::to_string(HeaderBytes(input.kind)) + " bytes";
    // The signatures come before the layout check, because the sizes in something that is not such
    // a header mean nothing.
    if (page->pcx && page->pcx->manufacturer != kPcxManufacturer)
        return "no PCX header at byte " + std::to_string(page->offset) + " (it begins with " +
               std::to_string(page->pcx->manufacturer) + ", not 10)";
    if (page->snapshot && !page->snapshot->hasSignature)
        return "no Ami Pro Snapshot header (the file does not begin with SS)";
    return LayoutProblem(*page, *layout);
}

}  // namespace

// The pointer leads into input.file.pages, so it holds only while `input` lives and that vector is
// unchanged. A negative index becomes a huge size_t and gives null like any other index out of
// range.
const StoredPage *StoredPageOf(const StoredInput &input, const PageReport &page) {
    const size_t index = static_cast<size_t>(page.index);
    return index < input.file.pages.size() ? &input.file.pages[index] : nullptr;
}

std::string UnreadableProblem(const StoredInput &input, const PageReport &page) {
    // The stored header may show no fault although the module gave up; the general sentence then
    // stands in.
    std::string why = StoredProblem(input, StoredPageOf(input, page));
    if (why.empty())
        why = "the filter module rejected it, so there is no picture";
    return "the image cannot be read: " + why;
}

bool LinesRefused(const StoredInput &input, const PageReport &page) {
    const StoredPage *stored = StoredPageOf(input, page);
    const std::optional<StoredLayout> layout = stored ? StoredLayoutOf(*stored) : std::nullopt;
    return layout && !LinesConverted(*layout);
}

std::string PageProblem(const StoredInput &input, const PageReport &page) {
    // Unreadable pages go first, since Truncated() is false for them. With 60 of 100 lines
    // delivered when the input ended, the last one is not whole and the text says 59 of 100.
    if (page.Unreadable())
        return UnreadableProblem(input, page);
    if (page.Truncated())
        return "truncated: " + std::to_string(page.WholeLines()) + " of " + std::to_string(page.height()) +
               " lines whole";
    return {};
}

// An upper bound from sizes alone. A run-length line of 640 bytes needs at least 11 runs, so 22
// bytes; 4400 bytes of data then hold at most 200 lines, which is returned for a height of 480.
// Nothing is returned when the data could suffice, which does not prove the page complete.
std::optional<uint64_t> MostWholeLines(const StoredInput &input, const PageReport &page) {
    const StoredPage *stored = StoredPageOf(input, page);
    const std::optional<StoredLayout> layout = stored ? StoredLayoutOf(*stored) : std::nullopt;
    if (!layout || page.height() < 1)
        return std::nullopt;
    const uint64_t dataStart = stored->offset + HeaderBytes(input.kind);
    // The sizes are unsigned, so a file that ends before the data would wrap to a huge count
    // without this test.
    const uint64_t data = input.file.size > dataStart ? input.file.size - dataStart : 0;
    const int64_t lineBytes = int64_t{layout->planes} * layout->bytesPerLine;
    const int64_t leastPerLine = layout->runLength ? 2 * ((lineBytes + kLongestRun - 1) / kLongestRun) : lineBytes;
    // A line length of zero or below gives no bound, and zero would be a division by zero below.
    if (leastPerLine <= 0)
        return std::nullopt;
    const uint64_t mostLines = data / static_cast<uint64_t>(leastPerLine);
    if (mostLines >= static_cast<uint64_t>(page.height()))
        return std::nullopt;
    return mostLines;
}

std::string ShortDataProblem(const StoredInput &input, const PageReport &page) {
    const std::optional<uint64_t> mostLines = MostWholeLines(input, page);
    if (!mostLines)
        return {};
    return "truncated: the file holds at most " + std::to_string(*mostLines) + " of its " +
           std::to_string(page.height()) + " lines";
}

std::string LimitProblem(const LimitStop &stop) { return "stopped: " + DescribeLimitStop(stop); }

std::string EncodingWarning(const StoredInput &input, const PageReport &page) {
    const StoredPage *stored = StoredPageOf(input, page);
    // Only PCX headers carry this encoding byte, so Snapshot pages get no warning; a rawLinesBytes
    // above zero silences it too.
    if (stored == nullptr || !stored->pcx || stored->pcx->encoding != kRawEncoding || stored->rawLinesBytes > 0)
        return {};
    return "the file says its lines are uncompressed (encoding 0), but they were decoded as run-length data; "
           "the picture may be wrong";
}

std::string PaletteWarning(const PageReport &page) {
    if (page.pixelsBeyondPalette == 0)
        return {};
    return std::to_string(page.pixelsBeyondPalette) + " pixels name colours the file does not give (its palette " +
           "has " + std::to_string(page.paletteEntries) + " entries); they are shown black";
}

std::string ShortPaletteWarning(const StoredInput &input, const PageReport &page) {
    const StoredPage *stored = StoredPageOf(input, page);
    const std::optional<StoredLayout> layout = stored ? StoredLayoutOf(*stored) : std::nullopt;
    if (!layout || page.header.kind != KindPalette || page.Unreadable())
        return {};
    const int bits = layout->planes * layout->bitsPerPlane;
    // The stored depth counts here, not the derived one: one 2-bit plane can name 4 colours though
    // its pixels become 4 bits wide. Depths outside 1 to 8 give 0, which no entry count falls
    // below, so they bring no warning. An 8-bit page with 16 entries is warned about, as 16 is
    // less than 256.
    const uint32_t colours = bits >= 1 && bits <= 8 ? 1u << bits : 0;
    if (page.paletteEntries >= colours)
        return {};
    return "its pixels can name " + std::to_string(colours) + " colours, but its palette has " +
           std::to_string(page.paletteEntries) + " entries; pixels naming the others are shown black";
}

std::string PagePrefix(FileKind kind, const PageReport &page) {
    // Indexes count from 0 and the text from 1, so index 0 reads "page 1: ".
    return kind == FileKind::Dcx ? "page " + std::to_string(page.index + 1) + ": " : std::string();
}

}  // namespace pcxhost
