// Builds PCX, DCX and Ami Pro Snapshot files from pixels, so that test
// fixtures read as what they show.  Every header field can be set, including
// to values no sound writer would produce.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pcxtest {

using Bytes = std::vector<uint8_t>;

struct PcxFields {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bitsPerPlane = 8;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int16_t hDpi = 72, vDpi = 72;
    std::array<uint8_t, 48> headerPalette{};
    uint8_t planes = 1;
    int16_t bytesPerLine = 0;
    int16_t paletteInfo = 1;
};

// The fields of a `width` x `height` image of `planes` planes of
// `bitsPerPlane` bits: the window from 0, 0, and the smallest even
// bytesPerLine unless `bytesPerLine` gives one (0 and negative values are
// written as given).
PcxFields PcxGeometry(int width, int height, int planes, int bitsPerPlane,
                      std::optional<int> bytesPerLine = std::nullopt);

// The 128-byte header.
Bytes PcxHeader(const PcxFields &fields);

// Run-length codes for `bytes` as one stream: runs of 2 or more, and single
// bytes of 0xC0 and above, become run pairs; a run may cross plane and line
// boundaries only if the caller passes them together.
Bytes RunLengthEncode(const Bytes &bytes);

// Splits pixel values into plane rows, MSB first within each row: plane p
// holds bits p*bitsPerPlane and up of each value.  One line's span of
// planes x bytesPerLine bytes; padding bytes are 0.
Bytes PlanarLine(const std::vector<uint32_t> &pixels, int planes, int bitsPerPlane, int bytesPerLine);

// One line of 16-bit pixels: little-endian words in a row of
// `bytesPerLine` bytes; a word that does not fit whole is cut, padding is 0.
Bytes WordLine(const std::vector<uint32_t> &pixels, int bytesPerLine);

// Sets every bit of each plane row behind the first `width` fields of
// `bitsPerPlane` bits, so that padding cannot pass for pixels.
void FillRowPadding(Bytes &span, int planes, int bitsPerPlane, int bytesPerLine, int width);

// A whole PCX file: header, the lines' spans run-length encoded, and the
// 256-colour trailer when given (768 bytes: red, green, blue per entry).
// Each span is encoded on its own unless `runsAcrossLines`, which encodes
// all of them as one stream, as some writers do (a decoder that cuts runs
// at the line's end then reads other pixels).
struct PcxImage {
    PcxFields fields;
    std::vector<Bytes> lineSpans;  // planes x bytesPerLine bytes each
    std::optional<std::array<uint8_t, 768>> trailer;
    bool runsAcrossLines = false;
};
Bytes PcxFile(const PcxImage &image);

// A PCX image of `width` x `height` pixels given as values per pixel, in
// the geometry PcxGeometry gives.
PcxImage MakePcxImage(int width, int height, int planes, int bitsPerPlane,
                      const std::vector<std::vector<uint32_t>> &pixels,
                      std::optional<int> bytesPerLine = std::nullopt);

// A DCX file: identifier, directory of page offsets ended by 0, pages.
Bytes DcxFile(const std::vector<Bytes> &pages);
// Where DcxFile puts each page.
std::vector<uint32_t> DcxPageOffsets(const std::vector<Bytes> &pages);

// Appends a little-endian double word, for hand-made directories.
void AppendDwordLe(Bytes &out, uint32_t value);

// An Ami Pro Snapshot file: 18-byte header, then the raw line bytes.
struct SnapshotFields {
    uint16_t width = 0, height = 0, bytesPerLine = 0;
    uint8_t bitsPerPlane = 1, planes = 1;
    uint8_t secondSignature = 'S';
};
Bytes SnapshotFile(const SnapshotFields &fields, const Bytes &data);

// The header of a `width` x `height` image of `planes` planes of
// `bitsPerPlane` bits, with lines of the smallest whole number of bytes
// (a Snapshot line is not padded to an even length) unless `bytesPerLine`
// gives one.
SnapshotFields SnapshotGeometry(int width, int height, int planes, int bitsPerPlane,
                                std::optional<int> bytesPerLine = std::nullopt);

// A Snapshot file as header and line spans (planes x bytesPerLine bytes
// each), stored one after the other as they are.
struct SnapshotImage {
    SnapshotFields fields;
    std::vector<Bytes> lineSpans;
};
Bytes SnapshotFile(const SnapshotImage &image);

// A Snapshot image of `width` x `height` pixels given as values per pixel,
// split into plane rows as PlanarLine does, in the geometry
// SnapshotGeometry gives.
SnapshotImage MakeSnapshotImage(int width, int height, int planes, int bitsPerPlane,
                                const std::vector<std::vector<uint32_t>> &pixels,
                                std::optional<int> bytesPerLine = std::nullopt);

// The first `length` bytes.
Bytes Truncated(const Bytes &bytes, size_t length);

}  // namespace pcxtest
