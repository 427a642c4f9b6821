// What the decoding tests share: the host runs they make, the events they
// expect, and the built-in palettes as tables of their own, apart from the
// module's.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "testkit/event_recorder.h"
#include "testkit/memory_file.h"
#include "pcxfilter/hostkit/session.h"
#include "testkit/heap_fault.h"
#include "testkit/image_writer.h"

namespace pcxtest {

using Rgb = std::array<uint8_t, 3>;
using Events = std::vector<pcxtest::Event>;

std::vector<Rgb> ReferenceDefault16();
std::vector<Rgb> ReferenceEightColour();
std::vector<Rgb> ReferenceDefault256();

// The events a host expects.
pcxtest::Event SectionKindEvent();
pcxtest::Event AbortEvent();
pcxtest::Event HeaderEvent(const BitmapHeader &header);
pcxtest::Event LineEvent(const Bytes &line);
pcxtest::Event BreakEvent(uint32_t code);
// OutPaletteBegin, one entry each, OutPaletteEnd.
void AppendPalette(Events &events, const std::vector<Rgb> &entries);

// The record a loaded section reports.
BitmapHeader MakeBitmapHeader(uint32_t kind, int32_t width, int32_t height, uint32_t bitsPerPixel);

// The 768 bytes behind a trailer's marker: entry i is (i, 255 - i, i ^ 0x5A).
std::array<uint8_t, 768> TrailerColours();
std::vector<Rgb> TrailerEntries();

// Sections started and read one after another on an opened stream, as a
// host reading a whole file does: VwStreamSection and VwStreamRead, on to
// the next section while the last break is BreakSection, at most
// `maxSections`.  `host` is the session's handler.
void ReadSections(pcxhost::Session &session, const pcxtest::EventRecorder &host, int maxSections = 8);

// A whole file read on an opened stream, with the recorder's default
// answers (go on after BreakLine, stop at a section's end); the recorder
// handed back holds what the host was told.
pcxtest::EventRecorder ReadFile(const Bytes &file, uint16_t fileId, int maxSections = 8);


}  // namespace pcxtest
