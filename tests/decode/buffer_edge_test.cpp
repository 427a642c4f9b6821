// A run whose code is the last byte the reader holds: its value byte is the
// first of the next refill.  The decoder takes codes a word at a time while
// the buffer holds a word and the run that may end it; at the buffer's edge
// it must hand over to the byte-at-a-time reads, whatever the alignment.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "standins/hostcore/host_core.h"
#include "testkit/image_writer.h"
#include "testkit/opened_stream.h"

namespace {

using pcxtest::Bytes;

constexpr uint32_t kHeaderSize = 128;
constexpr uint8_t kRunOfFive = 0xC5;
constexpr uint8_t kRunValue = 0x20;

// One grey line: `literals` literal bytes, then a run of five 0x20.
Bytes LineEndingInARun(int literals) {
    const int width = literals + 5;
    pcxtest::PcxFields fields;
    fields.xMax = static_cast<int16_t>(width - 1);
    fields.bytesPerLine = static_cast<int16_t>(width);
    fields.paletteInfo = 2;
    Bytes file = pcxtest::PcxHeader(fields);
    for (int i = 0; i < literals; ++i)
        file.push_back(static_cast<uint8_t>(1 + (7 * i) % 0xBF));  // never a run code
    file.insert(file.end(), {kRunOfFive, kRunValue});
    return file;
}

Bytes ExpectedLine(int literals) {
    Bytes line;
    for (int i = 0; i < literals; ++i)
        line.push_back(static_cast<uint8_t>(1 + (7 * i) % 0xBF));
    line.insert(line.end(), 5, kRunValue);
    return line;
}

struct Edge {
    uint32_t bufferKb;  // option 112; 0 leaves the default of 2 KB
    int codeFromEdge;   // where the run's code lies: -1 before the buffer's last byte, 0 on it, 1 after
};

void PrintTo(const Edge &edge, std::ostream *out) {
    *out << "option 112 " << edge.bufferKb << ", run code " << edge.codeFromEdge << " from the buffer's last byte";
}

std::string Name(const testing::TestParamInfo<Edge> &info) {
    const char *where[] = {"BeforeTheLastByte", "OnTheLastByte", "AfterTheLastByte"};
    return "Buffer" + std::to_string(info.param.bufferKb == 0 ? 2 : info.param.bufferKb) + "Kb" +
           where[info.param.codeFromEdge + 1];
}

class RunAtTheBuffersEdge : public testing::TestWithParam<Edge> {};

TEST_P(RunAtTheBuffersEdge, TakesItsValueFromTheNextRefill) {
    const Edge edge = GetParam();
    const uint32_t bufferBytes = (edge.bufferKb == 0 ? 2 : edge.bufferKb) * 1024;
    if (edge.bufferKb != 0)
        UTSetGlobalOption(OptionReadBufferKb, &edge.bufferKb, sizeof edge.bufferKb);
    else
        UTClearGlobalOption(OptionReadBufferKb);
    // The first refill holds the header and the data up to the buffer's end.
    const int literals = static_cast<int>(bufferBytes - 1 - kHeaderSize) + edge.codeFromEdge;
    pcxtest::OpenedStream stream(LineEndingInARun(literals), FileIdPcx);
    stream.session.Section();
    stream.session.Read();
    UTClearGlobalOption(OptionReadBufferKb);
    const auto lines = stream.host.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], ExpectedLine(literals));
}

INSTANTIATE_TEST_SUITE_P(Edges, RunAtTheBuffersEdge,
                         testing::Values(Edge{0, -1}, Edge{0, 0}, Edge{0, 1}, Edge{3, -1}, Edge{3, 0}, Edge{3, 1},
                                         Edge{5, -1}, Edge{5, 0}, Edge{5, 1}),
                         Name);

}  // namespace
