/*
 * Answers host-file calls from the caller's callbacks while keeping the position here. Start()
 * comes first, as it fetches the size that bounds each read. Seeks only change position_ and set
 * seekPending_; the next read with bytes to fetch passes the position on.
 */
#include "callback_file.h"

#include <algorithm>

namespace pcxpages {

bool CallbackFile::Start() {
    if (io_.read == nullptr || io_.seek == nullptr || io_.get_size == nullptr)
        return false;
    if (io_.get_size(io_.user, &size_) != 0) {
        Failed("the size callback failed");
        return false;
    }
    seekPending_ = true;
    return true;
}

int32_t CallbackFile::Failed(const char *what) {
    // The first failure is kept, so a later one does not hide the cause.
    if (readError_.empty())
        readError_ = what;
    return -1;
}

int32_t CallbackFile::Read(void *dst, uint32_t want, uint32_t *got) {
    *got = 0;
    if (position_ >= size_ || want == 0)
        return 0;
    if (seekPending_) {
        if (io_.seek(io_.user, position_) != 0)
            return Failed("the seek callback failed");
        seekPending_ = false;
    }
    // With size 100 and position 90, a want of 64 asks for 10.
    const size_t asked = static_cast<size_t>(std::min<uint64_t>(want, size_ - position_));
    size_t count = 0;
    if (io_.read(io_.user, dst, asked, &count) != 0) {
        // A failed read leaves the caller's position unknown, so the next read seeks again.
        seekPending_ = true;
        return Failed("the read callback failed");
    }
    // A callback that reports more than was asked must not carry the position past the size.
    count = std::min(count, asked);
    position_ += count;
    *got = static_cast<uint32_t>(count);
    return 0;
}

int32_t CallbackFile::MoveTo(int64_t position) {
    if (position < 0)
        return -1;
    if (static_cast<uint64_t>(position) != position_) {
        position_ = static_cast<uint64_t>(position);
        seekPending_ = true;
    }
    return 0;
}

int32_t CallbackFile::Seek(uint32_t origin, int32_t offset) {
    if (origin == FileSeekEnd)
        return MoveTo(static_cast<int64_t>(size_) + offset);
    // The offset counts as unsigned here, so positions from 2 to 4 GiB can be reached.
    return MoveTo(static_cast<int64_t>(static_cast<uint32_t>(offset)));
}

int32_t CallbackFile::Tell(uint32_t *pos) {
    if (position_ > UINT32_MAX)
        return -1;
    *pos = static_cast<uint32_t>(position_);
    return 0;
}

int32_t CallbackFile::Info(uint32_t request, uintptr_t) { return request == FileInfo64 ? 0 : -1; }

int32_t CallbackFile::Seek64(uint32_t origin, int64_t offset) {
    return MoveTo(origin == FileSeekEnd ? static_cast<int64_t>(size_) + offset : offset);
}

int32_t CallbackFile::Tell64(int64_t *pos) {
    *pos = static_cast<int64_t>(position_);
    return 0;
}

} // namespace pcxpages
