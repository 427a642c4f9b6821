// The three kinds of file the module reads, how a host tells them apart,
// and the file ids that name them to the module.  The module is told the
// kind by its file id and checks only the PCX manufacturer byte and the
// Snapshot's two letters, so telling the kind is the host's affair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pcxhost {

enum class FileKind { Pcx, Dcx, Snapshot };

uint16_t FileIdOf(FileKind kind);

// The name a host's users give a kind: "pcx", "dcx" or "snapshot".
const char *TypeName(FileKind kind);
std::optional<FileKind> KindFromTypeName(const std::string &name);

// The first bytes KindFromContent looks at; fewer may tell less.
inline constexpr size_t kKindBytes = 4;

// From the first bytes: a DCX file starts with the identifier 0x3ADE68B1
// (little-endian), a PCX header with the manufacturer byte 10, an Ami Pro
// Snapshot with "SS".  What the module takes as each kind; a host sorting
// files among others checks more of a PCX header (a text file may well
// begin with the byte 10).
std::optional<FileKind> KindFromContent(const uint8_t *bytes, size_t count);

// From the name's extension (.pcx, .dcx, .snap; any case), the fallback for
// a file whose first bytes say nothing.
std::optional<FileKind> KindFromExtension(const std::string &path);

}  // namespace pcxhost
