// A HostFile over bytes in memory that costs as little as a host can: reads
// are one memcpy, nothing is logged.  The benchmarks time the module, not
// the test kit's instrumented MemoryFile.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pcxfilter/hostkit/host_file.h"

namespace pcxbench {

// Serves a byte vector it owns through the host file calls. Reads, seeks and tells of both widths
// share one position, which a seek may put beyond the end; a read there succeeds with 0 bytes. The
// overrides are private, so they are reached through the base class.
class SpanFile : public pcxhost::HostFileAdapter {
public:
    explicit SpanFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    int32_t Read(void *dst, uint32_t want, uint32_t *got) override {
        const uint64_t size = bytes_.size();
        // With 10 bytes, position 8 and want 4, this gives 2. Testing the position first keeps the
        // subtraction from wrapping.
        const uint64_t count = position_ < size ? std::min<uint64_t>(want, size - position_) : 0;
        if (count != 0)
            std::memcpy(dst, bytes_.data() + position_, count);
        position_ += count;
        *got = static_cast<uint32_t>(count);
        return 0;
    }
    // Seeks from the start or the end only; any other origin, or a result before byte 0, returns
    // -1 and leaves the position alone.
    int32_t Seek(uint32_t origin, int32_t offset) override {
        if (origin == FileSeekStart)
            position_ = static_cast<uint32_t>(offset);
        else if (origin == FileSeekEnd && int64_t(bytes_.size()) + offset >= 0)
            position_ = static_cast<uint64_t>(int64_t(bytes_.size()) + offset);
        else
            return -1;
        return 0;
    }
    int32_t Tell(uint32_t *pos) override {
        *pos = static_cast<uint32_t>(position_);
        return 0;
    }
    int32_t Info(uint32_t request, uintptr_t) override { return request == FileInfo64 ? 0 : -1; }
    int32_t Seek64(uint32_t origin, int64_t offset) override {
        if (origin != FileSeekStart || offset < 0)
            return -1;
        position_ = static_cast<uint64_t>(offset);
        return 0;
    }
    int32_t Tell64(int64_t *pos) override {
        *pos = static_cast<int64_t>(position_);
        return 0;
    }

    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

}  // namespace pcxbench
