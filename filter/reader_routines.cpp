// VwLocalUp and VwLocalDown: the reader's life as the host sees it.
#include "instance/output_calls.h"
#include "reader/local_reader.h"

extern "C" {

// Without a place to put the reader the host could never destroy it, so
// none is made.
void VW_CALL VwLocalUp(HostFile *file, LocalReader **reader, FilterInstance *instance) {
    if (reader != nullptr)
        *reader = pcx::CreateLocalReader(file);
    if (instance != nullptr)
        pcx::ResetOutputRoutines(instance);
}

int32_t VW_CALL VwLocalDown(LocalReader *reader, HostFile **file) {
    if (reader == nullptr) {
        if (file != nullptr)
            *file = nullptr;
        return 0;
    }
    // Called from a host routine inside a stream routine that reads through
    // this reader and goes on with it when the host returns: it stays.
    if (reader->inUse != 0)
        return 0;
    HostFile *hostFile = reader->hostFile;
    const bool released = pcx::DestroyLocalReader(reader);
    if (file != nullptr)
        *file = hostFile;
    return released ? 1 : 0;
}

}  // extern "C"
