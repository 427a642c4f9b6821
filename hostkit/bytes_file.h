// A HostFile over bytes in memory: what a host hands the module when it has
// a buffer or a stream read in rather than a file name.  The bytes stay the
// caller's and must outlive the file.  Positions past the end are allowed,
// as on a file on disk; only a target before the start fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcxfilter/hostkit/host_file.h"

namespace pcxhost {

class BytesFile : public HostFileAdapter {
public:
    BytesFile(const uint8_t *data, size_t size) : data_(data), size_(size) {}

private:
    int32_t Read(void *dst, uint32_t want, uint32_t *got) override;
    int32_t Seek(uint32_t origin, int32_t offset) override;
    int32_t Tell(uint32_t *pos) override;
    int32_t Info(uint32_t request, uintptr_t zero) override;
    int32_t Seek64(uint32_t origin, int64_t offset) override;
    int32_t Tell64(int64_t *pos) override;

    int32_t MoveTo(int64_t position);

    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace pcxhost
