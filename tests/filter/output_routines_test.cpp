// Output routines by number: which numbers are settable, what a null
// routine becomes, replacement, and the reset in VwLocalUp.
// Internal test: looks into the instance's output routines.
#include <algorithm>
#include <vector>

#include "instance/filter_instance.h"
#include "testkit/event_recorder.h"
#include "pcxfilter/hostkit/session.h"
#include "tests/filter/filter_support.h"

namespace {

using pcxtest::HeapFault;

using Slots = std::vector<VwRoutine>;

// A value no routine has, for slot checks only: never called.
VwRoutine Marker(int n) { return reinterpret_cast<VwRoutine>(uintptr_t{0x4D000000} + 16u * n); }

// The numbers a host may set: 1 to 148 but for 119 and 120.
constexpr struct {
    // Both ends belong to the range: 118 numbers in the first and 28 in the second, 146 together.
    int first, last;
} kSettableRanges[] = {{1, 118}, {121, 148}};

// States the rule separately from the module, so that the tests do not take the module's word for
// it. 119, for example, lies above 118 and below 121, so neither range takes it.
bool IsSettable(int number) {
    for (const auto &range : kSettableRanges)
        if (number >= range.first && number <= range.last)
            return true;
    return false;
}

// An instance of the module's own objects, with every slot reset by
// VwLocalUp, so the slots can be looked at.
class OutputSlots : public testing::Test {
protected:
    // The instance must exist before VwLocalUp, which resets the slots in it. The file stays empty
    // because these tests look at slots and not at an image.
    void SetUp() override {
        instance = VwAllocProc();
        ASSERT_NE(instance, nullptr);
        VwLocalUp(file.hostFile(), &reader, instance);
    }
    // Undoes SetUp in reverse: first the reader, then the instance.
    void TearDown() override {
        HostFile *handedBack = nullptr;
        VwLocalDown(reader, &handedBack);
        VwFreeProc(instance);
    }
    // Copies the whole array, including slot 0 and the slots no host may set, so a stray write to
    // any of them makes two snapshots differ.
    Slots SlotsNow() const {
        return Slots(std::begin(instance->outputRoutines), std::end(instance->outputRoutines));
    }
    // Unsettable numbers are passed over: nothing is claimed here about what their slots hold.
    void ExpectEverySettableSlotIsDummy() const {
        for (int number = 1; number <= VW_OUTPUT_ROUTINE_LAST; ++number) {
            if (!IsSettable(number))
                continue;
            EXPECT_EQ(instance->outputRoutines[number], &SODummy) << "number " << number;
        }
    }

    pcxtest::MemoryFile file;
    FilterInstance *instance = nullptr;
    LocalReader *reader = nullptr;
};

TEST_F(OutputSlots, NumbersOutsideTheSettableRangeChangeNothing) {
    const Slots before = SlotsNow();
    // The numbers next to the ends of the range (0 and 149), the two in the gap, and the extremes
    // of int16_t, where a negative number used as an index would reach in front of the array.
    for (const int16_t number : {0, -1, 149, 32767, -32768, 119, 120}) {
        VwSetSoRtn(number, Marker(1), instance);
        EXPECT_EQ(SlotsNow(), before) << "number " << number;
        // Tried separately because a null routine is turned into the dummy. The number has to be
        // refused on that path too.
        VwSetSoRtn(number, nullptr, instance);
        EXPECT_EQ(SlotsNow(), before) << "number " << number << ", null routine";
    }
}

TEST_F(OutputSlots, EachSettableNumberChangesItsOwnSlotOnly) {
    // Grows with the loop: after number n it holds markers in the settable slots up to n and the
    // starting values elsewhere. Each marker belongs to one number, 0x4D000050 to number 5 for
    // example, so a write to the wrong slot is caught as well as a missing one.
    Slots expected = SlotsNow();
    int settable = 0;
    for (int number = 1; number <= 148; ++number) {
        if (!IsSettable(number))
            continue;
        ++settable;
        VwSetSoRtn(static_cast<int16_t>(number), Marker(number), instance);
        expected[number] = Marker(number);
        ASSERT_EQ(SlotsNow(), expected) << "number " << number;
    }
    // Guards the test itself: were IsSettable to refuse too much, the loop would skip those
    // numbers and still pass. 148 numbers less the two in the gap leave 146.
    EXPECT_EQ(settable, 146);
}

TEST_F(OutputSlots, NullRoutineBecomesTheDummy) {
    for (const int16_t number : {1, 5, 30, 118, 121, 148}) {
        // Puts a marker in first. The slot already held the dummy from VwLocalUp, so without this
        // step a null registration that did nothing would pass.
        VwSetSoRtn(number, Marker(number), instance);
        VwSetSoRtn(number, nullptr, instance);
        EXPECT_EQ(instance->outputRoutines[number], &SODummy) << "number " << number;
    }
}

TEST_F(OutputSlots, LaterRegistrationReplacesTheEarlier) {
    VwSetSoRtn(OutBreak, Marker(1), instance);
    VwSetSoRtn(OutBreak, Marker(2), instance);
    EXPECT_EQ(instance->outputRoutines[OutBreak], Marker(2));
}

TEST_F(OutputSlots, LocalUpResetsEverySettableSlot) {
    // Runs through 119 and 120 as well; VwSetSoRtn ignores them, so there is no need to leave them
    // out.
    for (int number = 1; number <= 148; ++number)
        VwSetSoRtn(static_cast<int16_t>(number), Marker(number), instance);
    // A second reader for the same instance. The fixture keeps its own for TearDown, so this one
    // has to be handed to VwLocalDown here.
    LocalReader *second = nullptr;
    VwLocalUp(file.hostFile(), &second, instance);
    ExpectEverySettableSlotIsDummy();
    HostFile *handedBack = nullptr;
    VwLocalDown(second, &handedBack);
}

// The reset happens also when the reader cannot be created, whether its
// record (the first allocation) or its buffer (the second) fails.
TEST_F(OutputSlots, LocalUpResetsEvenWithoutAReader) {
    for (const uint64_t failing : {1, 2}) {
        // Registered anew in each round, because the round before has already reset the slots to
        // the dummy.
        for (int number = 1; number <= 148; ++number)
            VwSetSoRtn(static_cast<int16_t>(number), Marker(number), instance);
        LocalReader *second = reinterpret_cast<LocalReader *>(&file);  // overwritten with null
        {
            // The fault has a scope of its own so that it covers VwLocalUp and not the checks that
            // follow.
            HeapFault failure(failing);
            VwLocalUp(file.hostFile(), &second, instance);
        }
        EXPECT_EQ(second, nullptr) << "allocation " << failing;
        ExpectEverySettableSlotIsDummy();
    }
}

// Through the module: a host's routines at work.

int firstBreakCalls = 0;

uint32_t VW_CALL FirstBreak(uint32_t, uint32_t, void *, void *) {
    ++firstBreakCalls;
    return 1;
}

TEST(OutputRoutines, NullScanLineRoutineStillLetsLinesBeCountedAndBroken) {
    pcxtest::MemoryFile file(filtertest::BilevelPcx(3));
    pcxtest::EventRecorder host;
    pcxhost::Session session(pcxtest::Routines(), file.hostFile(), &host);
    // Has to come after the session is set up, because VwLocalUp resets the slots and the session
    // registers the recorder's routines. The null then replaces the recorder's scan line routine
    // and leaves its break routine in place.
    pcxtest::Routines().setSoRtn(OutScanLine, nullptr, session.instance());
    session.Open(FileIdPcx);
    session.Section();
    session.Read();
    EXPECT_EQ(host.Count(pcxtest::EventKind::ScanLine), 0);
    // One break for each of the three lines, the last reported as the end, although no line was
    // delivered. Line counting thus does not depend on the scan line routine.
    EXPECT_EQ(host.Breaks(), (std::vector<uint32_t>{BreakLine, BreakLine, BreakEnd}));
}

TEST(OutputRoutines, BreakRegisteredTwiceCallsOnlyTheSecond) {
    pcxtest::MemoryFile file(filtertest::BilevelPcx(3));
    pcxtest::EventRecorder host;
    pcxhost::Session session(pcxtest::Routines(), file.hostFile(), &host);
    firstBreakCalls = 0;
    // Takes the place of the break routine the session registered; the next line registers the
    // recorder's again over it.
    pcxtest::Routines().setSoRtn(OutBreak, reinterpret_cast<VwRoutine>(&FirstBreak), session.instance());
    pcxhost::RegisterOutputRoutines(pcxtest::Routines(), session.instance(), &host);
    session.Open(FileIdPcx);
    session.Section();
    session.Read();
    EXPECT_EQ(firstBreakCalls, 0);
    EXPECT_EQ(host.Breaks().size(), 3u);
}

// Global since NewScanLine ignores its user values. It is cleared before use so that it holds the
// lines of one run.
std::vector<std::vector<uint8_t>> linesOfTheNewRoutine;

void VW_CALL NewScanLine(const uint8_t *line, void *, void *) { linesOfTheNewRoutine.push_back({line[0], line[1]}); }

TEST(OutputRoutines, ScanLineRegisteredFromInsideBreakTakesTheNextLine) {
    pcxtest::MemoryFile file(filtertest::BilevelPcx(3));
    pcxtest::EventRecorder host;
    pcxhost::Session session(pcxtest::Routines(), file.hostFile(), &host);
    FilterInstance *instance = session.instance();
    // Runs after the first line has already gone to the recorder, so the exchange takes effect
    // from the second line on: {0x11, 0x80} lands in the recorder, the other two lines in
    // linesOfTheNewRoutine. Later breaks register the same routine again, which changes nothing.
    // The answer 0 goes on to the next line, and 1 stops at the end.
    host.breakAnswer = [instance](uint32_t code) {
        pcxtest::Routines().setSoRtn(OutScanLine, reinterpret_cast<VwRoutine>(&NewScanLine), instance);
        return code == BreakLine ? 0u : 1u;
    };
    linesOfTheNewRoutine.clear();
    session.Open(FileIdPcx);
    session.Section();
    session.Read();
    EXPECT_EQ(host.Lines(), (std::vector<std::vector<uint8_t>>{{0x11, 0x80}}));
    EXPECT_EQ(linesOfTheNewRoutine, (std::vector<std::vector<uint8_t>>{{0x22, 0x40}, {0x33, 0x20}}));
}

TEST(OutputRoutines, RoutinesRegisteredBeforeLocalUpAreLost) {
    pcxtest::MemoryFile file(filtertest::BilevelPcx(2));
    pcxtest::EventRecorder host;
    const pcxhost::EntryRoutines &routines = pcxtest::Routines();
    FilterInstance *instance = routines.allocProc();
    // Too early on purpose: localUp below puts the dummy back into these slots, so opening and
    // loading a section reach none of the recorder's routines.
    pcxhost::RegisterOutputRoutines(routines, instance, &host);
    LocalReader *reader = nullptr;
    routines.localUp(file.hostFile(), &reader, instance);
    OpenInfo info{};
    routines.streamOpen(reader, FileIdPcx, nullptr, &info, instance);
    routines.streamSection(reader, instance);
    EXPECT_TRUE(host.events.empty());
    // Order matters: closing the stream needs both reader and instance, so they are released after
    // it.
    routines.streamClose(reader, instance);
    HostFile *handedBack = nullptr;
    routines.localDown(reader, &handedBack);
    routines.freeProc(instance);
}

// Every slot holding the do-nothing routine: no output call is made, and
// without a break routine to say "go on" each VwStreamRead takes one line
// step.
TEST(OutputRoutines, HostRegisteringNothingGetsOneLineStepPerRead) {
    filtertest::ModuleInstance host(filtertest::BilevelPcx(3));
    host.Open();
    host.Section();
    for (uint16_t line = 1; line <= 3; ++line) {
        host.Read();
        SaveBlock block{};
        host.routines.getData(&block, host.instance);
        // The line index moves from 1 to 3 with the reads, so progress is kept in the instance
        // even when no host routine hears of it.
        EXPECT_EQ(block.lineIndex, line);
    }
}

}  // namespace
