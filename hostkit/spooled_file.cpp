/*
 * Turns a stream that is read once from front to back into an input held in full, in memory while
 * it is small and in a temporary file once it is not. Spool starts from bytes already read and
 * adds chunks until the stream ends or memoryBytes is passed; SpillToFile then writes out what was
 * gathered and copies the rest. Both count the whole input against mostBytes, and both return null
 * with the reason in `error` when something fails.
 */
#include "pcxfilter/hostkit/spooled_file.h"

#include "pcxfilter/hostkit/bytes_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pcxhost {

namespace {

constexpr int32_t kSuccess = 0;

// Also the most by which reading can carry the bytes in memory past memoryBytes before they are
// spilled.
constexpr uint32_t kChunkBytes = 256 * 1024;

// The spooled bytes, held for as long as the file over them: a base of
// their own, so that they are made before the view of them.
struct HeldBytes {
    std::vector<uint8_t> bytes;
};

class HeldBytesFile : private HeldBytes, public BytesFile {
public:
    explicit HeldBytesFile(std::vector<uint8_t> held)
        : HeldBytes{std::move(held)}, BytesFile(bytes.data(), bytes.size()) {}
};

#if defined(_WIN32)
// Deleted by the system when its last descriptor closes.
int CreateNamelessFile() {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "pcx", 0, name) == 0) {
        // These Windows calls do not set errno, from which SpillToFile words its message.
        errno = EACCES;
        return -1;
    }
    // GetTempFileNameA, given 0, has already created the file, so it is opened without a create
    // flag.
    return _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_TRUNC);
}
int64_t WriteSome(int descriptor, const uint8_t *bytes, size_t count) {
    // _write takes an unsigned count and returns an int; the cap keeps both in range, and WriteAll
    // comes back for the rest.
    return _write(descriptor, bytes, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
}
int64_t Rewind(int descriptor) { return _lseeki64(descriptor, 0, SEEK_SET); }
#else
// Unlinked as soon as it is made.
int CreateNamelessFile() {
    const char *folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/pcxspool-XXXXXX";
    // mkostemp writes the chosen name over the X's in `pattern`, which is how unlink gets the real
    // one. O_CLOEXEC keeps the descriptor out of programs the process starts.
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor >= 0)
        unlink(pattern.c_str());
    return descriptor;
}
int64_t WriteSome(int descriptor, const uint8_t *bytes, size_t count) {
    int64_t written;
    do
        written = write(descriptor, bytes, std::min<size_t>(count, 1u << 30));
    while (written < 0 && errno == EINTR);
    return written;
}
int64_t Rewind(int descriptor) { return lseek(descriptor, 0, SEEK_SET); }
#endif

bool WriteAll(int descriptor, const uint8_t *bytes, size_t count) {
    while (count > 0) {
        const int64_t written = WriteSome(descriptor, bytes, count);
        // A write of nothing counts as failure too, or the loop would never end.
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Reads up to one chunk onto the end of `bytes`; false on a failed read.
bool ReadChunk(DiskFile &stream, std::vector<uint8_t> &bytes, uint32_t *got) {
    const size_t had = bytes.size();
    bytes.resize(had + kChunkBytes);
    HostFile *file = stream.hostFile();
    const bool ok = file->fileRead(file, bytes.data() + had, kChunkBytes, got) == kSuccess;
    // Trims the room made for the chunk to what arrived; after a failure `bytes` is as it was
    // before. Success with 0 in `got` means the end of the stream.
    bytes.resize(had + (ok ? *got : 0));
    return ok;
}

// False, with the reason, once `held` bytes are more than `mostBytes`.
bool WithinMost(uint64_t held, uint64_t mostBytes, std::string *error) {
    // Exactly `mostBytes` is still allowed.
    if (held <= mostBytes)
        return true;
    *error = "goes on beyond " + std::to_string(mostBytes) + " bytes, the most an input may have";
    return false;
}

// What is in memory and the rest of the stream, into a nameless file.
std::unique_ptr<HostFileAdapter> SpillToFile(DiskFile &stream, std::vector<uint8_t> bytes, uint64_t mostBytes,
                                             std::string *error) {
    const int descriptor = CreateNamelessFile();
    if (descriptor < 0) {
        *error = std::string("cannot make a temporary file to hold the input: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<DiskFile> spilled = DiskFile::Adopt(descriptor);
    // Counted apart, as `bytes` is emptied after each write and no longer tells the total.
    uint64_t held = bytes.size();
    for (;;) {
        if (!WriteAll(descriptor, bytes.data(), bytes.size())) {
            *error = std::string("cannot hold the input in a temporary file: ") + std::strerror(errno);
            return nullptr;
        }
        bytes.clear();
        uint32_t got = 0;
        if (!ReadChunk(stream, bytes, &got)) {
            *error = stream.readError();
            return nullptr;
        }
        if (got == 0)
            break;
        // Checked before the next turn writes the chunk, so the file never grows past mostBytes.
        if (!WithinMost(held += got, mostBytes, error))
            return nullptr;
    }
    // Writing left the descriptor at the end of the file; whoever reads it next expects the start.
    if (Rewind(descriptor) < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    return spilled;
}

}  // namespace

std::unique_ptr<HostFileAdapter> Spool(DiskFile &stream, std::vector<uint8_t> start, size_t memoryBytes,
                                       uint64_t mostBytes, std::string *error) {
    std::vector<uint8_t> bytes = std::move(start);
    for (;;) {
        if (!WithinMost(bytes.size(), mostBytes, error))
            return nullptr;
        // With memoryBytes at 1 MiB, four full chunks from an empty start just fit and stay in
        // memory; any byte more moves everything to the file.
        if (bytes.size() > memoryBytes)
            return SpillToFile(stream, std::move(bytes), mostBytes, error);
        uint32_t got = 0;
        if (!ReadChunk(stream, bytes, &got)) {
            *error = stream.readError();
            return nullptr;
        }
        // Only an empty read ends the input; a short one, as a pipe may give, just leads to
        // another.
        if (got == 0)
            break;
    }
    // Done before the view is made, since shrinking may move the bytes and the view keeps a
    // pointer to them.
    bytes.shrink_to_fit();
    return std::make_unique<HeldBytesFile>(std::move(bytes));
}

}  // namespace pcxhost
