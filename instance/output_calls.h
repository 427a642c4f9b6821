// Calls of the host's output routines.  Each call reads the number's slot
// and the user values at that moment, so a routine registered from inside
// another takes effect at its next call.
#pragma once

#include "instance/filter_instance.h"

namespace pcx {

inline bool IsSettableRoutineNumber(int number) {
    return number >= VW_OUTPUT_ROUTINE_FIRST && number <= VW_OUTPUT_ROUTINE_LAST && number != 119 && number != 120;
}

// Gives every settable slot the do-nothing routine.
void ResetOutputRoutines(FilterInstance *instance);

// The slot's routine in its call form, or null while it holds SODummy: the
// do-nothing routine takes no arguments, so the module does not call it
// through another form, it leaves the call out.
template <typename Form>
Form RegisteredRoutine(const FilterInstance *instance, int number) {
    const VwRoutine routine = instance->outputRoutines[number];
    if (routine == &SODummy || routine == nullptr)
        return nullptr;
    return reinterpret_cast<Form>(routine);
}

// The host's answer to a break: true when it asks the read loop to stop.
// A host that registered no break routine has given no answer to go on, so
// the loop stops after each line step rather than run on unasked.
inline bool CallOutBreak(FilterInstance *instance, uint32_t code) {
    const auto routine = RegisteredRoutine<OutBreakFn>(instance, OutBreak);
    if (routine == nullptr)
        return true;
    return (routine(code, 0, instance->user1, instance->user2) & 0xFFFFu) != 0;
}

inline void CallOutSectionKind(FilterInstance *instance) {
    if (const auto routine = RegisteredRoutine<OutSectionKindFn>(instance, OutSectionKind))
        routine(SectionKindBitmap, 0, 0, instance->user1, instance->user2);
}

inline void CallOutAbort(FilterInstance *instance) {
    if (const auto routine = RegisteredRoutine<OutAbortFn>(instance, OutAbort))
        routine(AbortBadImage, instance->user1, instance->user2);
}

inline void CallOutBitmapHeader(FilterInstance *instance) {
    if (const auto routine = RegisteredRoutine<OutBitmapHeaderFn>(instance, OutBitmapHeader))
        routine(&instance->header, instance->user1, instance->user2);
}

inline void CallOutPaletteBegin(FilterInstance *instance) {
    if (const auto routine = RegisteredRoutine<OutPaletteBeginFn>(instance, OutPaletteBegin))
        routine(instance->user1, instance->user2);
}

inline void CallOutPaletteEntry(FilterInstance *instance, uint8_t red, uint8_t green, uint8_t blue) {
    if (const auto routine = RegisteredRoutine<OutPaletteEntryFn>(instance, OutPaletteEntry))
        routine(red, green, blue, instance->user1, instance->user2);
}

inline void CallOutPaletteEnd(FilterInstance *instance) {
    if (const auto routine = RegisteredRoutine<OutPaletteEndFn>(instance, OutPaletteEnd))
        routine(instance->user1, instance->user2);
}

inline void CallOutScanLine(FilterInstance *instance, const uint8_t *line) {
    if (const auto routine = RegisteredRoutine<OutScanLineFn>(instance, OutScanLine))
        routine(line, instance->user1, instance->user2);
}

}  // namespace pcx
