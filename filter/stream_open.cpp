// VwStreamOpen and VwStreamClose.
#include <cstring>

#include "filter/filter_instance.h"
#include "filter/format_table.h"

namespace {

constexpr uint32_t kOpenKind = 4;
constexpr uint32_t kOpenVersion = 0x30100;

// The result points into the constant table, so it is not to be freed; null means the id is not
// listed.
const pcx::FormatEntry *FindFormat(uint16_t fileId) {
    for (const pcx::FormatEntry &entry : pcx::kFormatTable)
        if (entry.formatId == fileId)
            return &entry;
    return nullptr;
}

}  // namespace

extern "C" {

int32_t VW_CALL VwStreamOpen(LocalReader *reader, uint16_t fileId, void * /*unused*/, OpenInfo *info,
                             FilterInstance *instance) {
    // A refused call leaves info unwritten, though the return value is 0 either way.
    if (instance == nullptr || info == nullptr || !pcx::MayChangeStream(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    instance->fileId = fileId;
    // Reopening without a close must not strand the last section's buffers.
    pcx::ReleaseSectionBuffers(instance);
    // No section index equals -1, so the first StartSection loads section 0 instead of taking it
    // as already loaded.
    instance->loadedSection = -1;
    instance->sectionIndex = 0;
    instance->endOfInput = 0;
    instance->sectionCount = 1;
    instance->toldAny = 0;
    instance->toldIncomplete = 0;
    info->openKind = kOpenKind;
    info->openVersion = kOpenVersion;
    // The copy includes the terminating zero, 4 bytes for "PCX". An unknown id leaves formatName
    // as the caller had it.
    if (const pcx::FormatEntry *format = FindFormat(fileId))
        std::memcpy(info->formatName, format->formatName, std::strlen(format->formatName) + 1);
    return 0;
}

// Closing again is harmless to the buffers, because their pointers become null on release. The
// instance itself stays until VwFreeProc.
int32_t VW_CALL VwStreamClose(LocalReader *reader, FilterInstance *instance) {
    if (instance == nullptr || !pcx::MayChangeStream(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::ReleaseSectionBuffers(instance);
    return 0;
}

}  // extern "C"
