// The module's objects linked into the test program: the entry routines
// through the routine table, as a host calls them, on instances whose
// fields the test can then look into.
#pragma once

#include "instance/filter_instance.h"
#include "hostkit/event_recorder.h"
#include "hostkit/memory_file.h"
#include "hostkit/module.h"
#include "hostkit/session.h"
#include "tests/kit/image_writer.h"

namespace pcxtest {

const pcxhost::EntryRoutines &LinkedRoutines();

// A stream opened on `bytes` over the linked module, with a recording host.
struct LinkedStream {
    LinkedStream(const Bytes &bytes, uint16_t fileId);

    FilterInstance &instance() { return *session.instance(); }

    pcxhost::MemoryFile file;
    pcxhost::EventRecorder host;
    pcxhost::Session session;
};

}  // namespace pcxtest
