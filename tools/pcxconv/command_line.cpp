/*
 * Turns the words of the command line into an Options value or one usage message. ParseCommandLine
 * first has CommandFirst move leading options behind the command, then runs a Parser over the
 * result; the Parser looks each option up in the kOptions table and calls the row's setter, which
 * changes the Options or returns a refusal. A refused command line yields no Options at all, so a
 * setter that refuses may leave its field changed. ValueFollows must agree with the Parser on
 * which options take the next word, and both read this from kOptions.
 */
#include "command_line.h"

#include <charconv>
#include <string>
#include <string_view>

namespace pcxconv {

namespace {

// The bound is included: -j 1024 is taken, -j 1025 is a usage error.
constexpr unsigned kMostJobs = 1024;
constexpr int kLastPage = 32768;  // the module counts sections in 16 bits

// HelpText replaces the first {formats} in this text, so the marker must stay here exactly once:
// without it the replace would throw, and a second one would be shown to the user as it stands.
// The literal ends at the first closing parenthesis directly followed by a double quote, so the
// text cannot contain that pair.
const char kHelp[] = R"(pcxconv: converts PCX, DCX and Ami Pro Snapshot images through the filter module

usage:
  pcxconv convert INPUT... [-o OUTPUT] [--format {formats}]
                           [--page PAGES|all]
                           [-j N] [--type pcx|dcx|snapshot] [-r] [-q] [-v]
                           [--limit pixels=N,pages=N,total=N] [--png-level 0-9]
                           [--dpi N|HxV] [--default-dpi N|HxV]
                           [--report FILE.jsonl] [--skip-existing]
                           [--invert PAGES|all] [--fill black|white] [--strict]
                           [--keep-extension] [--max-input SIZE]
  pcxconv info INPUT... [--json] [-j N] [--type pcx|dcx|snapshot] [-r]
                        [--limit pixels=N,pages=N,total=N] [--max-input SIZE]
                        [--dpi N|HxV] [--default-dpi N|HxV] [--strict]
  pcxconv --help | --version

Options may come before the command as well as after it
(pcxconv -q convert ..., pcxconv --module FILE info ...).

An INPUT of - is standard input (with convert, -o FILE or -o - names its
output).  Standard input, a pipe or a FIFO is read to its end first, in
memory up to $PCXCONV_SPOOL_MEMORY bytes (64 MiB), beyond them in a
temporary file without a name in $TMPDIR; one that goes on beyond
--max-input SIZE fails (bytes, or with K, M or G: 64M; 4G, the most the
filter module can address, by default).

convert writes each page of each input as one image file.
  -o, --output OUTPUT  FILE: the one output, its format from its extension:
                       .png, .pnm (by each page's kind), .ppm, .pgm or .pbm
                       (that file, widened where a page needs it); the pages
                       of a DCX file become FILE-1.png, FILE-2.png, ...
                       (numbered to the width of the page count, FILE-01.png
                       with 10 to 99 pages) unless --page picks one or the
                       file has one;
                       DIR/ or an existing folder: the outputs go there, named
                       as beside the input; -: standard output, one page only.
                       Without -o: beside each input, NAME.png, and for a DCX
                       file NAME-1.png, NAME-2.png, ... as above
  --keep-extension     the outputs' names keep the input's extension, so
                       that scan.pcx and scan.dcx can share a folder:
                       scan.pcx.png, scan.dcx-1.png, scan.dcx-2.png, ...
                       (numbered as above), scan.dcx.tif
  --format FORMAT      png (the default); pnm: .pbm for bilevel, .pgm for grey
                       and .ppm for palette and RGB pages; null: decode every
                       page and write nothing.  With -o FILE it must agree
                       with FILE's extension
  --page PAGES|all     only the pages named (from 1): N, N-M, N- (to the
                       last) or a list of them, 1,3,5-; pages the file lacks
                       are reported.  Every page is the default
  --dpi N|HxV          the resolution every page is written with (1 to
                       10000 dots per inch each way), over the one its
                       header gives: PNG's pHYs, a comment in PNM files,
                       TIFF's resolution, a PDF page's size
  --default-dpi N|HxV  the resolution of pages whose header gives no
                       believable one.  A header's is kept where each word
                       is 1 to 10000, unless the words are the page's width
                       and height (as netpbm writes them) or, on a bilevel
                       page of a fax width (1728, 2048, 2432, 3456, 4096,
                       4864 pixels), would not make it 7.5 to 12.5 inches
                       wide.  Without either option such a fax page takes
                       204x196 dpi, or 204x98 when it is shorter than 8
                       inches at 196 lines per inch (408x391 and 408x196 for
                       the wide ones); other pages keep none, and a PDF
                       page assumes 200 dpi for bilevel pages, 96 for others
  --png-level N        PNG compression from 0 (none, fastest) to 9
                       (smallest); 6 by default.  PNG files are compressed
                       on every processor, shared by all inputs
  -j, --jobs N         decode N inputs at once, one module instance each
  --type KIND          read every input as pcx, dcx or snapshot; without it
                       the kind comes from the first bytes, else from the
                       extension (.pcx, .dcx, .snap)
  -r, --recursive      a folder among the inputs stands for the PCX, DCX and
                       Snapshot files in it and below it (told by their first
                       bytes, then by extension), their outputs keeping the
                       folders' layout under -o DIR/; without -r a folder is
                       refused
  --limit LIMITS       the work one input may cost, checked at each page's
                       header before its lines are decoded: pixels=N on one
                       page (536870912), pages=N in one file (4096),
                       total=N pixels of all its pages (4294967296); 0 for
                       none.  An input that goes beyond one fails, with the
                       pages before it done
  --report FILE        append one line of JSON to FILE for each input as it
                       finishes: its status (converted, truncated, failed,
                       skipped), pages, outputs, warnings and the reason of a
                       failure (schema 1, see the manual); suspect: converted,
                       with a warning that the picture may be wrong
  --skip-existing      skip an input whose outputs all exist and none is
                       older than it (a DCX file's outputs counted from its
                       stored headers), so that a stopped batch can be run
                       again; not for standard input, -o - or --format null
  --invert PAGES|all   show the pages named (as --page names them) the other
                       way, black for white; a page is never inverted
                       otherwise, only warned about
  --fill black|white   what the lines a cut page lacks are filled with; white
                       (paper) for bilevel and grey pages, black for palette
                       and RGB pages by default
  --strict             (convert and info) a suspect page, one warned about,
                       fails the run with exit status 3
  -q, --quiet          no progress line and no warnings
  -v, --verbose        name each file written (on standard error with -o -)
                       and each input skipped

info answers from the headers, decoding only bilevel pages: for each page what
the module delivers (size, kind, bits per pixel, palette entries) and, on
the line below, its header as stored (planes x bits per plane, version,
encoding, palette information, window, bytes per line, dpi; a DCX page's
offset) and the resolution convert gives it, with where it came from
(stored, fax geometry, assumed, default given, forced), why it cannot be
read, a file too short for its lines, and the warnings convert gives.

Warnings (on standard error, silenced by -q): a PCX page whose header says
its lines are stored uncompressed (encoding 0) is decoded as run-length data
all the same, so its picture may be wrong; pixels that name colours the
palette does not give are shown black; a bilevel page mostly black may be
stored inverted (--invert shows it the other way).  A page warned about is
suspect: in the report, and on a line of its own in info.
  --json               one JSON document, for scripts (docs/info-json.md)

  --module FILE        the filter module to load; without it $PCXFILTER_MODULE,
                       else the module beside pcxconv, else the system's search

Each output file is written under a temporary name beside it and renamed
into place when complete; an interrupt or a failed write removes the
temporaries, so an output is whole or absent (standard output excepted).
Outputs never replace an input file.  Exit status: 0 when every input was
done, 1 when some input failed (each with one line on standard error), 2 for
a usage error, 3 with --strict when none failed but a page is suspect.
)";

// The archive formats, in the help of a build that has them (the Windows
// build has neither libtiff nor qpdf).
#if PCXCONV_HAVE_TIFF || PCXCONV_HAVE_PDF
const char kArchiveHelp[] = R"(
Archive formats (convert --format tiff|pdf, or -o FILE.tif, .tiff, .pdf):
every selected page of an input goes into one document, NAME.tif or
NAME.pdf, in page order; -o - writes it to standard output.
  --format tiff        a multi-page TIFF: bilevel pages 1-bit CCITT Group 4
                       (min-is-white), grey pages 8-bit, palette pages with
                       their colour map at their own depth, RGB pages 8-bit;
                       the others Deflate with the horizontal predictor
  --format pdf         one PDF page per page, sized by its resolution (see
                       --default-dpi): bilevel pages as Group 4, the others
                       Flate, lossless; a side that would be over 200
                       inches (14400 points) or under 3 points takes the
                       nearest resolution that brings it within them
  --compression C      TIFF only: deflate, lzw or none for every page
                       (default: Group 4 for bilevel, deflate otherwise)
  --bilevel            a page whose every pixel is black or white, whatever
                       its kind (an RGB page of a scanner's, say), is
                       written as a bilevel page (Group 4 unless
                       --compression says otherwise); no pixel is
                       thresholded: a page with any other colour stays as
                       it is.  For document systems that take Group 4 only
Archive a folder of faxes: pcxconv convert faxes/*.dcx -o archive/ --format tiff
)";
#else
// The name exists in both branches, so HelpText can add it without a condition of its own.
const char kArchiveHelp[] = "";
#endif

// Reads the whole of `text` as a decimal number and checks it against both bounds, which are
// included. `*value` may be written even when the answer is false, so callers use it only after
// true.
bool InRange(const std::string &text, long long low, long long high, long long *value) {
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, *value);
    // The order matters: *value is compared only once the conversion has worked. An empty text or
    // a number too large for long long fails by its error code, and "12a" fails because the
    // conversion stops before the end. from_chars skips no blanks and takes no plus sign, so " 5"
    // and "+5" are refused as well.
    return result.ec == std::errc{} && result.ptr == end && *value >= low && *value <= high;
}

// N for both directions, or HxV.
std::optional<pcxhost::Resolution> ParseDpi(const std::string &text) {
    // "204x196" is cut into 204 and 196. In "300" there is no cross, so substr takes the whole
    // text and the same number serves both directions. "204x" leaves an empty second half and
    // "1x2x3" leaves "2x3", and InRange refuses both.
    const size_t cross = text.find('x');
    const std::string across = text.substr(0, cross);
    const std::string down = cross == std::string::npos ? across : text.substr(cross + 1);
    long long horizontal = 0, vertical = 0;
    if (!InRange(across, pcxhost::kLeastPlausibleDpi, pcxhost::kMostPlausibleDpi, &horizontal) ||
        !InRange(down, pcxhost::kLeastPlausibleDpi, pcxhost::kMostPlausibleDpi, &vertical))
        return std::nullopt;
    return pcxhost::Resolution{static_cast<uint32_t>(horizontal), static_cast<uint32_t>(vertical)};
}

// What the options that take a value do with it: each returns the message
// of the usage error for a value it refuses, nothing when it takes it.
using Refusal = std::optional<std::string>;

// The table row for the name supplies the format. formatGiven records that the user named one,
// which the value of options.format alone could not tell when it equals the default.
Refusal SetFormat(Options &options, const std::string &text) {
    options.formatGiven = true;
    const FormatRow *format = FormatNamed(text);
    if (format == nullptr)
        return "unknown format '" + text + "' (" + FormatNames() + ")";
    options.format = format->format;
    return std::nullopt;
}

// The words are matched exactly, in lower case. The last of several --compression options wins, as
// each overwrites the field.
Refusal SetCompression(Options &options, const std::string &text) {
    if (text == "deflate")
        options.compression = Compression::Deflate;
    else if (text == "lzw")
        options.compression = Compression::Lzw;
    else if (text == "none")
        options.compression = Compression::None;
    else
        return "unknown compression '" + text + "' (deflate, lzw or none)";
    return std::nullopt;
}

// An empty options.page stands for every page, so "all" clears it and also undoes an earlier
// --page. For another text the assignment is tested in place: Parse gives an empty result for a
// text it refuses, and `why` then holds the message.
Refusal SetPage(Options &options, const std::string &text) {
    std::string why;
    if (text == "all")
        options.page.reset();
    else if (!(options.page = PageSelection::Parse(text, kLastPage, &why)))
        return why;
    return std::nullopt;
}

Refusal SetJobs(Options &options, const std::string &text) {
    long long jobs = 0;
    if (!InRange(text, 1, kMostJobs, &jobs))
        return "-j takes a number from 1 to " + std::to_string(kMostJobs) + ", not '" + text + "'";
    // InRange has kept the number between 1 and 1024, so the cast to unsigned loses nothing.
    options.jobs = static_cast<unsigned>(jobs);
    return std::nullopt;
}

Refusal SetType(Options &options, const std::string &text) {
    // The lookup gives an empty result for a word that names no kind. That must end in a refusal,
    // since an empty options.type would otherwise look as if --type had not been given.
    if (!(options.type = KindFromTypeName(text)))
        return "unknown type '" + text + "' (pcx, dcx or snapshot)";
    return std::nullopt;
}

Refusal SetLimit(Options &options, const std::string &text) {
    std::string why;
    // The limits held so far are passed in along with the text, and the outcome replaces them only
    // after it has been parsed. A refused text therefore leaves options.limits as they were.
    const std::optional<pcxhost::ReadLimits> limits = pcxhost::ParseReadLimits(text, options.limits, &why);
    if (!limits)
        return "--limit: " + why;
    options.limits = *limits;
    return std::nullopt;
}

Refusal SetPngLevel(Options &options, const std::string &text) {
    long long level = 0;
    if (!InRange(text, 0, 9, &level))
        return "--png-level takes a number from 0 to 9, not '" + text + "'";
    options.pngLevel = static_cast<int>(level);
    return std::nullopt;
}

// N for both directions or HxV into `dpi`, for the option named.
Refusal SetResolution(std::optional<pcxhost::Resolution> &dpi, const char *option, const std::string &text) {
    // The assignment comes first and the test second, so a refused text leaves `dpi` empty.
    // `option` serves only the message, which lets --dpi and --default-dpi share the check and the
    // wording.
    if (!(dpi = ParseDpi(text)))
        return std::string(option) + " takes N or HxV, each from " + std::to_string(pcxhost::kLeastPlausibleDpi) +
               " to " + std::to_string(pcxhost::kMostPlausibleDpi) + ", not '" + text + "'";
    return std::nullopt;
}

Refusal SetDpi(Options &options, const std::string &text) { return SetResolution(options.dpi, "--dpi", text); }

Refusal SetDefaultDpi(Options &options, const std::string &text) {
    return SetResolution(options.defaultDpi, "--default-dpi", text);
}

Refusal SetInvert(Options &options, const std::string &text) {
    std::string why;
    // "all" becomes "1-", the range from page 1 to the last. It cannot clear the field as --page
    // does, because here an empty selection means that no page was asked to be inverted.
    if (!(options.invert = PageSelection::Parse(text == "all" ? "1-" : text, kLastPage, &why)))
        return "--invert: " + why;
    return std::nullopt;
}

Refusal SetFill(Options &options, const std::string &text) {
    if (text == "black")
        options.fill = pcxhost::Fill::Black;
    else if (text == "white")
        options.fill = pcxhost::Fill::White;
    else
        return "unknown fill '" + text + "' (black or white)";
    return std::nullopt;
}

// A number of bytes, or of K, M or G (1024, 1024^2, 1024^3): 64M, 2G.
std::optional<uint64_t> ParseSize(const std::string &text) {
    // Splits the text at its first character that is no digit: "64M" gives 64 and "M". A text of
    // digits alone has no such place, so the unit is empty and the later substr takes everything.
    // With "M" alone the number is empty, and InRange refuses it.
    const size_t digits = text.find_first_not_of("0123456789");
    const std::string unit = digits == std::string::npos ? std::string() : text.substr(digits);
    // The power of two that the unit stands for, with -1 for an unknown one such as "MB". Only a
    // single letter is accepted, in either case.
    const int shift = unit.empty()               ? 0
                      : unit == "K" || unit == "k" ? 10
                      : unit == "M" || unit == "m" ? 20
                      : unit == "G" || unit == "g" ? 30
                                                   : -1;
    long long count = 0;
    // The unknown unit is tested first because a shift by -1 is undefined. The bound is shifted
    // down instead of the count up, so the check comes before the multiplication and the result
    // cannot exceed kMostSpooledBytes or overflow.
    if (shift < 0 || !InRange(text.substr(0, digits), 1, static_cast<long long>(pcxhost::kMostSpooledBytes >> shift),
                              &count))
        return std::nullopt;
    // 64M becomes 64 << 20, which is 67108864 bytes.
    return static_cast<uint64_t>(count) << shift;
}

Refusal SetMaxInput(Options &options, const std::string &text) {
    const std::optional<uint64_t> bytes = ParseSize(text);
    if (!bytes)
        return "--max-input takes a size from 1 byte to 4G (N bytes, or NK, NM, NG), not '" + text + "'";
    options.maxInput = *bytes;
    return std::nullopt;
}

Refusal SetReport(Options &options, const std::string &text) {
    // An empty value does reach this point, from --report= or from an empty word after --report.
    if (text.empty())
        return "--report needs a file name";
    options.report = text;
    return std::nullopt;
}

// The commands an option belongs to.
enum class Scope { Convert, Info, Both };

// One option: its long name, its letter (0 for none), its commands and what
// sets it.  A row is made only with what sets its option, so a row without
// it does not compile.
struct OptionRow {
    using SetFlag = void (*)(Options &);
    using SetValue = Refusal (*)(Options &, const std::string &value);

    // The two constructors differ only in the type of the last parameter, so a setter's signature
    // decides whether the option takes a value. The other pointer keeps its null initializer, and
    // the rest of the parser relies on exactly one being set.
    constexpr OptionRow(const char *name, char letter, Scope scope, SetFlag flag)
        : name(name), letter(letter), scope(scope), flag(flag) {}
    constexpr OptionRow(const char *name, char letter, Scope scope, SetValue value)
        : name(name), letter(letter), scope(scope), value(value) {}

    bool TakesValue() const { return value != nullptr; }
    bool BelongsTo(Command command) const {
        // Any command other than Convert counts as Info here. That holds because Parse has already
        // returned for Help and Version before it applies an option.
        return scope == Scope::Both || scope == (command == Command::Convert ? Scope::Convert : Scope::Info);
    }

    const char *name;
    char letter;
    Scope scope;
    SetFlag flag = nullptr;    // for an option without a value
    SetValue value = nullptr;  // for one with a value
};

// The one place where an option is defined: a new row is enough for the Parser and for
// ValueFollows, while the help text has to be extended by hand. A lambda without captures converts
// to the pointer type that matches its parameters, so one taking only Options makes a flag and one
// taking a text as well makes an option with a value.
constexpr OptionRow kOptions[] = {
    {"output", 'o', Scope::Convert, [](Options &options, const std::string &text) -> Refusal {
         options.output = text;
         return std::nullopt;
     }},
    {"format", 0, Scope::Convert, &SetFormat},
    {"page", 0, Scope::Convert, &SetPage},
    {"jobs", 'j', Scope::Both, &SetJobs},
    {"type", 0, Scope::Both, &SetType},
    {"module", 0, Scope::Both, [](Options &options, const std::string &text) -> Refusal {
         options.module = text;
         return std::nullopt;
     }},
    {"quiet", 'q', Scope::Both, [](Options &options) { options.quiet = true; }},
    {"verbose", 'v', Scope::Convert, [](Options &options) { options.verbose = true; }},
    {"json", 0, Scope::Info, [](Options &options) { options.json = true; }},
    {"recursive", 'r', Scope::Both, [](Options &options) { options.recursive = true; }},
    {"limit", 0, Scope::Both, &SetLimit},
    {"png-level", 0, Scope::Convert, &SetPngLevel},
    {"dpi", 0, Scope::Both, &SetDpi},
    {"default-dpi", 0, Scope::Both, &SetDefaultDpi},
    {"compression", 0, Scope::Convert, &SetCompression},
    {"report", 0, Scope::Convert, &SetReport},
    {"skip-existing", 0, Scope::Convert, [](Options &options) { options.skipExisting = true; }},
    {"invert", 0, Scope::Convert, &SetInvert},
    {"fill", 0, Scope::Convert, &SetFill},
    {"strict", 0, Scope::Both, [](Options &options) { options.strict = true; }},
    {"max-input", 0, Scope::Both, &SetMaxInput},
    {"keep-extension", 0, Scope::Convert, [](Options &options) { options.keepExtension = true; }},
    {"bilevel", 0, Scope::Convert, [](Options &options) { options.bilevel = true; }},
};

// Every row sets its option one way, and no two rows share a name or a
// letter.
constexpr bool OptionRowsAreWhole() {
    for (const OptionRow &row : kOptions) {
        // The two comparisons are equal when both pointers are null or both are set, and either
        // case is an error.
        if ((row.flag == nullptr) == (row.value == nullptr))
            return false;
        // Compares each row with all the others. Letter 0 is left out of the comparison, because
        // many rows have no letter and would otherwise clash.
        for (const OptionRow &other : kOptions)
            if (&other != &row && (std::string_view(other.name) == row.name ||
                                   (row.letter != 0 && other.letter == row.letter)))
                return false;
    }
    return true;
}
// Checked while compiling, so a duplicate name or letter stops the build instead of making
// FindOption return the first of the two rows.
static_assert(OptionRowsAreWhole());

// The row of --name, or of -letter when `letter` is not 0; null for none.
const OptionRow *FindOption(const std::string &name, char letter) {
    // With a letter the name is ignored, which is why callers looking for one pass an empty name.
    // With letter 0 only the name counts, and it must match in full: --form does not find
    // --format.
    for (const OptionRow &row : kOptions)
        if ((letter != 0 && row.letter == letter) || (letter == 0 && name == row.name))
            return &row;
    return nullptr;
}

// Holds the state of one pass over the words. `next` is the index of the first word not yet
// consumed, and both the main loop and Apply move it forward. `arguments` is a reference, so the
// vector must outlive the Parser and stay unchanged while it runs.
struct Parser {
    explicit Parser(const std::vector<std::string> &given) : arguments(given) {}

    const std::vector<std::string> &arguments;
    size_t next = 0;
    Options options;
    std::string error;

    // Keeps the first message and drops later ones. It always returns false, so a check can report
    // and give up in one expression, as in `condition || Fail(...)`.
    bool Fail(std::string message) {
        if (error.empty())
            error = std::move(message);
        return false;
    }

    // Carries out one option for both spellings. `shown` is the option as the user wrote it, for
    // messages, and `attached` is the value found in the same word, empty when there was none. An
    // attached but empty text, as in --output=, still counts as a value.
    bool Apply(const OptionRow &row, const std::string &shown, std::optional<std::string> attached) {
        // The command is known by now, as Parse reads it first. The check comes before any value
        // is consumed or any setter is called.
        if (!row.BelongsTo(options.command))
            return Fail(shown + " is not an option of " + (options.command == Command::Convert ? "convert" : "info"));
        if (!row.TakesValue()) {
            if (attached)
                return Fail(shown + " takes no value");
            row.flag(options);
            return true;
        }
        if (!attached) {
            if (next == arguments.size())
                return Fail(shown + " needs a value");
            // The next word is taken whatever it looks like, so in "-o -q" the output is named
            // "-q", and "-o -" can name standard output. Moving `next` keeps the main loop from
            // reading that word again as an input.
            attached = arguments[next++];
        }
        const Refusal refusal = row.value(options, *attached);
        return !refusal || Fail(*refusal);
    }

    bool LongOption(const std::string &argument) {
        const size_t equals = argument.find('=');
        // For "--jobs=4" the equals sign is at 6, so the name is the 4 characters from position 2,
        // "jobs", and the value is "4". Only the first equals sign splits, so "--limit=pixels=100"
        // has the value "pixels=100".
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionRow *row = FindOption(name, 0);
        if (row == nullptr)
            return Fail("unknown option --" + name);
        std::optional<std::string> attached;
        if (equals != std::string::npos)
            attached = argument.substr(equals + 1);
        return Apply(*row, "--" + name, attached);
    }

    // -q, -qv, -j4, -j 4, -o FILE, -oFILE.
    bool ShortOptions(const std::string &argument) {
        // Walks through the letters of one word. In "-qv" both are flags and both are applied.
        for (size_t at = 1; at < argument.size(); ++at) {
            const OptionRow *row = FindOption("", argument[at]);
            const std::string shown = std::string("-") + argument[at];
            if (row == nullptr)
                return Fail("unknown option " + shown);
            // An option with a value ends the word: what follows its letter is the value, so "-oq"
            // names the output "q" and does not set quiet. As the last letter, in "-qo", it passes
            // no value, and Apply takes the next word.
            if (row->TakesValue()) {
                std::optional<std::string> attached;
                if (at + 1 < argument.size())
                    attached = argument.substr(at + 1);
                return Apply(*row, shown, attached);
            }
            if (!Apply(*row, shown, std::nullopt))
                return false;
        }
        return true;
    }

    bool ParseCommand() {
        // Reads the first word without a check, so Parse must have refused an empty list before.
        const std::string &first = arguments[next++];
        if (first == "convert")
            options.command = Command::Convert;
        else if (first == "info")
            options.command = Command::Info;
        else if (first == "--help" || first == "-h" || first == "help")
            options.command = Command::Help;
        else if (first == "--version")
            options.command = Command::Version;
        else
            return Fail("unknown command '" + first + "' (convert or info)");
        return true;
    }

    bool Parse() {
        if (arguments.empty())
            return Fail("no command given (convert or info)");
        if (!ParseCommand())
            return false;
        // These two must stand alone: "--version convert" is a usage error.
        if (options.command == Command::Help || options.command == Command::Version)
            return next == arguments.size() || Fail("'" + arguments[0] + "' takes no arguments");
        bool onlyInputs = false;
        while (next < arguments.size()) {
            const std::string &argument = arguments[next++];
            // A lone "-" is an input, and so is an empty word. The size test comes before
            // argument[0] and argument[1] are read, so neither index goes past the text. After
            // "--" every word is an input, even one like "-q".
            if (onlyInputs || argument == "-" || argument.size() < 2 || argument[0] != '-')
                options.inputs.push_back(argument);
            else if (argument == "--")
                onlyInputs = true;
            else if (argument == "--help" || argument == "-h")
                options.command = Command::Help;
            else if (!(argument[1] == '-' ? LongOption(argument) : ShortOptions(argument)))
                return false;
            // --help after the command ends the parsing at once with success: later words are not
            // read, and the check for missing inputs is skipped. An error in an earlier word has
            // already returned false, so it wins over the help.
            if (options.command == Command::Help)
                return true;
        }
        // Reached only for convert and info, which both need at least one input.
        return !options.inputs.empty() || Fail("no input files");
    }
};

// Whether the option word `argument` leaves its value to the next word:
// --module FILE, -j 4, -qo FILE; not --jobs=4, -j4 or an unknown option.
bool ValueFollows(const std::string &argument) {
    if (argument.rfind("--", 0) == 0) {
        // The whole rest of the word is looked up, so "--jobs=4" is searched as "jobs=4", matches
        // no row and gives false, as its value is already attached.
        const OptionRow *row = FindOption(argument.substr(2), 0);
        return row != nullptr && row->TakesValue() && argument.find('=') == std::string::npos;
    }
    for (size_t at = 1; at < argument.size(); ++at) {
        const OptionRow *row = FindOption("", argument[at]);
        // The first letter that is unknown or takes a value decides. For "-qo" that is the o at
        // the end, so the value follows; for "-j4" the 4 comes after the j, so it does not. An
        // unknown letter gives false and is left for the Parser to report.
        if (row == nullptr || row->TakesValue())
            return row != nullptr && at + 1 == argument.size();
    }
    return false;
}

// The options given before the command moved behind it, where they are
// read as every other option: pcxconv -q convert ... as pcxconv convert -q ...
std::vector<std::string> CommandFirst(const std::vector<std::string> &arguments) {
    // Index of the first word that is neither an option nor an option's value.
    size_t command = 0;
    while (command < arguments.size()) {
        const std::string &word = arguments[command];
        // A lone "-" stops the search as well, as do "--", the help words and --version. These are
        // then treated as the command, so ParseCommand either knows them or reports them.
        if (word.size() < 2 || word[0] != '-' || word == "--" || word == "--help" || word == "-h" ||
            word == "--version")
            break;
        // The value has to be skipped with its option, or in "-j 4 convert a.pcx" the 4 would be
        // taken for the command. With the 2 added, the search goes on at "convert".
        command += ValueFollows(word) ? 2 : 1;
    }
    // Index 0 means that there is nothing to move. The index can also end beyond the list, as for
    // the single word "-j", where it becomes 2; hence >= and not ==. Without a command the words
    // stay as they are, and ParseCommand names the first one as unknown.
    if (command == 0 || command >= arguments.size())
        return arguments;
    // Command, then the words before it, then those after it, each group in its old order. "-j 4
    // convert a.pcx" becomes "convert -j 4 a.pcx", so where an option is repeated the later one
    // still wins.
    std::vector<std::string> reordered = {arguments[command]};
    reordered.insert(reordered.end(), arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(command));
    reordered.insert(reordered.end(), arguments.begin() + static_cast<std::ptrdiff_t>(command) + 1, arguments.end());
    return reordered;
}

}  // namespace

std::optional<Options> ParseCommandLine(const std::vector<std::string> &given, std::string *error) {
    // The Parser refers to this vector, so it needs a named variable that lives until the end of
    // the function.
    const std::vector<std::string> arguments = CommandFirst(given);
    Parser parser(arguments);
    if (!parser.Parse()) {
        *error = parser.error;
        // Options set before the error are dropped here with the parser; on success *error is left
        // untouched.
        return std::nullopt;
    }
    return parser.options;
}

const char *HelpText() {
    // A static local is built at the first call only, and safely when threads call together. The
    // pointer returned below stays valid because the string is never changed afterwards.
    static const std::string text = [] {
        std::string help = std::string(kHelp) + kArchiveHelp;
        const std::string marker = "{formats}";
        // replace returns a reference to the local `help`, but the lambda's return type is deduced
        // as std::string, so a copy leaves it and nothing dangles.
        return help.replace(help.find(marker), marker.size(), FormatChoices());
    }();
    return text.c_str();
}

}  // namespace pcxconv
