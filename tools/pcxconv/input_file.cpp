#include "input_file.h"

namespace pcxconv {

namespace {

constexpr uint32_t kSniffBytes = 4;

// The pages a host can name: the module counts sections in 16 bits.
constexpr size_t kMostPages = 32768;

// The encoding byte of a header whose lines are stored without run-length
// codes.
constexpr uint8_t kRawEncoding = 0;

}  // namespace

std::optional<OpenedInput> OpenInput(const std::string &path, std::optional<FileKind> type, std::string *reason) {
    std::unique_ptr<pcxhost::DiskFile> file = pcxhost::DiskFile::Open(path, reason);
    if (file == nullptr)
        return std::nullopt;
    HostFile *host = file->hostFile();
    uint8_t first[kSniffBytes] = {};
    uint32_t count = 0;
    if (host->fileRead(host, first, kSniffBytes, &count) != 0 || host->fileSeek(host, FileSeekStart, 0) != 0) {
        *reason = file->readError().empty() ? "cannot read the file" : file->readError();
        return std::nullopt;
    }
    if (!type)
        type = KindFromContent(first, count);
    if (!type)
        type = KindFromExtension(path);
    if (!type) {
        *reason = "not a PCX, DCX or Ami Pro Snapshot file";
        return std::nullopt;
    }
    return OpenedInput{std::move(file), *type};
}

std::string PageProblem(const pcxhost::PageReport &page) {
    if (page.Unreadable()) {
        // Without an abort the module read the image, but what it announced
        // is nothing a host can show.
        const BitmapHeader &header = page.header;
        if (page.aborts > 0)
            return "the image cannot be read";
        if (header.imageWidth < 1 || header.imageHeight < 1)
            return "the image cannot be read (" + std::to_string(header.imageWidth) + " x " +
                   std::to_string(header.imageHeight) + " pixels)";
        return "the image cannot be read (" + std::string(pcxhost::KindName(header.kind)) + " with " +
               std::to_string(header.bitsPerPixel) + " bits per pixel)";
    }
    if (page.Truncated())
        return "truncated: " + std::to_string(page.WholeLines()) + " of " + std::to_string(page.height()) +
               " lines delivered";
    return {};
}

std::vector<pcxhost::StoredPage> StoredPagesOf(OpenedInput &input) {
    return pcxhost::ReadStoredPages(input.file->hostFile(), FileIdOf(input.kind), kMostPages);
}

std::string EncodingWarning(const std::vector<pcxhost::StoredPage> &stored, const pcxhost::PageReport &page) {
    const size_t index = static_cast<size_t>(page.index);
    if (index >= stored.size() || !stored[index].pcx || stored[index].pcx->encoding != kRawEncoding)
        return {};
    return "the file says its lines are uncompressed (encoding 0), but they were decoded as run-length data; "
           "the picture may be wrong";
}

std::string PaletteWarning(const pcxhost::PageReport &page) {
    if (page.pixelsBeyondPalette == 0)
        return {};
    return std::to_string(page.pixelsBeyondPalette) + " pixels have palette indexes beyond the " +
           std::to_string(page.paletteEntries) + " delivered entries and are shown black";
}

std::string PagePrefix(FileKind kind, const pcxhost::PageReport &page) {
    return kind == FileKind::Dcx ? "page " + std::to_string(page.index + 1) + ": " : std::string();
}

std::string FailureLine(const std::string &input, const std::string &reasons) {
    return "pcxconv: " + input + ": " + reasons + "\n";
}

}  // namespace pcxconv
