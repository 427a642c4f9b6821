// A HostFile over a file on disk: the host's file object for real inputs.
// Positions are 64 bits wide inside; the 32-bit routines fail for positions
// they cannot carry, so the module takes the 64-bit ones (fileInfo answers
// 0 to FileInfo64).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pcxfilter/hostkit/host_file.h"

namespace pcxhost {

class DiskFile : public HostFileAdapter {
public:
    // Opens `path` for reading; null with the system's message in *error
    // when it cannot be opened or is a directory.
    static std::unique_ptr<DiskFile> Open(const std::string &path, std::string *error);
    // Standard input, in binary mode; its own descriptor, so that closing
    // the file leaves standard input open.
    static std::unique_ptr<DiskFile> OpenStandardInput(std::string *error);
    // Takes over an open descriptor, which the file closes.
    static std::unique_ptr<DiskFile> Adopt(int descriptor);
    ~DiskFile() override;

    const std::string &readError() const override { return readError_; }

    // A regular file, in which the module can seek; a pipe, a FIFO or a
    // terminal is not and has to be spooled first (spooled_file.h).
    bool seekable() const;

private:
    explicit DiskFile(int descriptor);

    int32_t Read(void *dst, uint32_t want, uint32_t *got) override;
    int32_t Seek(uint32_t origin, int32_t offset) override;
    int32_t Tell(uint32_t *pos) override;
    int32_t Info(uint32_t request, uintptr_t zero) override;
    int32_t Seek64(uint32_t origin, int64_t offset) override;
    int32_t Tell64(int64_t *pos) override;

    int descriptor_;
    std::string readError_;
};

}  // namespace pcxhost
