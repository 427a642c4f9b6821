/*
 * Maps file kinds to their ids, names and extensions through one table, and finds a kind from a
 * type name, leading bytes or a path. The lookups by kind index the table directly; those by text
 * lower the case and compare row by row, giving nullopt when no row fits.
 */
#include "pcxfilter/hostkit/file_kind.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "pcxfilter/host_interface.h"
#include "pcxfilter/hostkit/file_signatures.h"

namespace pcxhost {

namespace {

struct KindRow {
    FileKind kind;
    uint16_t fileId;
    const char *typeName;
    const char *extension;
};

// RowOf uses the enum value as index, so the rows must keep the order of FileKind.
constexpr KindRow kKinds[] = {
    {FileKind::Pcx, FileIdPcx, "pcx", ".pcx"},
    {FileKind::Dcx, FileIdDcx, "dcx", ".dcx"},
    {FileKind::Snapshot, FileIdSnapshot, "snapshot", ".snap"},
};

const KindRow &RowOf(FileKind kind) { return kKinds[static_cast<int>(kind)]; }

std::string Lowered(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 may have, hence the
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

uint16_t FileIdOf(FileKind kind) { return RowOf(kind).fileId; }

const char *TypeName(FileKind kind) { return RowOf(kind).typeName; }

std::optional<FileKind> KindFromTypeName(const std::string &name) {
    for (const KindRow &row : kKinds)
        if (Lowered(name) == row.typeName)
            return row.kind;
    return std::nullopt;
}

std::optional<FileKind> KindFromContent(const uint8_t *bytes, size_t count) {
    if (count >= kKindBytes) {
        // Built byte by byte, so the host's byte order doesn't matter.
        const uint32_t identifier = bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                    uint32_t{bytes[3]} << 24;
        if (identifier == kDcxIdentifier)
            return FileKind::Dcx;
    }
    if (count >= 1 && bytes[0] == kPcxManufacturer)
        return FileKind::Pcx;
    if (count >= 2 && bytes[0] == kSnapshotSignature && bytes[1] == kSnapshotSignature)
        return FileKind::Snapshot;
    return std::nullopt;
}

std::optional<FileKind> KindFromExtension(const std::string &path) {
    // Only the last extension counts: "a.dcx.PCX" gives ".pcx".
    const std::string extension = Lowered(std::filesystem::path(path).extension().string());
    for (const KindRow &row : kKinds)
        if (extension == row.extension)
            return row.kind;
    return std::nullopt;
}

}  // namespace pcxhost
