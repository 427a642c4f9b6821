// The golden trace manifest: what a host sees of every kept input file, one
// row per file and host setting.  A row holds a digest of the whole ordered
// conversation (every output call with its arguments, every palette entry,
// every scan line's bytes at the length the header the host holds implies,
// every break with its answer, every call of the host's file object, every
// save block) and a few counts a reader can check by eye.  A change of the
// module's behaviour shows as changed rows in the manifest's diff.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/module.h"

namespace pcxrobust {

// One row: the input (relative to the source root), the host setting and
// what the host saw.
struct TraceRow {
    std::string input;
    std::string setting;
    uint64_t digest = 0;
    uint32_t sections = 0;  // OutSectionKind calls
    uint32_t lines = 0;     // OutScanLine calls
    uint32_t aborts = 0;    // OutAbort calls
    uint32_t lastBreak = 0; // the code of the last OutBreak, 0 for none

    std::string Format() const;
    bool operator==(const TraceRow &) const = default;
};

// The inputs the manifest covers: the sample images and every kept fixture,
// as paths relative to `root`, sorted.
std::vector<std::string> ManifestInputs(const std::filesystem::path &root);

// The rows of one input, one per host setting, in a fixed order.
std::vector<TraceRow> TraceInput(const pcxhost::EntryRoutines &routines, const std::filesystem::path &root,
                                 const std::string &input);

// Writes the rows of every input into `manifest`; false with a message when
// it cannot be written.
bool WriteManifest(const pcxhost::EntryRoutines &routines, const std::filesystem::path &manifest,
                   const std::filesystem::path &root);

// Recomputes every row and compares it with `manifest`; prints each row
// that differs, is missing or names an input that is gone, and answers
// whether all agree.
bool CheckManifest(const pcxhost::EntryRoutines &routines, const std::filesystem::path &manifest,
                   const std::filesystem::path &root);

}  // namespace pcxrobust
