// An OutputHandler that records every call as an event: the module's whole
// conversation with the host, in order, with each line's bytes copied.  A
// test instrument: the tests, the fuzzer's checker and the trace manifest
// read what the module said through it.
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/output_handler.h"

namespace pcxtest {

enum class EventKind { SectionKind, Abort, BitmapHeader, PaletteBegin, PaletteEntry, PaletteEnd, ScanLine, Break };

struct Event {
    EventKind kind;
    uint32_t a = 0, b = 0, c = 0;  // codes, or red, green, blue
    std::vector<uint8_t> bytes;    // the header record or the line

    bool operator==(const Event &) const = default;
};

std::string Describe(const Event &event);
// Names the event in GoogleTest's failure messages.
inline void PrintTo(const Event &event, std::ostream *out) { *out << Describe(event); }

class EventRecorder : public pcxhost::OutputHandler {
public:
    // Decides the answer to each break; by default the loop goes on after
    // BreakLine and stops after the last line of a section.
    std::function<uint32_t(uint32_t code)> breakAnswer = [](uint32_t code) { return code == BreakLine ? 0u : 1u; };

    std::vector<Event> events;
    int wrongUserValues = 0;

    void OnSectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2) override;
    void OnAbort(uint32_t code) override;
    void OnBitmapHeader(const BitmapHeader &header) override;
    void OnPaletteBegin() override;
    void OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) override;
    void OnPaletteEnd() override;
    void OnScanLine(const uint8_t *line) override;
    uint32_t OnBreak(uint32_t code, uint32_t zero) override;
    void *userTag() const override { return const_cast<int *>(&tag_); }
    void OnWrongUserValues() override { ++wrongUserValues; }

    // Views on the events.
    std::vector<std::vector<uint8_t>> Lines() const;
    std::vector<uint32_t> Breaks() const;
    std::vector<std::array<uint8_t, 3>> PaletteEntries() const;
    std::vector<EventKind> Kinds() const;
    BitmapHeader LastHeader() const { return header_; }
    int Count(EventKind kind) const;

private:
    BitmapHeader header_{};
    int tag_ = 0;
};

}  // namespace pcxtest
