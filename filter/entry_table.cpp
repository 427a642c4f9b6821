// VwGetRtns: fills the host's routine table according to its interface
// version.  Slots whose version condition does not hold keep the host's
// values.
#include <cstdint>

#include "host/host_interface.h"

namespace {

struct TableRow {
    uint8_t firstSlot;
    uint8_t lastSlot;
    uint16_t minVersion;  // written when the version is at least this
    VwRoutine routine;    // null rows clear their slots
};

template <typename Routine>
VwRoutine AsRoutine(Routine routine) {
    return reinterpret_cast<VwRoutine>(routine);
}

const TableRow kTableRows[] = {
    {VwSlotStreamOpen, VwSlotStreamOpen, 1, AsRoutine(&VwStreamOpen)},
    {VwSlotStreamSection, VwSlotStreamSection, 1, AsRoutine(&VwStreamSection)},
    {VwSlotStreamRead, VwSlotStreamRead, 1, AsRoutine(&VwStreamRead)},
    {VwSlotStreamTell, VwSlotStreamTell, 1, AsRoutine(&VwStreamTell)},
    {VwSlotStreamSeek, VwSlotStreamSeek, 1, AsRoutine(&VwStreamSeek)},
    {VwSlotGetInfo, VwSlotGetInfo, 1, AsRoutine(&VwGetInfo)},
    {VwSlotGetData, VwSlotGetData, 1, AsRoutine(&VwGetData)},
    {VwSlotSetData, VwSlotSetData, 1, AsRoutine(&VwSetData)},
    {VwSlotLocalUp, VwSlotLocalUp, 1, AsRoutine(&VwLocalUp)},
    {VwSlotLocalDown, VwSlotLocalDown, 1, AsRoutine(&VwLocalDown)},
    {VwSlotAllocProc, VwSlotAllocProc, 1, AsRoutine(&VwAllocProc)},
    {VwSlotFreeProc, VwSlotFreeProc, 1, AsRoutine(&VwFreeProc)},
    {VwSlotSetUser, VwSlotSetUser, 1, AsRoutine(&VwSetUser)},
    {VwSlotSetSoRtn, VwSlotSetSoRtn, 1, AsRoutine(&VwSetSoRtn)},
    {VwSlotStreamClose, VwSlotStreamClose, 1, AsRoutine(&VwStreamClose)},
    {15, 16, 1, nullptr},  // reserved, cleared
    {VwSlotDummy, VwSlotDummy, 1, &SODummy},
    {VwSlotDoSpecial, VwSlotDoSpecial, 19, AsRoutine(&VwDoSpecial)},
    {19, 22, 23, nullptr},  // reserved from version 23
    {23, 33, 30, nullptr},  // reserved from version 30
    {34, 35, 0, nullptr},   // cleared for every version, 0 included
};

}  // namespace

extern "C" void VW_CALL VwGetRtns(VwRoutine *table, uint16_t version) {
    for (const TableRow &row : kTableRows) {
        if (version < row.minVersion)
            continue;
        for (int slot = row.firstSlot; slot <= row.lastSlot; ++slot)
            table[slot] = row.routine;
    }
}
