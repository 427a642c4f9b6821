// SODummy and VwSetSoRtn: the do-nothing routine and the registration of
// the host's output routines.
#include "instance/output_calls.h"

extern "C" {

void VW_CALL SODummy(void) {}

#if !defined(_WIN32)
// Further names of the do-nothing routine, at the same address.  (The
// Windows build names them in its module definition file.)
VW_ENTRY void VW_CALL VwStreamReadRecord(void) __attribute__((alias("SODummy")));
VW_ENTRY void VW_CALL VwGetSectionData(void) __attribute__((alias("SODummy")));
VW_ENTRY void VW_CALL VwSetSectionData(void) __attribute__((alias("SODummy")));
#endif

void VW_CALL VwSetSoRtn(int16_t number, VwRoutine routine, FilterInstance *instance) {
    if (instance == nullptr || !pcx::IsSettableRoutineNumber(number))
        return;
    instance->outputRoutines[number] = routine != nullptr ? routine : &SODummy;
}

}  // extern "C"
