// Loading the module as a host does, and the reasons a file is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pcxfilter/hostkit/module.h"
#include "testkit/scratch_folder.h"

namespace {

TEST(Module, FillsTheEntryTableThroughVwGetRtns) {
    std::string error;
    const auto module = pcxhost::Module::Load(PCXFILTER_MODULE_FILE, &error);
    ASSERT_NE(module, nullptr) << error;
    const pcxhost::EntryRoutines &routines = module->routines();
    for (const void *routine : {reinterpret_cast<const void *>(routines.streamOpen),
                                reinterpret_cast<const void *>(routines.streamRead),
                                reinterpret_cast<const void *>(routines.localUp),
                                reinterpret_cast<const void *>(routines.doSpecial)})
        EXPECT_NE(routine, nullptr);
}

TEST(Module, NamesWhyAFileIsNoModule) {
    const std::string text = (pcxtest::ScratchFolder() / "module_test_text.so").string();
    std::ofstream(text) << "not a library\n";
    struct Case {
        std::string path, reason;
    };
    // The loader's own reason names the file; a library without VwGetRtns
    // is told apart.
    const Case cases[] = {
        {"/nonexistent/libpcxfilter.so", "/nonexistent/libpcxfilter.so"},
        {text, text},
        {HOST_CORE_FILE, "is not a filter module (it has no VwGetRtns)"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(pcxhost::Module::Load(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

}  // namespace
