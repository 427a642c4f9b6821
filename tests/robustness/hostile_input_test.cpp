// Hostile headers and files, each with the outcome the host must see: what
// the section start reports, how many lines are handed over, how many line
// steps lead to the section's last break.  The host answers "stop" to every
// break, so each VwStreamRead call must make exactly one line step: no input
// makes the module work on without giving the host a break.
#include <gtest/gtest.h>

#include <cstring>

#include "pcxfilter/hostkit/file_signatures.h"
#include "testkit/image_writer.h"
#include "tests/robustness/robust_host.h"

namespace {

using pcxtest::EventKind;
using pcxtest::Bytes;

// Kept apart from 0 because the two differ for the host: 0 means a palette bracket was opened and
// no entry came, as with an 8-bit page that has no trailer, while -1 means no bracket at all, as
// with 24-bit output.
constexpr int kNoPalette = -1;
// Step counts take the height modulo 65,536, so a height of 0 gives 65,536 steps and the -2 of
// HeightNegative gives 65,534.
constexpr uint32_t kWrappedHeight = 65536;  // a height of 0: every 16-bit line index once

// The tables fill this with designated initialisers, which must follow the order of declaration; a
// new field belongs in the same place in each initialiser.
struct Outcome {
    int sectionAborts;
    uint32_t kind;
    uint32_t bitsPerPixel;
    int32_t width, height;
    int paletteEntries;  // kNoPalette: no palette calls at all
    // Can be lower than steps: after the input has ended, or in a section that was refused, line
    // steps still bring breaks but no line is handed over.
    size_t lines;
    int lineAborts;
    uint32_t steps;      // line steps up to the section's last break
    uint32_t lastBreak;
    // Left empty, it means "not checked", so an expected line of no bytes can't be expressed here;
    // such a case has to rely on lines.
    Bytes firstLine = {};  // checked when given
};

// A section whose header was rejected: OutAbort, an all-zero header, and
// lines only counted, 65,536 of them.
const Outcome kRejected{.sectionAborts = 1, .kind = 0, .bitsPerPixel = 0, .width = 0, .height = 0,
                        .paletteEntries = kNoPalette, .lines = 0, .lineAborts = 0, .steps = kWrappedHeight,
                        .lastBreak = BreakEnd};

struct HostileCase {
    // Becomes the last part of the test's name, so it must be unique in the whole table and hold
    // only letters, digits and underscores.
    std::string name;
    Bytes file;
    uint16_t fileId;
    // One entry per section, in file order. The test also passes the number of entries to the
    // decoder run, so the list decides how many sections are asked for.
    std::vector<Outcome> sections;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it, a failure would show the object's raw bytes instead of the case name.
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

// A PCX header built field by field; the window is 0, 0, width - 1,
// height - 1 unless set otherwise.
struct Pcx {
    pcxtest::PcxFields f;

    // Planes and bits come first here but last in PcxGeometry. All five are plain ints, so a
    // swapped pair compiles without complaint and silently builds a different header.
    Pcx(int planes, int bits, int width, int height, int bytesPerLine)
        : f(pcxtest::PcxGeometry(width, height, planes, bits, bytesPerLine)) {}
    // Changes the four corners only; bytesPerLine keeps the value given to the constructor. The
    // size follows as max - min + 1, so Window(10, 0, 5, 1) is -4 wide and 2 high, and Window(0,
    // 0, 3, -3) is -2 high.
    Pcx &Window(int xMin, int yMin, int xMax, int yMax) {
        f.xMin = static_cast<int16_t>(xMin);
        f.yMin = static_cast<int16_t>(yMin);
        f.xMax = static_cast<int16_t>(xMax);
        f.yMax = static_cast<int16_t>(yMax);
        return *this;
    }
    // The header, then each line's span encoded on its own.
    Bytes With(const std::vector<Bytes> &spans) const {
        // An empty list of spans yields the header alone, which the cases use where no image data
        // is wanted.
        Bytes out = pcxtest::PcxHeader(f);
        for (const Bytes &span : spans) {
            // Encoding span by span keeps a run from crossing a line end, even when two
            // neighbouring lines hold the same bytes, so the offset at which each line starts can
            // be worked out from its own content.
            const Bytes encoded = pcxtest::RunLengthEncode(span);
            out.insert(out.end(), encoded.begin(), encoded.end());
        }
        return out;
    }
    Bytes WithZeroLines(int count) const {
        // The field is read as an unsigned 16-bit number, since a negative value converted
        // straight to size_t would ask for an enormous span. Four planes of 32,767 bytes give
        // 131,068; zero planes give empty spans, so nothing follows the header.
        const size_t span = size_t(f.planes) * static_cast<uint16_t>(f.bytesPerLine);
        return With(std::vector<Bytes>(count, Bytes(span, 0)));
    }
};

// Builds repeating pixels: {1, 2, 3} taken 8 times is a 24-byte line of eight identical RGB
// pixels.
Bytes Repeat(const Bytes &bytes, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The first argument is taken by value and extended, so the caller's own vector stays as it was
// and the calls can be nested.
Bytes Concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 8 bits, 6 x 3, a 256-colour trailer: lines at bytes 128 to 139
// (01..06 / C6 07 / C1 C5 C5 09), the marker at 140, 909 bytes in all.
Bytes TrailerFile() {
    pcxtest::PcxImage image;
    image.fields = Pcx(1, 8, 6, 3, 6).f;
    // The third line begins with 0xC5 because a byte with its two top bits set would read as a run
    // count. It has to be stored as a run of one, C1 C5; the C5 after that is a real count, five
    // times 09.
    image.lineSpans = {{1, 2, 3, 4, 5, 6}, {7, 7, 7, 7, 7, 7}, {0xC5, 9, 9, 9, 9, 9}};
    image.trailer.emplace();
    // A ramp that starts again at 0 after 255. With the marker at 140 and 768 palette bytes behind
    // it, the file ends at 141 + 768 = 909.
    for (size_t i = 0; i < image.trailer->size(); ++i)
        (*image.trailer)[i] = static_cast<uint8_t>(i);
    return pcxtest::PcxFile(image);
}

// The outcome for cuts at or behind the image data. The header is whole there, so size, depth and
// the 3 steps stay fixed, and only the number of lines handed over and the first line vary. The
// trailer is incomplete in each of these cuts, hence a palette bracket with 0 entries.
Outcome TrailerFileCut(size_t lines, Bytes firstLine = {}) {
    return {.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 6, .height = 3, .paletteEntries = 0,
            .lines = lines, .lineAborts = 0, .steps = 3, .lastBreak = BreakEnd, .firstLine = std::move(firstLine)};
}

// A four-byte page of one 8-bit line.
Bytes SmallPage() { return Pcx(1, 8, 4, 1, 4).With({{1, 2, 3, 4}}); }

// The page has 8 bits per pixel but no trailer, so its bracket holds 0 entries. The caller chooses
// the break: BreakSection when another page follows, BreakEnd for the last one.
Outcome SmallPageRead(uint32_t lastBreak) {
    return {.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 4, .height = 1, .paletteEntries = 0,
            .lines = 1, .lineAborts = 0, .steps = 1, .lastBreak = lastBreak, .firstLine = {1, 2, 3, 4}};
}

// Offsets are written exactly as given, with no check and no terminator added, so a caller that
// wants a closed directory must pass the final 0. The rest starts at 4 + 4 * offsets.size(): with
// {16, 16, 0} that is byte 16, and both entries point at the page.
Bytes DcxWithDirectory(const std::vector<uint32_t> &offsets, const Bytes &rest = SmallPage()) {
    Bytes out;
    pcxtest::AppendDwordLe(out, pcxhost::kDcxIdentifier);
    // Low byte first: 100000, or 0x000186A0, is stored as A0 86 01 00.
    for (uint32_t offset : offsets)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    return Concat(out, rest);
}

// The data goes in as it stands, without run-length encoding, so it must hold height * planes *
// bytesPerLine bytes: 8 for the 4 x 2 case with one plane, 16 for the 2 x 2 case with four.
Bytes Snapshot(int planes, int bits, int width, int height, int bytesPerLine, const Bytes &data,
               uint8_t secondSignature = 'S') {
    pcxtest::SnapshotFields fields = pcxtest::SnapshotGeometry(width, height, planes, bits, bytesPerLine);
    // Set after the geometry is filled in, so that one byte is the only difference from a
    // well-formed header.
    fields.secondSignature = secondSignature;
    return pcxtest::SnapshotFile(fields, data);
}

// Bits per pixel start as planes * bits per plane, and small odd depths are raised: 2 and 3 become
// 4, 5 becomes 8. Palette sections announce 16 entries, except at 8 bits, where the colours would
// come from a trailer these files lack. In BitsPerPlane16 the words 0x0421 and 0x7FFF hold 5-bit
// channels of 1 and 31, which widen to 8 and 255.
std::vector<HostileCase> PlaneAndBitCases() {
    return {
        {"Planes0", Pcx(0, 8, 8, 2, 8).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 0, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        {"Planes4", Pcx(4, 1, 16, 2, 2).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 4, .width = 16, .height = 2, .paletteEntries = 16,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = Bytes(8, 0)}}},
        // Raised to 8 bits per pixel, then refused for its planes.
        {"Planes5", Pcx(5, 1, 8, 2, 2).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 8, .width = 8, .height = 2, .paletteEntries = 0,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        // More than 24 bits per pixel, and more than four planes.
        {"Planes255", Pcx(255, 1, 8, 2, 2).With({}), FileIdPcx,
         {{.sectionAborts = 2, .kind = KindPalette, .bitsPerPixel = 255, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        // The plane count lies past the end and reads as 65,535.
        {"PlanesPastTheEnd", pcxtest::Truncated(Pcx(1, 8, 8, 2, 8).WithZeroLines(2), 60), FileIdPcx,
         {{.sectionAborts = 2, .kind = KindPalette, .bitsPerPixel = 8 * 65535, .width = 8, .height = 2,
           .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        {"BitsPerPlane0", Pcx(1, 0, 8, 2, 8).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 0, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        {"BitsPerPlane2", Pcx(1, 2, 8, 2, 2).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 4, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = Bytes(4, 0)}}},
        {"BitsPerPlane3", Pcx(1, 3, 8, 2, 3).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 4, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = Bytes(4, 0)}}},
        {"BitsPerPlane16", Pcx(1, 16, 2, 2, 4).With({{0x21, 0x04, 0xFF, 0x7F}, {0x21, 0x04, 0xFF, 0x7F}}), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindRgb24, .bitsPerPixel = 24, .width = 2, .height = 2,
           .paletteEntries = kNoPalette,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = {8, 8, 8, 255, 255, 255}}}},
        {"BitsPerPlane32", Pcx(1, 32, 8, 2, 32).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 32, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        {"BitsPerPlane255", Pcx(1, 255, 8, 2, 8).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 255, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
    };
}

// The pairs around the limit differ by one unit. With three planes, 3 * 21844 = 65,532 bytes pass
// and 3 * 21845 = 65,535 are refused. The four-plane pair is refused for its 32 bits either way,
// so the limit shows as a second abort when the width goes from 16383 (65,532 bytes) to 16384
// (65,536).
std::vector<HostileCase> LineAndWindowCases() {
    // Four planes of two bytes each, for a window 64 pixels wide. Plane 0 supplies the lowest bit
    // of a pixel, so the first eight pixels have the value 1 and pack into four bytes of 0x11; the
    // other 56 pixels are 28 zero bytes.
    Bytes planarShortRow(8, 0);
    planarShortRow[0] = 0xFF;  // pixels 0 to 7 of plane 0 set
    // Each span holds a whole plane of 1s, then of 2s, then of 3s, 3 * 10,923 = 32,769 bytes
    // together. The planes are interleaved into pixels of 1, 2, 3, and the window takes only the
    // first eight of them.
    std::vector<Bytes> rgbPlanes(2, Concat(Concat(Bytes(10923, 1), Bytes(10923, 2)), Bytes(10923, 3)));
    return {
        // Lines as wide as the window, from a plane buffer never written.
        {"BytesPerLine0", Pcx(1, 8, 8, 2, 0).With({}), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 8, .height = 2, .paletteEntries = 0,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = Bytes(8, 0)}}},
        // The odd last byte of a 16-bit row forms no pixel.
        {"BytesPerLineOdd", Pcx(1, 16, 2, 2, 5).With(std::vector<Bytes>(2, {0x21, 0x04, 0xFF, 0x7F, 0x55})), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindRgb24, .bitsPerPixel = 24, .width = 2, .height = 2,
           .paletteEntries = kNoPalette,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = {8, 8, 8, 255, 255, 255}}}},
        {"BytesPerLineNegative", Pcx(1, 8, 8, 2, -2).With({}), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 8, .width = 8, .height = 2, .paletteEntries = 0,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        // Rows shorter than the width: the host still gets whole lines.
        {"BytesPerLineShort", Pcx(1, 8, 40, 2, 3).With({{1, 2, 3}, {1, 2, 3}}), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 40, .height = 2, .paletteEntries = 0,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd,
           .firstLine = Concat({1, 2, 3}, Bytes(37, 0))}}},
        {"BytesPerLineShortPlanar", Pcx(4, 1, 64, 2, 2).With({planarShortRow, planarShortRow}), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 4, .width = 64, .height = 2, .paletteEntries = 16,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd,
           .firstLine = Concat(Bytes(4, 0x11), Bytes(28, 0))}}},
        {"WindowReversed", Pcx(1, 8, 0, 0, 8).Window(10, 0, 5, 1).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = -4, .height = 2, .paletteEntries = 0,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        // A line buffer sized from a negative width is above the limit.
        {"WindowReversedPlanar", Pcx(4, 1, 0, 0, 2).Window(10, 0, 5, 1).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 4, .width = -4, .height = 2, .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        // Lines go on while input lasts; the one the input ends in is handed
        // over, the rest only counted.
        {"Height0", Pcx(1, 8, 4, 0, 4).Window(0, 0, 3, -1).With({{1, 2, 3, 4}, {5, 6, 7, 8}}), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 4, .height = 0, .paletteEntries = 0,
           .lines = 3, .lineAborts = 0, .steps = kWrappedHeight, .lastBreak = BreakEnd, .firstLine = {1, 2, 3, 4}}}},
        {"HeightNegative", Pcx(1, 8, 4, 0, 4).Window(0, 0, 3, -3).With({{1, 2, 3, 4}, {5, 6, 7, 8}}), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 4, .height = -2, .paletteEntries = 0,
           .lines = 3, .lineAborts = 0, .steps = 65534, .lastBreak = BreakEnd, .firstLine = {1, 2, 3, 4}}}},
        {"LineBufferAtTheLimit", Pcx(3, 8, 8, 1, 21844).WithZeroLines(1), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindRgb24, .bitsPerPixel = 24, .width = 8, .height = 1,
           .paletteEntries = kNoPalette,
           .lines = 1, .lineAborts = 0, .steps = 1, .lastBreak = BreakEnd, .firstLine = Bytes(24, 0)}}},
        {"LineBufferOverTheLimit", Pcx(3, 8, 8, 1, 21845).WithZeroLines(1), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindRgb24, .bitsPerPixel = 24, .width = 8, .height = 1,
           .paletteEntries = kNoPalette,
           .lines = 0, .lineAborts = 0, .steps = 1, .lastBreak = BreakEnd}}},
        {"WideLineBufferAtTheLimit", Pcx(4, 8, 16383, 1, 16384).WithZeroLines(1), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 32, .width = 16383, .height = 1,
           .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 1, .lastBreak = BreakEnd}}},
        {"WideLineBufferOverTheLimit", Pcx(4, 8, 16384, 1, 16384).WithZeroLines(1), FileIdPcx,
         {{.sectionAborts = 2, .kind = KindPalette, .bitsPerPixel = 32, .width = 16384, .height = 1,
           .paletteEntries = 16,
           .lines = 0, .lineAborts = 0, .steps = 1, .lastBreak = BreakEnd}}},
        // 131,068 bytes decoded per line.
        {"DecodedLineOver32767", Pcx(4, 1, 8, 2, 32767).WithZeroLines(2), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 4, .width = 8, .height = 2, .paletteEntries = 16,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = Bytes(4, 0)}}},
        // 32,769 bytes built per line.
        {"BuiltLineOver32767", Pcx(3, 8, 8, 2, 10923).With(rgbPlanes), FileIdPcx,
         {{.sectionAborts = 0, .kind = KindRgb24, .bitsPerPixel = 24, .width = 8, .height = 2,
           .paletteEntries = kNoPalette,
           .lines = 2, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd, .firstLine = Repeat({1, 2, 3}, 8)}}},
        // A 256-colour layout in fewer bytes than its palette needs.
        {"ShorterThanItsPalette", Concat(Pcx(1, 8, 4, 1, 4).With({{1, 2, 3, 4}}), Concat({12}, Bytes(10, 7))),
         FileIdPcx, {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 4, .height = 1,
                      .paletteEntries = 0,
                      .lines = 1, .lineAborts = 0, .steps = 1, .lastBreak = BreakEnd, .firstLine = {1, 2, 3, 4}}}},
        {"UnknownFileId", SmallPage(), 1503, {kRejected}},
    };
}

// A cut keeps that many leading bytes. The plane count is byte 65 and bytesPerLine bytes 66 and
// 67, so a length of 66 keeps the first and loses the second, and 67 splits the second in two. The
// image data cuts rest on the byte layout given at TrailerFile: 134 ends line one, and 135 falls
// between the count C6 and its value 07.
std::vector<HostileCase> TruncationCases() {
    const Bytes file = TrailerFile();
    // Bytes missing from the line in which the input ends are delivered as 255. A cut at 128
    // therefore still hands over one line, all 255, and a cut at 131 gives 1, 2, 3 and then three
    // times 255.
    const Bytes ended(6, 255);
    // Holds a reference to the local file, so it must not outlive this function; the cases store
    // the truncated copies, not the lambda.
    auto cut = [&](size_t length) { return pcxtest::Truncated(file, length); };
    return {
        {"CutAt0", cut(0), FileIdPcx, {kRejected}},
        // Everything after the manufacturer byte reads as the end: 255 bits
        // per plane, 65,535 planes, a window of -1 to -1.
        {"CutAt1", cut(1), FileIdPcx,
         {{.sectionAborts = 2, .kind = KindPalette, .bitsPerPixel = 255 * 65535, .width = 1, .height = 1,
           .paletteEntries = 16, .lines = 0, .lineAborts = 0, .steps = 1, .lastBreak = BreakEnd}}},
        {"CutInTheDpi", cut(12), FileIdPcx,
         {{.sectionAborts = 2, .kind = KindPalette, .bitsPerPixel = 8 * 65535, .width = 6, .height = 3,
           .paletteEntries = 16, .lines = 0, .lineAborts = 0, .steps = 3, .lastBreak = BreakEnd}}},
        // The plane count read; bytesPerLine reads as -1.
        {"CutAfterThePlanes", cut(66), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 8, .width = 6, .height = 3, .paletteEntries = 0,
           .lines = 0, .lineAborts = 0, .steps = 3, .lastBreak = BreakEnd}}},
        {"CutInBytesPerLine", cut(67), FileIdPcx,
         {{.sectionAborts = 1, .kind = KindPalette, .bitsPerPixel = 8, .width = 6, .height = 3, .paletteEntries = 0,
           .lines = 0, .lineAborts = 0, .steps = 3, .lastBreak = BreakEnd}}},
        {"CutAtTheImageData", cut(128), FileIdPcx, {TrailerFileCut(1, ended)}},
        {"CutInTheFirstLine", cut(131), FileIdPcx, {TrailerFileCut(1, {1, 2, 3, 255, 255, 255})}},
        {"CutAtALineEnd", cut(134), FileIdPcx, {TrailerFileCut(2)}},
        {"CutBeforeARunValue", cut(135), FileIdPcx, {TrailerFileCut(2)}},
        {"CutBeforeTheMarker", cut(140), FileIdPcx, {TrailerFileCut(3)}},
        {"CutAfterTheMarker", cut(141), FileIdPcx, {TrailerFileCut(3)}},
        {"CutInThePalette", cut(908), FileIdPcx, {TrailerFileCut(3)}},
        {"Whole", file, FileIdPcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 6, .height = 3, .paletteEntries = 256,
           .lines = 3, .lineAborts = 0, .steps = 3, .lastBreak = BreakEnd, .firstLine = {1, 2, 3, 4, 5, 6}}}},
    };
}

// The offsets near 2 and 4 GiB are there for the arithmetic: 0xFFFFFF80 plus a 128-byte header is
// exactly 2^32, which is 0 in 32 bits. They must be refused just like the modest 100000. An offset
// of 4 points back at the directory entry itself, whose first byte is 4.
std::vector<HostileCase> DcxCases() {
    // 132 bytes long. Two pages and the closing 0 make a directory that ends at 16, so a cut at 16
    // + page.size() keeps the first page whole and nothing of the second.
    const Bytes page = SmallPage();
    // Four lines of four bytes without runs, 144 bytes with the header, which puts the page behind
    // it at 16 + 144 = 160.
    const Bytes tallPage = Pcx(1, 8, 4, 4, 4).With(std::vector<Bytes>(4, {1, 2, 3, 4}));
    // As long as a full PCX header, so the page is turned down for its content and not because the
    // input ends.
    const Bytes notAPage = Bytes(128, 0);
    std::vector<HostileCase> cases = {
        {"DcxPageBeyondTheEnd", DcxWithDirectory({100000, 0}), FileIdDcx, {kRejected}},
        {"DcxPageAt0", DcxWithDirectory({0, 0}), FileIdDcx, {kRejected}},
        {"DcxPageInsideTheDirectory", DcxWithDirectory({4, 0}), FileIdDcx, {kRejected}},
        {"DcxPagesAtOneOffset", DcxWithDirectory({16, 16, 0}), FileIdDcx,
         {SmallPageRead(BreakSection), SmallPageRead(BreakEnd)}},
        {"DcxPageAt2GiBMinus1", DcxWithDirectory({0x7FFFFFFF, 0}), FileIdDcx, {kRejected}},
        {"DcxPageAt2GiB", DcxWithDirectory({0x80000000u, 0}), FileIdDcx, {kRejected}},
        {"DcxPageHeaderAcross4GiB", DcxWithDirectory({0xFFFFFF80u, 0}), FileIdDcx, {kRejected}},
        {"DcxPageAt4GiBMinus1", DcxWithDirectory({0xFFFFFFFFu, 0}), FileIdDcx, {kRejected}},
        // The directory ends with the input: no further page is known.
        {"DcxCutInTheDirectory", pcxtest::Truncated(pcxtest::DcxFile({page, page}), 6), FileIdDcx, {kRejected}},
        {"DcxSecondPageMissing", pcxtest::Truncated(pcxtest::DcxFile({page, page}), 16 + page.size()), FileIdDcx,
         {SmallPageRead(BreakSection), kRejected}},
        // A rejected page after a page of four lines counts to its own
        // height, not to the one before (a fuzzer finding).
        {"DcxRejectedPageAfterATallPage", DcxWithDirectory({16, uint32_t(16 + tallPage.size()), 0},
                                                           Concat(tallPage, notAPage)),
         FileIdDcx,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 8, .width = 4, .height = 4, .paletteEntries = 0,
           .lines = 4, .lineAborts = 0, .steps = 4, .lastBreak = BreakSection,
           .firstLine = {1, 2, 3, 4}}, kRejected}},
    };
    constexpr uint32_t kPages = 5000;
    // Each entry names the same offset, the first byte behind the directory: 4 for the identifier
    // plus 4 * 5001 for the entries and the closing 0, which is 20,008. Thousands of pages thus
    // cost one 132-byte page of data. If the directory changes length, this sum has to change with
    // it.
    std::vector<uint32_t> directory(kPages, 4 + 4 * (kPages + 1));
    directory.push_back(0);
    HostileCase many{"DcxThousandsOfPages", DcxWithDirectory(directory), FileIdDcx,
                     std::vector<Outcome>(kPages, SmallPageRead(BreakSection))};
    // The list was filled with BreakSection throughout; only the final page may report the end of
    // the file.
    many.sections.back().lastBreak = BreakEnd;
    cases.push_back(std::move(many));
    // Section indexes are 16-bit: of 40,000 pages the first 32,767 are
    // read, the last of them ending the file.
    constexpr uint32_t kTooManyPages = 40000;
    // The same shared page, here at 4 + 4 * 40001 = 160,008.
    std::vector<uint32_t> longDirectory(kTooManyPages, 4 + 4 * (kTooManyPages + 1));
    longDirectory.push_back(0);
    HostileCase tooMany{"DcxMorePagesThanSectionIndexes", DcxWithDirectory(longDirectory), FileIdDcx,
                        std::vector<Outcome>(32767, SmallPageRead(BreakSection))};
    // This BreakEnd carries the point of the case: it tells a file that was ended at section
    // 32,767 from one that would have gone on to the next page.
    tooMany.sections.back().lastBreak = BreakEnd;
    cases.push_back(std::move(tooMany));
    return cases;
}

// In Snapshot2x2Bits, 0x1B holds the fields 0, 1, 2, 3 and 0xE4 the fields 3, 2, 1, 0. The second
// plane supplies the upper two bits, so the pixels are 12, 9, 6 and 3, packed as C9 63.
// Snapshot32Bits differs from the PCX cases of that depth: no abort is expected, only a section
// without lines.
std::vector<HostileCase> SnapshotCases() {
    return {
        {"SnapshotSecondSignature", Snapshot(1, 8, 4, 2, 4, Bytes(8, 1), 'T'), FileIdSnapshot, {kRejected}},
        {"Snapshot32Bits", Snapshot(4, 8, 2, 2, 2, Bytes(16, 1)), FileIdSnapshot,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 32, .width = 2, .height = 2, .paletteEntries = 0,
           .lines = 0, .lineAborts = 0, .steps = 2, .lastBreak = BreakEnd}}},
        // Plane 1's field above plane 0's: 3 0, 2 1, 1 2, 0 3.
        {"Snapshot2x2Bits", Snapshot(2, 2, 4, 1, 1, {0x1B, 0xE4}), FileIdSnapshot,
         {{.sectionAborts = 0, .kind = KindPalette, .bitsPerPixel = 4, .width = 4, .height = 1, .paletteEntries = 0,
           .lines = 1, .lineAborts = 0, .steps = 1, .lastBreak = BreakEnd, .firstLine = {0xC9, 0x63}}}},
    };
}

// A new group of cases runs only once it is added to this list.
std::vector<HostileCase> AllCases() {
    std::vector<HostileCase> all;
    // The elements of an initializer list are const, so each group is taken by value; the copy is
    // what allows its cases to be moved out below.
    for (auto group : {PlaneAndBitCases(), LineAndWindowCases(), TruncationCases(), DcxCases(), SnapshotCases()})
        for (HostileCase &c : group)
            all.push_back(std::move(c));
    return all;
}

// The size of the palette can't tell a bracket without entries from no bracket, since it is 0 for
// both. The start events are searched for PaletteBegin to separate them.
int PaletteEntries(const pcxrobust::SectionTrace &section) {
    bool bracket = false;
    for (const auto &event : section.start)
        bracket = bracket || event.kind == EventKind::PaletteBegin;
    return bracket ? static_cast<int>(section.palette.size()) : kNoPalette;
}

// Counts the aborts raised while the section starts, one for each reason the header is refused,
// which is why some cases expect 2. Aborts from line reading are kept in lineAborts.
int SectionAborts(const pcxrobust::SectionTrace &section) {
    int aborts = 0;
    for (const auto &event : section.start)
        aborts += event.kind == EventKind::Abort;
    return aborts;
}

// Has no state of its own; it only ties the parameter type to the tests that run over the table.
class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, GivesItsOutcome) {
    const HostileCase &c = GetParam();
    // 70000 lies above the largest step count in the table, 65,536, so a section that counts too
    // far shows up as a wrong number of breaks.
    const pcxrobust::Reading reading{static_cast<int>(c.sections.size()), 70000, true};
    const pcxrobust::Trace trace = pcxrobust::DecodeFile(c.file, c.fileId, {}, {}, reading);
    // Compared with an empty vector instead of asking empty(), so that a failure prints the fault
    // texts.
    EXPECT_EQ(trace.faults, std::vector<std::string>{});
    EXPECT_EQ(trace.blocksLeft, 0);
    EXPECT_EQ(trace.maxBreaksPerRead, 1) << "a VwStreamRead call went on past a break";
    // Fatal, because the loop below indexes trace.sections by the expected count.
    ASSERT_EQ(trace.sections.size(), c.sections.size());
    for (size_t s = 0; s < c.sections.size(); ++s) {
        // The table has cases with thousands of sections; this puts the index of the failing one
        // into the message.
        SCOPED_TRACE("section " + std::to_string(s));
        const Outcome &want = c.sections[s];
        const pcxrobust::SectionTrace &got = trace.sections[s];
        EXPECT_EQ(SectionAborts(got), want.sectionAborts);
        EXPECT_EQ(got.header.kind, want.kind);
        EXPECT_EQ(got.header.bitsPerPixel, want.bitsPerPixel);
        EXPECT_EQ(got.header.imageWidth, want.width);
        EXPECT_EQ(got.header.imageHeight, want.height);
        EXPECT_EQ(PaletteEntries(got), want.paletteEntries);
        EXPECT_EQ(got.lines.size(), want.lines);
        EXPECT_EQ(got.lineAborts, want.lineAborts);
        // Fatal as well: each case expects at least one step, so once this holds, breaks isn't
        // empty and back() may be called.
        ASSERT_EQ(got.breaks.size(), want.steps);
        EXPECT_EQ(got.breaks.back(), want.lastBreak);
        // The second condition protects front(). A missing line has already been reported by the
        // comparison of the line counts, so nothing is hidden by skipping the check.
        if (!want.firstLine.empty() && !got.lines.empty()) {
            EXPECT_EQ(got.lines.front(), want.firstLine);
        }
    }
}

// Every length of a 256-colour file and of a DCX file, cut short: whatever
// the header reads as, the decode stays well formed and bounded.
TEST(HostileInput, EveryTruncation) {
    // In the DCX file the small page comes first and the file with the trailer second, so the cuts
    // also fall in the directory, between the pages and inside a palette that belongs to a later
    // section.
    const Bytes page = SmallPage();
    // The casts give both entries the one pair type that the braced list needs for its element
    // type to be deduced.
    for (const auto &[file, fileId] : {std::pair{TrailerFile(), uint16_t(FileIdPcx)},
                                       std::pair{pcxtest::DcxFile({page, TrailerFile()}), uint16_t(FileIdDcx)}}) {
        // Runs up to and including the full size, so the empty input and the uncut file are both
        // covered.
        for (size_t length = 0; length <= file.size(); ++length) {
            SCOPED_TRACE("cut at " + std::to_string(length));
            // A cut can change the height: at 10 bytes yMax is lost and reads as -1, which makes
            // the height 0. No outcome is compared here, only the general conditions, so the
            // reading gets small numbers in place of the table test's 70000.
            const pcxrobust::Trace trace = pcxrobust::DecodeFile(pcxtest::Truncated(file, length), fileId, {}, {},
                                                                 pcxrobust::Reading{3, 8, true});
            EXPECT_EQ(trace.faults, std::vector<std::string>{});
            EXPECT_EQ(trace.blocksLeft, 0);
            EXPECT_EQ(trace.maxBreaksPerRead, 1);
            // Stops at the first length that fails; the same mistake would otherwise be reported
            // again for hundreds of neighbouring lengths.
            if (HasFailure())
                return;
        }
    }
}

// AllCases runs once, when the tests are registered, and the parameters are copied from its
// result. The lambda replaces the running index, giving names such as
// Table/HostileInput.GivesItsOutcome/Planes0, so a single case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, HostileInput, testing::ValuesIn(AllCases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
