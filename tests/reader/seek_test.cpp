// Seeks: inside the buffer they call nothing, outside it they empty the
// reader and seek the file; positions are unsigned 32-bit numbers, so
// inputs up to 4 GiB - 1 can be addressed.
// Internal test: calls the module's seeks.
#include <string>

#include "tests/reader/reader_support.h"

namespace {

using namespace readertest;

class Seeking : public ReaderTest {};

TEST_F(Seeking, AbsoluteInsideTheBufferCallsNothingAndClearsTheEnd) {
    pcxtest::MemoryFile file(Counting(10));
    Reader reader(file);
    reader.Next(5);
    reader.instance->saveBlock.endOfInput = 1;
    file.ClearCalls();
    EXPECT_EQ(reader.SeekAbsolute(3), 0);
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.Position(), 3u);
    EXPECT_EQ(reader.Next(), 3);
    EXPECT_TRUE(file.calls().empty());
}

// bufferPos + filled is the first position behind the buffer.
TEST_F(Seeking, AbsoluteJustBehindTheBufferEmptiesItAndSeeksTheFile) {
    pcxtest::MemoryFile file(Counting(3000));
    Reader reader(file);
    reader.Next();
    file.ClearCalls();
    EXPECT_EQ(reader.SeekAbsolute(2048), 0);
    EXPECT_EQ(file.calls(), (Calls{Seek(FileSeekStart, 2048)}));
    EXPECT_EQ(reader.reader->filled, 0u);
    EXPECT_EQ(reader.reader->remaining, 0);
    EXPECT_EQ(reader.Position(), 2048u);
    file.ClearCalls();
    EXPECT_EQ(reader.Next(), 2048 & 0xFF);
    EXPECT_EQ(file.calls(), (Calls{Info(), Tell64(2048), Read(2048, 952)}));
}

// Every seek goes through the 32-bit fileSeek, also on a wide host file; a
// failed one leaves the reader empty at the position asked for, and the
// next refill seeks again.
TEST_F(Seeking, FailingAbsoluteSeekLeavesTheReaderEmptyAtTheTarget) {
    pcxtest::MemoryFile file(Counting(3000));
    file.FailCall(pcxtest::FileRoutine::Seek, 1);
    Reader reader(file);
    reader.Next(11);
    file.ClearCalls();
    EXPECT_EQ(reader.SeekAbsolute(2500), -1);
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.Position(), 2500u);
    EXPECT_EQ(reader.Next(), 2500 & 0xFF);
    EXPECT_EQ(file.calls(), (Calls{Failed(Seek(FileSeekStart, 2500)), Info(), Tell64(2048), Seek64(2500),
                                   Read(2048, 500)}));
}

TEST_F(Seeking, FromTheCurrentPositionLeavesTheEndFlagAlone) {
    pcxtest::MemoryFile file(Counting(30));
    Reader reader(file);
    reader.Next(2);
    reader.instance->saveBlock.endOfInput = 1;
    file.ClearCalls();
    EXPECT_EQ(reader.SeekFrom(8, pcx::SeekOrigin::Current), 0);
    EXPECT_EQ(reader.Position(), 10u);
    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(file.calls().empty());
    reader.SeekAbsolute(reader.Position());
    EXPECT_EQ(reader.Next(), 10);
}

TEST_F(Seeking, FromTheCurrentPositionBackwards) {
    pcxtest::MemoryFile file(Counting(30));
    Reader reader(file);
    reader.Next(20);
    EXPECT_EQ(reader.SeekFrom(-15, pcx::SeekOrigin::Current), 0);
    EXPECT_EQ(reader.Next(), 5);
}

// The input's size is never inside the buffer: the reader empties and
// seeks to it from the start.
TEST_F(Seeking, FromTheEndOfA5000ByteInput) {
    pcxtest::MemoryFile file(Counting(5000));
    Reader reader(file);
    EXPECT_EQ(reader.SeekFrom(0, pcx::SeekOrigin::End), 0);
    EXPECT_EQ(file.calls(), (Calls{Seek(FileSeekEnd, 0), Tell(5000), Seek(FileSeekStart, 5000)}));
    EXPECT_EQ(reader.Position(), 5000u);
    EXPECT_EQ(reader.Next(), kEnd);
}

// Any starting point but the current position and the end is the start.
TEST_F(Seeking, OtherStartingPointsCountFromTheStart) {
    for (const uint16_t origin : {0, 3, 65535}) {
        pcxtest::MemoryFile file(Counting(30));
        Reader reader(file);
        reader.Next(20);
        file.ClearCalls();
        EXPECT_EQ(reader.SeekFrom(7, static_cast<pcx::SeekOrigin>(origin)), 0) << "origin " << origin;
        EXPECT_EQ(reader.Next(), 7) << "origin " << origin;
        EXPECT_TRUE(file.calls().empty()) << "origin " << origin;
    }
}

// Large inputs: a file that reports a size beyond the bytes it holds; each
// byte there reads as the low byte of its position.
struct LargeCase {
    const char *name;
    bool wide;
};

void PrintTo(const LargeCase &c, std::ostream *out) { *out << c.name; }

class LargeInput : public ReaderTest, public testing::WithParamInterface<LargeCase> {
protected:
    FileCall TellAt(int64_t position) const { return GetParam().wide ? Tell64(position) : Tell(position); }
    void Configure(pcxtest::MemoryFile &file, uint64_t size) const {
        file.SetVirtualSize(size);
        file.SetWithout64BitRoutines(!GetParam().wide);
    }
};

TEST_P(LargeInput, PositionsFrom2To31On) {
    pcxtest::MemoryFile file;
    Configure(file, 3ull << 30);
    Reader reader(file);
    const uint32_t target = 0x80000010u;
    EXPECT_EQ(reader.SeekAbsolute(target), 0);
    EXPECT_EQ(reader.Next(), 0x10);
    EXPECT_EQ(reader.Next(), 0x11);
    EXPECT_EQ(reader.Position(), target + 2);
    EXPECT_EQ(file.calls(), (Calls{Seek(FileSeekStart, static_cast<int32_t>(target)), Info(), TellAt(target),
                                   Read(2048, 2048)}));
    file.ClearCalls();
    // Back into the buffer, to its last byte, and on behind it.
    EXPECT_EQ(reader.SeekAbsolute(target + 1), 0);
    EXPECT_EQ(reader.Next(), 0x11);
    EXPECT_EQ(reader.SeekFrom(2045, pcx::SeekOrigin::Current), 0);
    EXPECT_EQ(reader.Next(), (target + 2047) & 0xFF);
    EXPECT_TRUE(file.calls().empty());
    EXPECT_EQ(reader.Next(), (target + 2048) & 0xFF);
    EXPECT_EQ(reader.Position(), target + 2049);
    EXPECT_EQ(file.calls(), (Calls{Info(), TellAt(target + 2048), Read(2048, 2048)}));
}

// The last bytes of a 4 GiB - 1 input, then its end.
TEST_P(LargeInput, TheLastPositionsBefore2To32) {
    pcxtest::MemoryFile file;
    Configure(file, 0xFFFFFFFFull);
    Reader reader(file);
    EXPECT_EQ(reader.SeekAbsolute(0xFFFFFFF0u), 0);
    for (uint32_t position = 0xFFFFFFF0u; position < 0xFFFFFFFFu; ++position)
        ASSERT_EQ(reader.Next(), position & 0xFF);
    EXPECT_EQ(reader.Position(), 0xFFFFFFFFu);
    EXPECT_EQ(file.calls(), (Calls{Seek(FileSeekStart, static_cast<int32_t>(0xFFFFFFF0u)), Info(),
                                   TellAt(0xFFFFFFF0u), Read(2048, 15)}));
    file.ClearCalls();

    EXPECT_EQ(reader.SeekAbsolute(0xFFFFFFF8u), 0);
    EXPECT_EQ(reader.Next(7), (std::vector<uint16_t>{0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}));
    EXPECT_TRUE(file.calls().empty());
    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_EQ(reader.Position(), 0xFFFFFFFFu);
    EXPECT_EQ(file.calls(), (Calls{Info(), TellAt(0xFFFFFFFFu), Read(2048, 0)}));
    file.ClearCalls();

    EXPECT_EQ(reader.SeekFrom(0, pcx::SeekOrigin::End), 0);
    EXPECT_EQ(reader.Position(), 0xFFFFFFFFu);
    EXPECT_EQ(file.calls(),
              (Calls{Seek(FileSeekEnd, 0), Tell(0xFFFFFFFFu), Seek(FileSeekStart, static_cast<int32_t>(0xFFFFFFFFu))}));
}

INSTANTIATE_TEST_SUITE_P(Roads, LargeInput, testing::Values(LargeCase{"Wide", true}, LargeCase{"Narrow", false}),
                         [](const testing::TestParamInfo<LargeCase> &info) { return std::string(info.param.name); });

}  // namespace
