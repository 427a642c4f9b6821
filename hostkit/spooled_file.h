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

// The most bytes a spooled input may hold: the module addresses a file
// with 32-bit offsets.
inline constexpr uint64_t kMostSpooledBytes = uint64_t{1} << 32;

// Reads `stream` to its end after the bytes `start` already read from it.
// Up to `memoryBytes` stay in memory; a longer input goes to a temporary
// file in $TMPDIR (else /tmp; on Windows the system's temporary folder).
// Null, with the reason, when the stream or the temporary file fails or the
// stream goes on beyond `mostBytes` (an endless one, say: /dev/zero).
std::unique_ptr<HostFileAdapter> Spool(DiskFile &stream, std::vector<uint8_t> start, size_t memoryBytes,
                                       uint64_t mostBytes, std::string *error);

}  // namespace pcxhost
