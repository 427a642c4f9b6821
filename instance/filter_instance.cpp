// The instance's life, the start of a stream and the release of a
// section's buffers.
#include "instance/filter_instance.h"

#include <cstring>

#include "platform/process_heap.h"

namespace pcx {

FilterInstance *CreateInstance() {
    auto *instance = static_cast<FilterInstance *>(HeapAllocate(sizeof(FilterInstance)));
    if (instance == nullptr)
        return nullptr;
    std::memset(static_cast<void *>(instance), 0, sizeof(FilterInstance));
    instance->selfAllocation = instance;
    return instance;
}

// A host that frees an instance whose stream it never closed still gets
// the section's buffers back.
void DestroyInstance(FilterInstance *instance) {
    if (instance->selfAllocation == nullptr)
        return;
    ReleaseSectionBuffers(instance);
    HeapRelease(instance->selfAllocation);
}

void StartStream(FilterInstance *instance, uint16_t fileId) {
    instance->stream.fileId = fileId;
    // Reopening without a close must not strand the last section's buffers.
    ReleaseSectionBuffers(instance);
    instance->stream.loadedSection = -1;
    instance->saveBlock.sectionIndex = 0;
    instance->saveBlock.endOfInput = 0;
    instance->stream.sectionCount = 1;
    instance->told.toldAny = 0;
    instance->told.toldIncomplete = 0;
}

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
