// A HostFile over the caller's read, seek and size callbacks.  The reader
// keeps the position itself: a seek beyond the end is only remembered, and
// a read there gives nothing without calling back.
#pragma once

#include <cstdint>
#include <string>

#include "pcxfilter/hostkit/host_file.h"
#include "pcxfilter/pages.h"

namespace pcxpages {

class CallbackFile : public pcxhost::HostFileAdapter {
public:
    // `io` is copied; false from Start() when its size cannot be had.
    explicit CallbackFile(const pcxpages_io &io) : io_(io) {}
    bool Start();

    const std::string &readError() const override { return readError_; }

private:
    int32_t Read(void *dst, uint32_t want, uint32_t *got) override;
    int32_t Seek(uint32_t origin, int32_t offset) override;
    int32_t Tell(uint32_t *pos) override;
    int32_t Info(uint32_t request, uintptr_t zero) override;
    int32_t Seek64(uint32_t origin, int64_t offset) override;
    int32_t Tell64(int64_t *pos) override;

    int32_t MoveTo(int64_t position);
    int32_t Failed(const char *what);

    pcxpages_io io_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    // The caller's position differs from ours (after a seek beyond the end).
    bool seekPending_ = false;
    std::string readError_;
};

} // namespace pcxpages
