// What the filter tests share: one instance driven through the loaded
// module's routine table over an in-memory file, small images, and
// allocation failures that end with the test.
#pragma once

#include <gtest/gtest.h>

#include "testkit/memory_file.h"
#include "standins/winapi/winapi_standin.h"
#include "testkit/heap_fault.h"
#include "testkit/image_writer.h"
#include "testkit/module_loader.h"

namespace filtertest {

// A bilevel PCX image of 16 pixels by `lines` lines, each line a different
// pattern.
inline pcxtest::Bytes BilevelPcx(int lines) {
    pcxtest::PcxImage image = pcxtest::MakePcxImage(16, lines, 1, 1, std::vector<std::vector<uint32_t>>(lines));
    for (int y = 0; y < lines; ++y)
        image.lineSpans[y] = {static_cast<uint8_t>(0x11 * (y + 1)), static_cast<uint8_t>(0x80 >> y)};
    return pcxtest::PcxFile(image);
}


// One instance with its reader over `input`, as a host holds them, released
// in the host's order when the object goes.  Not the test kit's opened
// stream: that registers a whole output handler and opens the stream as it
// is made, and these tests register routines one by one or none at all,
// and open when and how they choose (some not at all, some with an open
// record of their own).
class ModuleInstance {
public:
    explicit ModuleInstance(pcxtest::Bytes input = BilevelPcx(2)) : file(std::move(input)) {
        instance = routines.allocProc();
        routines.localUp(file.hostFile(), &reader, instance);
    }
    ~ModuleInstance() {
        routines.streamClose(reader, instance);
        HostFile *handedBack = nullptr;
        routines.localDown(reader, &handedBack);
        routines.freeProc(instance);
    }
    ModuleInstance(const ModuleInstance &) = delete;
    ModuleInstance &operator=(const ModuleInstance &) = delete;

    template <typename Form>
    void Register(int16_t number, Form routine) {
        routines.setSoRtn(number, reinterpret_cast<VwRoutine>(routine), instance);
    }
    int32_t Open(uint16_t fileId = FileIdPcx) {
        OpenInfo info{};
        return routines.streamOpen(reader, fileId, nullptr, &info, instance);
    }
    void Section() { routines.streamSection(reader, instance); }
    void Read() { routines.streamRead(reader, instance); }
    int32_t Close() { return routines.streamClose(reader, instance); }

    const pcxhost::EntryRoutines &routines = pcxtest::Routines();
    pcxtest::MemoryFile file;
    FilterInstance *instance = nullptr;
    LocalReader *reader = nullptr;
};

}  // namespace filtertest
