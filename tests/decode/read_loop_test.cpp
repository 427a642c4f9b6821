// VwStreamRead: lines and breaks for one and several sections, the host's
// answers, heights that wrap, the end of the input and sections that
// cannot be decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "standins/winapi/winapi_standin.h"
#include "tests/decode/decode_support.h"
#include "testkit/module_loader.h"
#include "testkit/opened_stream.h"
#include "testkit/run_length.h"

namespace {

using pcxtest::EventKind;
using pcxtest::Bytes;
using pcxtest::Events;

// An 8-bit image whose line y holds width bytes starting at 16 y + 1, so
// every byte is a literal.
pcxtest::PcxImage Counting(int width, int height) {
    std::vector<std::vector<uint32_t>> pixels;
    for (int y = 0; y < height; ++y) {
        std::vector<uint32_t> row;
        for (int x = 0; x < width; ++x)
            row.push_back(uint32_t(16 * y + 1 + x));
        pixels.push_back(row);
    }
    return pcxtest::MakePcxImage(width, height, 1, 8, pixels, width);
}

Bytes CountingLine(int width, int y) {
    Bytes line;
    for (int x = 0; x < width; ++x)
        line.push_back(uint8_t(16 * y + 1 + x));
    return line;
}

std::vector<Bytes> CountingLines(int width, int height) {
    std::vector<Bytes> lines;
    for (int y = 0; y < height; ++y)
        lines.push_back(CountingLine(width, y));
    return lines;
}

using Breaks = std::vector<uint32_t>;

// A stream opened on a PCX file unless told otherwise.
struct PcxStream : pcxtest::OpenedStream {
    explicit PcxStream(const Bytes &bytes, uint16_t fileId = FileIdPcx) : OpenedStream(bytes, fileId) {}
};

TEST(ReadLoop, OneSectionEndsWithBreakEnd) {
    PcxStream stream(pcxtest::PcxFile(Counting(5, 3)));
    stream.session.Section();
    stream.session.Read();
    EXPECT_EQ(stream.host.Lines(), CountingLines(5, 3));
    EXPECT_EQ(stream.host.Breaks(), (Breaks{BreakLine, BreakLine, BreakEnd}));
    const SaveBlock block = stream.session.GetData();
    EXPECT_EQ(block.lineIndex, 3);
    EXPECT_EQ(block.sectionIndex, 1);
}

TEST(ReadLoop, EveryDcxPageButTheLastEndsWithBreakSection) {
    const Bytes file =
        pcxtest::DcxFile({pcxtest::PcxFile(Counting(4, 3)), pcxtest::PcxFile(Counting(6, 2)),
                          pcxtest::PcxFile(Counting(3, 1))});
    const pcxtest::EventRecorder host = pcxtest::ReadFile(file, FileIdDcx);
    EXPECT_EQ(host.Breaks(), (Breaks{BreakLine, BreakLine, BreakSection, BreakLine, BreakSection, BreakEnd}));
    std::vector<Bytes> expected = CountingLines(4, 3);
    for (const Bytes &line : CountingLines(6, 2))
        expected.push_back(line);
    expected.push_back(CountingLine(3, 0));
    EXPECT_EQ(host.Lines(), expected);
}

TEST(ReadLoop, HostStoppingAfterEveryLineGetsOneLinePerCall) {
    const Bytes file = pcxtest::DcxFile({pcxtest::PcxFile(Counting(4, 3)), pcxtest::PcxFile(Counting(6, 2))});
    const pcxtest::EventRecorder whole = pcxtest::ReadFile(file, FileIdDcx);

    PcxStream stream(file, FileIdDcx);
    stream.host.breakAnswer = [](uint32_t) { return 1u; };
    for (int section = 0; section < 2; ++section) {
        stream.session.Section();
        do {
            const Events before = stream.host.events;
            stream.session.Read();
            ASSERT_EQ(stream.host.events.size(), before.size() + 2) << "one line and its break per call";
            EXPECT_EQ(stream.host.events.back().kind, EventKind::Break);
        } while (stream.host.Breaks().back() == BreakLine);
    }
    EXPECT_EQ(stream.host.events, whole.events);
}

// Only the low 16 bits of a break's answer count: 0x100 stops the read after
// the line, 0x10000 is 0 there and reads on to the section's end.
TEST(ReadLoop, OnlyTheAnswersLow16BitsDecide) {
    const struct {
        uint32_t firstAnswer;
        size_t breaksOfTheFirstRead;
    } cases[] = {
        {0x100, 1},
        {0x8000, 1},
        {0x10000, 3},
        {0xFFFF0000, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("the first break answered " + std::to_string(c.firstAnswer));
        PcxStream stream(pcxtest::PcxFile(Counting(4, 3)), FileIdPcx);
        bool first = true;
        stream.host.breakAnswer = [&](uint32_t code) {
            if (std::exchange(first, false))
                return c.firstAnswer;
            return code == BreakLine ? 0u : 1u;
        };
        stream.session.Section();
        stream.session.Read();
        EXPECT_EQ(stream.host.Breaks().size(), c.breaksOfTheFirstRead);
    }
}

// Lines as a decoder reads them from `data` until the data runs out: runs
// cut at the line's end, and the line in which the data ends completed with
// 255.
std::vector<Bytes> ReferenceLines(const Bytes &data, size_t length) {
    struct {
        const Bytes &data;
        size_t at = 0;
        bool ended = false;

        bool Next(uint8_t &byte) {
            if (at < data.size()) {
                byte = data[at++];
            } else {
                ended = true;
                byte = 0xFF;
            }
            return true;
        }
    } input{data};
    std::vector<Bytes> lines;
    while (!input.ended) {
        Bytes line(length);
        pcxtest::RunLengthLine(input, line.data(), uint32_t(length));
        lines.push_back(line);
    }
    return lines;
}

// Answering 0 to BreakEnd: the loop reads on in the section's layout from
// the bytes behind the image, here the trailer palette, then only counts.
TEST(ReadLoop, AnsweringZeroToBreakEndReadsOnFromTheTrailer) {
    pcxtest::PcxImage image = Counting(50, 3);
    image.trailer = pcxtest::TrailerColours();
    const Bytes file = pcxtest::PcxFile(image);
    const Bytes trailer(file.end() - 1 - 768, file.end());  // its marker and colours
    const std::vector<Bytes> fromTrailer = ReferenceLines(trailer, 50);
    const size_t breaksWanted = 3 + fromTrailer.size() + 10;

    PcxStream stream(file);
    stream.host.breakAnswer = [&](uint32_t) { return stream.host.Breaks().size() == breaksWanted ? 1u : 0u; };
    stream.session.Section();
    stream.session.Read();

    std::vector<Bytes> expected = CountingLines(50, 3);
    expected.insert(expected.end(), fromTrailer.begin(), fromTrailer.end());
    EXPECT_EQ(stream.host.Lines(), expected);
    Breaks breaks(breaksWanted, BreakLine);
    breaks[2] = BreakEnd;
    EXPECT_EQ(stream.host.Breaks(), breaks);
}

// The closing break comes when the 16-bit line count meets the height's
// 16-bit value: after 65,536 lines for a height of 0, 65,534 for -2.
TEST(ReadLoop, HeightsThatWrapCloseAfterTheCountComesRound) {
    for (const int height : {0, -2}) {
        SCOPED_TRACE("height " + std::to_string(height));
        pcxtest::PcxImage image = Counting(2, 2);
        image.fields.yMin = 10;
        image.fields.yMax = int16_t(10 + height - 1);
        PcxStream stream(pcxtest::PcxFile(image));
        stream.session.Section();
        stream.session.Read();
        const Breaks breaks = stream.host.Breaks();
        ASSERT_EQ(breaks.size(), size_t(uint16_t(height) == 0 ? 65536 : uint16_t(height)));
        EXPECT_EQ(std::count(breaks.begin(), breaks.end(), uint32_t{BreakLine}), long(breaks.size()) - 1);
        EXPECT_EQ(breaks.back(), uint32_t{BreakEnd});
        // Two lines of data, then the line that meets the end of the input.
        EXPECT_EQ(stream.host.Lines(), (std::vector<Bytes>{{1, 2}, {17, 18}, {0xFF, 0xFF}}));
    }
}

TEST(ReadLoop, InputEndingEarly) {
    pcxtest::PcxImage runs;
    runs.fields = Counting(5, 3).fields;
    runs.lineSpans = {{1, 2, 3, 4, 5}, {7, 7, 7, 7, 7}, {9, 9, 9, 9, 9}};
    const Bytes withRuns = pcxtest::PcxFile(runs);  // line 1 is the pair C5 07 at 133
    const Bytes counting = pcxtest::PcxFile(Counting(5, 3));
    const Bytes white(5, 0xFF);
    const struct {
        const char *name;
        Bytes file;
        std::vector<Bytes> lines;
    } cases[] = {
        {"at a line boundary", pcxtest::Truncated(counting, 128 + 5), {CountingLine(5, 0), white}},
        {"inside a line", pcxtest::Truncated(counting, 128 + 7), {CountingLine(5, 0), {17, 18, 0xFF, 0xFF, 0xFF}}},
        {"on a run's value byte", pcxtest::Truncated(withRuns, 128 + 5 + 1), {{1, 2, 3, 4, 5}, white}},
        {"in the header", pcxtest::Truncated(counting, 100), {white}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PcxStream stream(c.file);
        stream.session.Section();
        stream.session.Read();
        EXPECT_EQ(stream.host.Lines(), c.lines);
        // The lines after the one the input ended in still get their breaks.
        EXPECT_EQ(stream.host.Breaks(), (Breaks{BreakLine, BreakLine, BreakEnd}));
    }
}

TEST(ReadLoop, ReadWithEndOfInputSetOnlyCounts) {
    PcxStream stream(pcxtest::PcxFile(Counting(5, 3)));
    stream.session.Section();
    SaveBlock block = stream.session.GetData();
    block.endOfInput = 1;
    stream.session.SetData(block);
    stream.session.Read();
    EXPECT_EQ(stream.host.Count(EventKind::ScanLine), 0);
    EXPECT_EQ(stream.host.Breaks(), (Breaks{BreakLine, BreakLine, BreakEnd}));
}

// A host without a break routine gets one line step per call, never a loop
// that runs on unasked.
TEST(ReadLoop, WithoutABreakRoutineEachCallTakesOneLineStep) {
    PcxStream stream(pcxtest::PcxFile(Counting(5, 3)));
    stream.session.routines().setSoRtn(OutBreak, nullptr, stream.session.instance());
    stream.session.Section();
    const size_t linesAfterCall[] = {1, 2, 3, 4, 4};  // the fourth meets the end of the input
    for (uint16_t call = 0; call < 5; ++call) {
        stream.session.Read();
        EXPECT_EQ(stream.host.Lines().size(), linesAfterCall[call]);
        EXPECT_EQ(stream.session.GetData().lineIndex, call + 1);
    }
    EXPECT_EQ(stream.host.Lines()[2], CountingLine(5, 2));
    EXPECT_EQ(stream.host.Count(EventKind::Break), 0);
    EXPECT_EQ(stream.session.GetData().sectionIndex, 1);
}

// Sections whose header failed hold no buffers: their lines are counted and
// get their breaks, and nothing is decoded.
TEST(ReadLoop, SectionsWithoutBuffersOnlyCount) {
    pcxtest::PcxFields fivePlanes = Counting(5, 3).fields;
    fivePlanes.planes = 5;
    fivePlanes.bitsPerPlane = 1;
    pcxtest::PcxFields fourPlanes = fivePlanes;
    fourPlanes.planes = 4;
    pcxtest::PcxFields tooLong = Counting(5, 3).fields;
    tooLong.planes = 3;
    tooLong.bytesPerLine = 21845;
    const Bytes lines(300, 0x21);
    const auto file = [&](const pcxtest::PcxFields &fields) {
        Bytes bytes = pcxtest::PcxHeader(fields);
        bytes.insert(bytes.end(), lines.begin(), lines.end());
        return bytes;
    };
    const struct {
        const char *name;
        Bytes file;
        uint64_t failingAllocation;
    } cases[] = {
        {"five planes", file(fivePlanes), 0},
        {"line buffer too long", file(tooLong), 0},
        {"no memory for the plane buffer", file(Counting(5, 3).fields), 1},
        {"no memory for the line buffer", file(fourPlanes), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t liveBefore = ProcessHeapLiveBlocks();
        {
            PcxStream stream(c.file);
            {
                pcxtest::HeapFault failing(c.failingAllocation);
                stream.session.Section();
            }
            EXPECT_EQ(stream.host.Count(EventKind::Abort), 1);
            stream.host.events.clear();
            stream.session.Read();
            EXPECT_EQ(stream.host.Breaks(), (Breaks{BreakLine, BreakLine, BreakEnd}));
            EXPECT_EQ(stream.host.Count(EventKind::ScanLine), 0);
            stream.session.Tell();
            EXPECT_EQ(stream.session.GetData().savedPosition, 128u) << "nothing decoded";
        }
        EXPECT_EQ(ProcessHeapLiveBlocks(), liveBefore);
    }
}

// Reading on after VwStreamClose, without a new VwStreamOpen: the section
// still counts as loaded, but its buffers are gone.
TEST(ReadLoop, ReadAfterCloseOnlyCounts) {
    PcxStream stream(pcxtest::PcxFile(Counting(5, 3)));
    stream.session.Section();
    stream.session.Close();
    stream.host.events.clear();
    stream.session.Read();
    EXPECT_EQ(stream.host.Count(EventKind::ScanLine), 0);
    EXPECT_EQ(stream.host.Breaks(), (Breaks{BreakLine, BreakLine, BreakEnd}));
}

TEST(ReadLoop, EncodingByteZeroStillMeansRunLengthData) {
    pcxtest::PcxImage image;
    image.fields = Counting(6, 2).fields;
    image.fields.encoding = 0;
    image.lineSpans = {{5, 5, 5, 5, 0xC7, 1}, {2, 2, 2, 2, 2, 2}};
    const pcxtest::EventRecorder host = pcxtest::ReadFile(pcxtest::PcxFile(image), FileIdPcx);
    EXPECT_EQ(host.Lines(), image.lineSpans);
}

// A writer that carries runs over the line's end: the decoder cuts each run
// at the line's end, so the rest of that run is lost to the next line.
TEST(ReadLoop, RunCarriedOverTheLineEndIsCut) {
    pcxtest::PcxImage image;
    image.fields = Counting(4, 3).fields;
    image.lineSpans = {Bytes(4, 0x33), Bytes(4, 0x33), {0x33, 0x33, 0x01, 0x02}};
    image.runsAcrossLines = true;  // C A 33, 01, 02
    const pcxtest::EventRecorder host = pcxtest::ReadFile(pcxtest::PcxFile(image), FileIdPcx);
    EXPECT_EQ(host.Lines(), (std::vector<Bytes>{Bytes(4, 0x33), {0x01, 0x02, 0xFF, 0xFF}}));
    EXPECT_EQ(host.Breaks(), (Breaks{BreakLine, BreakLine, BreakEnd}));
}

}  // namespace
