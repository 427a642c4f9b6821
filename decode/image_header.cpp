// Reading the header of a section.  The three layouts as read, all numbers
// little-endian, offsets from the header's first byte:
//
// PCX header, 128 bytes (a PCX file's start, or a DCX page's):
//     0  u8   manufacturer, 10            12  i16  horizontal resolution
//     1  u8   version                     14  i16  vertical resolution
//     2  u8   encoding (not consulted:    16  48   16-colour palette, RGB
//             lines are always taken as   64  u8   (not read)
//             run-length encoded)         65  u8   number of planes
//     3  u8   bits per pixel per plane    66  i16  bytes per line per plane
//     4  i16  window: first column        68  i16  palette information
//     6  i16  first line                        (2: grey levels)
//     8  i16  last column                 70  58   (not read)
//    10  i16  last line                  128       the image data
//
// DCX page directory, at the start of the file:
//     0  u32  identifier (not tested)
//     4  u32  page 0's offset, 8 page 1's, and so on; an entry of 0 ends
//             the list.  Page k reads entries k and k + 1 and nothing else.
//
// Ami Pro Snapshot header, 18 bytes, at the start of the file:
//     0  2    "SS"                         6  u16  bytes per line per plane
//     2  u16  width                        8  u8   bits per pixel per plane
//     4  u16  height                       9  u8   number of planes
//    10  8    (skipped)                   18       the image data, raw
#include "decode/image_header.h"

#include <algorithm>
#include <cstring>

#include "decode/input.h"
#include "instance/output_calls.h"
#include "platform/process_heap.h"

namespace pcx {

namespace {

constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kSnapshotSignature = 0x53;  // 'S', twice
constexpr uint32_t kSnapshotSkippedBytes = 8;
constexpr uint32_t kDcxDirectoryStart = 4;
constexpr int16_t kGreyPaletteInfo = 2;

uint8_t NextField(FilterInstance *instance) { return static_cast<uint8_t>(NextByte(instance)); }

int16_t NextWord(FilterInstance *instance) { return static_cast<int16_t>(ReadWordLe(instance)); }

// Bits per pixel from the product of planes and bits per plane: layouts of
// 2 or 3 bits are delivered as 4, of 5 to 7 as 8, and 16 as 24.
uint32_t DeriveBitsPerPixel(uint32_t product) {
    switch (product) {
    case 2: case 3: return 4;
    case 5: case 6: case 7: return 8;
    case 16: return 24;
    default: return product;
    }
}

// A section's kind and the palette it delivers.
struct KindChoice {
    uint32_t kind;
    PaletteSource source;
};

KindChoice PcxKind(const ImageFields &image, uint32_t bitsPerPixel) {
    if (bitsPerPixel == 1)
        return {KindBilevel, PaletteNone};
    if (bitsPerPixel == 24)
        return {KindRgb24, PaletteNone};
    if (image.paletteInfo == kGreyPaletteInfo)
        return {KindGrey, PaletteNone};
    if (image.bitsPerPlane == 1 && image.planeCount == 3)
        return {KindPalette, PaletteEightColour};
    if (image.pcxVersion == 3)
        return {KindPalette, PaletteDefault16};
    if (bitsPerPixel == 8)
        return {KindPalette, PaletteTrailer256};
    return {KindPalette, PaletteHeader16};
}

KindChoice SnapshotKind(const ImageFields &image, uint32_t bitsPerPixel) {
    if (bitsPerPixel == 1)
        return {KindBilevel, PaletteNone};
    if (bitsPerPixel == 24)
        return {KindRgb24, PaletteNone};
    if (image.bitsPerPlane == 1 && image.planeCount == 3)
        return {KindPalette, PaletteEightColour};
    if (image.bitsPerPlane == 1 && image.planeCount == 4)
        return {KindPalette, PaletteDefault16};
    if (bitsPerPixel == 8)
        return {KindPalette, PaletteDefault256};
    return {KindPalette, PaletteNone};  // a palette without entries
}

void SetKind(FilterInstance *instance, KindChoice choice) {
    instance->header.kind = choice.kind;
    instance->image.paletteSource = choice.source;
}

// Finds page loadedSection through the DCX page directory and moves the
// reader to its header; false when the directory has no such page.  A page
// with a further entry makes that page known before its own header is
// looked at.
bool ReadPageDirectoryEntry(FilterInstance *instance) {
    StreamState &stream = instance->stream;
    const int32_t page = stream.loadedSection;
    SeekAbsolute(instance, kDcxDirectoryStart + 4u * static_cast<uint32_t>(page));
    stream.pageOffset = static_cast<int32_t>(ReadDwordLe(instance));
    stream.nextPageOffset = static_cast<int32_t>(ReadDwordLe(instance));
    // A directory cut short ends where the input ends; read on, its missing
    // entries would look like pages without end.
    if (instance->saveBlock.endOfInput != 0) {
        stream.headerComplete = 0;
        stream.nextPageOffset = 0;
    }
    // An entry of 0 ends the list wherever it is read: the page named by a
    // block saved after the last page is no page, and what follows the 0
    // (the first page's bytes) names none either.
    if (stream.pageOffset == 0) {
        stream.nextPageOffset = 0;
        return false;
    }
    SeekAbsolute(instance, static_cast<uint32_t>(stream.pageOffset));
    if (stream.nextPageOffset != 0 && page + 1 >= stream.sectionCount)
        stream.sectionCount = static_cast<int16_t>(page + 2);
    return true;
}

// A PCX or Ami Pro Snapshot header starts the input, wherever the reader
// stands: after the last line, after a reopened stream, in a seek that loads
// the header again.  A fresh reader stands there already and is not moved,
// so that its first refill is the only host call.
void MoveToInputStart(FilterInstance *instance) {
    if (ReaderPosition(instance->reader) != 0)
        SeekAbsolute(instance, 0);
    else
        instance->saveBlock.endOfInput = 0;
}

// Notes a header byte read past the end of the input, or through a failed
// read: the fields it fills are not the file's.
void NoteShortRead(FilterInstance *instance) {
    if (instance->saveBlock.endOfInput != 0)
        instance->stream.headerComplete = 0;
}

bool ReadPcxHeader(FilterInstance *instance) {
    if (instance->saveBlock.endOfInput != 0 || NextByte(instance) != kPcxManufacturer)
        return false;
    ImageFields &image = instance->image;
    image.pcxVersion = NextField(instance);
    image.encoding = NextField(instance);
    image.bitsPerPlane = NextField(instance);
    image.rawData = 0;
    image.xMin = NextWord(instance);
    image.yMin = NextWord(instance);
    image.xMax = NextWord(instance);
    image.yMax = NextWord(instance);
    image.hDpi = NextWord(instance);
    image.vDpi = NextWord(instance);
    NoteShortRead(instance);

    const uint32_t headerStart = static_cast<uint32_t>(instance->stream.pageOffset);
    SeekAbsolute(instance, headerStart + kPcxPlaneCountOffset);
    image.planeCount = NextByte(instance);  // 65,535 past the end
    image.bytesPerLine = NextWord(instance);
    image.paletteInfo = NextWord(instance);
    NoteShortRead(instance);

    const uint32_t product = uint32_t{image.bitsPerPlane} * image.planeCount;
    instance->header.bitsPerPixel = DeriveBitsPerPixel(product);
    if (product > 24)
        CallOutAbort(instance);

    SeekAbsolute(instance, headerStart + kPcxHeaderSize);
    image.width = static_cast<int16_t>(image.xMax - image.xMin + 1);
    image.height = static_cast<int16_t>(image.yMax - image.yMin + 1);
    SetKind(instance, PcxKind(image, instance->header.bitsPerPixel));
    return true;
}

bool ReadSnapshotHeader(FilterInstance *instance) {
    if (NextByte(instance) != kSnapshotSignature || NextByte(instance) != kSnapshotSignature)
        return false;
    ImageFields &image = instance->image;
    image.rawData = 1;
    image.width = NextWord(instance);
    image.height = NextWord(instance);
    image.bytesPerLine = NextWord(instance);
    image.bitsPerPlane = NextField(instance);
    image.planeCount = NextByte(instance);
    NoteShortRead(instance);
    instance->header.bitsPerPixel = DeriveBitsPerPixel(uint32_t{image.bitsPerPlane} * image.planeCount);
    SeekRelative(instance, kSnapshotSkippedBytes, SeekOrigin::Current);
    SetKind(instance, SnapshotKind(image, instance->header.bitsPerPixel));
    return true;
}

// Whether the host receives plane 0's row itself rather than a built line.
bool HandsOverPlaneRow(const ImageFields &image, uint32_t bitsPerPixel) {
    return bitsPerPixel == 1 || (bitsPerPixel == 8 && image.planeCount == 1) ||
           (bitsPerPixel == 4 && image.planeCount == 1 && image.bitsPerPlane == 4);
}

// The bytes a host reads from each line: it knows only the BitmapHeader.
size_t HostLineBytes(const ImageFields &image, uint32_t bitsPerPixel) {
    if (image.width <= 0)
        return 0;
    return (size_t(image.width) * bitsPerPixel + 7) / 8;
}

// The line buffer's size as the header's words give it, one byte above the
// converted line.
uint32_t LineBufferSize(const ImageFields &image, uint32_t bitsPerPixel) {
    if (bitsPerPixel == 24)
        return 3u * static_cast<uint32_t>(image.bytesPerLine) + 1;
    return (static_cast<uint32_t>(int32_t{image.width} * static_cast<int32_t>(bitsPerPixel)) >> 3) + 1;
}

// Buffers are cleared once, so that bytes no line writes (padding a short
// bytesPerLine out to the width, the tail a packer leaves) reach the host as
// zeros, never as stale heap memory.
uint8_t *AllocateCleared(size_t bytes) {
    auto *buffer = static_cast<uint8_t *>(HeapAllocate(bytes));
    if (buffer != nullptr)
        std::memset(buffer, 0, bytes);
    return buffer;
}

uint16_t AllocateSectionBuffers(FilterInstance *instance) {
    const ImageFields &image = instance->image;
    const uint32_t bitsPerPixel = instance->header.bitsPerPixel;
    if (image.planeCount > kMaxPlanes)
        return kHeaderRejected;
    const int32_t planeSpan = int32_t{image.planeCount} * image.bytesPerLine;
    if (planeSpan < 0)
        return kHeaderRejected;
    size_t planeBytes = size_t(planeSpan);
    if (HandsOverPlaneRow(image, bitsPerPixel))
        planeBytes = std::max(planeBytes, HostLineBytes(image, bitsPerPixel));
    instance->planeBuffer = AllocateCleared(planeBytes);
    if (instance->planeBuffer == nullptr)
        return kHeaderRejected;
    for (int plane = 0; plane < image.planeCount; ++plane)
        instance->planeRows[plane] = instance->planeBuffer + plane * image.bytesPerLine;

    if (!NeedsLineBuffer(image, bitsPerPixel))
        return kHeaderLoaded;
    const uint32_t lineSize = LineBufferSize(image, bitsPerPixel);
    if (lineSize > kLineBufferLimit)
        return kHeaderLineTooLong;
    instance->lineBuffer = AllocateCleared(std::max<size_t>(lineSize, HostLineBytes(image, bitsPerPixel)));
    if (instance->lineBuffer == nullptr) {
        ReleaseSectionBuffers(instance);
        return kHeaderRejected;
    }
    instance->outputLine = instance->lineBuffer;
    return kHeaderLoaded;
}

uint16_t CompleteSection(FilterInstance *instance) {
    BitmapHeader &header = instance->header;
    header.recordSize = sizeof(BitmapHeader);
    header.imageWidth = instance->image.width;
    header.imageHeight = instance->image.height;
    header.widthRepeat = instance->image.width;
    header.constOneA = 1;
    header.constOneB = 1;
    return AllocateSectionBuffers(instance);
}

}  // namespace

bool NeedsLineBuffer(const ImageFields &image, uint32_t bitsPerPixel) {
    return image.planeCount > 1 || bitsPerPixel == 24 ||
           (image.planeCount == 1 && bitsPerPixel == 4 && image.bitsPerPlane != 4);
}

uint16_t ReadImageHeader(FilterInstance *instance) {
    std::memset(&instance->header, 0, sizeof instance->header);
    instance->image.paletteSource = PaletteNone;
    for (uint8_t *&row : instance->planeRows)
        row = nullptr;
    instance->outputLine = nullptr;
    StreamState &stream = instance->stream;
    stream.headerComplete = 1;

    bool accepted = false;
    switch (stream.fileId) {
    case FileIdDcx:
        accepted = ReadPageDirectoryEntry(instance) && ReadPcxHeader(instance);
        break;
    case FileIdPcx:
        stream.pageOffset = stream.nextPageOffset = 0;
        MoveToInputStart(instance);
        accepted = ReadPcxHeader(instance);
        break;
    case FileIdSnapshot:
        stream.pageOffset = stream.nextPageOffset = 0;
        MoveToInputStart(instance);
        accepted = ReadSnapshotHeader(instance);
        break;
    default:
        stream.pageOffset = stream.nextPageOffset = 0;
        break;
    }
    if (accepted)
        return CompleteSection(instance);
    // A rejected header leaves the record all zero, so its kind is 0; the
    // window goes with it, so that the read loop counts the section's lines
    // against the height the host was given, not a previous section's.
    instance->image.width = instance->image.height = 0;
    return kHeaderRejected;
}

uint16_t LoadCurrentSection(FilterInstance *instance) {
    ReleaseSectionBuffers(instance);
    instance->stream.loadedSection = instance->saveBlock.sectionIndex;
    ++instance->readingHeader;
    const uint16_t status = ReadImageHeader(instance);
    --instance->readingHeader;
    return status;
}

}  // namespace pcx
