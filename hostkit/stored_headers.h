// The headers of an input as the file stores them, read by the host itself
// beside the module: what the file says about its pages (encoding,
// resolution, layout) where the module's output does not carry it.  Reads
// go through the same HostFile; the position is back at the start after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pcxfilter/host_interface.h"

namespace pcxhost {

// The fields of a PCX header (a PCX file's, a DCX page's), as stored.
struct StoredPcxHeader {
    uint8_t version = 0;
    uint8_t encoding = 0;  // 1: run-length encoded lines, 0: lines stored raw
    uint8_t bitsPerPlane = 0;
    uint8_t planes = 0;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int16_t hDpi = 0, vDpi = 0;
    int16_t bytesPerLine = 0;
    int16_t paletteInfo = 0;
};

struct StoredPage {
    uint64_t offset = 0;                  // where its header starts
    std::optional<StoredPcxHeader> pcx;   // nothing when cut short
};

// The pages of a PCX file (one) or of a DCX file (those its directory lists,
// at most `mostPages`); none for other file ids.
std::vector<StoredPage> ReadStoredPages(HostFile *file, uint16_t fileId, size_t mostPages);

}  // namespace pcxhost
