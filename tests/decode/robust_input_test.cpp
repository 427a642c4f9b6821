// Inputs that a literal reading of the format would mishandle: lines longer
// than 32,767 bytes, rows that do not fill the width, fields that cross byte
// boundaries, positions and counters near the top of their ranges, and a
// page directory cut short.
#include <gtest/gtest.h>

#include "pcxfilter/hostkit/file_signatures.h"
#include "tests/decode/decode_support.h"
#include "testkit/module_loader.h"
#include "testkit/opened_stream.h"

namespace {

using pcxtest::EventKind;
using pcxtest::Bytes;
using Breaks = std::vector<uint32_t>;

using Stream = pcxtest::OpenedStream;

// Lines whose span reaches far beyond 32,767 bytes are decoded in full,
// runs included that start below that mark and end above it.
TEST(RobustInput, LinesLongerThan32767BytesDecodeInFull) {
    const struct {
        const char *name;
        int planes, bits, width, bytesPerLine;
    } cases[] = {
        {"four 4-bit planes of 20,000 bytes, interleaved", 4, 4, 20000, 20000},
        {"three 8-bit planes of 15,000 bytes, interleaved", 3, 8, 15000, 15000},
        {"four 2-bit planes of 20,000 bytes, packed", 4, 2, 32767, 20000},
        {"four 8-bit planes of 20,000 bytes, not handed over", 4, 8, 16000, 20000},
    };
    constexpr int kHeight = 2;
    for (const auto &c : cases) {
        for (const bool snapshot : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (snapshot ? ", Ami Pro Snapshot" : ", PCX"));
            const uint32_t mask = c.planes * c.bits >= 32 ? 0xFFFFFFFFu : (1u << (c.planes * c.bits)) - 1;
            std::vector<Bytes> spans;
            std::vector<Bytes> expected;
            for (int y = 0; y < kHeight; ++y) {
                std::vector<uint32_t> pixels;
                for (int x = 0; x < c.width; ++x)
                    pixels.push_back((uint32_t(x / 7) * 2654435761u + uint32_t(y)) & mask);
                const Bytes span = pcxtest::PlanarLine(pixels, c.planes, c.bits, c.bytesPerLine);
                spans.push_back(span);
                Bytes line;
                if (c.bits == 2) {
                    for (const uint32_t pixel : pixels)
                        line.push_back(uint8_t(pixel));
                } else if (c.planes * c.bits <= 24) {
                    for (size_t j = 0; j < size_t(c.bytesPerLine); ++j)
                        for (size_t plane = 0; plane < 3; ++plane)
                            line.push_back(span[plane * c.bytesPerLine + j]);
                }
                if (!line.empty())
                    expected.push_back(line);
            }
            Bytes file;
            if (snapshot) {
                file = pcxtest::SnapshotFile(
                    {pcxtest::SnapshotGeometry(c.width, kHeight, c.planes, c.bits, c.bytesPerLine), spans});
            } else {
                pcxtest::PcxImage image;
                image.fields = pcxtest::PcxGeometry(c.width, kHeight, c.planes, c.bits, c.bytesPerLine);
                image.lineSpans = spans;
                file = pcxtest::PcxFile(image);
            }
            Stream run(file, snapshot ? FileIdSnapshot : FileIdPcx);
            run.session.Section();
            run.session.Read();
            EXPECT_EQ(run.host.Lines(), expected);
            EXPECT_EQ(run.host.Breaks(), (Breaks{BreakLine, BreakEnd}));
            run.session.Tell();
            EXPECT_EQ(run.session.GetData().savedPosition, file.size()) << "every byte of both lines taken";
        }
    }
}

// Rows that do not fill the line the header implies, and fields of three
// bits: the host reads the length the header gives, and every byte no row
// supplies is 0, on every line.
struct RowCase {
    const char *name;
    int planes, bits, width, bytesPerLine;
    std::vector<Bytes> spans;  // two lines
    std::vector<Bytes> lines;
};

void PrintTo(const RowCase &c, std::ostream *out) { *out << c.name; }

Bytes Zeros(size_t count) { return Bytes(count, 0); }

Bytes Join(const Bytes &first, const Bytes &second) {
    Bytes all = first;
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

const RowCase kRowCases[] = {
    {"EightBitRowShorterThanTheWidth", 1, 8, 10, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}},
     {Join({1, 2, 3, 4}, Zeros(6)), Join({5, 6, 7, 8}, Zeros(6))}},
    {"OneBitRowShorterThanTheWidth", 1, 1, 40, 2, {{0xAA, 0x55}, {0x0F, 0xF0}},
     {{0xAA, 0x55, 0, 0, 0}, {0x0F, 0xF0, 0, 0, 0}}},
    {"OneBitPlanesPackedUntilTheRowsEnd", 4, 1, 20, 1, {{0xFF, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0xF0}},
     {Join({0x11, 0x11, 0x11, 0x11}, Zeros(6)), Join({0x88, 0x88, 0, 0}, Zeros(6))}},
    {"ThreeBitPlanesPackedUntilTheRowsEnd", 2, 3, 10, 1, {{0x2B, 0x8C}, {0xFF, 0x00}},
     {Join({33, 26}, Zeros(8)), Join({7, 7}, Zeros(8))}},
    {"InterleavedRowsShorterThanTheWidth", 3, 8, 4, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
     {Join({1, 3, 5, 2, 4, 6}, Zeros(6)), Join({7, 9, 11, 8, 10, 12}, Zeros(6))}},
    {"SixteenBitRowShorterThanTheWidth", 1, 16, 4, 4, {{0x21, 0x04, 0xFF, 0x7F}, {0x00, 0x7C, 0x1F, 0x00}},
     {Join({8, 8, 8, 255, 255, 255}, Zeros(6)), Join({255, 0, 0, 0, 0, 255}, Zeros(6))}},
    // The last byte of the row has no partner inside it: it forms no pixel.
    {"SixteenBitRowOfOddLength", 1, 16, 4, 7,
     {{0x21, 0x04, 0x00, 0x7C, 0xFF, 0xFF, 0x5A}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x77}},
     {{8, 8, 8, 255, 0, 0, 255, 255, 255, 0, 0, 0}, Zeros(12)}},
    {"EmptyEightBitRows", 1, 8, 6, 0, {{}, {}}, {Zeros(6), Zeros(6)}},
    {"EmptyOneBitPlanes", 4, 1, 6, 0, {{}, {}}, {Zeros(3), Zeros(3)}},
    {"EmptyInterleavedRows", 3, 8, 2, 0, {{}, {}}, {Zeros(6), Zeros(6)}},
    // Fields of three bits read as one bit stream, most significant first.
    {"ThreeBitFieldsCrossByteBoundaries", 1, 3, 8, 3, {{0x05, 0x39, 0x77}, {0xFA, 0xC6, 0x88}},
     {{0x01, 0x23, 0x45, 0x67}, {0x76, 0x54, 0x32, 0x10}}},
    {"TwoThreeBitPlanes", 2, 3, 8, 3, {{0x05, 0x39, 0x77, 0xFA, 0xC6, 0x88}, {0xFA, 0xC6, 0x88, 0x05, 0x39, 0x77}},
     {{0x38, 0x31, 0x2A, 0x23, 0x1C, 0x15, 0x0E, 0x07}, {0x07, 0x0E, 0x15, 0x1C, 0x23, 0x2A, 0x31, 0x38}}},
    // A pixel whose field would run past the row is not formed.
    {"ThreeBitFieldPastTheRow", 1, 3, 6, 2, {{0x05, 0x39}, {0xFF, 0xFF}},
     {{0x01, 0x23, 0x40}, {0x77, 0x77, 0x70}}},
};

class UnusualRows : public testing::TestWithParam<RowCase> {};

TEST_P(UnusualRows, HandOverTheHeadersLengthWithZerosBeyondTheRows) {
    const RowCase &c = GetParam();
    pcxtest::PcxImage image;
    image.fields = pcxtest::PcxGeometry(c.width, 2, c.planes, c.bits, c.bytesPerLine);
    image.lineSpans = c.spans;
    const pcxtest::EventRecorder host = pcxtest::ReadFile(pcxtest::PcxFile(image), FileIdPcx);
    EXPECT_EQ(host.Lines(), c.lines);
    EXPECT_EQ(host.Count(EventKind::Abort), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, UnusualRows, testing::ValuesIn(kRowCases),
                         [](const testing::TestParamInfo<RowCase> &info) { return info.param.name; });

// A 24-bit layout without a conversion still hands over its lines, and they
// hold zeros, never stale memory.
TEST(RobustInput, UnconvertibleLinesAreZero) {
    pcxtest::PcxImage image;
    image.fields = pcxtest::PcxGeometry(3, 2, 2, 8, 3);
    image.lineSpans = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    const pcxtest::EventRecorder host = pcxtest::ReadFile(pcxtest::PcxFile(image), FileIdPcx);
    EXPECT_EQ(host.Lines(), (std::vector<Bytes>{Zeros(9), Zeros(9)}));
    EXPECT_EQ(host.Count(EventKind::Abort), 2);
}

// Offsets from the file at and above 2^31 are positions like any other:
// pages there lie past the end of a small input, and in a large one they
// are read where they are.
TEST(RobustInput, DirectoryOffsetsNear2To31) {
    Bytes dcx;
    pcxtest::AppendDwordLe(dcx, pcxhost::kDcxIdentifier);
    for (const uint32_t offset : {0x7FFFFFF0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u, 0u})
        pcxtest::AppendDwordLe(dcx, offset);
    const pcxtest::EventRecorder host = pcxtest::ReadFile(dcx, FileIdDcx);
    EXPECT_EQ(host.Count(EventKind::ScanLine), 0);
    EXPECT_EQ(host.Count(EventKind::Abort), 4);
    EXPECT_EQ(host.Count(EventKind::SectionKind), 4);
    EXPECT_EQ(host.Breaks().back(), uint32_t{BreakEnd});
}

TEST(RobustInput, TrailerFoundAbove2To31) {
    pcxtest::PcxImage page = pcxtest::MakePcxImage(4, 2, 1, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    const Bytes pageBytes = pcxtest::PcxFile(page);
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "input of 2 GiB and more" : "small input");
        // The next page at 0x8000030D: its trailer's marker sits at
        // 0x8000000C, where a large input holds the byte 0x0C.
        const uint32_t nextPage = large ? 0x8000030Du : 0x80000000u;
        Bytes dcx;
    pcxtest::AppendDwordLe(dcx, pcxhost::kDcxIdentifier);
        pcxtest::AppendDwordLe(dcx, 12);
        pcxtest::AppendDwordLe(dcx, nextPage);
        dcx.insert(dcx.end(), pageBytes.begin(), pageBytes.end());
        Stream run(dcx, FileIdDcx);
        if (large)
            run.file.SetVirtualSize(0x80000400u);
        run.session.Section();
        run.session.Read();
        std::vector<pcxtest::Rgb> expected;
        for (uint32_t i = 0; large && i < 256; ++i)
            expected.push_back({uint8_t(0x0D + 3 * i), uint8_t(0x0E + 3 * i), uint8_t(0x0F + 3 * i)});
        EXPECT_EQ(run.host.PaletteEntries(), expected);
        EXPECT_EQ(run.host.Lines(), page.lineSpans);
        EXPECT_EQ(run.host.Breaks(), (Breaks{BreakLine, BreakSection}));
    }
}

// The 16-bit section counters wrap as 16-bit numbers do: one past 32,767 is
// -32,768, which is below every section count but -32,768, so the section
// ends with BreakSection.
TEST(RobustInput, SectionIndexPast32767) {
    const pcxtest::PcxImage image = pcxtest::MakePcxImage(4, 2, 1, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    const Bytes pcx = pcxtest::PcxFile(image);
    // A DCX whose entry for page 32,767 names a page followed by itself.
    Bytes dcx(4 + 4 * 32767, 0);
    const uint32_t page = uint32_t(dcx.size()) + 8;
    pcxtest::AppendDwordLe(dcx, page);
    pcxtest::AppendDwordLe(dcx, page);
    dcx.insert(dcx.end(), pcx.begin(), pcx.end());
    const struct {
        const char *name;
        Bytes file;
        uint16_t fileId;
        uint32_t savedPosition;
    } cases[] = {
        {"PCX", pcx, FileIdPcx, 128},
        {"DCX", dcx, FileIdDcx, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stream run(c.file, c.fileId);
        run.host.OnBitmapHeader(pcxtest::MakeBitmapHeader(KindPalette, 4, 2, 8));
        run.host.events.clear();
        run.session.SetData(SaveBlock{c.savedPosition, 0, 32767, 0});
        run.session.Seek();
        run.session.Read();
        EXPECT_EQ(run.host.Lines(), image.lineSpans);
        EXPECT_EQ(run.host.Breaks(), (Breaks{BreakLine, BreakSection}));
        EXPECT_EQ(run.session.GetData().sectionIndex, -32768);
    }
}

// A directory that runs into the end of the input ends there: a host that
// reads page after page while it gets BreakSection comes to BreakEnd.
TEST(RobustInput, DirectoryCutShortEndsTheList) {
    const std::vector<Bytes> pages = {pcxtest::PcxFile(pcxtest::MakePcxImage(4, 1, 1, 8, {{1, 2, 3, 4}})),
                                      pcxtest::PcxFile(pcxtest::MakePcxImage(4, 1, 1, 8, {{5, 6, 7, 8}})),
                                      pcxtest::PcxFile(pcxtest::MakePcxImage(4, 1, 1, 8, {{9, 9, 9, 9}}))};
    const Bytes whole = pcxtest::DcxFile(pages);
    const struct {
        const char *name;
        size_t length;
        int sections;
    } cases[] = {
        {"in the second entry", 10, 1},
        {"behind the second entry", 12, 2},
        {"behind the third entry", 16, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const pcxtest::EventRecorder host = pcxtest::ReadFile(pcxtest::Truncated(whole, c.length), FileIdDcx, 10);
        EXPECT_EQ(host.Count(EventKind::SectionKind), c.sections);
        EXPECT_EQ(host.Breaks().back(), uint32_t{BreakEnd});
        EXPECT_EQ(host.Count(EventKind::ScanLine), 0);
    }
}

}  // namespace
