// The module's objects linked into the test program: the entry routines
// through the routine table, as a host calls them, on instances whose
// fields the test can then look into.
// Internal test: the module's objects, linked in.
#pragma once

#include "instance/filter_instance.h"
#include "pcxfilter/hostkit/module.h"
#include "testkit/opened_stream.h"

namespace pcxtest {

const pcxhost::EntryRoutines &LinkedRoutines();

// A stream opened on `bytes` over the linked module, with a recording host.
struct LinkedStream : OpenedStream {
    LinkedStream(const Bytes &bytes, uint16_t fileId) : OpenedStream(bytes, fileId, LinkedRoutines()) {}

    FilterInstance &instance() { return *session.instance(); }
};

}  // namespace pcxtest
