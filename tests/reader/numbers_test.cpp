// Little-endian words and double words, with the end of the input counting
// as -1 in every byte it reaches.
// Internal test: calls the module's number reads.
#include <string>

#include "decode/input.h"
#include "tests/reader/reader_support.h"

namespace {

using namespace readertest;

// A word (2 bytes) or a double word (4) read from `input`.
struct NumberCase {
    size_t width;
    std::vector<uint8_t> input;
    uint32_t expected;
};

const char *ReaderName(size_t width) { return width == 2 ? "WordLe" : "DwordLe"; }

void PrintTo(const NumberCase &c, std::ostream *out) { *out << ReaderName(c.width) << ", " << c.input.size() << " bytes"; }

std::string CaseName(const testing::TestParamInfo<NumberCase> &info) {
    return std::string(ReaderName(info.param.width)) + "_" + std::to_string(info.param.input.size()) + "Bytes";
}

// After the number the end is set exactly when the input ran out.  The
// host is read a second time only when the input ends after a byte of the
// number: once the end is met, no later byte of the number is read.
void ExpectEndHandling(const pcxtest::MemoryFile &file, const Reader &reader, size_t needed, size_t given) {
    EXPECT_EQ(reader.AtEnd(), given < needed);
    const uint64_t reads = given == 0 || given >= needed ? 1 : 2;
    EXPECT_EQ(file.CallCount(pcxtest::FileRoutine::Read), reads);
}

class LittleEndian : public ReaderTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(LittleEndian, ReadsLowByteFirst) {
    const NumberCase &c = GetParam();
    pcxtest::MemoryFile file(c.input);
    Reader reader(file);
    EXPECT_EQ(c.width == 2 ? pcx::ReadWordLe(reader.instance) : pcx::ReadDwordLe(reader.instance), c.expected);
    ExpectEndHandling(file, reader, c.width, c.input.size());
}

// b0 + 256 b1 (+ 65536 b2 + 16777216 b3) modulo 2^32, a byte at the end -1.
INSTANTIATE_TEST_SUITE_P(Inputs, LittleEndian,
                         testing::Values(NumberCase{2, {0x34, 0x12}, 0x1234}, NumberCase{2, {0x34}, 0xFF34},
                                         NumberCase{2, {}, 0xFEFF},  // -257
                                         NumberCase{4, {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
                                         NumberCase{4, {0x01, 0x02, 0x03}, 0xFF030201u},
                                         NumberCase{4, {0x01, 0x02}, 0xFEFF0201u},
                                         NumberCase{4, {0x01}, 0xFEFEFF01u}, NumberCase{4, {}, 0xFEFEFEFFu}),
                         CaseName);

// Bytes from 0x80 up enter as their values, not sign-extended.
TEST_F(ReaderTest, HighBytesEnterUnsigned) {
    pcxtest::MemoryFile file({0xFF, 0xFE, 0x80, 0x81, 0xC0, 0xFF});
    Reader reader(file);
    EXPECT_EQ(pcx::ReadWordLe(reader.instance), 0xFEFFu);
    EXPECT_EQ(pcx::ReadDwordLe(reader.instance), 0xFFC08180u);
    EXPECT_FALSE(reader.AtEnd());
}

}  // namespace
