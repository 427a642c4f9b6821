#include "pcxfilter/hostkit/stored_headers.h"

#include <algorithm>

namespace pcxhost {

namespace {

constexpr uint32_t kPcxHeaderBytes = 128;
constexpr uint32_t kDcxDirectoryStart = 4;

bool SeekTo(HostFile *file, uint64_t offset) {
    if (file->fileSeek64 != nullptr)
        return file->fileSeek64(file, FileSeekStart, static_cast<int64_t>(offset)) == 0;
    return offset <= UINT32_MAX && file->fileSeek(file, FileSeekStart, static_cast<int32_t>(offset)) == 0;
}

// `want` bytes at `offset`, or fewer where the file ends.
std::vector<uint8_t> BytesAt(HostFile *file, uint64_t offset, uint32_t want) {
    std::vector<uint8_t> bytes(want);
    uint32_t got = 0;
    if (!SeekTo(file, offset) || file->fileRead(file, bytes.data(), want, &got) != 0)
        got = 0;
    bytes.resize(got);
    return bytes;
}

int16_t WordAt(const std::vector<uint8_t> &bytes, size_t at) {
    return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t DwordAt(const std::vector<uint8_t> &bytes, size_t at) {
    return bytes[at] | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
}

StoredPage PageAt(HostFile *file, uint64_t offset) {
    StoredPage page;
    page.offset = offset;
    const std::vector<uint8_t> bytes = BytesAt(file, offset, kPcxHeaderBytes);
    if (bytes.size() < kPcxHeaderBytes)
        return page;
    StoredPcxHeader &header = page.pcx.emplace();
    header.version = bytes[1];
    header.encoding = bytes[2];
    header.bitsPerPlane = bytes[3];
    header.xMin = WordAt(bytes, 4);
    header.yMin = WordAt(bytes, 6);
    header.xMax = WordAt(bytes, 8);
    header.yMax = WordAt(bytes, 10);
    header.hDpi = WordAt(bytes, 12);
    header.vDpi = WordAt(bytes, 14);
    header.planes = bytes[65];
    header.bytesPerLine = WordAt(bytes, 66);
    header.paletteInfo = WordAt(bytes, 68);
    return page;
}

// The directory's entries up to the first 0, the end of the file or
// `mostPages`.
std::vector<uint64_t> DcxOffsets(HostFile *file, size_t mostPages) {
    const std::vector<uint8_t> directory =
        BytesAt(file, kDcxDirectoryStart, static_cast<uint32_t>(4 * std::min<size_t>(mostPages, UINT32_MAX / 4)));
    std::vector<uint64_t> offsets;
    for (size_t at = 0; at + 4 <= directory.size(); at += 4) {
        const uint32_t offset = DwordAt(directory, at);
        if (offset == 0)
            break;
        offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace

std::vector<StoredPage> ReadStoredPages(HostFile *file, uint16_t fileId, size_t mostPages) {
    std::vector<StoredPage> pages;
    if (fileId == FileIdPcx && mostPages > 0)
        pages.push_back(PageAt(file, 0));
    else if (fileId == FileIdDcx)
        for (const uint64_t offset : DcxOffsets(file, mostPages))
            pages.push_back(PageAt(file, offset));
    SeekTo(file, 0);
    return pages;
}

}  // namespace pcxhost
