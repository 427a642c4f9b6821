#include "tests/decode/linked_module.h"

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

}  // namespace pcxtest
