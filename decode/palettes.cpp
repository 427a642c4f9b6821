/*
 * Reports a section's colours through one output call per entry, taking them from a constant table
 * or from the input as the image's palette source says. Built-in tables need no reads. Stored
 * palettes move the shared reader, read triplets, then seek to the image data, 128 bytes past the
 * page's start.
 */
#include "decode/palettes.h"

#include "decode/image_header.h"
#include "decode/input.h"
#include "instance/output_calls.h"

namespace pcx {

namespace {

constexpr uint32_t kTrailerSize = 769;  // the marker and 256 triplets
constexpr uint16_t kTrailerMarker = 12;

template <std::size_t N>
void DeliverBuiltIn(FilterInstance *instance, const Palette<N> &palette) {
    for (const PaletteEntry &entry : palette)
        CallOutPaletteEntry(instance, entry.red, entry.green, entry.blue);
}

// Triplets stored in the input; a component read past its end is 255.
void DeliverStored(FilterInstance *instance, int entries) {
    for (int entry = 0; entry < entries; ++entry) {
        // Separate statements fix the read order; as call arguments the three reads could run in
        // any order.
        const uint8_t red = static_cast<uint8_t>(NextByte(instance));
        const uint8_t green = static_cast<uint8_t>(NextByte(instance));
        const uint8_t blue = static_cast<uint8_t>(NextByte(instance));
        CallOutPaletteEntry(instance, red, green, blue);
    }
}

uint32_t ImageDataStart(const FilterInstance *instance) {
    return static_cast<uint32_t>(instance->stream.pageOffset) + kPcxHeaderSize;
}

void DeliverHeaderPalette(FilterInstance *instance) {
    SeekAbsolute(instance, static_cast<uint32_t>(instance->stream.pageOffset) + kPcxHeaderPaletteOffset);
    DeliverStored(instance, 16);
    // Besides moving the reader, this seek clears an end-of-input flag set by a short palette,
    // which would otherwise stop line decoding.
    SeekAbsolute(instance, ImageDataStart(instance));
}

// The 256 colours stored behind the image data end where the next page
// begins, or at the end of the input.
void DeliverTrailerPalette(FilterInstance *instance) {
    if (instance->stream.nextPageOffset == 0) {
        SeekRelative(instance, 0, SeekOrigin::End);
        // The end found is kept in the stream, so a later call skips this search.
        instance->stream.nextPageOffset = static_cast<int32_t>(ReaderPosition(instance->reader));
    }
    // With an end at 1000, the marker is read at 231 and the triplets fill 232 to 999. Without the
    // marker no entry is reported.
    SeekAbsolute(instance, static_cast<uint32_t>(instance->stream.nextPageOffset) - kTrailerSize);
    if (NextByte(instance) == kTrailerMarker)
        DeliverStored(instance, 256);
    SeekAbsolute(instance, ImageDataStart(instance));
}

}  // namespace

void DeliverPalette(FilterInstance *instance) {
    switch (instance->image.paletteSource) {
    case PaletteDefault16: DeliverBuiltIn(instance, kDefault16); break;
    case PaletteHeader16: DeliverHeaderPalette(instance); break;
    case PaletteTrailer256: DeliverTrailerPalette(instance); break;
    case PaletteEightColour: DeliverBuiltIn(instance, kEightColour); break;
    case PaletteDefault256: DeliverBuiltIn(instance, kDefault256); break;
    default: break;  // PaletteNone: a palette without entries
    }
}

}  // namespace pcx
