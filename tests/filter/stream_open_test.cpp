// VwStreamOpen and VwStreamClose: the OpenInfo answer byte for byte, the
// stream's starting state, and the section buffers they release.
// Internal test: looks into the instance's stream state.
#include <array>
#include <cstring>
#include <string>

#include "instance/filter_instance.h"
#include "testkit/event_recorder.h"
#include "pcxfilter/hostkit/session.h"
#include "tests/filter/filter_support.h"

namespace {

using filtertest::ModuleInstance;

// Fills the answer record before the call. Bytes the module does not write keep this value, which
// tells them apart from bytes it sets to zero.
constexpr uint8_t kHostByte = 0xA5;

struct OpenCase {
    uint16_t fileId;
    const char *name;  // null: no name is written
};

// Found by GoogleTest when it prints a parameter. Without it the raw bytes of the struct would be
// shown, including a pointer that can differ from run to run.
void PrintTo(const OpenCase &c, std::ostream *out) { *out << "file id " << c.fileId; }

class OpenInfoAnswer : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenInfoAnswer, WritesKindVersionAndTheNameOnly) {
    const OpenCase &c = GetParam();
    ModuleInstance host;
    // Plain bytes, so that the answer can be compared whole, gaps included. The alignment is
    // needed because the same memory is handed over as an OpenInfo.
    alignas(OpenInfo) std::array<uint8_t, 80> record;
    record.fill(kHostByte);
    const int32_t result =
        host.routines.streamOpen(host.reader, c.fileId, nullptr, reinterpret_cast<OpenInfo *>(record.data()),
                                 host.instance);
    EXPECT_EQ(result, 0);

    std::array<uint8_t, 80> expected;
    expected.fill(kHostByte);
    // Spelled out as bytes so that the place of each value is checked along with the value. Bytes
    // 8 to 23 lie between these and the name and must keep the filling.
    const uint8_t kindAndVersion[8] = {0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
    std::memcpy(expected.data(), kindAndVersion, sizeof kindAndVersion);
    // The name starts at byte 24 and is written with its terminator but without padding: "PCX"
    // changes bytes 24 to 27, and 28 to 79 stay 0xA5. For an id without a name the answer ends
    // after the first eight bytes.
    if (c.name != nullptr)
        std::memcpy(expected.data() + 24, c.name, std::strlen(c.name) + 1);
    EXPECT_EQ(record, expected);
}

// Three ids with a name and three without: zero, the direct neighbour of a known id, and the
// largest 16-bit value. An unknown id still opens with result 0.
INSTANTIATE_TEST_SUITE_P(FileIds, OpenInfoAnswer,
                         testing::Values(OpenCase{1502, "PCX"}, OpenCase{5002, "Ami Pro Snapshot"},
                                         OpenCase{1539, "DCX"}, OpenCase{0, nullptr}, OpenCase{1503, nullptr},
                                         OpenCase{65535, nullptr}),
                         [](const testing::TestParamInfo<OpenCase> &info) {
                             // Test names may hold letters and digits but no spaces, so the id is
                             // used and not the format's name; "Ami Pro Snapshot" would be
                             // refused.
                             return "Id" + std::to_string(info.param.fileId);
                         });

// The instance's bytes, padding included.
std::vector<uint8_t> BytesOf(const FilterInstance *instance) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(instance);
    return std::vector<uint8_t>(bytes, bytes + sizeof(FilterInstance));
}

// An instance of the module's own objects, its stream left in a state a
// finished multi-page file could leave.
class OpenState : public testing::Test {
protected:
    // The fields set below get values other than those a fresh open leaves, so each one that
    // opening resets, and each one it must not touch, can be told from its starting state.
    void SetUp() override {
        instance = VwAllocProc();
        ASSERT_NE(instance, nullptr);
        VwLocalUp(file.hostFile(), &reader, instance);
        instance->saveBlock.savedPosition = 0x1234;
        instance->saveBlock.lineIndex = 17;
        instance->saveBlock.sectionIndex = 3;
        instance->saveBlock.endOfInput = 1;
        instance->stream.loadedSection = 2;
        instance->stream.sectionCount = 4;
        instance->stream.fileId = FileIdDcx;
        instance->stream.pageOffset = 0x400;
        instance->stream.nextPageOffset = 0x800;
        instance->image.width = 16;
        instance->image.height = 9;
        instance->header.kind = KindBilevel;
        // Two different pointers that are not null, so losing or swapping the user values would
        // show in the byte comparison.
        VwSetUser(&file, this, instance);
    }
    // Closing comes first because it releases the section's buffers through the instance; a test
    // may therefore end with a section still loaded. The reader and the instance follow.
    void TearDown() override {
        VwStreamClose(reader, instance);
        HostFile *handedBack = nullptr;
        VwLocalDown(reader, &handedBack);
        VwFreeProc(instance);
    }

    pcxtest::MemoryFile file{filtertest::BilevelPcx(2)};
    FilterInstance *instance = nullptr;
    LocalReader *reader = nullptr;
};

TEST_F(OpenState, OpenStartsTheStreamAndChangesNothingElse) {
    FilterInstance expected;
    // Copied as raw bytes so that the padding matches too, since the comparison below covers it.
    std::memcpy(static_cast<void *>(&expected), instance, sizeof expected);
    // These six assignments are everything opening may change. The rest must survive: the saved
    // position stays 0x1234, the line index 17, and the page offsets, image and header keep what
    // the earlier file left.
    expected.reader = reader;
    expected.stream.fileId = 5002;
    // Means that no section is loaded. Zero would not do, as it is the index of the first section.
    expected.stream.loadedSection = -1;
    expected.saveBlock.sectionIndex = 0;
    expected.stream.sectionCount = 1;
    expected.saveBlock.endOfInput = 0;

    OpenInfo info{};
    EXPECT_EQ(VwStreamOpen(reader, 5002, nullptr, &info, instance), 0);
    EXPECT_EQ(BytesOf(instance), BytesOf(&expected));
    // Opening does not touch the host's file; the header is read when a section is loaded.
    EXPECT_TRUE(file.calls().empty());
}

TEST_F(OpenState, UnknownIdIsKeptAsGiven) {
    OpenInfo info{};
    EXPECT_EQ(VwStreamOpen(reader, 65535, nullptr, &info, instance), 0);
    EXPECT_EQ(instance->stream.fileId, 65535u);
    EXPECT_EQ(instance->stream.loadedSection, -1);
}

TEST_F(OpenState, EveryStreamRoutineTakesTheReaderItIsGiven) {
    OpenInfo info{};
    VwStreamOpen(reader, FileIdPcx, nullptr, &info, instance);
    LocalReader *other = nullptr;
    VwLocalUp(file.hostFile(), &other, instance);
    // The instance was opened with the first reader, yet the close is given the other one. The
    // instance must follow the argument and not what it remembers.
    VwStreamClose(other, instance);
    EXPECT_EQ(instance->reader, other);
    // Points the instance back to the fixture's reader before the other one is released, so it is
    // not left holding a reader that is gone.
    VwStreamClose(reader, instance);
    EXPECT_EQ(instance->reader, reader);
    HostFile *handedBack = nullptr;
    VwLocalDown(other, &handedBack);
}

TEST_F(OpenState, CloseReleasesTheBuffersAndForgetsEveryReferenceIntoThem) {
    OpenInfo info{};
    VwStreamOpen(reader, FileIdPcx, nullptr, &info, instance);
    VwStreamSection(reader, instance);
    // Makes sure there is something to release; otherwise the null checks after the close would
    // pass on a section that was never loaded.
    ASSERT_NE(instance->planeBuffer, nullptr);
    ASSERT_NE(instance->planeRows[0], nullptr);
    // Closing keeps the number of the loaded section although its buffers are gone. Setting it
    // back to -1 is left to the next open.
    const int16_t loaded = instance->stream.loadedSection;
    EXPECT_EQ(VwStreamClose(reader, instance), 0);
    EXPECT_EQ(instance->planeBuffer, nullptr);
    EXPECT_EQ(instance->lineBuffer, nullptr);
    for (const uint8_t *row : instance->planeRows)
        EXPECT_EQ(row, nullptr);
    EXPECT_EQ(instance->outputLine, nullptr);
    EXPECT_EQ(instance->stream.loadedSection, loaded);
}

// Through the module, counting the process heap's blocks.  A DCX page's
// header is found through the page directory wherever the reader stands,
// so every load of section 0 reads the same header.

class StreamBuffers : public testing::Test {
protected:
    // Two pages of different length, two lines and three, so the number of lines tells which page
    // was loaded.
    StreamBuffers() : file(pcxtest::DcxFile({filtertest::BilevelPcx(2), filtertest::BilevelPcx(3)})) {}

    // Declared in this order because the session uses both the file and the recorder: members are
    // built from top to bottom and destroyed in reverse, so the session goes first.
    pcxtest::MemoryFile file;
    pcxtest::EventRecorder host;
    pcxhost::Session session{pcxtest::Routines(), file.hostFile(), &host};
};

TEST_F(StreamBuffers, ReopeningReleasesTheBuffersTheLoadedSectionHolds) {
    // Taken with the session already up, so its instance and reader are part of the count and what
    // comes on top belongs to the section.
    const int64_t withoutSection = ProcessHeapLiveBlocks();
    for (int open = 0; open < 3; ++open) {
        session.Open(FileIdDcx);
        // From the second round on, the open finds the previous round's section still loaded. The
        // count being back at its start shows that the open itself released those buffers, with no
        // close in between.
        EXPECT_EQ(ProcessHeapLiveBlocks(), withoutSection) << "open " << open;
        session.Section();
        // Asks for more blocks and not for a certain number, so the test does not depend on how
        // many buffers a section needs.
        EXPECT_GT(ProcessHeapLiveBlocks(), withoutSection) << "open " << open;
    }
    EXPECT_EQ(host.Count(pcxtest::EventKind::Abort), 0);
}

TEST_F(StreamBuffers, CloseTwiceReleasesOnceAndAnswersZero) {
    const int64_t withoutSection = ProcessHeapLiveBlocks();
    session.Open(FileIdDcx);
    session.Section();
    const pcxhost::EntryRoutines &routines = pcxtest::Routines();
    EXPECT_EQ(routines.streamClose(session.reader(), session.instance()), 0);
    EXPECT_EQ(ProcessHeapLiveBlocks(), withoutSection);
    EXPECT_EQ(routines.streamClose(session.reader(), session.instance()), 0);
    // A buffer released twice would take the count below its start; an unchanged count shows that
    // the second close found nothing left to release.
    EXPECT_EQ(ProcessHeapLiveBlocks(), withoutSection);
}

TEST_F(StreamBuffers, CloseWithNothingLoadedCallsNothing) {
    session.Open(FileIdDcx);
    session.Close();
    session.Close();
    EXPECT_TRUE(file.calls().empty());
    EXPECT_TRUE(host.events.empty());
}

// Section 0 was loaded before the close; the new stream loads it again.
TEST_F(StreamBuffers, OpenAfterCloseLoadsTheFirstSectionAgain) {
    const int64_t withoutSection = ProcessHeapLiveBlocks();
    session.Open(FileIdDcx);
    session.Section();
    // Kept as a copy, because loading the section again brings a new header.
    const BitmapHeader first = host.LastHeader();
    session.Close();
    session.Open(FileIdDcx);
    session.Section();
    // The close leaves the loaded section's number in place, so without the reset in the open the
    // module could take section 0 for loaded and go on without buffers.
    EXPECT_GT(ProcessHeapLiveBlocks(), withoutSection);
    const BitmapHeader again = host.LastHeader();
    EXPECT_EQ(std::memcmp(&again, &first, sizeof first), 0);
    session.Read();
    // One read delivers the whole page, and the first page has two lines.
    EXPECT_EQ(host.Lines().size(), 2u);
    EXPECT_EQ(host.Count(pcxtest::EventKind::Abort), 0);
}

}  // namespace
