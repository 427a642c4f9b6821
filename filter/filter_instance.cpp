// The instance's lifetime, its user values and its save block.
#include "filter/filter_instance.h"

#include <cstring>

#include "platform/process_heap.h"

extern "C" {

FilterInstance *VW_CALL VwAllocProc(void) {
    auto *instance = static_cast<FilterInstance *>(pcx::HeapAllocate(sizeof(FilterInstance)));
    if (instance == nullptr)
        return nullptr;
    std::memset(static_cast<void *>(instance), 0, sizeof(FilterInstance));
    instance->selfAllocation = instance;
    return instance;
}

// A host that frees an instance whose stream it never closed still gets
// the section's buffers back.
void VW_CALL VwFreeProc(FilterInstance *instance) {
    // Freed from a host routine called by one of its own stream routines,
    // which goes on with it when the host returns: it stays.
    if (instance == nullptr || instance->selfAllocation == nullptr || !pcx::MayChangeStream(instance) ||
        instance->activeCalls != 0)
        return;
    pcx::ReleaseSectionBuffers(instance);
    pcx::HeapRelease(instance->selfAllocation);
}

void VW_CALL VwSetUser(void *user1, void *user2, FilterInstance *instance) {
    if (instance == nullptr)
        return;
    instance->user1 = user1;
    instance->user2 = user2;
}

void VW_CALL VwGetData(void *area, FilterInstance *instance) {
    if (area != nullptr && instance != nullptr)
        std::memcpy(area, instance, sizeof(SaveBlock));
}

void VW_CALL VwSetData(const void *area, FilterInstance *instance) {
    if (area != nullptr && instance != nullptr && pcx::MayChangeStream(instance))
        std::memcpy(static_cast<void *>(instance), area, sizeof(SaveBlock));
}

}  // extern "C"

namespace pcx {

void ReleaseSectionBuffers(FilterInstance *instance) {
    if (instance->planeBuffer != nullptr || instance->lineBuffer != nullptr)
        ++instance->sectionGeneration;
    if (instance->planeBuffer != nullptr) {
        HeapRelease(instance->planeBuffer);
        instance->planeBuffer = nullptr;
    }
    if (instance->lineBuffer != nullptr) {
        HeapRelease(instance->lineBuffer);
        instance->lineBuffer = nullptr;
    }
    // No reference into a released buffer stays behind; the next header
    // reading sets these afresh.
    for (uint8_t *&row : instance->planeRows)
        row = nullptr;
    instance->outputLine = nullptr;
}

}  // namespace pcx
