/*
 * Walks the output routine numbers and points each settable slot at SODummy, skipping 119 and 120.
 */
#include "instance/output_calls.h"

namespace pcx {

void ResetOutputRoutines(FilterInstance *instance) {
    for (int number = VW_OUTPUT_ROUTINE_FIRST; number <= VW_OUTPUT_ROUTINE_LAST; ++number)
        if (IsSettableRoutineNumber(number))
            instance->outputRoutines[number] = &SODummy;
}

}  // namespace pcx
