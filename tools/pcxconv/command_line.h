// pcxconv's command line: the subcommands, their options, and the help text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_kind.h"
#include "output_formats.h"
#include "output_names.h"
#include "page_selection.h"
#include "pcxfilter/hostkit/page_writer.h"
#include "pcxfilter/hostkit/read_limits.h"
#include "pcxfilter/hostkit/spooled_file.h"

namespace pcxconv {

enum class Command { Convert, Info, Help, Version };
// --compression for TIFF files; Default: Group 4 for bilevel pages, Deflate
// for the others.
enum class Compression { Default, Deflate, Lzw, None };

struct Options {
    Command command = Command::Help;
    std::vector<std::string> inputs;
    std::string output;                // -o: empty means beside each input
    OutputFormat format = OutputFormat::Png;
    bool formatGiven = false;          // --format was given
    pcxhost::PnmFile pnmFile = pcxhost::PnmFile::ByKind;  // from -o FILE.ppm, .pgm, .pbm
    std::optional<PageSelection> page;  // --page; nothing for all
    unsigned jobs = 1;                 // -j
    std::optional<FileKind> type;      // --type: overrides detection
    bool quiet = false;                // -q: no progress line, no warnings
    bool verbose = false;              // -v: name every file written
    bool json = false;                 // info --json
    bool recursive = false;            // -r: folders among the inputs are walked
    pcxhost::ReadLimits limits;        // --limit
    std::string module;                // --module: the filter module's file
    int pngLevel = 6;                  // --png-level: zlib's 0 (none) to 9 (smallest)
    Compression compression = Compression::Default;  // --compression
    std::optional<pcxhost::Resolution> dpi;  // --dpi: every page's resolution, over its header's
    std::optional<pcxhost::Resolution> defaultDpi;  // --default-dpi: for pages without a believable one
    std::string report;                // --report: the JSON Lines file appended to
    bool skipExisting = false;         // --skip-existing: inputs whose outputs are up to date are skipped
    std::optional<PageSelection> invert;  // --invert: the pages shown the other way; nothing for none
    std::optional<pcxhost::Fill> fill;    // --fill: the missing lines of cut pages; nothing: by kind
    bool strict = false;               // --strict: a suspect page fails the run (kExitSuspect)
    uint64_t maxInput = pcxhost::kMostSpooledBytes;  // --max-input: the most a spooled input may hold
    bool keepExtension = false;        // --keep-extension: scan.pcx.png, scan.dcx-1.png
    bool bilevel = false;              // --bilevel: black-and-white pages of any kind as bilevel ones
};

// The resolutions --dpi and --default-dpi ask for.
inline pcxhost::DpiRequest DpiRequestOf(const Options &options) { return {options.dpi, options.defaultDpi}; }

// The options of `arguments` (without the program name), or nothing with a
// usage error's message in *error.
std::optional<Options> ParseCommandLine(const std::vector<std::string> &arguments, std::string *error);

// The checks between the options parsed, once -r has put the files found in
// place of the folders among the inputs and `target` is what -o names: the
// format from -o FILE's extension, standard input read twice or without an
// output named, -o FILE or - for several inputs, a format this build lacks,
// --compression without TIFF, --bilevel without TIFF or PDF, --report on an
// input, --invert or --fill with nothing written.  The message of a usage
// error, or nothing.
std::optional<std::string> CheckOptions(Options &options, const OutputTarget &target);

// The text of --help.
const char *HelpText();

}  // namespace pcxconv
