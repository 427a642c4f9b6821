#include "tests/decode/linked_module.h"

#include "standins/winapi/winapi_standin.h"

namespace pcxtest {

const pcxhost::EntryRoutines &LinkedRoutines() {
    static const pcxhost::EntryRoutines routines = [] {
        VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {};
        VwGetRtns(table, VW_INTERFACE_VERSION);
        return pcxhost::TypedRoutines(table);
    }();
    return routines;
}

LinkedStream::LinkedStream(const Bytes &bytes, uint16_t fileId)
    : file(bytes), session(LinkedRoutines(), file.hostFile(), &host) {
    session.Open(fileId);
}

FailingAllocation::FailingAllocation(uint64_t n, bool andLater) { ProcessHeapFailAllocation(n, andLater ? 1 : 0); }

FailingAllocation::~FailingAllocation() { ProcessHeapFailAllocation(0, 0); }

}  // namespace pcxtest
