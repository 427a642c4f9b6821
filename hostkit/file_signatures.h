// What the first bytes of each file kind hold, for hosts that tell the kinds
// apart and for writers of the files.  The module itself is told the kind by
// its file id and tests only the PCX manufacturer byte and the Snapshot's two
// letters.
#pragma once

#include <cstdint>

namespace pcxhost {

// Byte 0 of a PCX header.
inline constexpr uint8_t kPcxManufacturer = 10;

// The first double word of a DCX file, little-endian: B1 68 DE 3A.
inline constexpr uint32_t kDcxIdentifier = 0x3ADE68B1;

// Bytes 0 and 1 of an Ami Pro Snapshot: "SS".
inline constexpr uint8_t kSnapshotSignature = 0x53;

}  // namespace pcxhost
