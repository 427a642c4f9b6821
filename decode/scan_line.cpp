#include "decode/scan_line.h"

#include <algorithm>
#include <cstring>

#include "filter/output_routines.h"

namespace pcx {

namespace {

constexpr uint8_t kRunFlags = 0xC0;
constexpr uint8_t kRunCountMask = 0x3F;

uint32_t LineSpan(const FilterInstance *instance) {
    return uint32_t{instance->planeCount} * static_cast<uint32_t>(instance->bytesPerLine);
}

// A run's count is limited by what is left of the whole line, all planes
// together: a run flows from one plane's row into the next, and the part of
// a run beyond the line's end is dropped.
void DecodeRunLengthLine(FilterInstance *instance, uint8_t *line, uint32_t total) {
    uint32_t j = 0;
    while (j < total) {
        const uint8_t code = static_cast<uint8_t>(NextByte(instance));
        if ((code & kRunFlags) != kRunFlags) {
            line[j++] = code;
            continue;
        }
        const uint32_t count = std::min<uint32_t>(code & kRunCountMask, total - j);
        const uint8_t value = static_cast<uint8_t>(NextByte(instance));
        std::memset(line + j, value, count);
        j += count;
    }
}

// Raw lines are copied from the reader's buffer in stretches; the bytes the
// buffer lacks go through NextByte, which refills or meets the end.
void DecodeRawLine(FilterInstance *instance, uint8_t *line, uint32_t total) {
    uint32_t j = 0;
    while (j < total) {
        LocalReader *reader = instance->reader;
        if (instance->endOfInput == 0 && reader->remaining > 0) {
            const uint32_t stretch = std::min(static_cast<uint32_t>(reader->remaining), total - j);
            std::memcpy(line + j, reader->cursor, stretch);
            reader->cursor += stretch;
            reader->remaining -= static_cast<int32_t>(stretch);
            j += stretch;
        } else {
            line[j++] = static_cast<uint8_t>(NextByte(instance));
        }
    }
}

// The number of pixels whose fields lie wholly inside each plane row.
uint32_t PackedPixelCount(const FilterInstance *instance) {
    if (instance->width <= 0 || instance->bitsPerPlane == 0)
        return 0;
    const uint32_t rowBits = 8u * static_cast<uint32_t>(instance->bytesPerLine);
    return std::min<uint32_t>(static_cast<uint32_t>(instance->width), rowBits / instance->bitsPerPlane);
}

// Pixel x of the planes: the field of each plane at the same bit position,
// read most significant bit first; plane 0 gives the low bits of the pixel.
// Fields of 3 bits straddle bytes, so each is read through a 16-bit window.
uint8_t PlanarPixel(const FilterInstance *instance, uint32_t x) {
    const uint32_t bits = instance->bitsPerPlane;
    const uint32_t first = x * bits;
    const uint32_t byte = first >> 3;
    const uint32_t shift = 16 - bits - (first & 7);
    const uint32_t mask = (1u << bits) - 1;
    const bool hasNext = byte + 1 < static_cast<uint32_t>(instance->bytesPerLine);
    uint32_t value = 0;
    for (int plane = instance->planeCount - 1; plane >= 0; --plane) {
        const uint8_t *row = instance->planeRows[plane];
        const uint32_t window = uint32_t{row[byte]} << 8 | (hasNext ? row[byte + 1] : 0u);
        value = value << bits | ((window >> shift) & mask);
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

void DecodeLine(FilterInstance *instance) {
    const uint32_t total = LineSpan(instance);
    if (instance->rawData != 0)
        DecodeRawLine(instance, instance->planeBuffer, total);
    else
        DecodeRunLengthLine(instance, instance->planeBuffer, total);
}

void PackPlanes4(FilterInstance *instance) {
    uint8_t *out = instance->outputLine;
    const uint32_t pixels = PackedPixelCount(instance);
    for (uint32_t x = 0; x < pixels; ++x) {
        const uint8_t value = PlanarPixel(instance, x);
        if ((x & 1) == 0)
            out[x / 2] = static_cast<uint8_t>(value << 4);
        else
            out[x / 2] |= value;
    }
}

void PackPlanes8(FilterInstance *instance) {
    uint8_t *out = instance->outputLine;
    const uint32_t pixels = PackedPixelCount(instance);
    for (uint32_t x = 0; x < pixels; ++x)
        out[x] = PlanarPixel(instance, x);
}

// 16-bit pixels (little-endian, five bits each of the first, second and third
// component from the top, bit 15 unused) widened to three bytes.  A last byte
// without its partner inside the row forms no pixel.
void Widen16To24(FilterInstance *instance) {
    const uint8_t *row = instance->planeRows[0];
    uint8_t *out = instance->outputLine;
    const uint32_t bytes = static_cast<uint32_t>(instance->bytesPerLine);
    const auto widen = [](uint32_t field) { return static_cast<uint8_t>(field << 3 | field >> 2); };
    for (uint32_t j = 0; j + 1 < bytes; j += 2) {
        const uint32_t word = row[j] | uint32_t{row[j + 1]} << 8;
        uint8_t *pixel = out + 3 * (j / 2);
        pixel[0] = widen((word >> 10) & 0x1F);
        pixel[1] = widen((word >> 5) & 0x1F);
        pixel[2] = widen(word & 0x1F);
    }
}

// Planes 0, 1 and 2 interleaved; a fourth plane is not handed over.
void InterleavePlanes(FilterInstance *instance) {
    const uint8_t *red = instance->planeRows[0];
    const uint8_t *green = instance->planeRows[1];
    const uint8_t *blue = instance->planeRows[2];
    uint8_t *out = instance->outputLine;
    const uint32_t bytes = static_cast<uint32_t>(instance->bytesPerLine);
    for (uint32_t j = 0; j < bytes; ++j) {
        out[3 * j] = red[j];
        out[3 * j + 1] = green[j];
        out[3 * j + 2] = blue[j];
    }
}

const uint8_t *ConvertLine(FilterInstance *instance) {
    const uint16_t planes = instance->planeCount;
    switch (instance->header.bitsPerPixel) {
    case 1:
        return instance->planeRows[0];
    case 4:
        if (planes == 1 && instance->bitsPerPlane == 4)
            return instance->planeRows[0];
        PackPlanes4(instance);
        return instance->outputLine;
    case 8:
        if (planes == 1)
            return instance->planeRows[0];
        PackPlanes8(instance);
        return instance->outputLine;
    case 24:
        if (planes == 1 && instance->bitsPerPlane == 16)
            Widen16To24(instance);
        else if (planes >= 3)
            InterleavePlanes(instance);
        else
            CallOutAbort(instance);  // no conversion for this layout
        return instance->outputLine;
    default:
        return nullptr;
    }
}

}  // namespace pcx
