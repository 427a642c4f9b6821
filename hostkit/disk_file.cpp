/*
 * Serves the module's reads and seeks from a descriptor that each DiskFile owns. Small helpers
 * hide the differences between the Windows and POSIX calls, and the methods below reach the system
 * only through them. Open and OpenStandardInput check for failure before an object exists, while
 * Adopt takes its descriptor as given; the destructor closes it in each case. The position lives
 * in the descriptor, not in the object, so Read, Seek and Tell share it without any bookkeeping
 * here.
 */
#include "pcxfilter/hostkit/disk_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pcxhost {

namespace {

// The few system calls the file needs, with 64-bit offsets on every platform.
#if defined(_WIN32)
// Windows refuses to open a folder at all; the reason given is the one other
// systems give.
int OpenForReading(const std::string &path) {
    const int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    std::error_code ignored;
    // The error_code overload keeps is_directory from throwing; a failed lookup counts as no
    // directory and leaves the reason _open gave.
    if (descriptor < 0 && std::filesystem::is_directory(path, ignored))
        errno = EISDIR;
    return descriptor;
}
int64_t MoveTo(int descriptor, int64_t offset, int origin) { return _lseeki64(descriptor, offset, origin); }
int64_t ReadSome(int descriptor, void *dst, uint32_t want) {
    // _read returns an int, so one call is capped at 1 GiB. A want of 3,000,000,000 asks for
    // 1,073,741,824 here, and the loop in DiskFile::Read comes back for the rest.
    return _read(descriptor, dst, std::min<uint32_t>(want, 1u << 30));
}
void CloseFile(int descriptor) { _close(descriptor); }
bool IsDirectory(int descriptor) {
    struct _stat64 status;
    return _fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}
bool IsRegularFile(int descriptor) {
    struct _stat64 status;
    return _fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFREG) != 0;
}
int DuplicateStandardInput() {
    // Text mode would turn CR LF into LF and take Ctrl-Z for the end of the file, so the mode is
    // changed before the descriptor is duplicated.
    _setmode(0, _O_BINARY);
    return _dup(0);
}
#else
int OpenForReading(const std::string &path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int64_t MoveTo(int descriptor, int64_t offset, int origin) { return lseek(descriptor, offset, origin); }
int64_t ReadSome(int descriptor, void *dst, uint32_t want) {
    int64_t count;
    // A signal can interrupt a read before any byte has arrived; that is no I/O error, so the call
    // is repeated.
    do
        count = read(descriptor, dst, std::min<uint32_t>(want, 1u << 30));
    while (count < 0 && errno == EINTR);
    return count;
}
void CloseFile(int descriptor) { close(descriptor); }
bool IsDirectory(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}
bool IsRegularFile(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}
int DuplicateStandardInput() { return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0); }
#endif

constexpr int32_t kSuccess = 0;
constexpr int32_t kFailure = -1;

}  // namespace

std::unique_ptr<DiskFile> DiskFile::Open(const std::string &path, std::string *error) {
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    // POSIX systems open a directory for reading without complaint and fail only at the first
    // read, so it is turned away here, and its descriptor closed, while *error can still report
    // it.
    if (IsDirectory(descriptor)) {
        CloseFile(descriptor);
        *error = std::strerror(EISDIR);
        return nullptr;
    }
    return std::unique_ptr<DiskFile>(new DiskFile(descriptor));
}

std::unique_ptr<DiskFile> DiskFile::OpenStandardInput(std::string *error) {
    const int descriptor = DuplicateStandardInput();
    if (descriptor < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    return Adopt(descriptor);
}

std::unique_ptr<DiskFile> DiskFile::Adopt(int descriptor) { return std::unique_ptr<DiskFile>(new DiskFile(descriptor)); }

bool DiskFile::seekable() const { return IsRegularFile(descriptor_); }

DiskFile::DiskFile(int descriptor) : descriptor_(descriptor) {}

DiskFile::~DiskFile() { CloseFile(descriptor_); }

// Reads until `want` bytes are in or the file ends; a short count at the end
// is no failure.
int32_t DiskFile::Read(void *dst, uint32_t want, uint32_t *got) {
    // A single read may bring fewer bytes than asked for, as from a pipe, so only a count of 0 is
    // taken as the end.
    uint32_t total = 0;
    while (total < want) {
        const int64_t count = ReadSome(descriptor_, static_cast<uint8_t *>(dst) + total, want - total);
        if (count < 0) {
            // Only the first failure's message is kept. Bytes that earlier rounds of this call
            // brought in are not reported, as *got becomes 0.
            if (readError_.empty())
                readError_ = std::strerror(errno);
            *got = 0;
            return kFailure;
        }
        if (count == 0)
            break;
        total += static_cast<uint32_t>(count);
    }
    *got = total;
    return kSuccess;
}

// From the start the 32-bit offset is an unsigned position; from the end it
// is signed.  A target before the start fails and leaves the position alone.
int32_t DiskFile::Seek(uint32_t origin, int32_t offset) {
    // Starting at -1 makes an unknown origin fail just as a refused seek does. From the start, an
    // offset of -2147483648 is taken as position 2147483648.
    int64_t result = -1;
    if (origin == FileSeekStart)
        result = MoveTo(descriptor_, static_cast<uint32_t>(offset), SEEK_SET);
    else if (origin == FileSeekEnd)
        result = MoveTo(descriptor_, offset, SEEK_END);
    return result < 0 ? kFailure : kSuccess;
}

int32_t DiskFile::Tell(uint32_t *pos) {
    const int64_t position = MoveTo(descriptor_, 0, SEEK_CUR);
    // A position above 4294967295 fails rather than being cut to its low 32 bits.
    if (position < 0 || position > int64_t{UINT32_MAX})
        return kFailure;
    *pos = static_cast<uint32_t>(position);
    return kSuccess;
}

int32_t DiskFile::Info(uint32_t request, uintptr_t) {
    return request == FileInfo64 ? kSuccess : kFailure;
}

int32_t DiskFile::Seek64(uint32_t origin, int64_t offset) {
    if (origin != FileSeekStart || offset < 0)
        return kFailure;
    return MoveTo(descriptor_, offset, SEEK_SET) < 0 ? kFailure : kSuccess;
}

int32_t DiskFile::Tell64(int64_t *pos) {
    const int64_t position = MoveTo(descriptor_, 0, SEEK_CUR);
    if (position < 0)
        return kFailure;
    *pos = position;
    return kSuccess;
}

}  // namespace pcxhost
