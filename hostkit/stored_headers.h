// The headers of an input as the file stores them, read by the host itself
// beside the module: what the file says about its pages (encoding,
// resolution, layout) where the module's output does not carry it, and
// enough of the file around them (its size, where each page begins) to say
// why a page cannot be read.  Reads go through the same HostFile; the
// position is back at the start after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pcxfilter/host_interface.h"
#include "pcxfilter/hostkit/file_signatures.h"

namespace pcxhost {

inline constexpr uint32_t kPcxHeaderBytes = 128;
inline constexpr uint32_t kSnapshotHeaderBytes = 18;
inline constexpr uint32_t kDcxDirectoryStart = 4;

// The 256-colour palette behind a page's lines: a marker byte and 768.
inline constexpr uint32_t kTrailerPaletteBytes = 769;
inline constexpr uint8_t kTrailerPaletteMarker = 0x0C;

// The fields of a PCX header (a PCX file's, a DCX page's), as stored.
struct StoredPcxHeader {
    uint8_t manufacturer = 0;
    uint8_t version = 0;
    uint8_t encoding = 0;  // 1: run-length encoded lines, 0: lines stored raw
    uint8_t bitsPerPlane = 0;
    uint8_t planes = 0;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int16_t hDpi = 0, vDpi = 0;
    int16_t bytesPerLine = 0;
    int16_t paletteInfo = 0;
};

// The fields of an Ami Pro Snapshot header, as stored.
struct StoredSnapshotHeader {
    bool hasSignature = false;  // begins with the two bytes "SS"
    uint16_t width = 0, height = 0, bytesPerLine = 0;
    uint8_t bitsPerPlane = 0;
    uint8_t planes = 0;
};

struct StoredPage {
    uint64_t offset = 0;       // where its header starts
    uint32_t headerBytes = 0;  // of its header, those the file holds
    // Lines stored raw (encoding 0) in a body of exactly their size, with or
    // without a 256-colour palette behind: the bytes of the lines, which the
    // host kit reads as such (raw_lines_file.h).  0 for any other page.
    uint64_t rawLinesBytes = 0;
    std::optional<StoredPcxHeader> pcx;            // nothing when cut short
    std::optional<StoredSnapshotHeader> snapshot;  // nothing when cut short
};

struct StoredFile {
    uint64_t size = 0;  // bytes
    std::vector<StoredPage> pages;
};

// Where the pages of a DCX file start: the directory's entries (32-bit,
// little-endian, from byte 4) up to its first 0, the end of `bytes` or
// `mostPages`.  `bytes` are the first `count` of the file; the identifier
// is not looked at.
std::vector<uint64_t> DcxPageOffsets(const uint8_t *bytes, size_t count, size_t mostPages);

// The pages of a PCX or Snapshot file (one) or of a DCX file (those its
// directory lists up to its first 0 entry, at most `mostPages`), with the
// size of the file.  A DCX page ends where the directory's next entry
// points, the last one at the end of the file, as the module reads them.
StoredFile ReadStoredFile(HostFile *file, uint16_t fileId, size_t mostPages);

}  // namespace pcxhost
