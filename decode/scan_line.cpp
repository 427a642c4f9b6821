#include "decode/scan_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "decode/input.h"
#include "instance/output_calls.h"

namespace pcx {

namespace {

constexpr uint8_t kRunFlags = 0xC0;
constexpr uint8_t kRunCountMask = 0x3F;

uint32_t LineSpan(const ImageFields &image) {
    return uint32_t{image.planeCount} * static_cast<uint32_t>(image.bytesPerLine);
}

// Codes are written with whole 8-byte stores when the line has room for
// them: a stretch of literals with one store of the codes themselves, a
// short run with one store, any longer one with eight (a count is at most
// 63).  The bytes stored past a code's own are rewritten by the codes that
// follow, since decoding a line writes every byte of its span in order.
constexpr uint32_t kStoreBytes = 8;
constexpr uint32_t kLongestRunStore = 64;
// A word of codes and, when a run byte ends it, that run's value byte.
constexpr ptrdiff_t kWordWithRun = kStoreBytes + 2;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

void FillRun(uint8_t *at, uint8_t value, uint32_t count, uint32_t room) {
    const uint64_t pattern = value * 0x0101010101010101ull;
    if (count <= kStoreBytes && room >= kStoreBytes) {
        std::memcpy(at, &pattern, kStoreBytes);
    } else if (room >= kLongestRunStore) {
        for (uint32_t k = 0; k < kLongestRunStore; k += kStoreBytes)
            std::memcpy(at + k, &pattern, kStoreBytes);
    } else {
        std::memset(at, value, count);
    }
}

// The literals that open a word of codes (8 when all are): a run byte is
// one with both high bits set, and the lowest such byte ends the stretch.
uint32_t LeadingLiterals(uint64_t codes) {
    return static_cast<uint32_t>(std::countr_zero(codes & (codes << 1) & kHighBits)) / 8;
}

// The input one line may consume, per byte of the line.  The longest code a
// real encoder writes for a byte is a run pair of count 1; runs of count 0
// write nothing, so without a bound a stream of them (a pipe, a socket, a
// growing file) would keep one line from ever ending.
constexpr uint32_t kLineInputPerByte = 4;
// Room for the odd zero-count run or cut-off run in the shortest lines.
constexpr uint32_t kLineInputSlack = 16;

uint32_t LineInputBound(uint32_t total) { return kLineInputPerByte * total + kLineInputSlack; }

// Decodes codes straight from the reader's buffer while it holds a whole
// code (two bytes cover a run pair) and the line's input budget allows; the
// position reached in the line.  The reader is left exactly where NextByte
// would have left it after the same codes, and nothing here can meet the end
// of the input.
uint32_t DecodeRunsFromBuffer(LocalReader *reader, uint8_t *line, uint32_t j, uint32_t total, uint32_t *budget) {
    const uint8_t *cursor = reader->cursor;
    const uint8_t *const start = cursor;
    const uint8_t *const bufferEnd = cursor + reader->remaining;
    const uint8_t *const end = cursor + std::min<uint32_t>(static_cast<uint32_t>(reader->remaining), *budget);
    // A word at a time: its leading literals copied in one store, then the
    // run that ends them.  The chain from one step to the next is one load
    // and a few operations, not a load per code.
    while (total - j >= kStoreBytes && end - cursor >= kWordWithRun) {
        uint64_t codes;
        std::memcpy(&codes, cursor, sizeof codes);
        std::memcpy(line + j, &codes, sizeof codes);
        const uint32_t literals = LeadingLiterals(codes);
        j += literals;
        cursor += literals;
        if (literals == kStoreBytes)
            continue;
        const uint32_t count = std::min<uint32_t>(cursor[0] & kRunCountMask, total - j);
        FillRun(line + j, cursor[1], count, total - j);
        j += count;
        cursor += 2;
    }
    // The last codes of the line or of the buffer, one at a time, in
    // arithmetic rather than branches: run is 1 for a run byte, and a
    // literal is its own value with a count of 1.
    while (j < total && end - cursor >= 2) {
        const uint32_t code = cursor[0];
        const uint32_t run = (code + (0x100 - kRunFlags)) >> 8;
        const uint8_t value = cursor[run];
        const uint32_t count = std::min<uint32_t>(1 + (((code & kRunCountMask) - 1) & (0 - run)), total - j);
        cursor += 1 + run;
        FillRun(line + j, value, count, total - j);
        j += count;
    }
    reader->cursor = cursor;
    reader->remaining = static_cast<int32_t>(bufferEnd - cursor);
    *budget -= static_cast<uint32_t>(cursor - start);
    return j;
}

// A run flows from one plane's row into the next, and what lies beyond the
// line's end is dropped.  At the buffer's edge codes go through NextByte.
// A line that uses up its input budget is completed with 255, as one the
// input ends in; the next line reads on.
void DecodeRunLengthLine(FilterInstance *instance, uint8_t *line, uint32_t total) {
    uint32_t budget = LineInputBound(total);
    uint32_t j = 0;
    while (j < total) {
        if (instance->saveBlock.endOfInput == 0) {
            j = DecodeRunsFromBuffer(instance->reader, line, j, total, &budget);
            if (j == total)
                return;
        }
        if (budget < 2) {
            std::memset(line + j, 0xFF, total - j);
            return;
        }
        const uint8_t code = static_cast<uint8_t>(NextByte(instance));
        if ((code & kRunFlags) != kRunFlags) {
            --budget;
            line[j++] = code;
            continue;
        }
        budget -= 2;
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
        if (instance->saveBlock.endOfInput == 0 && reader->remaining > 0) {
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
uint32_t PackedPixelCount(const ImageFields &image) {
    if (image.width <= 0 || image.bitsPerPlane == 0)
        return 0;
    const uint32_t rowBits = 8u * static_cast<uint32_t>(image.bytesPerLine);
    return std::min<uint32_t>(static_cast<uint32_t>(image.width), rowBits / image.bitsPerPlane);
}

// Pixel x of the planes: the field of each plane at the same bit position,
// read most significant bit first; plane 0 gives the low bits of the pixel.
// Fields of 3 bits straddle bytes, so each is read through a 16-bit window.
uint8_t PlanarPixel(const FilterInstance *instance, uint32_t x) {
    const ImageFields &image = instance->image;
    const uint32_t bits = image.bitsPerPlane;
    const uint32_t first = x * bits;
    const uint32_t byte = first >> 3;
    const uint32_t shift = 16 - bits - (first & 7);
    const uint32_t mask = (1u << bits) - 1;
    const bool hasNext = byte + 1 < static_cast<uint32_t>(image.bytesPerLine);
    uint32_t value = 0;
    for (int plane = image.planeCount - 1; plane >= 0; --plane) {
        const uint8_t *row = instance->planeRows[plane];
        const uint32_t window = uint32_t{row[byte]} << 8 | (hasNext ? row[byte + 1] : 0u);
        value = value << bits | ((window >> shift) & mask);
    }
    return static_cast<uint8_t>(value);
}

// Plane bytes of 1, 2 and 4 bits per field go through tables: entry b holds
// byte b's fields, first field first, one to a slot (a byte for PackPlanes8;
// a nibble, high one first, for PackPlanes4) of a little-endian word of the
// output bytes.  Shifted left by p x bits, plane p's fields land above those
// of the planes below it.
static_assert(std::endian::native == std::endian::little, "table entries are stored as little-endian words");

template <uint32_t kBits, uint32_t kSlotBits>
struct SpreadTable {
    static constexpr uint32_t kFieldsPerByte = 8 / kBits;
    static constexpr uint32_t kOutputBytes = kFieldsPerByte * kSlotBits / 8;

    static constexpr uint32_t SlotShift(uint32_t field) {
        return kSlotBits == 8 ? 8 * field : 8 * (field / 2) + (field % 2 == 0 ? 4 : 0);
    }

    static constexpr std::array<uint64_t, 256> Make() {
        std::array<uint64_t, 256> table{};
        for (uint32_t byte = 0; byte < 256; ++byte)
            for (uint32_t field = 0; field < kFieldsPerByte; ++field) {
                const uint64_t value = (byte >> (8 - kBits * (field + 1))) & ((1u << kBits) - 1);
                table[byte] |= value << SlotShift(field);
            }
        return table;
    }

    static constexpr std::array<uint64_t, 256> kEntries = Make();
};

// Packs the source bytes whose fields all lie below `pixels`, one table
// look-up per plane and one store per source byte; the number of pixels
// packed, always even.  The rows come in as locals: stores into the line
// buffer could otherwise alias the instance and have them read again for
// every byte.
template <uint32_t kBits, uint32_t kSlotBits, size_t... kPlane>
uint32_t PackWholeBytes(const FilterInstance *instance, uint32_t pixels, std::index_sequence<kPlane...>) {
    using Table = SpreadTable<kBits, kSlotBits>;
    const uint32_t bytes = pixels / Table::kFieldsPerByte;
    const uint8_t *const rows[] = {instance->planeRows[kPlane]...};
    uint8_t *const out = instance->outputLine;
    for (uint32_t s = 0; s < bytes; ++s) {
        const uint64_t word = ((Table::kEntries[rows[kPlane][s]] << (kPlane * kBits)) | ...);
        std::memcpy(out + s * Table::kOutputBytes, &word, Table::kOutputBytes);
    }
    return bytes * Table::kFieldsPerByte;
}

template <uint32_t kBits, uint32_t kSlotBits>
uint32_t PackWholeBytes(const FilterInstance *instance, uint32_t pixels) {
    switch (instance->image.planeCount) {
    case 1: return PackWholeBytes<kBits, kSlotBits>(instance, pixels, std::make_index_sequence<1>());
    case 2: return PackWholeBytes<kBits, kSlotBits>(instance, pixels, std::make_index_sequence<2>());
    case 3: return PackWholeBytes<kBits, kSlotBits>(instance, pixels, std::make_index_sequence<3>());
    default: return PackWholeBytes<kBits, kSlotBits>(instance, pixels, std::make_index_sequence<4>());
    }
}

// The pixels the tables can pack, for layouts whose pixel fits a slot.
template <uint32_t kSlotBits>
uint32_t PackByTable(const FilterInstance *instance, uint32_t pixels) {
    const ImageFields &image = instance->image;
    if (uint32_t{image.planeCount} * image.bitsPerPlane > kSlotBits)
        return 0;
    switch (image.bitsPerPlane) {
    case 1:
        return PackWholeBytes<1, kSlotBits>(instance, pixels);
    case 2:
        return PackWholeBytes<2, kSlotBits>(instance, pixels);
    case 4:
        return PackWholeBytes<4, kSlotBits>(instance, pixels);
    default:
        return 0;
    }
}

// Reports a line of a layout that has no conversion.  The host may call back
// from OutAbort and release or replace the section; then the line (and the
// buffer it was to be handed over in) is gone.  True when it is still there.
bool AbortLeavesSection(FilterInstance *instance) {
    const uint32_t generation = instance->sectionGeneration;
    CallOutAbort(instance);
    return instance->sectionGeneration == generation;
}

}  // namespace

void DecodeLine(FilterInstance *instance) {
    const uint32_t total = LineSpan(instance->image);
    if (instance->image.rawData != 0)
        DecodeRawLine(instance, instance->planeBuffer, total);
    else
        DecodeRunLengthLine(instance, instance->planeBuffer, total);
}

// The tables pack whole source bytes; the pixels after them, and every
// pixel of 3-bit planes, are taken one at a time.
void PackPlanes4(FilterInstance *instance) {
    uint8_t *out = instance->outputLine;
    const uint32_t pixels = PackedPixelCount(instance->image);
    for (uint32_t x = PackByTable<4>(instance, pixels); x < pixels; ++x) {
        const uint8_t value = PlanarPixel(instance, x);
        if ((x & 1) == 0)
            out[x / 2] = static_cast<uint8_t>(value << 4);
        else
            out[x / 2] |= value;
    }
}

void PackPlanes8(FilterInstance *instance) {
    uint8_t *out = instance->outputLine;
    const uint32_t pixels = PackedPixelCount(instance->image);
    for (uint32_t x = PackByTable<8>(instance, pixels); x < pixels; ++x)
        out[x] = PlanarPixel(instance, x);
}

namespace {

constexpr uint32_t Widen5(uint32_t field) { return field << 3 | field >> 2; }

// A 16-bit pixel's three output bytes, as a little-endian word, are the sum
// of one entry for its low byte and one for its high byte.  The second
// component straddles the two, and widening it still splits without carry:
// for c = l + 8h (l the low byte's top three bits, h the high byte's bottom
// two), Widen5(c) = (8l + (l >> 2)) + 66h.
struct WidenTables {
    std::array<uint32_t, 256> low{};
    std::array<uint32_t, 256> high{};
};

constexpr WidenTables MakeWidenTables() {
    WidenTables tables;
    for (uint32_t byte = 0; byte < 256; ++byte) {
        tables.low[byte] = (8 * (byte >> 5) + (byte >> 7)) << 8 | Widen5(byte & 0x1F) << 16;
        tables.high[byte] = Widen5((byte >> 2) & 0x1F) | (66 * (byte & 3)) << 8;
    }
    return tables;
}

constexpr WidenTables kWiden = MakeWidenTables();

}  // namespace

// 16-bit pixels (little-endian, five bits each of the first, second and third
// component from the top, bit 15 unused) widened to three bytes.  A last byte
// without its partner inside the row forms no pixel.  Each pixel but the
// last is stored as a 4-byte word whose fourth byte the next pixel rewrites.
void Widen16To24(FilterInstance *instance) {
    const uint8_t *const row = instance->planeRows[0];
    uint8_t *const out = instance->outputLine;
    const uint32_t pixels = static_cast<uint32_t>(instance->image.bytesPerLine) / 2;
    const auto widened = [row](uint32_t x) { return kWiden.low[row[2 * x]] + kWiden.high[row[2 * x + 1]]; };
    for (uint32_t x = 0; x + 1 < pixels; ++x) {
        const uint32_t word = widened(x);
        std::memcpy(out + 3 * x, &word, sizeof word);
    }
    if (pixels > 0) {
        const uint32_t word = widened(pixels - 1);
        uint8_t *const last = out + 3 * (pixels - 1);
        last[0] = static_cast<uint8_t>(word);
        last[1] = static_cast<uint8_t>(word >> 8);
        last[2] = static_cast<uint8_t>(word >> 16);
    }
}

// Planes 0, 1 and 2 interleaved; a fourth plane is not handed over.
void InterleavePlanes(FilterInstance *instance) {
    const uint8_t *red = instance->planeRows[0];
    const uint8_t *green = instance->planeRows[1];
    const uint8_t *blue = instance->planeRows[2];
    uint8_t *out = instance->outputLine;
    const uint32_t bytes = static_cast<uint32_t>(instance->image.bytesPerLine);
    for (uint32_t j = 0; j < bytes; ++j) {
        out[3 * j] = red[j];
        out[3 * j + 1] = green[j];
        out[3 * j + 2] = blue[j];
    }
}

const uint8_t *ConvertLine(FilterInstance *instance) {
    const ImageFields &image = instance->image;
    const uint16_t planes = image.planeCount;
    switch (instance->header.bitsPerPixel) {
    case 1:
        return instance->planeRows[0];
    case 4:
        if (planes == 1 && image.bitsPerPlane == 4)
            return instance->planeRows[0];
        PackPlanes4(instance);
        return instance->outputLine;
    case 8:
        if (planes == 1)
            return instance->planeRows[0];
        PackPlanes8(instance);
        return instance->outputLine;
    case 24:
        if (planes == 1 && image.bitsPerPlane == 16)
            Widen16To24(instance);
        else if (planes >= 3)
            InterleavePlanes(instance);
        else if (!AbortLeavesSection(instance))
            return nullptr;  // the host's OutAbort released or replaced the section
        return instance->outputLine;
    default:
        return nullptr;
    }
}

}  // namespace pcx
