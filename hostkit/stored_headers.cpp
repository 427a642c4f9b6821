#include "pcxfilter/hostkit/stored_headers.h"

#include <algorithm>

namespace pcxhost {

namespace {

constexpr size_t kDcxDirectoryStart = 4;
constexpr size_t kDcxEntryBytes = 4;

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

// The position at the end of the file: slot 7 moves from the start only,
// so the 32-bit seek goes to the end and the 64-bit tell, where there is
// one, says where that is.
uint64_t SizeOf(HostFile *file) {
    if (file->fileSeek(file, FileSeekEnd, 0) != 0)
        return 0;
    if (file->fileTell64 != nullptr) {
        int64_t end = 0;
        return file->fileTell64(file, &end) == 0 && end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    uint32_t end = 0;
    return file->fileTell(file, &end) == 0 ? end : 0;
}

int16_t WordAt(const std::vector<uint8_t> &bytes, size_t at) {
    return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t DwordAt(const uint8_t *bytes) {
    return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

StoredPage PcxPageAt(HostFile *file, uint64_t offset) {
    StoredPage page;
    page.offset = offset;
    const std::vector<uint8_t> bytes = BytesAt(file, offset, kPcxHeaderBytes);
    page.headerBytes = static_cast<uint32_t>(bytes.size());
    if (bytes.size() < kPcxHeaderBytes)
        return page;
    StoredPcxHeader &header = page.pcx.emplace();
    header.manufacturer = bytes[0];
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

StoredPage SnapshotPage(HostFile *file) {
    StoredPage page;
    const std::vector<uint8_t> bytes = BytesAt(file, 0, kSnapshotHeaderBytes);
    page.headerBytes = static_cast<uint32_t>(bytes.size());
    if (bytes.size() < kSnapshotHeaderBytes)
        return page;
    StoredSnapshotHeader &header = page.snapshot.emplace();
    header.hasSignature = bytes[0] == kSnapshotSignature && bytes[1] == kSnapshotSignature;
    header.width = static_cast<uint16_t>(WordAt(bytes, 2));
    header.height = static_cast<uint16_t>(WordAt(bytes, 4));
    header.bytesPerLine = static_cast<uint16_t>(WordAt(bytes, 6));
    header.bitsPerPlane = bytes[8];
    header.planes = bytes[9];
    return page;
}

// The directory's entries up to the first 0, the end of the file or
// `mostPages`.
std::vector<uint64_t> DcxOffsets(HostFile *file, size_t mostPages) {
    const size_t most = std::min<size_t>(mostPages, (UINT32_MAX - kDcxDirectoryStart) / kDcxEntryBytes);
    const std::vector<uint8_t> start =
        BytesAt(file, 0, static_cast<uint32_t>(kDcxDirectoryStart + kDcxEntryBytes * most));
    return DcxPageOffsets(start.data(), start.size(), most);
}

}  // namespace

std::vector<uint64_t> DcxPageOffsets(const uint8_t *bytes, size_t count, size_t mostPages) {
    std::vector<uint64_t> offsets;
    for (size_t at = kDcxDirectoryStart; at + kDcxEntryBytes <= count && offsets.size() < mostPages;
         at += kDcxEntryBytes) {
        const uint32_t offset = DwordAt(bytes + at);
        if (offset == 0)
            break;
        offsets.push_back(offset);
    }
    return offsets;
}

StoredFile ReadStoredFile(HostFile *file, uint16_t fileId, size_t mostPages) {
    StoredFile stored;
    stored.size = SizeOf(file);
    if (fileId == FileIdPcx && mostPages > 0)
        stored.pages.push_back(PcxPageAt(file, 0));
    else if (fileId == FileIdSnapshot && mostPages > 0)
        stored.pages.push_back(SnapshotPage(file));
    else if (fileId == FileIdDcx)
        for (const uint64_t offset : DcxOffsets(file, mostPages))
            stored.pages.push_back(PcxPageAt(file, offset));
    SeekTo(file, 0);
    return stored;
}

}  // namespace pcxhost
