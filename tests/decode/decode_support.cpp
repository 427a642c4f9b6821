/*
 * Builds the expected side of the decoding tests and drives the sessions that give the actual
 * side. The palettes are written out as literal tables, so a mistake in the module's own tables
 * cannot hide in both. The event makers put a host call's numbers and bytes into one Event, and
 * AppendPalette adds a whole palette to a list of them. ReadFile opens a stream, lets ReadSections
 * go through its sections, and returns the recorder, whose events a test can hold against such a
 * list.
 */
#include "tests/decode/decode_support.h"

#include <cstring>

#include "standins/winapi/winapi_standin.h"
#include "testkit/opened_stream.h"

namespace pcxtest {

using pcxtest::Event;
using pcxtest::EventKind;

// Indexes 1 to 7 half bright and 9 to 15 full, red for bit 0, green for
// bit 1, blue for bit 2; 8 is light grey.
std::vector<Rgb> ReferenceDefault16() {
    // Index 5 has bits 0 and 2 set, so it is red and blue at 128; index 13 is the same colour at
    // 255. Grey 8 is lighter than 7, which is 128 in all three parts.
    return {
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
        {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
        {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
}

// Red for bit 2, green for bit 1, blue for bit 0.
std::vector<Rgb> ReferenceEightColour() {
    // The bit order is the reverse of the 16-colour table's: index 1 is blue here and red there.
    // Index 6, bits 2 and 1, gives red and green, {255, 255, 0}.
    return {
        {0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
        {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
    };
}

// Nine segments: the half-bright system colours 0 to 6 and light grey, two
// blacks, eighteen greys of 255 k / 19, the 6 x 6 x 6 cube without its
// corners (red fastest), twelve blacks, mid grey and the full-bright
// system colours 249 to 255.
std::vector<Rgb> ReferenceDefault256() {
    // The number behind each row is the index of its first entry. The greys start at index 10 with
    // k = 1 and are rounded down: k = 2 gives 26.8, stored as 26. The cube has 216 - 8 = 208
    // entries, indexes 28 to 235, in steps of 51. With black left out it begins at {51, 0, 0}, and
    // a corner left out moves every later entry down by one, so an index cannot be computed from
    // the colour by a plain base-6 sum.
    return {
        {0, 0, 0}, {0, 0, 128}, {0, 128, 0}, {0, 128, 128},  // 0
        {128, 0, 0}, {128, 0, 128}, {128, 128, 0}, {192, 192, 192},  // 4
        {0, 0, 0}, {0, 0, 0}, {13, 13, 13}, {26, 26, 26},  // 8
        {40, 40, 40}, {53, 53, 53}, {67, 67, 67}, {80, 80, 80},  // 12
        {93, 93, 93}, {107, 107, 107}, {120, 120, 120}, {134, 134, 134},  // 16
        {147, 147, 147}, {161, 161, 161}, {174, 174, 174}, {187, 187, 187},  // 20
        {201, 201, 201}, {214, 214, 214}, {228, 228, 228}, {241, 241, 241},  // 24
        {51, 0, 0}, {102, 0, 0}, {153, 0, 0}, {204, 0, 0},  // 28
        {0, 51, 0}, {51, 51, 0}, {102, 51, 0}, {153, 51, 0},  // 32
        {204, 51, 0}, {255, 51, 0}, {0, 102, 0}, {51, 102, 0},  // 36
        {102, 102, 0}, {153, 102, 0}, {204, 102, 0}, {255, 102, 0},  // 40
        {0, 153, 0}, {51, 153, 0}, {102, 153, 0}, {153, 153, 0},  // 44
        {204, 153, 0}, {255, 153, 0}, {0, 204, 0}, {51, 204, 0},  // 48
        {102, 204, 0}, {153, 204, 0}, {204, 204, 0}, {255, 204, 0},  // 52
        {51, 255, 0}, {102, 255, 0}, {153, 255, 0}, {204, 255, 0},  // 56
        {0, 0, 51}, {51, 0, 51}, {102, 0, 51}, {153, 0, 51},  // 60
        {204, 0, 51}, {255, 0, 51}, {0, 51, 51}, {51, 51, 51},  // 64
        {102, 51, 51}, {153, 51, 51}, {204, 51, 51}, {255, 51, 51},  // 68
        {0, 102, 51}, {51, 102, 51}, {102, 102, 51}, {153, 102, 51},  // 72
        {204, 102, 51}, {255, 102, 51}, {0, 153, 51}, {51, 153, 51},  // 76
        {102, 153, 51}, {153, 153, 51}, {204, 153, 51}, {255, 153, 51},  // 80
        {0, 204, 51}, {51, 204, 51}, {102, 204, 51}, {153, 204, 51},  // 84
        {204, 204, 51}, {255, 204, 51}, {0, 255, 51}, {51, 255, 51},  // 88
        {102, 255, 51}, {153, 255, 51}, {204, 255, 51}, {255, 255, 51},  // 92
        {0, 0, 102}, {51, 0, 102}, {102, 0, 102}, {153, 0, 102},  // 96
        {204, 0, 102}, {255, 0, 102}, {0, 51, 102}, {51, 51, 102},  // 100
        {102, 51, 102}, {153, 51, 102}, {204, 51, 102}, {255, 51, 102},  // 104
        {0, 102, 102}, {51, 102, 102}, {102, 102, 102}, {153, 102, 102},  // 108
        {204, 102, 102}, {255, 102, 102}, {0, 153, 102}, {51, 153, 102},  // 112
        {102, 153, 102}, {153, 153, 102}, {204, 153, 102}, {255, 153, 102},  // 116
        {0, 204, 102}, {51, 204, 102}, {102, 204, 102}, {153, 204, 102},  // 120
        {204, 204, 102}, {255, 204, 102}, {0, 255, 102}, {51, 255, 102},  // 124
        {102, 255, 102}, {153, 255, 102}, {204, 255, 102}, {255, 255, 102},  // 128
        {0, 0, 153}, {51, 0, 153}, {102, 0, 153}, {153, 0, 153},  // 132
        {204, 0, 153}, {255, 0, 153}, {0, 51, 153}, {51, 51, 153},  // 136
        {102, 51, 153}, {153, 51, 153}, {204, 51, 153}, {255, 51, 153},  // 140
        {0, 102, 153}, {51, 102, 153}, {102, 102, 153}, {153, 102, 153},  // 144
        {204, 102, 153}, {255, 102, 153}, {0, 153, 153}, {51, 153, 153},  // 148
        {102, 153, 153}, {153, 153, 153}, {204, 153, 153}, {255, 153, 153},  // 152
        {0, 204, 153}, {51, 204, 153}, {102, 204, 153}, {153, 204, 153},  // 156
        {204, 204, 153}, {255, 204, 153}, {0, 255, 153}, {51, 255, 153},  // 160
        {102, 255, 153}, {153, 255, 153}, {204, 255, 153}, {255, 255, 153},  // 164
        {0, 0, 204}, {51, 0, 204}, {102, 0, 204}, {153, 0, 204},  // 168
        {204, 0, 204}, {255, 0, 204}, {0, 51, 204}, {51, 51, 204},  // 172
        {102, 51, 204}, {153, 51, 204}, {204, 51, 204}, {255, 51, 204},  // 176
        {0, 102, 204}, {51, 102, 204}, {102, 102, 204}, {153, 102, 204},  // 180
        {204, 102, 204}, {255, 102, 204}, {0, 153, 204}, {51, 153, 204},  // 184
        {102, 153, 204}, {153, 153, 204}, {204, 153, 204}, {255, 153, 204},  // 188
        {0, 204, 204}, {51, 204, 204}, {102, 204, 204}, {153, 204, 204},  // 192
        {204, 204, 204}, {255, 204, 204}, {0, 255, 204}, {51, 255, 204},  // 196
        {102, 255, 204}, {153, 255, 204}, {204, 255, 204}, {255, 255, 204},  // 200
        {51, 0, 255}, {102, 0, 255}, {153, 0, 255}, {204, 0, 255},  // 204
        {0, 51, 255}, {51, 51, 255}, {102, 51, 255}, {153, 51, 255},  // 208
        {204, 51, 255}, {255, 51, 255}, {0, 102, 255}, {51, 102, 255},  // 212
        {102, 102, 255}, {153, 102, 255}, {204, 102, 255}, {255, 102, 255},  // 216
        {0, 153, 255}, {51, 153, 255}, {102, 153, 255}, {153, 153, 255},  // 220
        {204, 153, 255}, {255, 153, 255}, {0, 204, 255}, {51, 204, 255},  // 224
        {102, 204, 255}, {153, 204, 255}, {204, 204, 255}, {255, 204, 255},  // 228
        {51, 255, 255}, {102, 255, 255}, {153, 255, 255}, {204, 255, 255},  // 232
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // 236
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // 240
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // 244
        {128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},  // 248
        {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255},  // 252
    };
}

// An Event is its kind, three numbers and a byte string; what a call does not use stays zero or
// empty.
Event SectionKindEvent() { return {EventKind::SectionKind, SectionKindBitmap, 0, 0, {}}; }

// The abort code is fixed at 9, so a test expecting this event also pins the code.
Event AbortEvent() { return {EventKind::Abort, 9, 0, 0, {}}; }

// The kind and depth go into the number slots, and the whole record is copied as raw bytes, so the
// other fields are carried too. The byte string is created at the record's size, which the memcpy
// relies on.
Event HeaderEvent(const BitmapHeader &header) {
    Event event{EventKind::BitmapHeader, header.kind, header.bitsPerPixel, 0, Bytes(sizeof header)};
    std::memcpy(event.bytes.data(), &header, sizeof header);
    return event;
}

// The line's length is carried only by the byte string; the three numbers stay zero.
Event LineEvent(const Bytes &line) { return {EventKind::ScanLine, 0, 0, 0, line}; }

Event BreakEvent(uint32_t code) { return {EventKind::Break, code, 0, 0, {}}; }

// Adds entries.size() + 2 events behind those already in the list; an empty table still gives a
// begin and an end.
void AppendPalette(Events &events, const std::vector<Rgb> &entries) {
    events.push_back({EventKind::PaletteBegin, 0, 0, 0, {}});
    // The three numbers are red, green and blue, in the order of Rgb.
    for (const Rgb &entry : entries)
        events.push_back({EventKind::PaletteEntry, entry[0], entry[1], entry[2], {}});
    events.push_back({EventKind::PaletteEnd, 0, 0, 0, {}});
}

BitmapHeader MakeBitmapHeader(uint32_t kind, int32_t width, int32_t height, uint32_t bitsPerPixel) {
    // Fields not set below must be zero, because tests compare the whole record with memcmp.
    BitmapHeader header{};
    header.recordSize = 52;
    header.kind = kind;
    header.imageWidth = width;
    header.imageHeight = height;
    // The record holds the width twice, and both must agree.
    header.widthRepeat = width;
    header.constOneA = 1;
    header.bitsPerPixel = bitsPerPixel;
    header.constOneB = 1;
    return header;
}

// Entry 1 is (1, 254, 0x5B). All three parts change with i and differ in pattern, so swapped parts
// or a shifted start show up in a comparison.
std::array<uint8_t, 768> TrailerColours() {
    std::array<uint8_t, 768> colours{};
    for (int i = 0; i < 256; ++i) {
        colours[3 * i] = static_cast<uint8_t>(i);
        colours[3 * i + 1] = static_cast<uint8_t>(255 - i);
        colours[3 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
    }
    return colours;
}

// Regroups the bytes of TrailerColours by threes, so the expected entries follow if the pattern is
// changed there.
std::vector<Rgb> TrailerEntries() {
    const std::array<uint8_t, 768> colours = TrailerColours();
    std::vector<Rgb> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back({colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]});
    return entries;
}

void ReadSections(pcxhost::Session &session, const pcxtest::EventRecorder &host, int maxSections) {
    // The limit ends the loop even if the stream reports BreakSection every time; a limit of 0
    // reads nothing.
    for (int section = 0; section < maxSections; ++section) {
        session.Section();
        session.Read();
        // Only the newest break decides. No break at all, or any other code, ends the reading,
        // since there is then no next section to start.
        const std::vector<uint32_t> breaks = host.Breaks();
        if (breaks.empty() || breaks.back() != BreakSection)
            return;
    }
}

// The recorder is returned by value, as the stream that holds it is destroyed when this function
// ends.
pcxtest::EventRecorder ReadFile(const Bytes &file, uint16_t fileId, int maxSections) {
    OpenedStream stream(file, fileId);
    ReadSections(stream.session, stream.host, maxSections);
    return stream.host;
}

}  // namespace pcxtest
