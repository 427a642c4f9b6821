// Reading an image header into the instance: the single image of a PCX or
// Ami Pro Snapshot file, or one page of a DCX file.
#pragma once

#include <cstdint>

#include "instance/filter_instance.h"

namespace pcx {

// Results of ReadImageHeader.
inline constexpr uint16_t kHeaderLoaded = 0;
inline constexpr uint16_t kHeaderRejected = 0xFFFF;  // bad header, > 4 planes, no memory
inline constexpr uint16_t kHeaderLineTooLong = 14;   // line buffer above 65,535 bytes

inline constexpr uint32_t kLineBufferLimit = 65535;

// Where the section's palette comes from.
enum PaletteSource : uint8_t {
    PaletteNone = 0,
    PaletteDefault16 = 1,
    PaletteHeader16 = 2,
    PaletteTrailer256 = 3,
    PaletteEightColour = 4,
    PaletteDefault256 = 5,
};

inline constexpr uint32_t kPcxHeaderSize = 128;
inline constexpr uint32_t kPcxPlaneCountOffset = 65;
inline constexpr uint32_t kPcxHeaderPaletteOffset = 16;

// Loads the section named by loadedSection: header fields, BitmapHeader,
// palette source and section buffers.  The caller has released the previous
// section's buffers.  After any failure no reference into a released buffer
// remains.
uint16_t ReadImageHeader(FilterInstance *instance);

// Releases the loaded section's buffers and loads sectionIndex in its place.
uint16_t LoadCurrentSection(FilterInstance *instance);

// The layout of the loaded section as its BitmapHeader tells it.
inline SectionLayout LoadedLayout(const FilterInstance *instance) {
    const BitmapHeader &header = instance->header;
    return {header.imageWidth, header.imageHeight, header.bitsPerPixel, header.kind};
}

// Whether the section's lines are converted into a line buffer (or, for a
// few layouts nothing converts, would be).
bool NeedsLineBuffer(const ImageFields &image, uint32_t bitsPerPixel);

// Whether the loaded section holds every buffer its lines need.
inline bool SectionCanDecode(const FilterInstance *instance) {
    return instance->planeBuffer != nullptr &&
           (instance->outputLine != nullptr || !NeedsLineBuffer(instance->image, instance->header.bitsPerPixel));
}

}  // namespace pcx
