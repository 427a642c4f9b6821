// The filter instance: its allocation and release, the user values that
// accompany every output call, the save block, and the independence of two
// instances.
// Internal test: looks into the instance's fields.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "instance/filter_instance.h"
#include "testkit/event_recorder.h"
#include "pcxfilter/hostkit/session.h"
#include "tests/filter/filter_support.h"

namespace {

using pcxtest::HeapFault;
using filtertest::ModuleInstance;

// Compared member by member, so a whole run of calls can be checked against an expected list with
// a single EXPECT_EQ.
struct UserValues {
    void *user1;
    void *user2;
    bool operator==(const UserValues &) const = default;
};

// Global because RecordSectionKind has nowhere else to put what it sees: the user values that
// could carry a pointer to a recorder are themselves under test. The tests share it, so the
// fixture clears it before each one.
std::vector<UserValues> userValuesSeen;

void VW_CALL RecordSectionKind(uint32_t, uint32_t, uint32_t, void *user1, void *user2) {
    userValuesSeen.push_back({user1, user2});
}

// Makes a pointer out of a plain number. The results are compared but not dereferenced, so they
// need not point at anything.
void *Value(uintptr_t value) { return reinterpret_cast<void *>(value); }

class UserValuesTest : public testing::Test {
protected:
    void SetUp() override { userValuesSeen.clear(); }
};

TEST_F(UserValuesTest, FreshInstancePassesZeros) {
    ModuleInstance host;
    host.Register<OutSectionKindFn>(OutSectionKind, &RecordSectionKind);
    host.Open();
    host.Section();
    EXPECT_EQ(userValuesSeen, (std::vector<UserValues>{{nullptr, nullptr}}));
}

TEST_F(UserValuesTest, SecondSetUserReplacesBoth) {
    ModuleInstance host;
    host.Register<OutSectionKindFn>(OutSectionKind, &RecordSectionKind);
    host.Open();
    host.routines.setUser(Value(0x1111), Value(0x2222), host.instance);
    host.Section();
    // UINTPTR_MAX sets every bit of the pointer, so a value cut short on its way through the
    // instance would no longer compare equal.
    host.routines.setUser(Value(0x3333), Value(UINTPTR_MAX), host.instance);
    host.Section();
    const std::vector<UserValues> expected = {{Value(0x1111), Value(0x2222)}, {Value(0x3333), Value(UINTPTR_MAX)}};
    EXPECT_EQ(userValuesSeen, expected);
}

TEST_F(UserValuesTest, EachInstancePassesItsOwn) {
    ModuleInstance first;
    ModuleInstance second;
    for (ModuleInstance *host : {&first, &second}) {
        host->Register<OutSectionKindFn>(OutSectionKind, &RecordSectionKind);
        host->Open();
    }
    // Both pairs are set before either section runs, and the sections then run in the opposite
    // order. If the pair were shared between instances, the later {3, 4} would be seen twice
    // instead of {3, 4} followed by {1, 2}.
    first.routines.setUser(Value(1), Value(2), first.instance);
    second.routines.setUser(Value(3), Value(4), second.instance);
    second.Section();
    first.Section();
    EXPECT_EQ(userValuesSeen, (std::vector<UserValues>{{Value(3), Value(4)}, {Value(1), Value(2)}}));
}

// Everything one instance reports, read one line per VwStreamRead.
std::vector<pcxtest::Event> SoloEvents(const pcxtest::Bytes &input) {
    pcxtest::MemoryFile file(input);
    pcxtest::EventRecorder host;
    // A break answer of 1 stops the read after the line just delivered, so the three reads below
    // take the three lines of the input one at a time.
    host.breakAnswer = [](uint32_t) { return 1u; };
    pcxhost::Session session(pcxtest::Routines(), file.hostFile(), &host);
    session.Open(FileIdPcx);
    session.Section();
    for (int line = 0; line < 3; ++line)
        session.Read();
    return host.events;
}

TEST(Instances, InterleavedInstancesReportAsEachAlone) {
    const pcxtest::Bytes firstInput = filtertest::BilevelPcx(3);
    // Built exactly like the first input, so the two files differ in their last byte alone.
    // Whatever leaks from one instance into the other has to show in the last line's data and not
    // in a different size or header.
    pcxtest::Bytes secondInput = filtertest::BilevelPcx(3);
    secondInput.back() ^= 0x0F;  // another last line

    pcxtest::MemoryFile firstFile(firstInput);
    pcxtest::MemoryFile secondFile(secondInput);
    pcxtest::EventRecorder firstHost;
    pcxtest::EventRecorder secondHost;
    firstHost.breakAnswer = secondHost.breakAnswer = [](uint32_t) { return 1u; };
    pcxhost::Session first(pcxtest::Routines(), firstFile.hostFile(), &firstHost);
    pcxhost::Session second(pcxtest::Routines(), secondFile.hostFile(), &secondHost);
    first.Open(FileIdPcx);
    second.Open(FileIdPcx);
    // The second instance loads its section first, and the reads then alternate. Each instance is
    // thus interrupted by the other between any two of its lines, and must find its position and
    // buffers as it left them.
    second.Section();
    first.Section();
    for (int line = 0; line < 3; ++line) {
        first.Read();
        second.Read();
    }
    EXPECT_EQ(firstHost.events, SoloEvents(firstInput));
    EXPECT_EQ(secondHost.events, SoloEvents(secondInput));
    // Gives the two comparisons above their force: if both inputs produced the same lines, swapped
    // data would go unnoticed.
    EXPECT_NE(firstHost.Lines(), secondHost.Lines());
    EXPECT_EQ(firstHost.wrongUserValues + secondHost.wrongUserValues, 0);
}

TEST(Instances, SaveBlockOfOneLeavesTheOtherAlone) {
    ModuleInstance first;
    ModuleInstance second;
    first.Open();
    second.Open();
    const SaveBlock block{0xDEADBEEF, 7, 3, 1};
    first.routines.setData(&block, first.instance);
    SaveBlock firstBack{};
    // Starts as ones so that the zeros expected below must have been written by getData; a call
    // that did nothing would leave the ones standing.
    SaveBlock secondBack{1, 1, 1, 1};
    first.routines.getData(&firstBack, first.instance);
    second.routines.getData(&secondBack, second.instance);
    EXPECT_EQ(std::memcmp(&firstBack, &block, sizeof block), 0);
    EXPECT_EQ(secondBack.savedPosition, 0u);
    EXPECT_EQ(secondBack.lineIndex, 0u);
    EXPECT_EQ(secondBack.sectionIndex, 0);
    EXPECT_EQ(secondBack.endOfInput, 0u);
}

// VwGetData writes the 12 bytes and nothing around them; VwSetData takes
// them back unchecked, byte for byte.
TEST(SaveBlockTest, ComesBackByteForByte) {
    ModuleInstance host;
    std::array<uint8_t, 12> given;
    // Gives 0xF1, 0xE1, 0xD1 and so on down to 0x41 for i = 11. The bytes are all different, so
    // swapped bytes show, and each ends in 1, so none can be mistaken for the 0xCC filling used
    // below.
    for (size_t i = 0; i < given.size(); ++i)
        given[i] = static_cast<uint8_t>(0xF1 - 16 * i);
    host.routines.setData(given.data(), host.instance);

    // Four guard bytes on each side of the 12 that getData may write. The block goes to offset 4,
    // so a write that starts early or runs long changes a 0xCC.
    std::array<uint8_t, 4 + 12 + 4> area;
    area.fill(0xCC);
    host.routines.getData(area.data() + 4, host.instance);
    std::array<uint8_t, 20> expected;
    expected.fill(0xCC);
    std::copy(given.begin(), given.end(), expected.begin() + 4);
    EXPECT_EQ(area, expected);
}

// The instance's bytes, padding included.
std::vector<uint8_t> BytesOf(const FilterInstance *instance) {
    // Takes a copy and not a view, so a snapshot made before a call stays as it was while the call
    // changes the instance.
    const auto *bytes = reinterpret_cast<const uint8_t *>(instance);
    return std::vector<uint8_t>(bytes, bytes + sizeof(FilterInstance));
}

// Every field behind the save block given a value of its own, but for those
// that say the instance is outside any call of its own: no reader attached,
// no header being read.
void Scribble(FilterInstance *instance) {
    // The loop starts behind the save block and stops short of selfAllocation, which must keep the
    // record's own address or VwFreeProc would not release it. Neighbouring bytes differ by 7
    // modulo 256, so fields moved or copied over one another are noticed: offset 12 gets 85,
    // offset 13 gets 92.
    auto *bytes = reinterpret_cast<uint8_t *>(instance);
    for (size_t i = sizeof(SaveBlock); i < offsetof(FilterInstance, selfAllocation); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    instance->reader = nullptr;
    instance->readingHeader = 0;
    instance->activeCalls = 0;
}

TEST(SaveBlockTest, SetDataChangesTheFourFieldsAndNothingElse) {
    FilterInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    Scribble(instance);
    const std::vector<uint8_t> before = BytesOf(instance);

    // Left unset on purpose, as VwGetData fills it before VwSetData reads it. Writing back what
    // was just read must leave each byte of the instance as it was.
    SaveBlock unchanged;
    VwGetData(&unchanged, instance);
    VwSetData(&unchanged, instance);
    EXPECT_EQ(BytesOf(instance), before);

    // Values that would not survive being narrowed or tidied: the position has its top bit set,
    // the line is the largest 16-bit number, the section is negative, and 0x10001 would turn into
    // 1 if it were cut to 16 bits or reduced to a flag.
    const SaveBlock block{0x89ABCDEF, 0xFFFF, -2, 0x10001};
    VwSetData(&block, instance);
    EXPECT_EQ(instance->saveBlock.savedPosition, 0x89ABCDEFu);
    EXPECT_EQ(instance->saveBlock.lineIndex, 0xFFFFu);
    EXPECT_EQ(instance->saveBlock.sectionIndex, -2);
    EXPECT_EQ(instance->saveBlock.endOfInput, 0x10001u);
    const std::vector<uint8_t> after = BytesOf(instance);
    // Compares from the end of the save block onwards, since the bytes before it are the ones
    // meant to change.
    EXPECT_TRUE(std::equal(after.begin() + sizeof(SaveBlock), after.end(), before.begin() + sizeof(SaveBlock)));
    // The scribbled buffer fields point nowhere; VwFreeProc would release them.
    instance->planeBuffer = instance->lineBuffer = nullptr;
    VwFreeProc(instance);
}

TEST(InstanceLife, FreshInstanceIsZeroFilledExceptItsOwnAddress) {
    // Hand the heap a dirty block of the instance's size to give back.
    void *dirty = HeapAlloc(GetProcessHeap(), 0, sizeof(FilterInstance));
    // The heap need not hand this same block back, but when it does, any byte the allocation
    // leaves uncleared shows up as 0xAB.
    std::memset(dirty, 0xAB, sizeof(FilterInstance));
    HeapFree(GetProcessHeap(), 0, dirty);

    FilterInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->selfAllocation, instance);
    // Taken out for the comparison so that the whole record, padding included, can be checked
    // against zero. It is put back before VwFreeProc, which releases nothing without it.
    instance->selfAllocation = nullptr;
    const std::vector<uint8_t> bytes = BytesOf(instance);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == 0; }));
    instance->selfAllocation = instance;
    VwFreeProc(instance);
}

TEST(InstanceLife, FreeProcReturnsTheRecordToTheHeap) {
    // The process heap also holds blocks that have nothing to do with this test, so the counts are
    // compared with this starting point and not with fixed numbers.
    const int64_t before = ProcessHeapLiveBlocks();
    FilterInstance *instance = pcxtest::Routines().allocProc();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ProcessHeapLiveBlocks(), before + 1);
    pcxtest::Routines().freeProc(instance);
    EXPECT_EQ(ProcessHeapLiveBlocks(), before);
}

TEST(InstanceLife, FreeProcWithoutItsOwnAddressReleasesNothing) {
    FilterInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    // Counted after the allocation, so an unchanged count means the record is still held. That is
    // also why it may be written to again below.
    const int64_t before = ProcessHeapLiveBlocks();
    instance->selfAllocation = nullptr;
    VwFreeProc(instance);
    EXPECT_EQ(ProcessHeapLiveBlocks(), before);
    // With its address restored the record can be released for real, and the test leaves no block
    // behind.
    instance->selfAllocation = instance;
    VwFreeProc(instance);
}

TEST(InstanceLife, AllocationFailureGivesNullAndLeavesNothing) {
    const int64_t before = ProcessHeapLiveBlocks();
    HeapFault failure(1);
    EXPECT_EQ(pcxtest::Routines().allocProc(), nullptr);
    // One attempt, the one made to fail: the allocation is not tried a second time.
    EXPECT_EQ(ProcessHeapAllocationCount(), 1u);
    EXPECT_EQ(ProcessHeapLiveBlocks(), before);
}

TEST(DoSpecial, AnswersZeroEveryTime) {
    const VwDoSpecialFn doSpecial = pcxtest::Routines().doSpecial;
    ASSERT_NE(doSpecial, nullptr);
    EXPECT_EQ(doSpecial(), 0);
    // Asked twice to show that the first call leaves nothing behind that changes the answer.
    EXPECT_EQ(doSpecial(), 0);
}

}  // namespace
