// One input as pcxconv meets it: opened, its kind known, and what a run
// shares while it converts or describes many inputs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "command_line.h"
#include "pcxfilter/hostkit/disk_file.h"
#include "pcxfilter/hostkit/image_sink.h"
#include "pcxfilter/hostkit/module.h"
#include "pcxfilter/hostkit/raw_lines_file.h"
#include "pcxfilter/hostkit/stored_headers.h"
#include "pcxfilter/hostkit/work_pool.h"
#include "output_names.h"
#include "page_problems.h"

namespace pcxconv {

class Progress;
class Report;

struct OpenedInput {
    std::unique_ptr<pcxhost::RawLinesFile> file;  // lines stored raw read as run-length data
    FileKind kind;
};

// The input name that means standard input.
inline constexpr const char *kStandardInput = "-";

// How an input is named in messages: "standard input" for -.
std::string InputName(const std::string &input);

// Opens `path` (- for standard input) and names its kind: --type when
// given, else from the first bytes, else from the extension.  An input that
// cannot seek (standard input, a pipe, a FIFO) is spooled first, in memory
// up to $PCXCONV_SPOOL_MEMORY bytes, beyond them in a nameless temporary
// file, and fails once it holds more than `mostSpooled` bytes.  Lines
// stored raw are read as such (raw_lines_file.h).  Nothing, with the
// reason, when the file cannot be opened or read, is empty or is of no kind
// the module reads.
std::optional<OpenedInput> OpenInput(const std::string &path, std::optional<FileKind> type, uint64_t mostSpooled,
                                     std::string *reason);

// What every input of a run shares; read-only while the inputs are worked on.
struct RunContext {
    const Options &options;
    const pcxhost::EntryRoutines &routines;
    OutputTarget target;
    std::vector<std::filesystem::path> subfolders;  // of each input, below the folder -r walked
    std::unordered_set<std::string> inputIdentities;  // FileIdentity of each input
    Progress *progress = nullptr;
    pcxhost::WorkPool *pngPool = nullptr;  // compresses every input's PNG files
    Report *report = nullptr;              // --report
};

// What one input gives, printed in input order.
struct Outcome {
    bool failed = false;
    std::string out;  // for standard output
    std::string err;  // for standard error, whole lines
    bool suspect = false;  // it did not fail, but a page's picture may be wrong
};

// The one line that names a failing input and its reasons.
std::string FailureLine(const std::string &input, const std::string &reasons);

// The headers of `input`'s pages as stored, read beside the module.
StoredInput StoredInputOf(OpenedInput &input);

}  // namespace pcxconv
