// The DLL as a Windows host meets it: loaded with LoadLibrary, its names
// found with GetProcAddress, its memory taken from the process heap with no
// flags and all of it given back.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/event_recorder.h"
#include "testkit/memory_file.h"
#include "pcxfilter/hostkit/session.h"
#include "testkit/image_writer.h"
#include "testkit/module_loader.h"
#include "tests/windows/heap_controls.h"

namespace {

// An alias line such as "NAME = SODummy" gives only NAME; the istringstream skips blanks, so an
// indented name is read too.
std::vector<std::string> ExportedNames() {
    // The first word of each line that is no comment ("NAME = SODummy" names an alias).
    std::ifstream list(PCX_EXPORTS_LIST);
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        std::string name;
        // The extraction fails on a blank line, so name[0] is read only when there is a first
        // word.
        if (words >> name && name[0] != '#')
            names.push_back(name);
    }
    return names;
}

// Takes a reference to the DLL for each test: googletest makes a new fixture object each time, and
// the member's initializer loads the DLL before SetUp checks it.
class LoadedDll : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(module, nullptr) << "error " << GetLastError(); }
    // Runs even when SetUp has failed, hence the null check.
    void TearDown() override {
        if (module != nullptr)
            FreeLibrary(module);
    }
    void *Find(const std::string &name) const {
        return reinterpret_cast<void *>(GetProcAddress(module, name.c_str()));
    }

    HMODULE module = LoadLibraryA(PCXFILTER_MODULE_PATH);
};

TEST_F(LoadedDll, FindsEveryExportedNameAndTheDummysNamesAtOneAddress) {
    const std::vector<std::string> names = ExportedNames();
    // A missing or empty list gives no names, and the loop below would then pass without checking
    // anything.
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names)
        EXPECT_NE(Find(name), nullptr) << name;
    for (const char *alias : {"VwStreamReadRecord", "VwGetSectionData", "VwSetSectionData"})
        EXPECT_EQ(Find(alias), Find("SODummy")) << alias;
}

TEST_F(LoadedDll, FillsTheTableWithItsOwnRoutines) {
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "VwGetRtns")));
    ASSERT_NE(getRtns, nullptr);
    VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {};
    getRtns(table, VW_INTERFACE_VERSION);
    EXPECT_EQ(reinterpret_cast<void *>(table[VwSlotStreamRead]), Find("VwStreamRead"));
    EXPECT_EQ(reinterpret_cast<void *>(table[VwSlotDummy]), Find("SODummy"));
}

TEST(ProcessHeap, ModuleTakesEveryBlockFromTheProcessHeapWithNoFlagsAndGivesItBack) {
    pcxtest::PcxImage image = pcxtest::MakePcxImage(5, 2, 1, 8, {{1, 2, 3, 3, 3}, {200, 200, 200, 200, 7}});
    image.trailer = std::array<uint8_t, 768>{};
    // Other blocks may be live already, so the test compares with the counts taken here, not with
    // 0.
    const int64_t liveBefore = ProcessHeapLiveBlocks();
    const uint64_t otherBefore = ProcessHeapCallsWithOtherArguments();
    ProcessHeapFailAllocation(0, 0);
    {
        // The inner scope ends the session before the last counts are compared. Destruction runs
        // backwards, so the session goes before the recorder and the file it was given.
        pcxtest::MemoryFile file(pcxtest::PcxFile(image));
        pcxtest::EventRecorder host;
        pcxhost::Session session(pcxtest::Routines(), file.hostFile(), &host);
        ASSERT_TRUE(session.ok());
        session.Open(FileIdPcx);
        session.Section();
        session.Read();
        // The image has two rows, so two lines are expected.
        EXPECT_EQ(host.Lines().size(), 2u);
        EXPECT_GT(ProcessHeapLiveBlocks(), liveBefore) << "instance, reader and section buffers";
    }
    EXPECT_GE(ProcessHeapAllocationCount(), 3u);
    EXPECT_EQ(ProcessHeapLiveBlocks(), liveBefore);
    EXPECT_EQ(ProcessHeapCallsWithOtherArguments(), otherBefore);
}

}  // namespace
