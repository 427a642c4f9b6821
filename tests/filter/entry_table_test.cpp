// VwGetRtns fills the host's table by interface version; every slot it does
// not write keeps the host's value, and every routine it writes is the one
// the module exports under that name.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "testkit/module_loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using Table = std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS>;

VwRoutine ExportedRoutine(const char *name) {
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA(pcxtest::LoadedModule().path().c_str());
    return reinterpret_cast<VwRoutine>(GetProcAddress(module, name));
#else
    void *module = dlopen(pcxtest::LoadedModule().path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    const auto routine = reinterpret_cast<VwRoutine>(dlsym(module, name));
    dlclose(module);
    return routine;
#endif
}

// What each slot holds once written: an exported routine, or null.
const char *const kSlotExports[VW_ROUTINE_TABLE_SLOTS] = {
    "VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell", "VwStreamSeek", "VwGetInfo",
    "VwGetData",    "VwSetData",       "VwLocalUp",    "VwLocalDown",  "VwAllocProc",  "VwFreeProc",
    "VwSetUser",    "VwSetSoRtn",      "VwStreamClose", nullptr,       nullptr,        "SODummy",
    "VwDoSpecial",  // slots 19 to 35 are cleared
};

// A value no routine has, different in every slot.
VwRoutine Sentinel(int slot) { return reinterpret_cast<VwRoutine>(uintptr_t{0x5E470000} + 8u * slot); }

Table SentinelTable() {
    Table table;
    for (int slot = 0; slot < VW_ROUTINE_TABLE_SLOTS; ++slot)
        table[slot] = Sentinel(slot);
    return table;
}

struct VersionCase {
    uint16_t version;
    int writtenBelow;  // slots 0 to writtenBelow - 1 are written ...
    // ... and slots 34 and 35 always.
};

void PrintTo(const VersionCase &c, std::ostream *out) { *out << "version " << c.version; }

class EntryTable : public testing::TestWithParam<VersionCase> {};

TEST_P(EntryTable, WritesTheSlotsOfItsVersionAndKeepsTheOthers) {
    const VersionCase &c = GetParam();
    Table table = SentinelTable();
    pcxtest::LoadedModule().getRtns()(table.data(), c.version);
    for (int slot = 0; slot < VW_ROUTINE_TABLE_SLOTS; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const bool written = slot < c.writtenBelow || slot >= 34;
        if (!written) {
            EXPECT_EQ(table[slot], Sentinel(slot));
        } else if (kSlotExports[slot] == nullptr) {
            EXPECT_EQ(table[slot], nullptr);
        } else {
            const VwRoutine exported = ExportedRoutine(kSlotExports[slot]);
            ASSERT_NE(exported, nullptr) << kSlotExports[slot] << " is not exported";
            EXPECT_EQ(table[slot], exported) << kSlotExports[slot];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, EntryTable,
                         testing::Values(VersionCase{0, 0}, VersionCase{1, 18}, VersionCase{18, 18},
                                         VersionCase{19, 19}, VersionCase{22, 19}, VersionCase{23, 23},
                                         VersionCase{29, 23}, VersionCase{30, 34}, VersionCase{65535, 34}),
                         [](const testing::TestParamInfo<VersionCase> &info) {
                             return "Version" + std::to_string(info.param.version);
                         });

TEST(EntryTableRoutines, FurtherNamesOfSODummyAreTheSameRoutine) {
    const VwRoutine dummy = ExportedRoutine("SODummy");
    ASSERT_NE(dummy, nullptr);
    for (const char *name : {"VwStreamReadRecord", "VwGetSectionData", "VwSetSectionData"})
        EXPECT_EQ(ExportedRoutine(name), dummy) << name;
}

}  // namespace
