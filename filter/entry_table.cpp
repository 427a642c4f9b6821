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

// The casts stand in each row, not in a helper function, so that the
// compiler fills the table when it builds the module: no initialiser runs
// when the library loads (a Windows DLL built without a C runtime has none).
const TableRow kTableRows[] = {
    {VwSlotStreamOpen, VwSlotStreamOpen, 1, reinterpret_cast<VwRoutine>(&VwStreamOpen)},
    {VwSlotStreamSection, VwSlotStreamSection, 1, reinterpret_cast<VwRoutine>(&VwStreamSection)},
    {VwSlotStreamRead, VwSlotStreamRead, 1, reinterpret_cast<VwRoutine>(&VwStreamRead)},
    {VwSlotStreamTell, VwSlotStreamTell, 1, reinterpret_cast<VwRoutine>(&VwStreamTell)},
    {VwSlotStreamSeek, VwSlotStreamSeek, 1, reinterpret_cast<VwRoutine>(&VwStreamSeek)},
    {VwSlotGetInfo, VwSlotGetInfo, 1, reinterpret_cast<VwRoutine>(&VwGetInfo)},
    {VwSlotGetData, VwSlotGetData, 1, reinterpret_cast<VwRoutine>(&VwGetData)},
    {VwSlotSetData, VwSlotSetData, 1, reinterpret_cast<VwRoutine>(&VwSetData)},
    {VwSlotLocalUp, VwSlotLocalUp, 1, reinterpret_cast<VwRoutine>(&VwLocalUp)},
    {VwSlotLocalDown, VwSlotLocalDown, 1, reinterpret_cast<VwRoutine>(&VwLocalDown)},
    {VwSlotAllocProc, VwSlotAllocProc, 1, reinterpret_cast<VwRoutine>(&VwAllocProc)},
    {VwSlotFreeProc, VwSlotFreeProc, 1, reinterpret_cast<VwRoutine>(&VwFreeProc)},
    {VwSlotSetUser, VwSlotSetUser, 1, reinterpret_cast<VwRoutine>(&VwSetUser)},
    {VwSlotSetSoRtn, VwSlotSetSoRtn, 1, reinterpret_cast<VwRoutine>(&VwSetSoRtn)},
    {VwSlotStreamClose, VwSlotStreamClose, 1, reinterpret_cast<VwRoutine>(&VwStreamClose)},
    {15, 16, 1, nullptr},  // reserved, cleared
    {VwSlotDummy, VwSlotDummy, 1, &SODummy},
    {VwSlotDoSpecial, VwSlotDoSpecial, 19, reinterpret_cast<VwRoutine>(&VwDoSpecial)},
    {19, 22, 23, nullptr},  // reserved from version 23
    {23, 33, 30, nullptr},  // reserved from version 30
    {34, 35, 0, nullptr},   // cleared for every version, 0 included
};

}  // namespace

extern "C" void VW_CALL VwGetRtns(VwRoutine *table, uint16_t version) {
    if (table == nullptr)
        return;
    for (const TableRow &row : kTableRows) {
        if (version < row.minVersion)
            continue;
        for (int slot = row.firstSlot; slot <= row.lastSlot; ++slot)
            table[slot] = row.routine;
    }
}
