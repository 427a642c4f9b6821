#include "pcxfilter/hostkit/spooled_file.h"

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
constexpr int32_t kFailure = -1;

constexpr uint32_t kChunkBytes = 256 * 1024;

#if defined(_WIN32)
// Deleted by the system when its last descriptor closes.
int CreateNamelessFile() {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "pcx", 0, name) == 0) {
        errno = EACCES;
        return -1;
    }
    return _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_TRUNC);
}
int64_t WriteSome(int descriptor, const uint8_t *bytes, size_t count) {
    return _write(descriptor, bytes, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
}
int64_t Rewind(int descriptor) { return _lseeki64(descriptor, 0, SEEK_SET); }
#else
// Unlinked as soon as it is made.
int CreateNamelessFile() {
    const char *folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/pcxspool-XXXXXX";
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
    bytes.resize(had + (ok ? *got : 0));
    return ok;
}

// What is in memory and the rest of the stream, into a nameless file.
std::unique_ptr<HostFileAdapter> SpillToFile(DiskFile &stream, std::vector<uint8_t> bytes, std::string *error) {
    const int descriptor = CreateNamelessFile();
    if (descriptor < 0) {
        *error = std::string("cannot make a temporary file to hold the input: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<DiskFile> spilled = DiskFile::Adopt(descriptor);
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
    }
    if (Rewind(descriptor) < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    return spilled;
}

}  // namespace

std::unique_ptr<HostFileAdapter> Spool(DiskFile &stream, std::vector<uint8_t> start, size_t memoryBytes,
                                       std::string *error) {
    std::vector<uint8_t> bytes = std::move(start);
    for (;;) {
        if (bytes.size() > memoryBytes)
            return SpillToFile(stream, std::move(bytes), error);
        uint32_t got = 0;
        if (!ReadChunk(stream, bytes, &got)) {
            *error = stream.readError();
            return nullptr;
        }
        if (got == 0)
            break;
    }
    bytes.shrink_to_fit();
    return std::make_unique<MemoryFile>(std::move(bytes));
}

int32_t MemoryFile::Read(void *dst, uint32_t want, uint32_t *got) {
    const uint64_t left = bytes_.size() - std::min<uint64_t>(position_, bytes_.size());
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(want, left));
    if (count > 0)
        std::memcpy(dst, bytes_.data() + position_, count);
    position_ += count;
    *got = count;
    return kSuccess;
}

// As DiskFile: from the start the offset is an unsigned position, from the
// end a signed one; a target before the start fails.
int32_t MemoryFile::Seek(uint32_t origin, int32_t offset) {
    if (origin == FileSeekStart)
        return Seek64(FileSeekStart, static_cast<uint32_t>(offset));
    if (origin != FileSeekEnd || static_cast<int64_t>(bytes_.size()) + offset < 0)
        return kFailure;
    position_ = static_cast<uint64_t>(static_cast<int64_t>(bytes_.size()) + offset);
    return kSuccess;
}

int32_t MemoryFile::Tell(uint32_t *pos) {
    if (position_ > UINT32_MAX)
        return kFailure;
    *pos = static_cast<uint32_t>(position_);
    return kSuccess;
}

int32_t MemoryFile::Info(uint32_t request, uintptr_t) { return request == FileInfo64 ? kSuccess : kFailure; }

int32_t MemoryFile::Seek64(uint32_t origin, int64_t offset) {
    if (origin != FileSeekStart || offset < 0)
        return kFailure;
    position_ = static_cast<uint64_t>(offset);
    return kSuccess;
}

int32_t MemoryFile::Tell64(int64_t *pos) {
    *pos = static_cast<int64_t>(position_);
    return kSuccess;
}

}  // namespace pcxhost
