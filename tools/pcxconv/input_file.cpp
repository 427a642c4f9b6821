/*
 * Turns an input name into a seekable file of known kind. OpenInput opens the disk file, takes its
 * first bytes with a plain read, settles the kind, then rewinds or spools the file and wraps it
 * for raw lines. The sniffed bytes travel along because a pipe cannot give them twice. A step that
 * fails ends the opening with nothing returned and the cause in `reason`.
 */
#include "input_file.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "pcxfilter/hostkit/spooled_file.h"

namespace pcxconv {

namespace {

constexpr uint32_t kSniffBytes = 4;

// The pages a host can name: the module counts sections in 16 bits.
constexpr size_t kMostPages = 32768;

// $PCXCONV_SPOOL_MEMORY when it is a number of bytes, else the host kit's
// default.
size_t SpoolMemoryBytes() {
    const char *given = std::getenv("PCXCONV_SPOOL_MEMORY");
    size_t bytes = 0;
    if (given == nullptr)
        return pcxhost::kDefaultSpoolMemoryBytes;
    const char *end = given + std::strlen(given);
    const auto result = std::from_chars(given, end, bytes);
    // The whole text has to be a number: "4096" gives 4096, while "64k" stops at the k, short of
    // `end`, and falls back to the default, as empty text does.
    return result.ec == std::errc{} && result.ptr == end ? bytes : pcxhost::kDefaultSpoolMemoryBytes;
}

std::unique_ptr<pcxhost::DiskFile> OpenDiskFile(const std::string &path, std::string *reason) {
    return path == kStandardInput ? pcxhost::DiskFile::OpenStandardInput(reason) : pcxhost::DiskFile::Open(path, reason);
}

// The first bytes, read without a seek so that a pipe can give them too.
bool ReadFirstBytes(pcxhost::DiskFile &file, std::vector<uint8_t> *first, std::string *reason) {
    HostFile *host = file.hostFile();
    first->resize(kSniffBytes);
    uint32_t count = 0;
    if (host->fileRead(host, first->data(), kSniffBytes, &count) != 0) {
        *reason = file.readError().empty() ? "cannot read the file" : file.readError();
        return false;
    }
    // A short input leaves fewer bytes: three read give a size of 3, and none gives the empty
    // vector that OpenInput reports as an empty file.
    first->resize(count);
    return true;
}

// The file where the module can seek in it: a regular file from its start,
// anything else spooled.
std::unique_ptr<pcxhost::HostFileAdapter> Seekable(std::unique_ptr<pcxhost::DiskFile> file,
                                                   std::vector<uint8_t> first, uint64_t mostSpooled,
                                                   std::string *reason) {
    // `mostSpooled` limits only this branch; a seekable file of any size passes.
    if (!file->seekable())
        return pcxhost::Spool(*file, std::move(first), SpoolMemoryBytes(), mostSpooled, reason);
    HostFile *host = file->hostFile();
    // Sniffing moved the read position, so the file goes back to its start before anyone else
    // reads it.
    if (host->fileSeek(host, FileSeekStart, 0) != 0) {
        *reason = "cannot read the file";
        return nullptr;
    }
    return file;
}

}  // namespace

std::string InputName(const std::string &input) { return input == kStandardInput ? "standard input" : input; }

std::optional<OpenedInput> OpenInput(const std::string &path, std::optional<FileKind> type, uint64_t mostSpooled,
                                     std::string *reason) {
    std::error_code ignored;
    // The error_code overload does not throw; a path that cannot be examined counts as no folder,
    // and opening it then supplies the reason.
    if (path != kStandardInput && std::filesystem::is_directory(path, ignored)) {
        *reason = "is a folder; -r reads the files in it";
        return std::nullopt;
    }
    std::unique_ptr<pcxhost::DiskFile> disk = OpenDiskFile(path, reason);
    std::vector<uint8_t> first;
    if (disk == nullptr || !ReadFirstBytes(*disk, &first, reason))
        return std::nullopt;
    if (first.empty()) {
        *reason = "empty file";
        return std::nullopt;
    }
    if (!type)
        type = KindFromContent(first.data(), first.size());
    // Content outranks the name: the extension is consulted only when the bytes settle nothing,
    // and standard input has none.
    if (!type && path != kStandardInput)
        type = KindFromExtension(path);
    if (!type) {
        *reason = "not a PCX, DCX or Ami Pro Snapshot file";
        return std::nullopt;
    }
    std::unique_ptr<pcxhost::HostFileAdapter> file = Seekable(std::move(disk), std::move(first), mostSpooled, reason);
    if (file == nullptr)
        return std::nullopt;
    return OpenedInput{std::make_unique<pcxhost::RawLinesFile>(std::move(file), FileIdOf(*type)), *type};
}

StoredInput StoredInputOf(OpenedInput &input) {
    return StoredInput{input.kind, pcxhost::ReadStoredFile(input.file->storedFile(), FileIdOf(input.kind), kMostPages)};
}

std::string FailureLine(const std::string &input, const std::string &reasons) {
    return MessageLine(InputName(input) + ": " + reasons);
}

}  // namespace pcxconv
