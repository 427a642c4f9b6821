// The three file kinds the module reads, in the order the host learns them.
#pragma once

#include <cstdint>

namespace pcx {

struct FormatEntry {
    uint16_t formatId;
    const char *formatName;
};

inline constexpr int kFormatCount = 3;
inline constexpr FormatEntry kFormatTable[kFormatCount] = {
    {1502, "PCX"},
    {5002, "Ami Pro Snapshot"},
    {1539, "DCX"},
};

}  // namespace pcx
