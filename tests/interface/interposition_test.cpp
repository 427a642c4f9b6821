// The module imports UTGetGlobalOption rather than binding it inside: a host
// that defines and exports its own routine is asked in place of the host
// utility library, here the stand-in, which would give another answer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testkit/memory_file.h"
#include "standins/hostcore/host_core.h"
#include "testkit/image_writer.h"
#include "testkit/module_loader.h"

namespace {

constexpr uint32_t kOwnReadBufferKb = 5;
constexpr uint32_t kStandInReadBufferKb = 7;

struct OptionQuery {
    int32_t option;
    uint32_t areaSize;
    bool operator==(const OptionQuery &) const = default;
};
std::vector<OptionQuery> queries;

}  // namespace

// This program's own option store: option 112 is 5 kilobytes.
extern "C" int32_t UTGetGlobalOption(int32_t option, void *value, uint32_t *size) {
    queries.push_back({option, *size});
    if (option != OptionReadBufferKb)
        return -1;
    const uint8_t kilobytes[4] = {kOwnReadBufferKb, 0, 0, 0};
    std::memcpy(value, kilobytes, sizeof kilobytes);
    return 0;
}

namespace {

// Creates a reader over `file`, reads the first section's header through
// it and returns the number of bytes the first host read asked for.
uint32_t FirstReadRequest(pcxtest::MemoryFile &file) {
    const pcxhost::EntryRoutines &routines = pcxtest::Routines();
    FilterInstance *instance = routines.allocProc();
    LocalReader *reader = nullptr;
    routines.localUp(file.hostFile(), &reader, instance);
    OpenInfo info{};
    routines.streamOpen(reader, FileIdPcx, nullptr, &info, instance);
    routines.streamSection(reader, instance);
    routines.streamClose(reader, instance);
    HostFile *handedBack = nullptr;
    routines.localDown(reader, &handedBack);
    routines.freeProc(instance);
    for (const pcxtest::FileCall &call : file.calls())
        if (call.routine == pcxtest::FileRoutine::Read)
            return static_cast<uint32_t>(call.first);
    return 0;
}

TEST(Interposition, ReadBufferSizeComesFromTheHostsOwnOption) {
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "UTGetGlobalOption"), reinterpret_cast<void *>(&UTGetGlobalOption))
        << "this program does not export its UTGetGlobalOption";
    UTSetGlobalOption(OptionReadBufferKb, &kStandInReadBufferKb, sizeof kStandInReadBufferKb);
    queries.clear();

    const pcxtest::Bytes image = pcxtest::PcxFile(pcxtest::MakePcxImage(16, 2, 1, 1, {{0}, {0}}));
    pcxtest::MemoryFile first(image);
    pcxtest::MemoryFile second(image);
    EXPECT_EQ(FirstReadRequest(first), kOwnReadBufferKb * 1024);
    EXPECT_EQ(FirstReadRequest(second), kOwnReadBufferKb * 1024);

    // Asked once per reader, with the 16-byte value area.
    const std::vector<OptionQuery> expected = {{OptionReadBufferKb, 16}, {OptionReadBufferKb, 16}};
    EXPECT_EQ(queries, expected);
    UTClearGlobalOption(OptionReadBufferKb);
}

}  // namespace
