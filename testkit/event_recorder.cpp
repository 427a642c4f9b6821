/*
 * Turns each callback of the conversation into one Event at the end of a single list, so list
 * order is call order. The header callback also keeps the header, and the scan line callback works
 * out from it how many bytes to copy, so a header has to come before its lines. The query methods
 * walk the list afresh on each call and keep no results.
 */
#include "testkit/event_recorder.h"

#include <algorithm>
#include <cstring>

namespace pcxtest {

std::string Describe(const Event &event) {
    // Indexed by the enum's value, so the names must stay in the order of EventKind.
    static const char *const names[] = {"SectionKind", "Abort", "BitmapHeader", "PaletteBegin",
                                        "PaletteEntry", "PaletteEnd", "ScanLine", "Break"};
    return std::string(names[static_cast<int>(event.kind)]) + "(" + std::to_string(event.a) + "," +
           std::to_string(event.b) + "," + std::to_string(event.c) + ";" + std::to_string(event.bytes.size()) +
           " bytes)";
}

void EventRecorder::OnSectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2) {
    events.push_back({EventKind::SectionKind, kind, zero1, zero2, {}});
}

void EventRecorder::OnAbort(uint32_t code) { events.push_back({EventKind::Abort, code, 0, 0, {}}); }

void EventRecorder::OnBitmapHeader(const BitmapHeader &header) {
    header_ = header;
    Event event{EventKind::BitmapHeader, header.kind, header.bitsPerPixel, 0, {}};
    event.bytes.resize(sizeof header);
    // The raw record is kept, so comparing two events compares every byte of the header.
    std::memcpy(event.bytes.data(), &header, sizeof header);
    events.push_back(std::move(event));
}

void EventRecorder::OnPaletteBegin() { events.push_back({EventKind::PaletteBegin, 0, 0, 0, {}}); }

void EventRecorder::OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) {
    events.push_back({EventKind::PaletteEntry, red, green, blue, {}});
}

void EventRecorder::OnPaletteEnd() { events.push_back({EventKind::PaletteEnd, 0, 0, 0, {}}); }

void EventRecorder::OnScanLine(const uint8_t *line) {
    // Every byte the header implies is read, so an over-read or an
    // uninitialised byte shows under the sanitizers.
    const uint64_t bytes = pcxhost::ScanLineBytes(header_);
    // Copied because the event outlives the call, whatever the caller then does with its line
    // buffer.
    events.push_back({EventKind::ScanLine, 0, 0, 0, std::vector<uint8_t>(line, line + bytes)});
}

uint32_t EventRecorder::OnBreak(uint32_t code, uint32_t zero) {
    // Recorded before the answer is worked out, so a breakAnswer that looks at events finds this
    // break as the last one. The answer itself is not recorded.
    events.push_back({EventKind::Break, code, zero, 0, {}});
    return breakAnswer(code);
}

std::vector<std::vector<uint8_t>> EventRecorder::Lines() const {
    std::vector<std::vector<uint8_t>> lines;
    for (const Event &event : events)
        if (event.kind == EventKind::ScanLine)
            lines.push_back(event.bytes);
    return lines;
}

std::vector<uint32_t> EventRecorder::Breaks() const {
    std::vector<uint32_t> breaks;
    for (const Event &event : events)
        if (event.kind == EventKind::Break)
            breaks.push_back(event.a);
    return breaks;
}

std::vector<std::array<uint8_t, 3>> EventRecorder::PaletteEntries() const {
    std::vector<std::array<uint8_t, 3>> entries;
    // OnPaletteEntry widened each colour from a byte, so narrowing it again loses nothing.
    for (const Event &event : events)
        if (event.kind == EventKind::PaletteEntry)
            entries.push_back({uint8_t(event.a), uint8_t(event.b), uint8_t(event.c)});
    return entries;
}

std::vector<EventKind> EventRecorder::Kinds() const {
    std::vector<EventKind> kinds;
    for (const Event &event : events)
        kinds.push_back(event.kind);
    return kinds;
}

int EventRecorder::Count(EventKind kind) const {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [kind](const Event &event) { return event.kind == kind; }));
}

}  // namespace pcxtest
