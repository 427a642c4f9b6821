// A HostFile over bytes in memory that costs as little as a host can: reads
// are one memcpy, nothing is logged.  The benchmarks time the module, not
// the host kit's instrumented MemoryFile.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host_interface.h"

namespace pcxbench {

class SpanFile {
public:
    explicit SpanFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        record_.file = HostFile{};
        record_.owner = this;
        record_.file.fileRead = &Read;
        record_.file.fileSeek = &Seek;
        record_.file.fileTell = &Tell;
        record_.file.fileInfo = &Info;
        record_.file.fileSeek64 = &Seek64;
        record_.file.fileTell64 = &Tell64;
    }
    SpanFile(const SpanFile &) = delete;
    SpanFile &operator=(const SpanFile &) = delete;

    HostFile *hostFile() { return &record_.file; }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    struct Record {
        HostFile file;
        SpanFile *owner;
    };
    static SpanFile &Of(HostFile *file) { return *reinterpret_cast<Record *>(file)->owner; }

    static int32_t VW_CALL Read(HostFile *file, void *dst, uint32_t want, uint32_t *got) {
        SpanFile &self = Of(file);
        const uint64_t size = self.bytes_.size();
        const uint64_t count = self.position_ < size ? std::min<uint64_t>(want, size - self.position_) : 0;
        if (count != 0)
            std::memcpy(dst, self.bytes_.data() + self.position_, count);
        self.position_ += count;
        *got = static_cast<uint32_t>(count);
        return 0;
    }
    static int32_t VW_CALL Seek(HostFile *file, uint32_t origin, int32_t offset) {
        SpanFile &self = Of(file);
        if (origin == FileSeekStart)
            self.position_ = static_cast<uint32_t>(offset);
        else if (origin == FileSeekEnd && int64_t(self.bytes_.size()) + offset >= 0)
            self.position_ = static_cast<uint64_t>(int64_t(self.bytes_.size()) + offset);
        else
            return -1;
        return 0;
    }
    static int32_t VW_CALL Tell(HostFile *file, uint32_t *pos) {
        *pos = static_cast<uint32_t>(Of(file).position_);
        return 0;
    }
    static int32_t VW_CALL Info(HostFile *, uint32_t request, uintptr_t) { return request == FileInfo64 ? 0 : -1; }
    static int32_t VW_CALL Seek64(HostFile *file, uint32_t origin, int64_t offset) {
        if (origin != FileSeekStart || offset < 0)
            return -1;
        Of(file).position_ = static_cast<uint64_t>(offset);
        return 0;
    }
    static int32_t VW_CALL Tell64(HostFile *file, int64_t *pos) {
        *pos = static_cast<int64_t>(Of(file).position_);
        return 0;
    }

    Record record_;
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

}  // namespace pcxbench
