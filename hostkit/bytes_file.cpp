#include "pcxfilter/hostkit/bytes_file.h"

#include <algorithm>
#include <cstring>

namespace pcxhost {

namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kFailure = -1;

}  // namespace

// A read at or past the end delivers nothing and is no failure, as for a
// file on disk.
int32_t BytesFile::Read(void *dst, uint32_t want, uint32_t *got) {
    const size_t count = position_ < size_ ? std::min<size_t>(want, size_ - position_) : 0;
    if (count > 0)
        std::memcpy(dst, data_ + position_, count);
    position_ += count;
    *got = static_cast<uint32_t>(count);
    return kSuccess;
}

// Positions past the end are allowed, as lseek allows them; only a target
// before the start fails.
int32_t BytesFile::MoveTo(int64_t position) {
    if (position < 0)
        return kFailure;
    position_ = static_cast<size_t>(position);
    return kSuccess;
}

// From the start the 32-bit offset is an unsigned position; from the end it
// is signed.
int32_t BytesFile::Seek(uint32_t origin, int32_t offset) {
    if (origin == FileSeekStart)
        return MoveTo(static_cast<uint32_t>(offset));
    if (origin == FileSeekEnd)
        return MoveTo(static_cast<int64_t>(size_) + offset);
    return kFailure;
}

int32_t BytesFile::Tell(uint32_t *pos) {
    if (position_ > UINT32_MAX)
        return kFailure;
    *pos = static_cast<uint32_t>(position_);
    return kSuccess;
}

int32_t BytesFile::Info(uint32_t request, uintptr_t) { return request == FileInfo64 ? kSuccess : kFailure; }

int32_t BytesFile::Seek64(uint32_t origin, int64_t offset) {
    return origin == FileSeekStart ? MoveTo(offset) : kFailure;
}

int32_t BytesFile::Tell64(int64_t *pos) {
    *pos = static_cast<int64_t>(position_);
    return kSuccess;
}

}  // namespace pcxhost
