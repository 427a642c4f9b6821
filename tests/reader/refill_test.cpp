// The reader's refills: which host routines it calls, with which arguments,
// on the 64-bit and the 32-bit road, with short, failing and overclaiming
// hosts, and what the decoder gets meanwhile.
// Internal test: looks into the module's reader.
#include <algorithm>
#include <functional>
#include <string>

#include "tests/reader/reader_support.h"

namespace {

using namespace readertest;

class Refill : public ReaderTest {};

// The 32-bit road over 10 bytes: the first byte refills (no seek, as the
// file stands at 0), nine come from the buffer, the eleventh refills to
// nothing and sets the end, the twelfth calls nothing.
TEST_F(Refill, TenBytesThroughA2048ByteBuffer) {
    pcxtest::MemoryFile file(Counting(10));
    file.SetWithout64BitRoutines(true);
    Reader reader(file);

    EXPECT_EQ(reader.Next(), 0);
    EXPECT_EQ(file.calls(), (Calls{Info(), Tell(0), Read(kDefaultBuffer, 10)}));
    file.ClearCalls();
    for (uint16_t byte = 1; byte < 10; ++byte)
        EXPECT_EQ(reader.Next(), byte);
    EXPECT_TRUE(file.calls().empty());
    EXPECT_EQ(reader.Position(), 10u);

    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Position(), 10u);
    EXPECT_EQ(file.calls(), (Calls{Info(), Tell(10), Read(kDefaultBuffer, 0)}));
    file.ClearCalls();

    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_TRUE(file.calls().empty());
    EXPECT_EQ(reader.Position(), 10u);
}

// Which road a host file's slots and its answer to request 24 choose.
struct Road {
    const char *name;
    std::function<void(pcxtest::MemoryFile &)> configure;
    bool wide;           // fileTell64 and fileSeek64 position the file
    int32_t infoAnswer;  // to request 24

    FileCall InfoCall() const {
        FileCall call = Info();
        call.result = infoAnswer;
        return call;
    }
    FileCall TellAt(int64_t position) const { return wide ? Tell64(position) : Tell(position); }
    FileCall SeekTo(int64_t position) const {
        return wide ? Seek64(position) : Seek(FileSeekStart, static_cast<int32_t>(position));
    }
};

void PrintTo(const Road &road, std::ostream *out) { *out << road.name; }

const Road kRoads[] = {
    {"Wide", [](pcxtest::MemoryFile &) {}, true, 0},
    {"WithoutBothSlots", [](pcxtest::MemoryFile &file) { file.SetWithout64BitRoutines(true); }, false, 0},
    {"WithoutSeek64", [](pcxtest::MemoryFile &file) { file.hostFile()->fileSeek64 = nullptr; }, false, 0},
    {"WithoutTell64", [](pcxtest::MemoryFile &file) { file.hostFile()->fileTell64 = nullptr; }, false, 0},
    {"InfoAnswersOne", [](pcxtest::MemoryFile &file) { file.SetInfoAnswer(1); }, false, 1},
};

class RefillRoad : public ReaderTest, public testing::WithParamInterface<Road> {};

// 3,000 bytes: the second refill starts at 2,048 and gets 952 bytes, the
// third starts at 3,000 and gets nothing.  The file always stands where the
// buffer ends, so nothing is sought.
TEST_P(RefillRoad, ReadsBlockAfterBlockWithoutSeeking) {
    const Road &road = GetParam();
    pcxtest::MemoryFile file(Counting(3000));
    road.configure(file);
    Reader reader(file);
    for (uint32_t position = 0; position < 3000; ++position)
        ASSERT_EQ(reader.Next(), position & 0xFF) << "position " << position;
    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_EQ(reader.Position(), 3000u);
    const FileCall info = road.InfoCall();
    const Calls expected = {info, road.TellAt(0),    Read(kDefaultBuffer, 2048), info, road.TellAt(2048),
                            Read(kDefaultBuffer, 952), info, road.TellAt(3000), Read(kDefaultBuffer, 0)};
    EXPECT_EQ(file.calls(), expected);
}

// A seek from the end whose target lies in the buffer moves the cursor and
// leaves the file at the target; the next refill puts it back at the
// buffer's end.
TEST_P(RefillRoad, PutsTheFileBackWhereTheBufferEnds) {
    const Road &road = GetParam();
    pcxtest::MemoryFile file(Counting(30));
    file.SetReadChunk(10);
    road.configure(file);
    Reader reader(file);
    EXPECT_EQ(reader.Next(), 0);
    EXPECT_EQ(reader.SeekFrom(-25, pcx::SeekOrigin::End), 0);
    file.ClearCalls();
    EXPECT_EQ(reader.Next(5), (std::vector<uint16_t>{5, 6, 7, 8, 9}));
    EXPECT_TRUE(file.calls().empty());
    EXPECT_EQ(reader.Next(), 10);
    EXPECT_EQ(file.calls(), (Calls{road.InfoCall(), road.TellAt(5), road.SeekTo(10), Read(kDefaultBuffer, 10)}));
    EXPECT_EQ(reader.Position(), 11u);
}

INSTANTIATE_TEST_SUITE_P(Roads, RefillRoad, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

// One host routine failing in the same sequence: 30 bytes read 10 at a
// time; a byte; a seek 25 bytes before the end (into the buffer); six bytes,
// the last of which refills from 10 after putting the file back there.
struct FailureCase {
    const char *name;
    bool wide;
    FileRoutine failing;
    uint64_t failingCall;
    int32_t seekResult;
    std::vector<uint16_t> values;
    Calls calls;
    uint32_t position;
};

void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

const FileCall kInfoFailed = Failed(Info());

const FailureCase kFailures[] = {
    {"NothingFails", true, FileRoutine::Read, 0, 0, {0, 5, 6, 7, 8, 9, 10},
     {Info(), Tell64(0), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Tell64(5), Seek64(10), Read(2048, 10)},
     11},
    // The failed read looks like the end of the input; the seek from the end
    // finds the buffer empty and seeks the file, and the end flag stays.
    {"FirstRead", true, FileRoutine::Read, 1, 0, {kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd},
     {Info(), Tell64(0), Failed(Read(2048, 0)), Seek(2, -25), Tell(5), Seek(0, 5)},
     5},
    {"SecondRead", true, FileRoutine::Read, 2, 0, {0, 5, 6, 7, 8, 9, kEnd},
     {Info(), Tell64(0), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Tell64(5), Seek64(10),
      Failed(Read(2048, 0))},
     10},
    {"Seek64", true, FileRoutine::Seek64, 1, 0, {0, 5, 6, 7, 8, 9, kEnd},
     {Info(), Tell64(0), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Tell64(5), Failed(Seek64(10))},
     10},
    // A failed tell goes unnoticed: the position it leaves is 0.
    {"FirstTell64", true, FileRoutine::Tell64, 1, 0, {0, 5, 6, 7, 8, 9, 10},
     {Info(), Failed(Tell64(0)), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Tell64(5), Seek64(10),
      Read(2048, 10)},
     11},
    {"SecondTell64", true, FileRoutine::Tell64, 2, 0, {0, 5, 6, 7, 8, 9, 10},
     {Info(), Tell64(0), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Failed(Tell64(0)), Seek64(10),
      Read(2048, 10)},
     11},
    // An information request that fails sends that refill the 32-bit road.
    {"FirstInfo", true, FileRoutine::Info, 1, 0, {0, 5, 6, 7, 8, 9, 10},
     {kInfoFailed, Tell(0), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Tell64(5), Seek64(10), Read(2048, 10)},
     11},
    // The seek to the end fails: the reader is unchanged.
    {"SeekToTheEnd", false, FileRoutine::Seek, 1, -1, {0, 1, 2, 3, 4, 5, 6},
     {Info(), Tell(0), Read(2048, 10), Failed(Seek(2, -25))},
     7},
    {"RefillSeek", false, FileRoutine::Seek, 2, 0, {0, 5, 6, 7, 8, 9, kEnd},
     {Info(), Tell(0), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Tell(5), Failed(Seek(0, 10))},
     10},
    {"FirstTell", false, FileRoutine::Tell, 1, 0, {0, 5, 6, 7, 8, 9, 10},
     {Info(), Failed(Tell(0)), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Tell(5), Seek(0, 10), Read(2048, 10)},
     11},
    // The tell after the seek to the end fails: the reader is unchanged,
    // though the file has moved.
    {"TellAfterTheEnd", false, FileRoutine::Tell, 2, -1, {0, 1, 2, 3, 4, 5, 6},
     {Info(), Tell(0), Read(2048, 10), Seek(2, -25), Failed(Tell(0))},
     7},
    {"RefillTell", false, FileRoutine::Tell, 3, 0, {0, 5, 6, 7, 8, 9, 10},
     {Info(), Tell(0), Read(2048, 10), Seek(2, -25), Tell(5), Info(), Failed(Tell(0)), Seek(0, 10), Read(2048, 10)},
     11},
};

class FailingHost : public ReaderTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailingHost, LooksLikeTheEndOfTheInput) {
    const FailureCase &c = GetParam();
    pcxtest::MemoryFile file(Counting(30));
    file.SetReadChunk(10);
    file.SetWithout64BitRoutines(!c.wide);
    file.FailCall(c.failing, c.failingCall);
    Reader reader(file);
    std::vector<uint16_t> values = {reader.Next()};
    EXPECT_EQ(reader.SeekFrom(-25, pcx::SeekOrigin::End), c.seekResult);
    for (uint16_t value : reader.Next(6))
        values.push_back(value);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(file.calls(), c.calls);
    EXPECT_EQ(reader.Position(), c.position);
    EXPECT_EQ(reader.AtEnd(), c.values.back() == kEnd);
}

INSTANTIATE_TEST_SUITE_P(Routines, FailingHost, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The description's first failure: nothing read, the end set, position 0.
TEST_F(Refill, FailingFirstReadLeavesThePositionAtZero) {
    pcxtest::MemoryFile file(Counting(10));
    file.FailCall(FileRoutine::Read, 1);
    Reader reader(file);
    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Position(), 0u);
}

TEST_F(Refill, ShortReadsAreNoError) {
    pcxtest::MemoryFile file(Counting(250));
    file.SetReadChunk(100);
    Reader reader(file);
    for (uint32_t position = 0; position < 250; ++position)
        ASSERT_EQ(reader.Next(), position & 0xFF);
    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_EQ(reader.Position(), 250u);
    const Calls expected = {Info(), Tell64(0),   Read(2048, 100), Info(), Tell64(100), Read(2048, 100),
                            Info(), Tell64(200), Read(2048, 50),  Info(), Tell64(250), Read(2048, 0)};
    EXPECT_EQ(file.calls(), expected);
}

// A host file that fills what it is asked for and claims 512 bytes more,
// also when its read fails.
class OverclaimingFile {
public:
    explicit OverclaimingFile(std::vector<uint8_t> bytes) : inner(std::move(bytes)) {
        record.file = *inner.hostFile();
        record.owner = this;
        record.file.fileRead = &Read;
        record.file.fileSeek = &Seek;
        record.file.fileTell = &Tell;
        record.file.fileInfo = &Info;
        record.file.fileSeek64 = &Seek64;
        record.file.fileTell64 = &Tell64;
    }
    HostFile *hostFile() { return &record.file; }

    pcxtest::MemoryFile inner;

private:
    struct Record {
        HostFile file;
        OverclaimingFile *owner;
    };
    static HostFile *Inner(HostFile *file) { return reinterpret_cast<Record *>(file)->owner->inner.hostFile(); }
    static int32_t VW_CALL Read(HostFile *file, void *dst, uint32_t want, uint32_t *got) {
        HostFile *inner = Inner(file);
        *got = 0;
        const int32_t result = inner->fileRead(inner, dst, want, got);
        std::fill(static_cast<uint8_t *>(dst) + *got, static_cast<uint8_t *>(dst) + want, 0xEE);
        *got = want + 512;
        return result;
    }
    static int32_t VW_CALL Seek(HostFile *file, uint32_t origin, int32_t offset) {
        return Inner(file)->fileSeek(Inner(file), origin, offset);
    }
    static int32_t VW_CALL Tell(HostFile *file, uint32_t *pos) { return Inner(file)->fileTell(Inner(file), pos); }
    static int32_t VW_CALL Info(HostFile *file, uint32_t request, uintptr_t zero) {
        return Inner(file)->fileInfo(Inner(file), request, zero);
    }
    static int32_t VW_CALL Seek64(HostFile *file, uint32_t origin, int64_t offset) {
        return Inner(file)->fileSeek64(Inner(file), origin, offset);
    }
    static int32_t VW_CALL Tell64(HostFile *file, int64_t *pos) { return Inner(file)->fileTell64(Inner(file), pos); }

    Record record;
};

// The claim is taken at the buffer's size: the buffer's bytes are used,
// no byte behind it, and the next refill starts where the buffer ends.
TEST_F(Refill, HostClaimingMoreThanAskedIsTakenAtTheBufferSize) {
    OverclaimingFile file(Counting(5000));
    Reader reader(file.hostFile());
    for (uint32_t position = 0; position < 2048; ++position)
        ASSERT_EQ(reader.Next(), position & 0xFF);
    EXPECT_EQ(reader.Position(), 2048u);
    EXPECT_EQ(file.inner.calls().size(), 3u);
    EXPECT_EQ(reader.Next(), 2048 & 0xFF);
    EXPECT_EQ(file.inner.calls(), (Calls{Info(), Tell64(0), Read(2048, 2048), Info(), Tell64(2048), Read(2048, 2048)}));
}

// A failed read is empty, whatever count the host stored.
TEST_F(Refill, FailedReadIsEmptyWhateverCountTheHostStored) {
    OverclaimingFile file(Counting(5000));
    file.inner.FailCall(FileRoutine::Read, 1);
    Reader reader(file.hostFile());
    EXPECT_EQ(reader.Next(), kEnd);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.reader->filled, 0u);
    EXPECT_EQ(reader.Position(), 0u);
}

}  // namespace
