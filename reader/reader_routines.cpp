// VwLocalUp and VwLocalDown: the reader's life as the host sees it.
#include "filter/filter_instance.h"
#include "filter/output_routines.h"

extern "C" {

void VW_CALL VwLocalUp(HostFile *file, LocalReader **reader, FilterInstance *instance) {
    *reader = pcx::CreateLocalReader(file);
    pcx::ResetOutputRoutines(instance);
}

int32_t VW_CALL VwLocalDown(LocalReader *reader, HostFile **file) {
    if (reader == nullptr) {
        *file = nullptr;
        return 0;
    }
    HostFile *hostFile = reader->hostFile;
    const bool released = pcx::DestroyLocalReader(reader);
    *file = hostFile;
    return released ? 1 : 0;
}

}  // extern "C"
