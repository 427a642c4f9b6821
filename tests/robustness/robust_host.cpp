/*
 * Runs one decode through a Session and turns the flat event stream of its calls into a Trace with
 * one SectionTrace per section. The session reports to the ProtocolChecker, which stands in front
 * of the EventRecorder; the recorder's break answers tell a read when to stop. Index marks into
 * the recorded events separate the section call from the reads that follow. Heap blocks are
 * counted before the session exists and again after it is destroyed.
 */
#include "tests/robustness/robust_host.h"

#include "testkit/protocol_checker.h"
#include "pcxfilter/hostkit/session.h"
#include "standins/winapi/winapi_standin.h"
#include "testkit/module_loader.h"

namespace pcxrobust {

namespace {

using pcxtest::Event;
using pcxtest::EventKind;

bool IsSectionEnd(uint32_t code) { return code == BreakSection || code == BreakEnd; }

// Splits the events a section's reads produced into its trace.
void TakeReadEvents(const std::vector<Event> &events, size_t from, SectionTrace &section) {
    for (size_t i = from; i < events.size(); ++i) {
        const Event &event = events[i];
        if (event.kind == EventKind::ScanLine)
            section.lines.push_back(event.bytes);
        else if (event.kind == EventKind::Break)
            section.breaks.push_back(event.a);
        else if (event.kind == EventKind::Abort)
            ++section.lineAborts;
    }
}

void TakeStartEvents(const std::vector<Event> &events, size_t from, SectionTrace &section) {
    // Takes everything up to the newest event, so it has to run before the section's first read.
    section.start.assign(events.begin() + static_cast<std::ptrdiff_t>(from), events.end());
    for (const Event &event : section.start)
        if (event.kind == EventKind::PaletteEntry)
            section.palette.push_back({uint8_t(event.a), uint8_t(event.b), uint8_t(event.c)});
}

}  // namespace

Trace DecodeFile(const pcxtest::Bytes &file, uint16_t fileId, const HostSetup &setup, const Fault &fault,
                 const Reading &reading) {
    Trace trace;
    pcxtest::MemoryFile memory(file);
    memory.SetReadChunk(setup.readChunk);
    memory.SetWithout64BitRoutines(setup.without64Bit);
    fault.ArmFile(memory);

    pcxtest::EventRecorder recorder;
    uint32_t steps = 0;
    recorder.breakAnswer = [&](uint32_t code) {
        ++steps;
        // The whole || chain is the condition of the ?: operator. With maxSteps 5, the fifth break
        // is answered 1 even in mid-section.
        return reading.oneStepPerRead || IsSectionEnd(code) || steps >= reading.maxSteps ? 1u : 0u;
    };
    ProtocolChecker checker(&recorder);

    const int64_t blocksBefore = ProcessHeapLiveBlocks();
    fault.ArmHeap();
    {
        pcxhost::Session session(pcxtest::Routines(), memory.hostFile(), &checker);
        trace.instance = session.instance() != nullptr;
        trace.reader = session.reader() != nullptr;
        // Counted before Open, with one block taken off for the instance itself: 3 new blocks with
        // an instance give 2.
        trace.blocksHeldByLocalUp = ProcessHeapLiveBlocks() - blocksBefore - (trace.instance ? 1 : 0);
        if (trace.instance) {
            session.Open(fileId);
            for (int s = 0; s < reading.maxSections; ++s) {
                SectionTrace section;
                section.allocationsBefore = ProcessHeapAllocationCount();
                // An index stays valid while the vector grows. With 10 events before and 4 from
                // Section, the mark for the reads becomes 14.
                size_t mark = recorder.events.size();
                checker.Enter(Call::Section);
                session.Section();
                checker.Leave();
                TakeStartEvents(recorder.events, mark, section);
                section.header = recorder.LastHeader();

                mark = recorder.events.size();
                // Drops the breaks counted so far, so that maxSteps applies to each section by
                // itself.
                steps = 0;
                uint32_t last = 0;
                do {
                    checker.Enter(Call::Read);
                    session.Read();
                    trace.maxBreaksPerRead = std::max(trace.maxBreaksPerRead, checker.breaksThisCall());
                    checker.Leave();
                    last = recorder.events.back().a;
                } while (!IsSectionEnd(last) && steps < reading.maxSteps);
                TakeReadEvents(recorder.events, mark, section);
                trace.sections.push_back(std::move(section));
                // BreakEnd and a section given up at maxSteps both end the decode, with that
                // section already kept.
                if (last != BreakSection)
                    break;
            }
        }
    }
    // The block above has closed, so the session was torn down, with the heap fault still armed,
    // before these counts are taken.
    trace.allocations = ProcessHeapAllocationCount();
    Fault::DisarmHeap();
    trace.blocksLeft = ProcessHeapLiveBlocks() - blocksBefore;
    for (int r = 0; r < pcxtest::kFileRoutineCount; ++r)
        trace.fileCalls[r] = memory.CallCount(static_cast<pcxtest::FileRoutine>(r));
    trace.faults = checker.faults();
    return trace;
}

}  // namespace pcxrobust
