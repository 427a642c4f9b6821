// The reader's life: its buffer size from option 112, its creation and
// destruction through VwLocalUp and VwLocalDown, and what a host gets when
// the reader could not be created.
// Internal test: looks into the module's reader.
#include <string>

#include "decode/input.h"
#include "testkit/event_recorder.h"
#include "testkit/image_writer.h"
#include "testkit/module_loader.h"
#include "tests/reader/reader_support.h"

namespace {

using namespace readertest;

// The size of the first read the reader asks the host for.
uint32_t FirstReadSize() {
    pcxtest::MemoryFile file(Counting(10));
    Reader reader(file);
    reader.Next();
    EXPECT_EQ(reader.reader->bufferSize, file.calls().at(2).first);
    return static_cast<uint32_t>(file.calls().at(2).first);
}

struct OptionCase {
    const char *name;
    bool given;
    uint32_t kilobytes;
    uint32_t readSize;
};

void PrintTo(const OptionCase &c, std::ostream *out) { *out << c.name; }

class ReadBufferOption : public ReaderTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(ReadBufferOption, SizesEveryRead) {
    if (GetParam().given)
        SetReadBufferKb(GetParam().kilobytes);
    EXPECT_EQ(FirstReadSize(), GetParam().readSize);
}

// 0 and the sizes whose byte count does not fit the reader's signed 32-bit
// counts (2^31 bytes and up; 4 GiB wraps to 0) take the default.
INSTANTIATE_TEST_SUITE_P(Answers, ReadBufferOption,
                         testing::Values(OptionCase{"Absent", false, 0, 2048}, OptionCase{"One", true, 1, 1024},
                                         OptionCase{"Sixteen", true, 16, 16384},
                                         OptionCase{"Zero", true, 0, 2048},
                                         OptionCase{"TwoGiB", true, 2097152, 2048},
                                         OptionCase{"FourGiB", true, 4194304, 2048},
                                         OptionCase{"FourGiBAndOne", true, 4194305, 2048},
                                         OptionCase{"AllOnes", true, 0xFFFFFFFFu, 2048}),
                         [](const testing::TestParamInfo<OptionCase> &info) { return std::string(info.param.name); });

class ReaderLife : public ReaderTest {};

// The option is read afresh for every reader.
TEST_F(ReaderLife, EachReaderReadsTheOptionAnew) {
    SetReadBufferKb(4);
    EXPECT_EQ(FirstReadSize(), 4096u);
    UTClearGlobalOption(OptionReadBufferKb);
    EXPECT_EQ(FirstReadSize(), 2048u);
}

TEST_F(ReaderLife, LocalDownHandsBackTheFileAndReleasesEverything) {
    pcxtest::MemoryFile file(Counting(10));
    FilterInstance *instance = VwAllocProc();
    const int64_t before = ProcessHeapLiveBlocks();
    LocalReader *reader = nullptr;
    VwLocalUp(file.hostFile(), &reader, instance);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ProcessHeapLiveBlocks(), before + 2);
    EXPECT_EQ(reader->hostFile, file.hostFile());
    EXPECT_EQ(reader->remaining, 0);
    EXPECT_EQ(reader->filled, 0u);
    EXPECT_EQ(reader->bufferPos, 0);

    HostFile *handedBack = nullptr;
    EXPECT_NE(VwLocalDown(reader, &handedBack), 0);
    EXPECT_EQ(handedBack, file.hostFile());
    EXPECT_EQ(ProcessHeapLiveBlocks(), before);
    EXPECT_TRUE(file.calls().empty());
    VwFreeProc(instance);
}

// The record is the first allocation, the buffer the second; either
// failing leaves nothing allocated and no further allocation is tried.
TEST_F(ReaderLife, AllocationFailureGivesNullAndLeavesNothing) {
    for (const uint64_t failing : {1, 2}) {
        pcxtest::MemoryFile file(Counting(10));
        FilterInstance *instance = VwAllocProc();
        const int64_t before = ProcessHeapLiveBlocks();
        LocalReader *reader = reinterpret_cast<LocalReader *>(&file);  // overwritten with null
        ProcessHeapFailAllocation(failing, 0);
        VwLocalUp(file.hostFile(), &reader, instance);
        EXPECT_EQ(ProcessHeapAllocationCount(), failing);
        ProcessHeapFailAllocation(0, 0);
        EXPECT_EQ(reader, nullptr) << "allocation " << failing;
        EXPECT_EQ(ProcessHeapLiveBlocks(), before) << "allocation " << failing;
        EXPECT_TRUE(file.calls().empty());
        VwFreeProc(instance);
    }
}

// A null reader: the stream routines put a reader in its place that holds
// no data and reaches no file, so every read meets the end of the input.
TEST_F(ReaderLife, NullReaderReadsAsTheEndOfTheInput) {
    FilterInstance *instance = VwAllocProc();
    OpenInfo info{};
    VwStreamOpen(nullptr, FileIdPcx, nullptr, &info, instance);
    ASSERT_NE(instance->reader, nullptr);
    EXPECT_EQ(pcx::NextByte(instance), kEnd);
    EXPECT_TRUE(instance->saveBlock.endOfInput);
    EXPECT_EQ(pcx::ReaderPosition(instance->reader), 0u);
    EXPECT_EQ(pcx::SeekAbsolute(instance, 100), -1);
    EXPECT_FALSE(instance->saveBlock.endOfInput);
    EXPECT_EQ(pcx::ReaderPosition(instance->reader), 100u);
    EXPECT_EQ(pcx::ReadWordLe(instance), 0xFEFFu);
    EXPECT_EQ(pcx::SeekFrom(instance->reader, 0, pcx::SeekOrigin::End), -1);
    EXPECT_EQ(pcx::SeekFrom(instance->reader, 8, pcx::SeekOrigin::Current), -1);
    EXPECT_EQ(pcx::ReaderPosition(instance->reader), 108u);

    HostFile *handedBack = reinterpret_cast<HostFile *>(&info);  // overwritten with null
    EXPECT_EQ(VwLocalDown(nullptr, &handedBack), 0);
    EXPECT_EQ(handedBack, nullptr);
    VwStreamClose(nullptr, instance);
    VwFreeProc(instance);
}

// The same through the module: a host that got no reader goes on calling
// with null, and each routine returns as for an empty input.
TEST_F(ReaderLife, HostWithoutAReaderCanCallEveryStreamRoutine) {
    const pcxhost::EntryRoutines &routines = pcxtest::Routines();
    pcxtest::MemoryFile file(pcxtest::PcxFile(pcxtest::MakePcxImage(8, 2, 1, 8, {{1}, {2}})));
    FilterInstance *instance = routines.allocProc();
    const int64_t before = ProcessHeapLiveBlocks();
    LocalReader *reader = nullptr;
    ProcessHeapFailAllocation(1, 0);
    routines.localUp(file.hostFile(), &reader, instance);
    ProcessHeapFailAllocation(0, 0);
    ASSERT_EQ(reader, nullptr);

    pcxtest::EventRecorder host;
    host.breakAnswer = [](uint32_t) { return 1u; };
    pcxhost::RegisterOutputRoutines(routines, instance, &host);
    OpenInfo info{};
    EXPECT_EQ(routines.streamOpen(nullptr, FileIdPcx, nullptr, &info, instance), 0);
    EXPECT_EQ(routines.streamSection(nullptr, instance), 0);
    EXPECT_EQ(routines.streamRead(nullptr, instance), 0);
    EXPECT_EQ(routines.streamTell(nullptr, instance), 0);
    EXPECT_EQ(routines.streamSeek(nullptr, instance), 0);
    EXPECT_EQ(routines.streamClose(nullptr, instance), 0);
    HostFile *handedBack = file.hostFile();
    routines.localDown(nullptr, &handedBack);
    EXPECT_EQ(handedBack, nullptr);

    // The empty input's header is unreadable; its single line step ends the
    // read.  The host's file was never called.
    EXPECT_EQ(host.Count(pcxtest::EventKind::Abort), 1);
    EXPECT_EQ(host.Count(pcxtest::EventKind::ScanLine), 0);
    EXPECT_EQ(host.Count(pcxtest::EventKind::Break), 1);
    EXPECT_TRUE(file.calls().empty());
    EXPECT_EQ(ProcessHeapLiveBlocks(), before);
    routines.freeProc(instance);
}

}  // namespace
