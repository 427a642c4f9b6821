// The stream routines: VwStreamOpen and VwStreamClose, VwStreamSection,
// VwStreamRead, VwStreamTell and VwStreamSeek.  Each takes the reader of its
// call first and stores it before anything else.
#include <cstring>

#include "decode/read_loop.h"
#include "decode/section_start.h"
#include "filter/format_table.h"
#include "instance/filter_instance.h"

namespace {

constexpr uint32_t kOpenKind = 4;
constexpr uint32_t kOpenVersion = 0x30100;

const pcx::FormatEntry *FindFormat(uint16_t fileId) {
    for (const pcx::FormatEntry &entry : pcx::kFormatTable)
        if (entry.formatId == fileId)
            return &entry;
    return nullptr;
}

void NameFormat(OpenInfo *info, uint16_t fileId) {
    info->openKind = kOpenKind;
    info->openVersion = kOpenVersion;
    if (const pcx::FormatEntry *format = FindFormat(fileId))
        std::memcpy(info->formatName, format->formatName, std::strlen(format->formatName) + 1);
}

// Whether a stream routine that may change the section can run: it needs an
// instance, and must not pull the section from under a call that is inside
// a host routine of its own.
bool MayRun(FilterInstance *instance) { return instance != nullptr && pcx::MayChangeStream(instance); }

}  // namespace

extern "C" {

int32_t VW_CALL VwStreamOpen(LocalReader *reader, uint16_t fileId, void * /*unused*/, OpenInfo *info,
                             FilterInstance *instance) {
    if (!MayRun(instance) || info == nullptr)
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::StartStream(instance, fileId);
    NameFormat(info, fileId);
    return 0;
}

int32_t VW_CALL VwStreamClose(LocalReader *reader, FilterInstance *instance) {
    if (!MayRun(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::ReleaseSectionBuffers(instance);
    return 0;
}

int32_t VW_CALL VwStreamSection(LocalReader *reader, FilterInstance *instance) {
    if (!MayRun(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::ReadThrough(instance, [instance] { pcx::StartSection(instance); });
    return 0;
}

int32_t VW_CALL VwStreamRead(LocalReader *reader, FilterInstance *instance) {
    if (!MayRun(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::ReadThrough(instance, [instance] { pcx::ReadLines(instance); });
    return 0;
}

int32_t VW_CALL VwStreamTell(LocalReader *reader, FilterInstance *instance) {
    if (instance == nullptr)
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::SavePosition(instance);
    return 0;
}

int32_t VW_CALL VwStreamSeek(LocalReader *reader, FilterInstance *instance) {
    if (!MayRun(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::ReadThrough(instance, [instance] { pcx::ReturnToSavedPosition(instance); });
    return 0;
}

}  // extern "C"
