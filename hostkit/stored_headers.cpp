#include "pcxfilter/hostkit/stored_headers.h"

#include <algorithm>

namespace pcxhost {

namespace {

constexpr size_t kDcxEntryBytes = 4;
constexpr uint8_t kRawEncoding = 0;

bool SeekTo(HostFile *file, uint64_t offset) {
    // The 64-bit seek is optional in a HostFile. Without it, an offset beyond 32 bits counts as a
    // failed seek.
    if (file->fileSeek64 != nullptr)
        return file->fileSeek64(file, FileSeekStart, static_cast<int64_t>(offset)) == 0;
    return offset <= UINT32_MAX && file->fileSeek(file, FileSeekStart, static_cast<int32_t>(offset)) == 0;
}

// `want` bytes at `offset`, or fewer where the file ends.
std::vector<uint8_t> BytesAt(HostFile *file, uint64_t offset, uint32_t want) {
    std::vector<uint8_t> bytes(want);
    uint32_t got = 0;
    // A failed seek or read looks the same to the caller as the end of the file: no bytes.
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
        // A failed or negative answer becomes 0, so a size of 0 can mean unknown as well as empty.
        return file->fileTell64(file, &end) == 0 && end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    uint32_t end = 0;
    return file->fileTell(file, &end) == 0 ? end : 0;
}

// Low byte first and signed: 2C 01 is 300, FF FF is -1. The caller makes sure that both bytes are
// there.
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
    // From here on the fixed positions below are known to lie inside the buffer.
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
    // Bytes 16 to 64, the 16-colour palette and a reserved byte, are passed over.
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
    // The signature is only recorded; the other fields are filled in whether or not it matches.
    header.hasSignature = bytes[0] == kSnapshotSignature && bytes[1] == kSnapshotSignature;
    // These words are unsigned, so the cast turns 40 9C from -25536 back into 40000.
    header.width = static_cast<uint16_t>(WordAt(bytes, 2));
    header.height = static_cast<uint16_t>(WordAt(bytes, 4));
    header.bytesPerLine = static_cast<uint16_t>(WordAt(bytes, 6));
    header.bitsPerPlane = bytes[8];
    header.planes = bytes[9];
    return page;
}

struct DcxDirectory {
    std::vector<uint64_t> offsets;
    bool ended = false;  // by a 0 entry, so that the last page's end is the file's
};

// The directory's entries up to the first 0, the end of the file or
// `mostPages`.
DcxDirectory DcxOffsets(HostFile *file, size_t mostPages) {
    const size_t most = std::min<size_t>(mostPages, (UINT32_MAX - kDcxDirectoryStart) / kDcxEntryBytes - 1);
    // One entry beyond the pages taken, to see whether a 0 ends the list there.
    const std::vector<uint8_t> start =
        BytesAt(file, 0, static_cast<uint32_t>(kDcxDirectoryStart + kDcxEntryBytes * (most + 1)));
    DcxDirectory read;
    read.offsets = DcxPageOffsets(start.data(), start.size(), most);
    const size_t next = kDcxDirectoryStart + kDcxEntryBytes * read.offsets.size();
    read.ended = next + kDcxEntryBytes <= start.size() && DwordAt(start.data() + next) == 0;
    return read;
}

// The bytes of a page's lines stored raw, or 0 where its header says
// otherwise or is cut short.
uint64_t RawLinesSize(const StoredPage &page) {
    if (!page.pcx || page.pcx->encoding != kRawEncoding)
        return 0;
    const StoredPcxHeader &header = *page.pcx;
    const int64_t height = int64_t{header.yMax} - header.yMin + 1;
    if (height <= 0 || header.bytesPerLine <= 0)
        return 0;
    return static_cast<uint64_t>(height) * header.planes * static_cast<uint64_t>(header.bytesPerLine);
}

// Whether the body between the page's header and `end` is its raw lines,
// alone or with a trailer palette behind them.
bool BodyIsRawLines(HostFile *file, const StoredPage &page, uint64_t end, uint64_t raw) {
    const uint64_t start = page.offset + kPcxHeaderBytes;
    if (raw == 0 || end < start)
        return false;
    const uint64_t body = end - start;
    if (body == raw)
        return true;
    if (body != raw + kTrailerPaletteBytes)
        return false;
    const std::vector<uint8_t> marker = BytesAt(file, start + raw, 1);
    return marker.size() == 1 && marker[0] == kTrailerPaletteMarker;
}

// Marks the pages whose bodies are raw lines.  A DCX page counts only where
// it lies behind the directory and no entry points into it, so that its
// lines can be read as such without moving any other page.
void MarkRawLines(HostFile *file, StoredFile &stored, const DcxDirectory *directory) {
    std::vector<uint64_t> sorted = directory != nullptr ? directory->offsets : std::vector<uint64_t>{};
    std::sort(sorted.begin(), sorted.end());
    const uint64_t directoryEnd = kDcxDirectoryStart + kDcxEntryBytes * (sorted.size() + 1);
    for (size_t index = 0; index < stored.pages.size(); ++index) {
        StoredPage &page = stored.pages[index];
        const uint64_t raw = RawLinesSize(page);
        uint64_t end = stored.size;
        if (directory != nullptr) {
            if (index + 1 < directory->offsets.size())
                end = directory->offsets[index + 1];
            else if (!directory->ended)
                continue;
            const auto after = std::upper_bound(sorted.begin(), sorted.end(), page.offset);
            const uint64_t linesEnd = page.offset + kPcxHeaderBytes + raw;
            if (page.offset < directoryEnd || (after != sorted.end() && *after < linesEnd))
                continue;
        }
        if (BodyIsRawLines(file, page, end, raw))
            page.rawLinesBytes = raw;
    }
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
    if (fileId == FileIdPcx && mostPages > 0) {
        stored.pages.push_back(PcxPageAt(file, 0));
        MarkRawLines(file, stored, nullptr);
    } else if (fileId == FileIdSnapshot && mostPages > 0) {
        stored.pages.push_back(SnapshotPage(file));
    } else if (fileId == FileIdDcx) {
        const DcxDirectory directory = DcxOffsets(file, mostPages);
        for (const uint64_t offset : directory.offsets)
            stored.pages.push_back(PcxPageAt(file, offset));
        MarkRawLines(file, stored, &directory);
    }
    SeekTo(file, 0);
    return stored;
}

}  // namespace pcxhost
