// The three kinds of file the module reads, how pcxconv tells them apart,
// and the file ids that name them to the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pcxconv {

enum class FileKind { Pcx, Dcx, Snapshot };

uint16_t FileIdOf(FileKind kind);

// The name --type takes: "pcx", "dcx" or "snapshot".
const char *TypeName(FileKind kind);
std::optional<FileKind> KindFromTypeName(const std::string &name);

// From the first bytes: a PCX header starts with 10, a DCX file with the
// identifier 0x3ADE68B1 (little-endian), an Ami Pro Snapshot with "SS".
std::optional<FileKind> KindFromContent(const uint8_t *bytes, size_t count);

// From the name's extension (.pcx, .dcx, .snap; any case), the fallback for
// a file whose first bytes say nothing.
std::optional<FileKind> KindFromExtension(const std::string &path);

}  // namespace pcxconv
