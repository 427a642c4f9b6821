// What goes wrong during a decode: one routine of the host file failing on
// its n-th call, the process heap failing on its n-th allocation, or both,
// each once or from then on.  The fault sweeps and the fuzzer arm the same
// schedule on their memory file and heap.
#pragma once

#include <cstdint>
#include <optional>

#include "standins/winapi/winapi_standin.h"
#include "testkit/memory_file.h"

namespace pcxtest {

struct FaultSchedule {
    std::optional<FileRoutine> fileRoutine;
    uint64_t fileCall = 0;     // the failing call of fileRoutine, from 1
    bool fileLater = false;    // every later call of it fails too
    uint64_t allocation = 0;   // the failing heap allocation from arming, from 1; 0 none
    bool allocationLater = false;

    bool HasFileFault() const { return fileRoutine.has_value(); }
    bool HasHeapFault() const { return allocation != 0; }

    void ArmFile(MemoryFile &file) const {
        if (fileRoutine)
            file.FailCall(*fileRoutine, fileCall, fileLater);
    }
    void DisarmFile(MemoryFile &file) const {
        if (fileRoutine)
            file.FailCall(*fileRoutine, 0);
    }
    void ArmHeap() const { ProcessHeapFailAllocation(allocation, allocationLater); }
    static void DisarmHeap() { ProcessHeapFailAllocation(0, 0); }

    // Whether a fault has met a call: the file's failing call has been made,
    // or the heap has been asked for the failing allocation.
    bool Fired(const MemoryFile &file) const {
        const bool fileFired = fileRoutine && file.CallCount(*fileRoutine) >= fileCall;
        const bool heapFired = allocation != 0 && ProcessHeapAllocationCount() >= allocation;
        return fileFired || heapFired;
    }
};

}  // namespace pcxtest
