// VwStreamSection: the order of its calls, every palette source and where
// it leaves the reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/decode/decode_support.h"
#include "testkit/opened_stream.h"

namespace {

using pcxtest::EventKind;
using pcxtest::Bytes;
using pcxtest::Events;
using pcxtest::Rgb;

// Pixel values rise by 3 along a line and by 1 from line to line, cut to the bits a pixel has, so
// a shifted, repeated or skipped line shows. With 8 bits and width 6 the first line is 1, 4, 7,
// 10, 13, 16 and the second 2, 5, 8, 11, 14, 17. planes * bits must stay below 32 for the shift.
pcxtest::PcxImage Image(int planes, int bits, int width = 6, int height = 2) {
    std::vector<std::vector<uint32_t>> pixels(static_cast<size_t>(height),
                                              std::vector<uint32_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y][x] = uint32_t(3 * x + y + 1) & ((1u << (planes * bits)) - 1);
    return pcxtest::MakePcxImage(width, height, planes, bits, pixels);
}

// Entry i holds the bytes 3i to 3i + 2, so the sixteen entries are the bytes 0 to 47 in order, the
// same ones WithHeaderPalette stores.
std::vector<Rgb> CountingColours() {
    std::vector<Rgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({uint8_t(3 * i), uint8_t(3 * i + 1), uint8_t(3 * i + 2)});
    return colours;
}

// The image comes by value, so the caller's copy keeps its own palette.
pcxtest::PcxImage WithHeaderPalette(pcxtest::PcxImage image) {
    for (size_t i = 0; i < 48; ++i)
        image.fields.headerPalette[i] = uint8_t(i);
    return image;
}

pcxtest::PcxImage WithTrailer(pcxtest::PcxImage image) {
    image.trailer = pcxtest::TrailerColours();
    return image;
}

// One line of constant data after the snapshot header; the tests here look at the palette, not at
// the pixels.
Bytes Snapshot(int planes, int bits, int width = 4) {
    const pcxtest::SnapshotFields fields = pcxtest::SnapshotGeometry(width, 1, planes, bits);
    return pcxtest::SnapshotFile(fields, Bytes(size_t(planes * fields.bytesPerLine), 0x12));
}

// Holds its own copies, because the stream they come from ends with StartSection.
struct Reported {
    Events events;
    uint32_t readerPosition;
};

// Tell has to run before savedPosition is read, since that field is taken here as the place where
// Section left the reader.
Reported StartSection(const Bytes &file, uint16_t fileId) {
    pcxtest::OpenedStream stream(file, fileId);
    stream.session.Section();
    stream.session.Tell();
    return {stream.host.events, stream.session.GetData().savedPosition};
}

// What the host receives for a kind without a palette: the section kind first, then the header.
Events Section(uint32_t kind, int width, int height, uint32_t bitsPerPixel) {
    return {pcxtest::SectionKindEvent(),
            pcxtest::HeaderEvent(pcxtest::MakeBitmapHeader(kind, width, height, bitsPerPixel))};
}

// An empty entry list stands for a section of the palette kind whose colours could not be
// supplied.
Events PaletteSection(int width, int height, uint32_t bitsPerPixel, const std::vector<Rgb> &entries) {
    Events events = Section(KindPalette, width, height, bitsPerPixel);
    pcxtest::AppendPalette(events, entries);
    return events;
}

TEST(SectionStart, RejectedHeaderReportsAbortAndAZeroRecord) {
    pcxtest::PcxImage image = Image(1, 8);
    // With this byte the header is refused, yet the host still gets a header event after the
    // abort, with each field zero.
    image.fields.manufacturer = 11;
    const Reported reported = StartSection(pcxtest::PcxFile(image), FileIdPcx);
    EXPECT_EQ(reported.events,
              (Events{pcxtest::AbortEvent(), pcxtest::SectionKindEvent(), pcxtest::HeaderEvent(BitmapHeader{})}));
}

// Five planes: the header is complete, so the host gets it and its palette
// after the abort.
TEST(SectionStart, HeaderFailingAfterItsFieldsStillReportsThem) {
    pcxtest::PcxImage image = WithTrailer(Image(1, 1, 6, 2));
    // Changed only after the pixels were made for one plane, so just the header field is out of
    // range. Five one-bit planes are expected as an 8-bit palette section, which is why the
    // trailer's colours follow.
    image.fields.planes = 5;
    Events expected = {pcxtest::AbortEvent()};
    const Events section = PaletteSection(6, 2, 8, pcxtest::TrailerEntries());
    expected.insert(expected.end(), section.begin(), section.end());
    EXPECT_EQ(StartSection(pcxtest::PcxFile(image), FileIdPcx).events, expected);
}

struct SourceCase {
    const char *name;
    Bytes file;
    uint16_t fileId;
    Events expected;
    uint32_t readerPosition;
};

TEST(SectionStart, EveryPaletteSource) {
    pcxtest::PcxImage version3 = Image(4, 1);
    // The version alone moves a four-plane image from its header palette to the built-in 16
    // colours.
    version3.fields.version = 3;
    pcxtest::PcxImage grey = Image(1, 8);
    // Keeps an 8-bit, one-plane image from being a palette section; without it the same layout
    // looks for a trailer.
    grey.fields.paletteInfo = 2;
    // Depths that fall between the reported ones are rounded up: three one-bit planes give 4 bits
    // per pixel. Image data starts at 128 in a PCX file and at 18 in a snapshot, and the trailer
    // case must return there after reading near the end of the file.
    const SourceCase cases[] = {
        {"built-in 16 colours", pcxtest::PcxFile(version3), FileIdPcx,
         PaletteSection(6, 2, 4, pcxtest::ReferenceDefault16()), 128},
        {"header palette", pcxtest::PcxFile(WithHeaderPalette(Image(4, 1))), FileIdPcx,
         PaletteSection(6, 2, 4, CountingColours()), 128},
        {"trailer palette", pcxtest::PcxFile(WithTrailer(Image(1, 8))), FileIdPcx,
         PaletteSection(6, 2, 8, pcxtest::TrailerEntries()), 128},
        {"eight colours", pcxtest::PcxFile(Image(3, 1)), FileIdPcx,
         PaletteSection(6, 2, 4, pcxtest::ReferenceEightColour()), 128},
        {"built-in 256 colours", Snapshot(1, 8), FileIdSnapshot,
         PaletteSection(4, 1, 8, pcxtest::ReferenceDefault256()), 18},
        {"snapshot palette without entries", Snapshot(2, 2), FileIdSnapshot, PaletteSection(4, 1, 4, {}), 18},
        {"grey", pcxtest::PcxFile(grey), FileIdPcx, Section(KindGrey, 6, 2, 8), 128},
        {"bilevel", pcxtest::PcxFile(Image(1, 1)), FileIdPcx, Section(KindBilevel, 6, 2, 1), 128},
        {"rgb", pcxtest::PcxFile(Image(3, 8)), FileIdPcx, Section(KindRgb24, 6, 2, 24), 128},
    };
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Reported reported = StartSection(c.file, c.fileId);
        EXPECT_EQ(reported.events, c.expected);
        // A palette read from the file leaves the reader at the image data.
        EXPECT_EQ(reported.readerPosition, c.readerPosition);
    }
}

// Fixed values for the reference tables themselves, so that an error in a reference cannot pass
// just because the module agrees with it.
TEST(SectionStart, BuiltInPaletteEntries) {
    const std::vector<Rgb> default16 = pcxtest::ReferenceDefault16();
    EXPECT_EQ(default16[1], (Rgb{128, 0, 0}));
    EXPECT_EQ(default16[4], (Rgb{0, 0, 128}));
    EXPECT_EQ(default16[7], (Rgb{128, 128, 128}));
    EXPECT_EQ(default16[8], (Rgb{192, 192, 192}));
    EXPECT_EQ(default16[15], (Rgb{255, 255, 255}));

    // Here bit 0 of the index is blue and bit 2 red, the reverse of the 16 colours above, where
    // entry 1 is dark red and entry 4 dark blue.
    const std::vector<Rgb> eight = pcxtest::ReferenceEightColour();
    EXPECT_EQ(eight[1], (Rgb{0, 0, 255}));
    EXPECT_EQ(eight[4], (Rgb{255, 0, 0}));

    const std::vector<Rgb> palette = pcxtest::ReferenceDefault256();
    // Stops the test here on a short table, since the checks below index up to 255.
    ASSERT_EQ(palette.size(), 256u);
    // The points from 28 to 235 lie on a colour cube with steps of 51, red changing fastest, then
    // green, then blue, its eight corners left out. So 28 is {51, 0, 0} rather than black, 32
    // starts the next green step, and 67 is 60 plus one red and one green step: {51, 51, 51}.
    const std::pair<int, Rgb> points[] = {
        {1, {0, 0, 128}},      {6, {128, 128, 0}},     {7, {192, 192, 192}},   {9, {0, 0, 0}},
        {10, {13, 13, 13}},    {27, {241, 241, 241}},  {28, {51, 0, 0}},       {29, {102, 0, 0}},
        {31, {204, 0, 0}},     {32, {0, 51, 0}},       {33, {51, 51, 0}},      {59, {204, 255, 0}},
        {60, {0, 0, 51}},      {67, {51, 51, 51}},     {203, {255, 255, 204}}, {235, {204, 255, 255}},
        {248, {128, 128, 128}}, {249, {0, 0, 255}},    {252, {255, 0, 0}},     {255, {255, 255, 255}},
    };
    for (const auto &[index, colour] : points)
        EXPECT_EQ(palette[index], colour) << "entry " << index;
    // The gap between the end of the cube and the last eight colours is black.
    for (int index = 236; index <= 247; ++index)
        EXPECT_EQ(palette[index], (Rgb{0, 0, 0})) << "entry " << index;

    // And the module delivers exactly these.
    const pcxtest::EventRecorder host = pcxtest::ReadFile(Snapshot(1, 8), FileIdSnapshot);
    EXPECT_EQ(host.PaletteEntries(), palette);
}

TEST(SectionStart, TrailerPaletteNeedsItsMarker769BytesBeforeTheEnd) {
    pcxtest::PcxImage image = WithTrailer(Image(1, 8, 300, 4));
    Bytes file = pcxtest::PcxFile(image);
    // A trailer is one marker byte and 256 * 3 = 768 colour bytes. Only the marker changes here;
    // the colours are still in place but must not be delivered.
    file[file.size() - 769] = 11;
    EXPECT_EQ(StartSection(file, FileIdPcx).events, PaletteSection(300, 4, 8, {}));

    // Shorter than a trailer: its place would lie before the input.
    const Bytes small = pcxtest::PcxFile(Image(1, 8, 6, 2));
    // Guards the premise: a 128-byte header and two lines of six pixels stay far below 769 bytes.
    ASSERT_LT(small.size(), 769u);
    const Reported reported = StartSection(small, FileIdPcx);
    EXPECT_EQ(reported.events, PaletteSection(6, 2, 8, {}));
    EXPECT_EQ(reported.readerPosition, 128u);
}

TEST(SectionStart, InputEndingInsideTheHeaderPalette) {
    // The header palette starts at byte 16, so 40 bytes leave 24 of its bytes, which are 8 whole
    // entries. The other 8 come out white.
    const Bytes file = pcxtest::Truncated(pcxtest::PcxFile(WithHeaderPalette(Image(4, 1))), 40);
    std::vector<Rgb> entries = CountingColours();
    for (size_t i = 8; i < 16; ++i)
        entries[i] = {255, 255, 255};
    const pcxtest::EventRecorder host = pcxtest::ReadFile(file, FileIdPcx, 1);
    EXPECT_EQ(host.PaletteEntries(), entries);
}

// A DCX page that is not the last keeps its trailer before the next page;
// the last page's trailer ends the input.
TEST(SectionStart, DcxTrailerPalettesEndWhereTheNextPageBegins) {
    pcxtest::PcxImage second = Image(1, 8, 5, 1);
    std::array<uint8_t, 768> reversed = pcxtest::TrailerColours();
    // Gives the second page different colours, so that reading the first page's trailer twice
    // would fail.
    std::reverse(reversed.begin(), reversed.end());
    second.trailer = reversed;
    const Bytes file = pcxtest::DcxFile({pcxtest::PcxFile(WithTrailer(Image(1, 8, 6, 2))), pcxtest::PcxFile(second)});
    const pcxtest::EventRecorder host = pcxtest::ReadFile(file, FileIdDcx);
    // The recorder gathers entries across sections, so 512 are expected, in page order.
    std::vector<Rgb> expected = pcxtest::TrailerEntries();
    for (int i = 0; i < 256; ++i)
        expected.push_back({reversed[3 * i], reversed[3 * i + 1], reversed[3 * i + 2]});
    EXPECT_EQ(host.PaletteEntries(), expected);
    // The first page has two lines and so one line break before its section break; the second
    // page's single line goes straight to the end.
    EXPECT_EQ(host.Breaks(), (std::vector<uint32_t>{BreakLine, BreakSection, BreakEnd}));
}

TEST(SectionStart, DcxTrailerCutShortGivesWhiteEntries) {
    // The second page is there only to fix where the first one's trailer ends.
    const std::vector<Bytes> pages = {pcxtest::PcxFile(WithTrailer(Image(1, 8, 6, 2))),
                                      pcxtest::PcxFile(Image(1, 1))};
    // The first page's colours begin 768 bytes before the second page's offset, so 30 bytes more
    // keep ten entries. The page table still names the old offset, and the marker is still found
    // although the input now ends earlier.
    const std::vector<uint32_t> offsets = pcxtest::DcxPageOffsets(pages);
    // Cut after the marker and ten entries of the first page's trailer.
    const Bytes file = pcxtest::Truncated(pcxtest::DcxFile(pages), offsets[1] - 768 + 30);
    std::vector<Rgb> expected = pcxtest::TrailerEntries();
    for (size_t i = 10; i < 256; ++i)
        expected[i] = {255, 255, 255};
    EXPECT_EQ(StartSection(file, FileIdDcx).events, PaletteSection(6, 2, 8, expected));
}

// Lines decode right after a palette read from the file.
TEST(SectionStart, LinesFollowAFilePalette) {
    // The four-bit case packs two pixels a byte, the left one in the high half: 2, 5, 8, 11, 14
    // and 17 & 15 = 1 become 25, 8B, E1 in hex.
    const struct {
        const char *name;
        pcxtest::PcxImage image;
        Bytes secondLine;
    } cases[] = {
        {"trailer palette", WithTrailer(Image(1, 8)), {2, 5, 8, 11, 14, 17}},
        {"header palette", WithHeaderPalette(Image(2, 2)), {0x25, 0x8B, 0xE1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const pcxtest::EventRecorder host = pcxtest::ReadFile(pcxtest::PcxFile(c.image), FileIdPcx);
        const auto lines = host.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.secondLine);
    }
}

// Reporting the section again in its middle starts its count anew; only a
// palette read from the file moves the reader back to the image data.
TEST(SectionStart, SecondCallInTheMiddleOfASection) {
    // A line read after the data has run out is expected as six bytes of 0xFF.
    const Bytes pastTheEnd(6, 0xFF);
    struct Case {
        const char *name;
        pcxtest::PcxImage image;
        std::vector<Bytes> linesAfterTheSecondCall;
    };
    // With a trailer, the second call returns to the image data and the first line comes again.
    // Without one, reading goes on at the second line, so the third read finds no data.
    const Case cases[] = {
        {"trailer palette", WithTrailer(Image(1, 8, 6, 3)),
         {{1, 4, 7, 10, 13, 16}, {2, 5, 8, 11, 14, 17}, {3, 6, 9, 12, 15, 18}}},
        {"no palette", Image(1, 8, 6, 3), {{2, 5, 8, 11, 14, 17}, {3, 6, 9, 12, 15, 18}, pastTheEnd}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a trailer, the grey kind: no palette moves the reader.
        pcxtest::PcxImage image = c.image;
        if (!image.trailer)
            image.fields.paletteInfo = 2;
        pcxtest::OpenedStream stream(pcxtest::PcxFile(image), FileIdPcx);
        // The steps below count on one Read delivering one line and its break when the host
        // answers 1.
        stream.host.breakAnswer = [](uint32_t) { return 1u; };
        stream.session.Section();
        stream.session.Read();
        // Taken before the second call, so that the next Take holds only what that call reports.
        const Events first = stream.Take();
        stream.session.Section();
        EXPECT_EQ(stream.session.GetData().lineIndex, 0);
        EXPECT_EQ(stream.Take(), Events(first.begin(), first.end() - 2));  // all but the line and its break
        for (int line = 0; line < 3; ++line)
            stream.session.Read();
        EXPECT_EQ(stream.host.Lines(), c.linesAfterTheSecondCall);
        // The count restarted at 0, so the end comes after three further lines even where the data
        // held only two.
        EXPECT_EQ(stream.host.Breaks(), (std::vector<uint32_t>{BreakLine, BreakLine, BreakEnd}));
    }
}

}  // namespace
