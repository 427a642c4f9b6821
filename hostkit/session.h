// One filter instance driven through the entry table over one HostFile, in
// the order a host calls the module.  The destructor closes the stream,
// destroys the reader and releases the instance.
#pragma once

#include "pcxfilter/hostkit/output_handler.h"

namespace pcxhost {

class Session {
public:
    // Allocates the instance, creates the reader over `file` and registers
    // `handler` (which must outlive the session).  ok() tells whether both
    // the instance and the reader could be had.
    Session(const EntryRoutines &routines, HostFile *file, OutputHandler *handler);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool ok() const { return instance_ != nullptr && reader_ != nullptr; }
    FilterInstance *instance() const { return instance_; }
    LocalReader *reader() const { return reader_; }
    const EntryRoutines &routines() const { return routines_; }

    OpenInfo Open(uint16_t fileId);
    void Section() { routines_.streamSection(reader_, instance_); }
    void Read() { routines_.streamRead(reader_, instance_); }
    void Tell() { routines_.streamTell(reader_, instance_); }
    void Seek() { routines_.streamSeek(reader_, instance_); }
    void Close() { routines_.streamClose(reader_, instance_); }
    SaveBlock GetData() const;
    void SetData(const SaveBlock &block) { routines_.setData(&block, instance_); }

private:
    const EntryRoutines &routines_;
    FilterInstance *instance_ = nullptr;
    LocalReader *reader_ = nullptr;
};

}  // namespace pcxhost
