// A HostFile over a file on disk: the host's file object for real inputs.
// Positions are 64 bits wide inside; the 32-bit routines fail for positions
// they cannot carry, so the module takes the 64-bit ones (fileInfo answers
// 0 to FileInfo64).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pcxfilter/host_interface.h"

namespace pcxhost {

class DiskFile {
public:
    // Opens `path` for reading; null with the system's message in *error
    // when it cannot be opened or is a directory.
    static std::unique_ptr<DiskFile> Open(const std::string &path, std::string *error);
    ~DiskFile();
    DiskFile(const DiskFile &) = delete;
    DiskFile &operator=(const DiskFile &) = delete;

    // The record to hand to VwLocalUp; valid while this object lives.
    HostFile *hostFile() { return &record_.file; }

    // The system's message for the first read that failed, empty while none
    // has.  The module sees a failed read as the end of the input, so this is
    // how the host tells an I/O error from a short file.
    const std::string &readError() const { return readError_; }

private:
    explicit DiskFile(int descriptor);

    struct Record {
        HostFile file;
        DiskFile *owner;
    };
    static DiskFile &Of(HostFile *file) { return *reinterpret_cast<Record *>(file)->owner; }

    static int32_t VW_CALL Read(HostFile *file, void *dst, uint32_t want, uint32_t *got);
    static int32_t VW_CALL Seek(HostFile *file, uint32_t origin, int32_t offset);
    static int32_t VW_CALL Tell(HostFile *file, uint32_t *pos);
    static int32_t VW_CALL Info(HostFile *file, uint32_t request, uintptr_t zero);
    static int32_t VW_CALL Seek64(HostFile *file, uint32_t origin, int64_t offset);
    static int32_t VW_CALL Tell64(HostFile *file, int64_t *pos);

    Record record_;
    int descriptor_;
    std::string readError_;
};

}  // namespace pcxhost
