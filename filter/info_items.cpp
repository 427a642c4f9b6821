// VwGetInfo and VwDoSpecial: constant answers about the module.
#include <cstdint>
#include <cstring>

#include "filter/format_table.h"
#include "host/host_interface.h"

namespace {

// Writes byte by byte, so the answer is little-endian on every machine and needs no alignment:
// 1502 (0x05DE) becomes DE 05.
void WriteU16(void *answer, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    std::memcpy(answer, bytes, sizeof bytes);
}

void WriteU32(void *answer, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(answer, bytes, sizeof bytes);
}

// The compiler's date and time texts have exactly the forms the items give:
// "Mmm dd yyyy" with a space before a single-digit day, and "hh:mm:ss".
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
// Both sizes count the terminating zero (11 + 1 and 8 + 1), which items 8 and 9 copy along with
// the text.
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

}  // namespace

// Returns 1 when the item was answered, and 0 for a null pointer or an unknown item, with nothing
// written. No size is passed, so the caller must provide room for the largest item it asks for,
// such as 12 bytes for item 8.
extern "C" int32_t VW_CALL VwGetInfo(void *answer, uint16_t item) {
    if (answer == nullptr)
        return 0;
    switch (item) {
    // The number of bytes VwGetData and VwSetData copy.
    case 1: WriteU16(answer, sizeof(SaveBlock)); return 1;
    case 2: WriteU16(answer, 184); return 1;
    case 3: WriteU16(answer, 0); return 1;
    case 4: WriteU16(answer, 400); return 1;
    case 5: WriteU16(answer, 440); return 1;
    case 6: WriteU16(answer, pcx::kFormatCount); return 1;
    case 7:
        // Two bytes per format at offsets 0, 2 and 4; item 6 gives the count.
        for (int row = 0; row < pcx::kFormatCount; ++row)
            WriteU16(static_cast<uint8_t *>(answer) + 2 * row, pcx::kFormatTable[row].formatId);
        return 1;
    case 8: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
    case 9: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
    case 10: WriteU16(answer, 0); return 1;
    case 11: WriteU16(answer, 0); return 1;
    case 12: WriteU32(answer, 0x12345678u); return 1;
    case 13: WriteU32(answer, 0); return 1;
    default: return 0;
    }
}

extern "C" int32_t VW_CALL VwDoSpecial(void) { return 0; }
