// Known pixels written in every layout the module converts, read back
// through the entry routines.
#include <gtest/gtest.h>

#include "hostkit/event_recorder.h"
#include "hostkit/memory_file.h"
#include "hostkit/session.h"
#include "tests/kit/image_writer.h"
#include "tests/kit/module_fixture.h"

namespace {

using pcxhost::EventKind;
using pcxtest::Bytes;

struct Decoded {
    pcxhost::EventRecorder host;
    std::vector<std::vector<uint8_t>> lines;
};

void ReadWhole(const Bytes &file, uint16_t fileId, pcxhost::EventRecorder &host) {
    pcxhost::MemoryFile memory(file);
    pcxhost::Session session(pcxtest::Routines(), memory.hostFile(), &host);
    ASSERT_TRUE(session.ok());
    session.Open(fileId);
    session.Section();
    session.Read();
}

TEST(RoundTrip, EightBitWithTrailerPalette) {
    std::vector<std::vector<uint32_t>> pixels = {{1, 2, 3, 3, 3}, {200, 200, 200, 200, 7}};
    pcxtest::PcxImage image = pcxtest::MakePcxImage(5, 2, 1, 8, pixels);
    std::array<uint8_t, 768> trailer{};
    for (int i = 0; i < 768; ++i)
        trailer[i] = static_cast<uint8_t>(i);
    image.trailer = trailer;
    pcxhost::EventRecorder host;
    ReadWhole(pcxtest::PcxFile(image), FileIdPcx, host);
    const auto lines = host.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<uint8_t>{1, 2, 3, 3, 3}));
    EXPECT_EQ(lines[1], (std::vector<uint8_t>{200, 200, 200, 200, 7}));
    EXPECT_EQ(host.Breaks(), (std::vector<uint32_t>{BreakLine, BreakEnd}));
    const auto palette = host.PaletteEntries();
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[1], (std::array<uint8_t, 3>{3, 4, 5}));
    EXPECT_EQ(host.wrongUserValues, 0);
}

}  // namespace
