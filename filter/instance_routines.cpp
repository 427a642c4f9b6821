// VwAllocProc, VwFreeProc, VwSetUser, VwGetData and VwSetData: the
// instance's life, its user values and its save block.
#include <cstring>

#include "instance/filter_instance.h"

extern "C" {

FilterInstance *VW_CALL VwAllocProc(void) { return pcx::CreateInstance(); }

// Freed from a host routine called by one of its own stream routines, which
// goes on with it when the host returns, an instance stays.
void VW_CALL VwFreeProc(FilterInstance *instance) {
    if (instance != nullptr && pcx::MayRelease(instance))
        pcx::DestroyInstance(instance);
}

void VW_CALL VwSetUser(void *user1, void *user2, FilterInstance *instance) {
    if (instance == nullptr)
        return;
    instance->user1 = user1;
    instance->user2 = user2;
}

void VW_CALL VwGetData(void *area, FilterInstance *instance) {
    if (area != nullptr && instance != nullptr)
        std::memcpy(area, &instance->saveBlock, sizeof instance->saveBlock);
}

void VW_CALL VwSetData(const void *area, FilterInstance *instance) {
    if (area != nullptr && instance != nullptr && pcx::MayChangeStream(instance))
        std::memcpy(&instance->saveBlock, area, sizeof instance->saveBlock);
}

}  // extern "C"
