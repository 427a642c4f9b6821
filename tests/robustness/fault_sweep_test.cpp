// Fault-injection sweeps: a whole decode of representative files, with the
// N-th call of each host-file routine failing (alone, and with every later
// call), and with the N-th heap allocation failing (alone, and with every
// later one), for every N the clean decode reaches.  Each run must stay well
// formed, leave nothing allocated, and show the failure to the host as the
// module promises: a failed read or seek as the end of the input (the line
// it falls in completed with 255, later lines only counted), a section
// whose buffers could not be had as OutAbort and no lines, a reader that
// could not be had as a null reader.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "testkit/image_writer.h"
#include "tests/robustness/representative_files.h"
#include "tests/robustness/robust_host.h"

namespace {

using pcxtest::EventKind;
using pcxtest::FileRoutine;
using pcxrobust::Fault;
using pcxrobust::HostSetup;
using pcxrobust::Reading;
using pcxrobust::SectionTrace;
using pcxrobust::Trace;
using pcxtest::Bytes;

// Clean heights are small; a section whose header a fault garbled is given
// up after this many line steps.
const Reading kReading{8, 64, false};

const HostSetup kSetups[] = {
    {1, false},  // a read per byte, the 64-bit routines offered
    {7, true},   // short reads, the 32-bit routines only
    {0, false},  // whole reads
    {0, true},
};

bool SameHeader(const BitmapHeader &a, const BitmapHeader &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A failed read of the DCX directory can hide the pages behind it, so that a
// page's end comes as the file's.
std::vector<uint32_t> SectionEndsAlike(std::vector<uint32_t> breaks) {
    for (uint32_t &code : breaks)
        if (code == BreakSection)
            code = BreakEnd;
    return breaks;
}

// Every line the input's end can leave behind: for each section and line,
// the line as decoded from the file cut at each of its bytes.
using LineVariants = std::map<std::pair<size_t, size_t>, std::set<std::vector<uint8_t>>>;

LineVariants EndOfInputVariants(const pcxrobust::Representative &file, const Trace &clean) {
    LineVariants variants;
    for (size_t length = 0; length <= file.bytes.size(); ++length) {
        const Trace cut = pcxrobust::DecodeFile(pcxtest::Truncated(file.bytes, length), file.fileId, {}, {}, kReading);
        for (size_t s = 0; s < cut.sections.size() && s < clean.sections.size(); ++s) {
            if (!SameHeader(cut.sections[s].header, clean.sections[s].header))
                continue;
            for (size_t k = 0; k < cut.sections[s].lines.size(); ++k)
                variants[{s, k}].insert(cut.sections[s].lines[k]);
        }
    }
    return variants;
}

void ExpectWellFormed(const Trace &run) {
    EXPECT_EQ(run.faults, std::vector<std::string>{});
    EXPECT_EQ(run.blocksLeft, 0) << "heap blocks left behind";
    if (run.instance && !run.reader) {
        EXPECT_EQ(run.blocksHeldByLocalUp, 0) << "a failed VwLocalUp kept memory";
    }
}

// A palette read while the input failed: all of it, its components as
// stored up to the failure and 255 from there on; or none, when the marker
// of a 256-colour palette could not be read.
void ExpectPaletteCutByEnd(const SectionTrace &clean, const SectionTrace &run) {
    if (run.palette.empty())
        return;
    ASSERT_EQ(run.palette.size(), clean.palette.size());
    bool ended = false;
    for (size_t i = 0; i < run.palette.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            ended = ended || run.palette[i][c] != clean.palette[i][c];
            if (ended) {
                ASSERT_EQ(run.palette[i][c], 255) << "entry " << i;
            }
        }
}

void ExpectFileFaultOutcome(const Trace &clean, const Trace &run, const LineVariants &variants) {
    ExpectWellFormed(run);
    ASSERT_TRUE(run.instance && run.reader);
    for (size_t s = 0; s < run.sections.size() && s < clean.sections.size(); ++s) {
        SCOPED_TRACE("section " + std::to_string(s));
        const SectionTrace &want = clean.sections[s];
        const SectionTrace &got = run.sections[s];
        if (!SameHeader(got.header, want.header)) {
            // A header the failure garbled: only its form counts, and a
            // rejected one is reported.
            if (got.Rejected()) {
                EXPECT_EQ(got.start.front().kind, EventKind::Abort);
            }
            continue;
        }
        ExpectPaletteCutByEnd(want, got);
        ASSERT_LE(got.lines.size(), want.lines.size());
        for (size_t k = 0; k + 1 < got.lines.size(); ++k)
            EXPECT_EQ(got.lines[k], want.lines[k]) << "line " << k;
        if (!got.lines.empty()) {
            const size_t k = got.lines.size() - 1;
            const auto found = variants.find({s, k});
            EXPECT_TRUE(got.lines[k] == want.lines[k] ||
                        (found != variants.end() && found->second.count(got.lines[k]) != 0))
                << "line " << k << " is neither the stored line nor the line completed at the input's end";
        }
        EXPECT_EQ(SectionEndsAlike(got.breaks), SectionEndsAlike(want.breaks)) << "the breaks differ";
    }
}

// The first section whose buffers are allocated at or after allocation n.
size_t SectionOfAllocation(const Trace &clean, uint64_t n) {
    size_t section = 0;
    while (section + 1 < clean.sections.size() && clean.sections[section + 1].allocationsBefore < n)
        ++section;
    return section;
}

void ExpectHeapFaultOutcome(const Trace &clean, const Trace &run, uint64_t n, bool later) {
    ExpectWellFormed(run);
    if (n == 1) {
        EXPECT_FALSE(run.instance) << "no instance without memory";
        EXPECT_TRUE(run.sections.empty());
        return;
    }
    ASSERT_TRUE(run.instance);
    if (n <= clean.sections.front().allocationsBefore) {
        // The reader: the host is given null, and a stream over it reads as
        // an empty input.
        EXPECT_FALSE(run.reader);
        ASSERT_EQ(run.sections.size(), 1u);
        const SectionTrace &section = run.sections.front();
        std::vector<EventKind> kinds;
        for (const auto &event : section.start)
            kinds.push_back(event.kind);
        EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::Abort, EventKind::SectionKind, EventKind::BitmapHeader}));
        EXPECT_TRUE(section.Rejected());
        EXPECT_TRUE(section.lines.empty());
        EXPECT_EQ(section.breaks, std::vector<uint32_t>(kReading.maxSteps, BreakLine));
        return;
    }
    // A section's buffers: OutAbort, the section reported in full, its lines
    // counted and none handed over.
    EXPECT_TRUE(run.reader);
    ASSERT_EQ(run.sections.size(), clean.sections.size());
    const size_t failing = SectionOfAllocation(clean, n);
    for (size_t s = 0; s < clean.sections.size(); ++s) {
        SCOPED_TRACE("section " + std::to_string(s));
        const SectionTrace &want = clean.sections[s];
        const SectionTrace &got = run.sections[s];
        const bool fails = s == failing || (later && s > failing);
        std::vector<pcxtest::Event> start = want.start;
        if (fails)
            start.insert(start.begin(), pcxtest::Event{EventKind::Abort, AbortBadImage, 0, 0, {}});
        EXPECT_EQ(got.start, start);
        EXPECT_EQ(got.lines, fails ? std::vector<std::vector<uint8_t>>{} : want.lines);
        EXPECT_EQ(got.breaks, want.breaks);
    }
}

class FaultSweep : public testing::TestWithParam<pcxrobust::Representative> {};

TEST_P(FaultSweep, EveryHostFileCallFailing) {
    const pcxrobust::Representative &file = GetParam();
    int runs = 0;
    for (const HostSetup &setup : kSetups) {
        const Trace clean = pcxrobust::DecodeFile(file.bytes, file.fileId, setup, {}, kReading);
        ASSERT_EQ(clean.faults, std::vector<std::string>{});
        ASSERT_EQ(clean.sections.size(), file.sections);
        const LineVariants variants = EndOfInputVariants(file, clean);
        for (int r = 0; r < pcxtest::kFileRoutineCount; ++r) {
            const auto routine = static_cast<FileRoutine>(r);
            for (uint64_t n = 1; n <= clean.fileCalls[r]; ++n)
                for (const bool later : {false, true}) {
                    SCOPED_TRACE("routine " + std::to_string(r) + " call " + std::to_string(n) +
                                 (later ? " and later" : "") + ", read chunk " + std::to_string(setup.readChunk));
                    const Trace run =
                        pcxrobust::DecodeFile(file.bytes, file.fileId, setup, Fault{.fileRoutine = routine, .fileCall = n, .fileLater = later}, kReading);
                    ExpectFileFaultOutcome(clean, run, variants);
                    ++runs;
                    if (HasFatalFailure() || HasNonfatalFailure())
                        return;
                }
        }
    }
    RecordProperty("injected_file_faults", runs);
}

TEST_P(FaultSweep, EveryAllocationFailing) {
    const pcxrobust::Representative &file = GetParam();
    const Trace clean = pcxrobust::DecodeFile(file.bytes, file.fileId, {}, {}, kReading);
    ASSERT_EQ(clean.faults, std::vector<std::string>{});
    int runs = 0;
    for (uint64_t n = 1; n <= clean.allocations; ++n)
        for (const bool later : {false, true}) {
            SCOPED_TRACE("allocation " + std::to_string(n) + (later ? " and later" : ""));
            const Trace run = pcxrobust::DecodeFile(file.bytes, file.fileId, {}, Fault{.fileRoutine = std::nullopt, .allocation = n, .allocationLater = later}, kReading);
            ExpectHeapFaultOutcome(clean, run, n, later);
            ++runs;
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
    RecordProperty("injected_allocation_faults", runs);
}

INSTANTIATE_TEST_SUITE_P(Representative, FaultSweep, testing::ValuesIn(pcxrobust::RepresentativeFiles()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
