// The base of every HostFile this project hands the module: it owns the
// record and its six routines, and turns each call into a call of the
// object the record belongs to.  A file object need only say what a read,
// a seek, a tell and an info request do.
#pragma once

#include <cstdint>
#include <string>

#include "pcxfilter/host_interface.h"

namespace pcxhost {

class HostFileAdapter {
public:
    HostFileAdapter(const HostFileAdapter &) = delete;
    HostFileAdapter &operator=(const HostFileAdapter &) = delete;
    // A host may own any file object through this base.
    virtual ~HostFileAdapter() = default;

    // The record to hand to VwLocalUp; valid while this object lives.
    HostFile *hostFile() { return &record_.file; }

    // The system's message for the first read that failed, empty while none
    // has.  The module sees a failed read as the end of the input, so this is
    // how the host tells an I/O error from a short file.
    virtual const std::string &readError() const;

protected:
    // All six routines offered; a file object without 64-bit positions
    // withdraws two of them with Offer64BitRoutines(false).
    HostFileAdapter();

    // Slots 7 and 8 offered (true) or left null.
    void Offer64BitRoutines(bool offer);

    virtual int32_t Read(void *dst, uint32_t want, uint32_t *got) = 0;
    virtual int32_t Seek(uint32_t origin, int32_t offset) = 0;
    virtual int32_t Tell(uint32_t *pos) = 0;
    virtual int32_t Info(uint32_t request, uintptr_t zero) = 0;
    virtual int32_t Seek64(uint32_t origin, int64_t offset) = 0;
    virtual int32_t Tell64(int64_t *pos) = 0;

private:
    // The module hands back the HostFile pointer; the owner sits behind it.
    struct Record {
        HostFile file;
        HostFileAdapter *owner;
    };
    static HostFileAdapter &Of(HostFile *file) { return *reinterpret_cast<Record *>(file)->owner; }

    static int32_t VW_CALL ReadOf(HostFile *file, void *dst, uint32_t want, uint32_t *got);
    static int32_t VW_CALL SeekOf(HostFile *file, uint32_t origin, int32_t offset);
    static int32_t VW_CALL TellOf(HostFile *file, uint32_t *pos);
    static int32_t VW_CALL InfoOf(HostFile *file, uint32_t request, uintptr_t zero);
    static int32_t VW_CALL Seek64Of(HostFile *file, uint32_t origin, int64_t offset);
    static int32_t VW_CALL Tell64Of(HostFile *file, int64_t *pos);

    Record record_;
};

}  // namespace pcxhost
