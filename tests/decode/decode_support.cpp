#include "tests/decode/decode_support.h"

#include <cstring>

#include <gtest/gtest.h>

#include "standins/winapi/winapi_standin.h"
#include "tests/kit/module_loader.h"

namespace pcxtest {

using pcxtest::Event;
using pcxtest::EventKind;

namespace {

uint8_t Level(bool on, uint8_t level) { return on ? level : 0; }

}  // namespace

// Indexes 1 to 7 half bright and 9 to 15 full, red for bit 0, green for
// bit 1, blue for bit 2; 8 is light grey.
std::vector<Rgb> ReferenceDefault16() {
    std::vector<Rgb> palette;
    for (int index = 0; index < 16; ++index) {
        const uint8_t level = index < 8 ? 128 : 255;
        palette.push_back({Level(index & 1, level), Level(index & 2, level), Level(index & 4, level)});
    }
    palette[8] = {192, 192, 192};
    return palette;
}

// Red for bit 2, green for bit 1, blue for bit 0.
std::vector<Rgb> ReferenceEightColour() {
    std::vector<Rgb> palette;
    for (int index = 0; index < 8; ++index)
        palette.push_back({Level(index & 4, 255), Level(index & 2, 255), Level(index & 1, 255)});
    return palette;
}

// The nine segments, one after another.
std::vector<Rgb> ReferenceDefault256() {
    std::vector<Rgb> palette;
    const auto systemColour = [](int index, uint8_t level) {
        return Rgb{Level(index & 4, level), Level(index & 2, level), Level(index & 1, level)};
    };
    for (int index = 0; index <= 6; ++index)
        palette.push_back(systemColour(index, 128));
    palette.push_back({192, 192, 192});
    palette.insert(palette.end(), 2, Rgb{0, 0, 0});
    for (int k = 1; k <= 18; ++k) {
        const auto grey = static_cast<uint8_t>(255 * k / 19);
        palette.push_back({grey, grey, grey});
    }
    const uint8_t levels[] = {0, 51, 102, 153, 204, 255};
    const auto isCorner = [](uint8_t level) { return level == 0 || level == 255; };
    for (uint8_t blue : levels)
        for (uint8_t green : levels)
            for (uint8_t red : levels)
                if (!(isCorner(red) && isCorner(green) && isCorner(blue)))
                    palette.push_back({red, green, blue});
    palette.insert(palette.end(), 12, Rgb{0, 0, 0});
    palette.push_back({128, 128, 128});
    for (int index = 249; index <= 255; ++index)
        palette.push_back(systemColour(index, 255));
    return palette;
}

Event SectionKindEvent() { return {EventKind::SectionKind, SectionKindBitmap, 0, 0, {}}; }

Event AbortEvent() { return {EventKind::Abort, 9, 0, 0, {}}; }

Event HeaderEvent(const BitmapHeader &header) {
    Event event{EventKind::BitmapHeader, header.kind, header.bitsPerPixel, 0, Bytes(sizeof header)};
    std::memcpy(event.bytes.data(), &header, sizeof header);
    return event;
}

Event LineEvent(const Bytes &line) { return {EventKind::ScanLine, 0, 0, 0, line}; }

Event BreakEvent(uint32_t code) { return {EventKind::Break, code, 0, 0, {}}; }

void AppendPalette(Events &events, const std::vector<Rgb> &entries) {
    events.push_back({EventKind::PaletteBegin, 0, 0, 0, {}});
    for (const Rgb &entry : entries)
        events.push_back({EventKind::PaletteEntry, entry[0], entry[1], entry[2], {}});
    events.push_back({EventKind::PaletteEnd, 0, 0, 0, {}});
}

BitmapHeader MakeBitmapHeader(uint32_t kind, int32_t width, int32_t height, uint32_t bitsPerPixel) {
    BitmapHeader header{};
    header.recordSize = 52;
    header.kind = kind;
    header.imageWidth = width;
    header.imageHeight = height;
    header.widthRepeat = width;
    header.constOneA = 1;
    header.bitsPerPixel = bitsPerPixel;
    header.constOneB = 1;
    return header;
}

std::array<uint8_t, 768> TrailerColours() {
    std::array<uint8_t, 768> colours{};
    for (int i = 0; i < 256; ++i) {
        colours[3 * i] = static_cast<uint8_t>(i);
        colours[3 * i + 1] = static_cast<uint8_t>(255 - i);
        colours[3 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
    }
    return colours;
}

std::vector<Rgb> TrailerEntries() {
    const std::array<uint8_t, 768> colours = TrailerColours();
    std::vector<Rgb> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back({colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]});
    return entries;
}

void ReadSections(pcxhost::Session &session, const pcxtest::EventRecorder &host, int maxSections) {
    for (int section = 0; section < maxSections; ++section) {
        session.Section();
        session.Read();
        const std::vector<uint32_t> breaks = host.Breaks();
        if (breaks.empty() || breaks.back() != BreakSection)
            return;
    }
}

void ReadFile(const Bytes &file, uint16_t fileId, pcxtest::EventRecorder &host, int maxSections) {
    pcxtest::MemoryFile memory(file);
    pcxhost::Session session(Routines(), memory.hostFile(), &host);
    ASSERT_TRUE(session.ok());
    session.Open(fileId);
    ReadSections(session, host, maxSections);
}

}  // namespace pcxtest
