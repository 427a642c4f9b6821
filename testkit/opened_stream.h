// One filter instance over one file object with one host, in the order a
// host sets them up; and the usual case of it, a memory file read by an
// event recorder with the stream already opened.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pcxfilter/hostkit/session.h"
#include "testkit/event_recorder.h"
#include "testkit/image_writer.h"
#include "testkit/memory_file.h"
#include "testkit/module_loader.h"

namespace pcxtest {

// The file and the host are made before the session and outlive it.
template <typename File, typename Host>
struct HostedStream {
    explicit HostedStream(const Bytes &bytes, const pcxhost::EntryRoutines &routines = Routines())
        : file(bytes), session(routines, file.hostFile(), &host) {}

    File file;
    Host host;
    pcxhost::Session session;
};

struct OpenedStream : HostedStream<MemoryFile, EventRecorder> {
    OpenedStream(const Bytes &bytes, uint16_t fileId, const pcxhost::EntryRoutines &routines = Routines())
        : HostedStream(bytes, routines) {
        session.Open(fileId);
    }

    // The events recorded since the last call, handed over.
    std::vector<Event> Take() { return std::exchange(host.events, {}); }
};

}  // namespace pcxtest
