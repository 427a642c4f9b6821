/*
 * Connects the module's table of plain function pointers to C++ virtual methods. The constructor
 * fills the record with static routines; each one finds its object through the owner pointer
 * stored behind the HostFile and calls the virtual method that the derived class supplies.
 */
#include "pcxfilter/hostkit/host_file.h"

namespace pcxhost {

HostFileAdapter::HostFileAdapter() {
    record_.file = HostFile{};
    // Of() casts the HostFile pointer back to its Record, which works because file is the Record's
    // first member.
    record_.owner = this;
    record_.file.fileRead = &ReadOf;
    record_.file.fileSeek = &SeekOf;
    record_.file.fileTell = &TellOf;
    record_.file.fileInfo = &InfoOf;
    Offer64BitRoutines(true);
}

const std::string &HostFileAdapter::readError() const {
    // Static, so the returned reference stays valid after the call.
    static const std::string kNone;
    return kNone;
}

void HostFileAdapter::Offer64BitRoutines(bool offer) {
    record_.file.fileSeek64 = offer ? &Seek64Of : nullptr;
    record_.file.fileTell64 = offer ? &Tell64Of : nullptr;
}

int32_t VW_CALL HostFileAdapter::ReadOf(HostFile *file, void *dst, uint32_t want, uint32_t *got) {
    return Of(file).Read(dst, want, got);
}

int32_t VW_CALL HostFileAdapter::SeekOf(HostFile *file, uint32_t origin, int32_t offset) {
    return Of(file).Seek(origin, offset);
}

int32_t VW_CALL HostFileAdapter::TellOf(HostFile *file, uint32_t *pos) { return Of(file).Tell(pos); }

int32_t VW_CALL HostFileAdapter::InfoOf(HostFile *file, uint32_t request, uintptr_t zero) {
    return Of(file).Info(request, zero);
}

int32_t VW_CALL HostFileAdapter::Seek64Of(HostFile *file, uint32_t origin, int64_t offset) {
    return Of(file).Seek64(origin, offset);
}

int32_t VW_CALL HostFileAdapter::Tell64Of(HostFile *file, int64_t *pos) { return Of(file).Tell64(pos); }

}  // namespace pcxhost
