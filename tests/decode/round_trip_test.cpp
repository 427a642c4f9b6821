// Known pixels written in every plane layout, as PCX and as Ami Pro
// Snapshot, read back through the entry routines: the host must receive the
// header, palette, lines and breaks worked out here from the pixels.
#include <gtest/gtest.h>

#include <string>

#include "tests/decode/decode_support.h"
#include "testkit/module_loader.h"

namespace {

using pcxtest::Bytes;
using pcxtest::Events;
using pcxtest::Rgb;

// How the host receives a line of the layout.
enum class Delivery {
    PlaneRow,       // plane 0's row as stored
    Nibbles,        // two pixels a byte, the first in the high nibble
    BytePerPixel,   // one byte a pixel
    Interleaved,    // planes 0, 1 and 2 byte by byte
    Widened,        // 16-bit words as three 8-bit components
    Unconvertible,  // OutAbort each line, a line of zero bytes all the same
    Nothing,        // no line at all
};

// The palette the host should be given. None and Empty differ: None expects nothing to be sent,
// Empty expects a palette with no colours in it.
enum class PaletteKind { None, Empty, Header16, Trailer256, EightColour, Default16, Default256 };

// planes and bits decide what is written to the file; the other fields say what should come back.
// bitsPerPixel is the depth the host's header announces and the one that sizes its line, not the
// stored depth: 3x1 stores three bits a pixel but is announced as 4, and 1x16 is announced as 24.
struct Layout {
    int planes, bits;
    uint32_t bitsPerPixel;
    Delivery delivery;
    uint32_t pcxKind;
    PaletteKind pcxPalette;
    uint32_t snapshotKind;
    PaletteKind snapshotPalette;
};

constexpr PaletteKind kHeader = PaletteKind::Header16;
constexpr PaletteKind kEmpty = PaletteKind::Empty;
constexpr PaletteKind kNone = PaletteKind::None;

// For PCX and Snapshot the kinds agree in every row; only the palettes differ. 1x5 to 1x7 are
// announced as 8 bits a pixel, yet expect the packed row exactly as stored, not one byte for each
// pixel. Each planes and bits pair may appear once only, because LayoutName builds the test name
// from it.
const Layout kLayouts[] = {
    {1, 1, 1, Delivery::PlaneRow, KindBilevel, kNone, KindBilevel, kNone},
    {1, 2, 4, Delivery::Nibbles, KindPalette, kHeader, KindPalette, kEmpty},
    {1, 3, 4, Delivery::Nibbles, KindPalette, kHeader, KindPalette, kEmpty},
    {1, 4, 4, Delivery::PlaneRow, KindPalette, kHeader, KindPalette, kEmpty},
    {2, 1, 4, Delivery::Nibbles, KindPalette, kHeader, KindPalette, kEmpty},
    {2, 2, 4, Delivery::Nibbles, KindPalette, kHeader, KindPalette, kEmpty},
    {3, 1, 4, Delivery::Nibbles, KindPalette, PaletteKind::EightColour, KindPalette, PaletteKind::EightColour},
    {4, 1, 4, Delivery::Nibbles, KindPalette, kHeader, KindPalette, PaletteKind::Default16},
    {1, 5, 8, Delivery::PlaneRow, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {1, 6, 8, Delivery::PlaneRow, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {1, 7, 8, Delivery::PlaneRow, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {1, 8, 8, Delivery::PlaneRow, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {2, 3, 8, Delivery::BytePerPixel, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {2, 4, 8, Delivery::BytePerPixel, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {3, 2, 8, Delivery::BytePerPixel, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {4, 2, 8, Delivery::BytePerPixel, KindPalette, PaletteKind::Trailer256, KindPalette, PaletteKind::Default256},
    {3, 8, 24, Delivery::Interleaved, KindRgb24, kNone, KindRgb24, kNone},
    {4, 4, 24, Delivery::Interleaved, KindRgb24, kNone, KindRgb24, kNone},
    {4, 6, 24, Delivery::Interleaved, KindRgb24, kNone, KindRgb24, kNone},
    {1, 16, 24, Delivery::Widened, KindRgb24, kNone, KindRgb24, kNone},
    {1, 24, 24, Delivery::Unconvertible, KindRgb24, kNone, KindRgb24, kNone},
    {2, 8, 24, Delivery::Unconvertible, KindRgb24, kNone, KindRgb24, kNone},
    {2, 12, 24, Delivery::Unconvertible, KindRgb24, kNone, KindRgb24, kNone},
    {1, 0, 0, Delivery::Nothing, KindPalette, kHeader, KindPalette, kEmpty},
    {1, 9, 9, Delivery::Nothing, KindPalette, kHeader, KindPalette, kEmpty},
    {2, 5, 10, Delivery::Nothing, KindPalette, kHeader, KindPalette, kEmpty},
    {3, 4, 12, Delivery::Nothing, KindPalette, kHeader, KindPalette, kEmpty},
    {1, 15, 15, Delivery::Nothing, KindPalette, kHeader, KindPalette, kEmpty},
    {4, 8, 32, Delivery::Nothing, KindPalette, kHeader, KindPalette, kEmpty},
};

// GoogleTest calls this to print the parameter in its messages, so a failure reads "3x8" and not a
// dump of the struct's bytes.
void PrintTo(const Layout &layout, std::ostream *out) { *out << layout.planes << "x" << layout.bits; }

enum class Container { Pcx, Snapshot };

void PrintTo(Container container, std::ostream *out) { *out << (container == Container::Pcx ? "PCX" : "Snapshot"); }

// Odd widths; the padded geometry has an odd number of spare bytes in each
// row, every padding bit set.
struct Geometry {
    int width;
    // Added to the smallest whole number of bytes that holds a row of one plane.
    int extraBytes;
};
const Geometry kGeometries[] = {{13, 0}, {7, 3}};
// Pixels makes the last row a single colour, so three rows leave two that vary, and a read passes
// through both BreakLine and BreakEnd.
constexpr int kHeight = 3;

// Pixel values with runs of equal pixels and a last line of one colour, so
// that the encoder writes runs, some of them across planes.
std::vector<std::vector<uint32_t>> Pixels(const Layout &layout, int width) {
    const int valueBits = layout.planes * layout.bits;
    // Shifting a 32-bit value by 32 is undefined, so 4x8 takes the full mask directly. With 1x0
    // the mask comes out as 0 and every pixel is 0.
    const uint32_t mask = valueBits >= 32 ? 0xFFFFFFFFu : (1u << valueBits) - 1;
    std::vector<std::vector<uint32_t>> pixels(kHeight, std::vector<uint32_t>(size_t(width)));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x) {
            // x / 3 gives runs of three equal pixels, and 7 * y keeps the varying rows apart: at
            // width 13 the first row uses 0 to 4 and the second 7 to 11. The unsigned product
            // wraps modulo 2^32, which is well defined.
            const uint32_t seed = y == kHeight - 1 ? 0x9E3779B9u : uint32_t(x / 3 + 7 * y) * 0x9E3779B9u;
            // Folding the higher bits down lets narrow masks vary too. The last row's seed becomes
            // 0x9E338802, so its pixels are 2 in a 4-bit or 8-bit layout and 0 in the 1-bit one.
            pixels[y][x] = (seed ^ (seed >> 13)) & mask;
        }
    return pixels;
}

// Repeats the top bits of a 5-bit field at the bottom, so that the full range is reached: 31 gives
// 248 | 7 = 255, 16 gives 128 | 4 = 132 and 0 stays 0.
uint8_t Widen(uint32_t field) { return static_cast<uint8_t>(field << 3 | field >> 2); }

// The line the host should receive, from the pixels or, where the layout
// passes stored bytes on, from the stored span.
Bytes ExpectedLine(const Layout &layout, const std::vector<uint32_t> &pixels, const Bytes &span, int width,
                   int bytesPerLine) {
    // Rounded up to whole bytes, with no further alignment: 13 pixels take 2 bytes at 1 bit, 7 at
    // 4 bits and 39 at 24 bits.
    const size_t hostBytes = (size_t(width) * layout.bitsPerPixel + 7) / 8;
    // Starting from zeros matters: the cases below write only what the row supplies, and any byte
    // beyond that must reach the host as 0.
    Bytes line(hostBytes, 0);
    switch (layout.delivery) {
    case Delivery::PlaneRow:
        // Either side can be the shorter. 1x5 at width 13 stores 9 bytes for a host line of 13, so
        // the last four stay 0; 1x8 at width 7 stores 10 bytes, of which 7 are passed on. Padding
        // bits inside the copied bytes are expected as stored.
        for (size_t i = 0; i < hostBytes && i < size_t(bytesPerLine); ++i)
            line[i] = span[i];
        break;
    case Delivery::Nibbles:
        // With an odd width the low nibble of the last byte is never written and stays 0, whatever
        // padding the row holds.
        for (int x = 0; x < width; ++x)
            line[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? pixels[x] << 4 : pixels[x]);
        break;
    case Delivery::BytePerPixel:
        for (int x = 0; x < width; ++x)
            line[x] = static_cast<uint8_t>(pixels[x]);
        break;
    case Delivery::Interleaved:
        // Bytes are interleaved without regard to pixel size, and a fourth plane is dropped. 4x4
        // at width 13 has 7 bytes a plane, which fill 21 of the 39 host bytes; 3x8 at width 7 has
        // 10, and the bound stops the copy after 21.
        for (size_t j = 0; j < size_t(bytesPerLine); ++j)
            for (size_t plane = 0; plane < 3 && 3 * j + plane < hostBytes; ++plane)
                line[3 * j + plane] = span[plane * bytesPerLine + j];
        break;
    case Delivery::Widened:
        // A pixel needs both bytes of its word inside the row.
        for (int x = 0; x < width && 2 * x + 1 < bytesPerLine; ++x) {
            // The top field of five bits comes first and bit 15 is ignored: 0x7C00 gives 255, 0,
            // 0.
            line[3 * x] = Widen(pixels[x] >> 10 & 31);
            line[3 * x + 1] = Widen(pixels[x] >> 5 & 31);
            line[3 * x + 2] = Widen(pixels[x] & 31);
        }
        break;
    case Delivery::Unconvertible:
    case Delivery::Nothing:
        break;
    }
    return line;
}

// Used both to fill the PCX header and to state the expected palette. The 16 entries all differ
// and every component fits a byte, the largest being 17 * 15 = 255.
std::vector<Rgb> HeaderColours() {
    std::vector<Rgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({uint8_t(17 * i), uint8_t(100 + i), uint8_t(250 - 3 * i)});
    return colours;
}

void AppendExpectedPalette(Events &events, PaletteKind palette) {
    switch (palette) {
    case PaletteKind::None: return;
    case PaletteKind::Empty: pcxtest::AppendPalette(events, {}); return;
    case PaletteKind::Header16: pcxtest::AppendPalette(events, HeaderColours()); return;
    case PaletteKind::Trailer256: pcxtest::AppendPalette(events, pcxtest::TrailerEntries()); return;
    case PaletteKind::EightColour: pcxtest::AppendPalette(events, pcxtest::ReferenceEightColour()); return;
    case PaletteKind::Default16: pcxtest::AppendPalette(events, pcxtest::ReferenceDefault16()); return;
    case PaletteKind::Default256: pcxtest::AppendPalette(events, pcxtest::ReferenceDefault256()); return;
    }
}

class RoundTrip : public testing::TestWithParam<std::tuple<Layout, Container>> {};

TEST_P(RoundTrip, DeliversWhatWasWritten) {
    const auto &[layout, container] = GetParam();
    const bool pcx = container == Container::Pcx;
    for (const Geometry geometry : kGeometries) {
        const int width = geometry.width;
        SCOPED_TRACE("width " + std::to_string(width) + ", spare bytes " + std::to_string(geometry.extraBytes));
        const int bytesPerLine = (width * layout.bits + 7) / 8 + geometry.extraBytes;
        const auto pixels = Pixels(layout, width);

        std::vector<Bytes> spans;
        for (const auto &row : pixels) {
            // A 16-bit pixel is stored as a word rather than as a most-significant-first bit
            // field, so it has its own writer.
            Bytes span = layout.bits == 16 ? pcxtest::WordLine(row, bytesPerLine)
                                           : pcxtest::PlanarLine(row, layout.planes, layout.bits, bytesPerLine);
            // Done before the span is kept, since the same bytes go into the file and into
            // ExpectedLine; PlaneRow would otherwise expect the wrong padding bits.
            pcxtest::FillRowPadding(span, layout.planes, layout.bits, bytesPerLine, width);
            spans.push_back(span);
        }

        Bytes file;
        size_t imageEnd = 0;
        if (pcx) {
            pcxtest::PcxImage image;
            image.fields = pcxtest::PcxGeometry(width, kHeight, layout.planes, layout.bits, bytesPerLine);
            // A window away from 0, 0: only its size makes the image's.
            image.fields.xMin += 5;
            // Both edges move by the same amount, which leaves the width and height unchanged.
            image.fields.xMax += 5;
            image.fields.yMin += 2;
            image.fields.yMax += 2;
            const std::vector<Rgb> colours = HeaderColours();
            // Every PCX gets these colours, including layouts that expect another palette, so a
            // reader that wrongly took the header's colours there would fail. Byte 7 is component
            // 1 of colour 2, which is 102.
            for (size_t i = 0; i < 48; ++i)
                image.fields.headerPalette[i] = colours[i / 3][i % 3];
            image.lineSpans = spans;
            // Measured before the trailer is attached, because the position checked at the end is
            // where the packed lines stop, not where the file does.
            imageEnd = pcxtest::PcxFile(image).size();
            if (layout.pcxPalette == PaletteKind::Trailer256)
                image.trailer = pcxtest::TrailerColours();
            file = pcxtest::PcxFile(image);
        } else {
            file = pcxtest::SnapshotFile(
                {pcxtest::SnapshotGeometry(width, kHeight, layout.planes, layout.bits, bytesPerLine), spans});
            imageEnd = file.size();
        }

        Events expected;
        // Of the layouts in the table only 4x8 exceeds 24 bits. The abort precedes the section
        // kind, and the header, palette and breaks are still expected after it.
        if (pcx && layout.planes * layout.bits > 24)
            expected.push_back(pcxtest::AbortEvent());
        expected.push_back(pcxtest::SectionKindEvent());
        const uint32_t kind = pcx ? layout.pcxKind : layout.snapshotKind;
        expected.push_back(pcxtest::HeaderEvent(pcxtest::MakeBitmapHeader(kind, width, kHeight, layout.bitsPerPixel)));
        AppendExpectedPalette(expected, pcx ? layout.pcxPalette : layout.snapshotPalette);
        for (int y = 0; y < kHeight; ++y) {
            if (layout.delivery == Delivery::Unconvertible)
                expected.push_back(pcxtest::AbortEvent());
            // Layouts that deliver nothing still get one break for each row.
            if (layout.delivery != Delivery::Nothing)
                expected.push_back(pcxtest::LineEvent(ExpectedLine(layout, pixels[y], spans[y], width, bytesPerLine)));
            expected.push_back(pcxtest::BreakEvent(y + 1 < kHeight ? BreakLine : BreakEnd));
        }

        // Whole reads, and reads of three bytes that split codes and rows
        // between the reader's refills.
        for (const uint32_t readChunk : {0u, 3u}) {
            SCOPED_TRACE("read chunk " + std::to_string(readChunk));
            pcxtest::EventRecorder host;
            pcxtest::MemoryFile memory(file);
            memory.SetReadChunk(readChunk);
            // The session works on memory and host, so it is declared after them and destroyed
            // first. All three are new for each chunk size, so no events or position carry over.
            pcxhost::Session session(pcxtest::Routines(), memory.hostFile(), &host);
            ASSERT_TRUE(session.ok());
            session.Open(pcx ? FileIdPcx : FileIdSnapshot);
            session.Section();
            session.Read();
            // Compares the whole sequence, so a missing, extra or misplaced event fails as well as
            // wrong content.
            EXPECT_EQ(host.events, expected);
            EXPECT_EQ(host.wrongUserValues, 0);
            // Every line's bytes were taken, whether or not a line was handed over.
            session.Tell();
            // For a PCX with a 256-colour trailer this lies short of the file's end, so fetching
            // that palette must not disturb the line position.
            EXPECT_EQ(session.GetData().savedPosition, imageEnd);
        }
    }
}

// GoogleTest requires unique names made of letters, digits and underscores; this gives names such
// as Pcx_3x8.
std::string LayoutName(const testing::TestParamInfo<RoundTrip::ParamType> &info) {
    const auto &[layout, container] = info.param;
    return std::string(container == Container::Pcx ? "Pcx" : "Snapshot") + "_" + std::to_string(layout.planes) +
           "x" + std::to_string(layout.bits);
}

// Each layout runs once per container, and each of those tests loops over both geometries and both
// chunk sizes, making four reads.
INSTANTIATE_TEST_SUITE_P(EveryLayout, RoundTrip,
                         testing::Combine(testing::ValuesIn(kLayouts),
                                          testing::Values(Container::Pcx, Container::Snapshot)),
                         LayoutName);

}  // namespace
