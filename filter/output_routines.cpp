// SODummy, registration of output routines and their reset.
#include "filter/output_routines.h"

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

namespace pcx {

void ResetOutputRoutines(FilterInstance *instance) {
    for (int number = VW_OUTPUT_ROUTINE_FIRST; number <= VW_OUTPUT_ROUTINE_LAST; ++number)
        if (IsSettableRoutineNumber(number))
            instance->outputRoutines[number] = &SODummy;
}

}  // namespace pcx
