/*
 * Ties the life of a filter instance and its reader to one object and passes calls on through the
 * routine table. If no instance can be allocated, construction stops there and the destructor has
 * nothing to undo.
 */
#include "pcxfilter/hostkit/session.h"

namespace pcxhost {

Session::Session(const EntryRoutines &routines, HostFile *file, OutputHandler *handler) : routines_(routines) {
    instance_ = routines_.allocProc();
    if (instance_ == nullptr)
        return;
    routines_.localUp(file, &reader_, instance_);
    RegisterOutputRoutines(routines_, instance_, handler);
}

Session::~Session() {
    if (instance_ == nullptr)
        return;
    // The instance goes last because closing the stream still needs it.
    routines_.streamClose(reader_, instance_);
    HostFile *file = nullptr;
    routines_.localDown(reader_, &file);
    routines_.freeProc(instance_);
}

OpenInfo Session::Open(uint16_t fileId) {
    OpenInfo info{};
    routines_.streamOpen(reader_, fileId, nullptr, &info, instance_);
    return info;
}

SaveBlock Session::GetData() const {
    SaveBlock block{};
    routines_.getData(&block, instance_);
    return block;
}

}  // namespace pcxhost
