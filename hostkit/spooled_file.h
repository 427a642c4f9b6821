// An input the module cannot seek in (standard input, a pipe, a FIFO) read
// through to its end first and kept where it can: in memory up to a bound,
// beyond it in a temporary file that has no name, so that nothing is left
// behind however the process ends.  The module seeks because a 256-colour
// palette lies behind the lines and a DCX file's pages are found through
// its directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/disk_file.h"
#include "pcxfilter/hostkit/host_file.h"

namespace pcxhost {

// The bytes of a spooled input held in memory before they go to a file.
inline constexpr size_t kDefaultSpoolMemoryBytes = size_t{64} << 20;

// A HostFile over bytes in memory, with the positions a DiskFile has.
class MemoryFile : public HostFileAdapter {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

private:
    int32_t Read(void *dst, uint32_t want, uint32_t *got) override;
    int32_t Seek(uint32_t origin, int32_t offset) override;
    int32_t Tell(uint32_t *pos) override;
    int32_t Info(uint32_t request, uintptr_t zero) override;
    int32_t Seek64(uint32_t origin, int64_t offset) override;
    int32_t Tell64(int64_t *pos) override;

    const std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

// Reads `stream` to its end after the bytes `start` already read from it.
// Up to `memoryBytes` stay in memory; a longer input goes to a temporary
// file in $TMPDIR (else /tmp; on Windows the system's temporary folder).
// Null, with the reason, when the stream or the temporary file fails.
std::unique_ptr<HostFileAdapter> Spool(DiskFile &stream, std::vector<uint8_t> start, size_t memoryBytes,
                                       std::string *error);

}  // namespace pcxhost
