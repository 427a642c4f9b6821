// pcxconv's inputs: standard input, pipes and FIFOs (which cannot seek and
// are spooled first), folders and the options given before the command.
#include <filesystem>

#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

// The 256-colour palette lies behind the lines and a DCX file's pages are
// found through its directory, so each of these needs the whole input in a
// place where the module can seek.  A bound of 100 bytes sends the input to
// the temporary file; a missing temporary folder shows that it did.
TEST_F(Pcxconv, ReadsStandardInputPipesAndFifosAsFiles) {
    Copy("photo.pcx");
    Copy("pages.dcx");
    ASSERT_EQ(Run({"convert", "photo.pcx", "-o", "expected.png"}).status, 0);
    const Bytes expected = Read("expected.png");
    const std::string pagesInfo = Run({"info", "pages.dcx"}).out.substr(std::string("pages.dcx").size());
    struct Case {
        std::string command;  // writes out.png, or describes pages.dcx
        bool convert;
    };
    const std::vector<Case> cases = {
        {"\"$PCXCONV\" convert - -o out.png < photo.pcx", true},
        {"cat photo.pcx | \"$PCXCONV\" convert - -o out.png", true},
        {"cat photo.pcx | \"$PCXCONV\" convert /dev/stdin -o out.png", true},
        {"cat photo.pcx | PCXCONV_SPOOL_MEMORY=100 \"$PCXCONV\" convert - -o out.png", true},
        {"cat photo.pcx | \"$PCXCONV\" convert - -o - > out.png", true},
        {"mkfifo fifo.pcx && { cat photo.pcx > fifo.pcx & \"$PCXCONV\" convert fifo.pcx -o out.png; }", true},
        {"cat pages.dcx | \"$PCXCONV\" info -", false},
        {"cat pages.dcx | PCXCONV_SPOOL_MEMORY=100 \"$PCXCONV\" info -", false},
        {"cat pages.dcx | PCXCONV_SPOOL_MEMORY=100000 TMPDIR=/nonexistent \"$PCXCONV\" info -", false},
        {"mkfifo fifo && { cat pages.dcx > fifo & \"$PCXCONV\" info fifo; }", false},
    };
    for (const Case &c : cases) {
        fs::remove(folder_ / "out.png");
        fs::remove(folder_ / "fifo.pcx");
        fs::remove(folder_ / "fifo");
        const ToolRun run = RunShell(c.command);
        EXPECT_EQ(run.status, 0) << c.command << ": " << run.err;
        if (c.convert) {
            EXPECT_EQ(Read("out.png"), expected) << c.command;
        } else {
            const size_t colon = run.out.find(':');
            EXPECT_EQ(colon == std::string::npos ? run.out : run.out.substr(colon), pagesInfo) << c.command;
        }
    }
    const ToolRun spilled =
        RunShell("cat pages.dcx | PCXCONV_SPOOL_MEMORY=100 TMPDIR=/nonexistent \"$PCXCONV\" info -");
    EXPECT_EQ(spilled.status, 1);
    EXPECT_EQ(spilled.err, "pcxconv: standard input: cannot make a temporary file to hold the input: "
                           "No such file or directory\n");
}

TEST_F(Pcxconv, TellsTheKindOfStandardInputByItsContentOrAsTold) {
    Copy("pages.dcx");
    Put("notes.txt", Bytes{'h', 'i'});
    struct Case {
        std::string command, err;
        int status;
    };
    const std::vector<Case> cases = {
        {"\"$PCXCONV\" info - < notes.txt", "pcxconv: standard input: not a PCX, DCX or Ami Pro Snapshot file\n", 1},
        {"\"$PCXCONV\" info --type pcx - < pages.dcx", "", 1},
        {"\"$PCXCONV\" convert - < pages.dcx",
         "pcxconv: standard input (-) has no name to write beside; give -o FILE or -o -\n"
         "Try 'pcxconv --help'.\n", 2},
        {"\"$PCXCONV\" info - - < pages.dcx",
         "pcxconv: standard input (-) can be read only once\nTry 'pcxconv --help'.\n", 2},
    };
    for (const Case &c : cases) {
        const ToolRun run = RunShell(c.command);
        EXPECT_EQ(run.status, c.status) << c.command;
        EXPECT_EQ(run.err, c.err) << c.command;
    }
    EXPECT_NE(RunShell("\"$PCXCONV\" info --type pcx - < pages.dcx").out.find("the module reported"),
              std::string::npos);
}

}  // namespace
