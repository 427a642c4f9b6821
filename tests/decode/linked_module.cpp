// Internal test: the module's objects, linked in.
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

}  // namespace pcxtest
