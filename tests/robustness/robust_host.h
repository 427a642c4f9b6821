// A host for the robustness tests: decodes a whole file through the entry
// routines under the protocol checker, with a fault of the host file or of
// the process heap, and keeps what each section reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/event_recorder.h"
#include "testkit/fault_schedule.h"
#include "testkit/memory_file.h"
#include "testkit/image_writer.h"

namespace pcxrobust {

struct SectionTrace {
    std::vector<pcxtest::Event> start;  // the calls of VwStreamSection
    BitmapHeader header{};
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint32_t> breaks;
    int lineAborts = 0;
    uint64_t allocationsBefore = 0;  // heap allocations of the decode before this section

    bool Rejected() const { return header.kind == 0; }
};

struct Trace {
    bool instance = false;
    bool reader = false;
    int64_t blocksHeldByLocalUp = 0;  // heap blocks VwLocalUp left allocated
    int64_t blocksLeft = 0;           // heap blocks left after the teardown
    int maxBreaksPerRead = 0;
    std::vector<SectionTrace> sections;
    std::vector<std::string> faults;  // protocol faults the checker found
    uint64_t fileCalls[pcxtest::kFileRoutineCount] = {};
    uint64_t allocations = 0;
};

// How the host file behaves.
struct HostSetup {
    uint32_t readChunk = 0;  // 0: whole reads
    bool without64Bit = false;
};

// What goes wrong during the decode.
using Fault = pcxtest::FaultSchedule;

// How the host reads.
struct Reading {
    int maxSections = 8;
    // Line steps after which the host gives up on a section.
    uint32_t maxSteps = 70000;
    // Answer every break with "stop", so that each VwStreamRead call makes
    // one line step; otherwise read on to the section's last line.
    bool oneStepPerRead = false;
};

// Decodes `file` section by section as a host does: VwStreamSection, then
// VwStreamRead until the section's last break, on to the next section after
// BreakSection.
Trace DecodeFile(const pcxtest::Bytes &file, uint16_t fileId, const HostSetup &setup = {}, const Fault &fault = {},
                 const Reading &reading = {});

}  // namespace pcxrobust
