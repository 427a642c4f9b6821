/*
 * Describes one input's pages and stored headers, as text or as an entry of a JSON document.
 * DescribeInput opens the file, lets ReadSectionHeaders report on its sections through a
 * PageCounter, and passes the result to Described. There ViewOf gathers for each page what the
 * module reported, what the stored header says and which warnings apply. PageText and PageJson
 * only format that view, so both forms agree on problems and warnings. JSON entries belong between
 * JsonDocumentStart and JsonDocumentEnd, with `first` set for the first entry alone.
 */
#include "info.h"

#include <algorithm>
#include <cstdio>

#include "batch.h"
#include "page_problems.h"
#include "pcxfilter/hostkit/resolution.h"
#include "json_text.h"

namespace pcxconv {

namespace {

// Counts the pages for the progress line.
class PageCounter : public pcxhost::PageConsumer {
public:
    // `progress` may be null, and pages then go uncounted. It is not owned.
    explicit PageCounter(Progress *progress) : progress_(progress) {}
    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &, const pcxhost::PageFormat &) override {
        return nullptr;
    }
    // A bilevel page's lines are read for its ink: one bit a pixel, they
    // cost little.
    bool ReadsLines(const pcxhost::PageReport &page) const override { return page.header.kind == KindBilevel; }
    bool EndPage(const pcxhost::PageReport &) override {
        if (progress_ != nullptr)
            progress_->PageDone();
        return true;
    }

private:
    Progress *progress_;
};

// Only 1 takes the singular: 0 gives "0 pages" and 1 gives "1 page".
std::string Plural(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The problems of the file as a whole: a read error, or the module's failure
// to start.
std::string FileProblem(const pcxhost::FileReport &report, const std::string &readError) {
    // Gives the first problem that applies, where convert lists them all: a failed start comes
    // before a limit, and a limit before a read error.
    if (!report.started)
        return "the filter module could not start a stream (out of memory)";
    if (const std::string limit = LimitProblem(report); !limit.empty())
        return limit;
    return readError.empty() ? std::string() : "read error: " + readError;
}

// One page as info tells it.  Its lines are not read: a layout the module
// refuses only as it decodes them is told from the stored header, and so is
// a file that ends before the lines could.
struct PageView {
    // page refers into the FileReport and stored points into the StoredInput, so a view must not
    // outlive either. Described is given both by reference and drops its views before it returns.
    const pcxhost::PageReport &page;
    const pcxhost::StoredPage *stored;
    bool unreadable = false;
    bool truncated = false;
    bool suspect = false;  // a warning says the picture may be wrong
    std::string problem;
    std::vector<std::string> warnings;
    std::optional<pcxhost::PageDpi> dpi;  // of a readable page: what convert gives it
};

PageView ViewOf(const StoredInput &input, const pcxhost::PageReport &page, const pcxhost::DpiRequest &request) {
    PageView view{page, StoredPageOf(input, page), false, false, false, {}, {}, {}};
    // An unreadable page is not also checked for short data or a short palette, so it has one
    // problem, and truncated is never set together with unreadable.
    view.unreadable = page.Unreadable() || LinesRefused(input, page);
    if (view.unreadable) {
        view.problem = UnreadableProblem(input, page);
    } else {
        view.problem = ShortDataProblem(input, page);
        view.truncated = !view.problem.empty();
    }
    // The encoding warning is listed for an unreadable page too, although it does not make such a
    // page suspect further down.
    for (const std::string &warning :
         {EncodingWarning(input, page), view.unreadable ? std::string() : ShortPaletteWarning(input, page)})
        if (!warning.empty())
            view.warnings.push_back(warning);
    // Makes the same choice as convert's PageResolution, which is what lets info foretell the
    // resolution. For an unreadable page dpi stays empty; the text then leaves it out and JSON
    // gives null.
    if (!view.unreadable)
        view.dpi = pcxhost::ChoosePageDpi(input.file.pages, page.index, page.Shape(), request);
    // What the pixels of a page that can be read say: a short palette may
    // go unused, so only these make it suspect.
    for (const std::string &warning : {EncodingWarning(input, page), MostlyBlackWarning(page)})
        view.suspect = view.suspect || (!view.unreadable && !warning.empty());
    if (const std::string ink = MostlyBlackWarning(page); !ink.empty())
        view.warnings.push_back(ink);
    return view;
}

// "75 x 75 dpi", "dpi not given", "dpi 300 x not given".
std::string DpiText(const pcxhost::StoredPcxHeader &header) {
    // An implausible value is told as not given, whatever number the file holds, while StoredText
    // prints the other header fields just as they are stored.
    const auto axis = [](int16_t dpi) { return pcxhost::PlausibleDpi(dpi) ? std::to_string(dpi) : "not given"; };
    if (pcxhost::PlausibleDpi(header.hDpi) && pcxhost::PlausibleDpi(header.vDpi))
        return axis(header.hDpi) + " x " + axis(header.vDpi) + " dpi";
    if (!pcxhost::PlausibleDpi(header.hDpi) && !pcxhost::PlausibleDpi(header.vDpi))
        return "dpi not given";
    return "dpi " + axis(header.hDpi) + " x " + axis(header.vDpi);
}

std::string PlanesText(int planes, int bitsPerPlane) {
    return Plural(static_cast<size_t>(planes), "plane", "planes") + " x " +
           Plural(static_cast<size_t>(bitsPerPlane), "bit", "bits");
}

// The header's fields as the file stores them.
std::string StoredText(const pcxhost::StoredPage &stored) {
    // Needs a page with one of the two headers: where pcx is empty, the snapshot header is taken
    // to be there. PageText makes sure of that before it calls.
    if (const auto &pcx = stored.pcx)
        return PlanesText(pcx->planes, pcx->bitsPerPlane) + ", version " + std::to_string(pcx->version) +
               ", encoding " + std::to_string(pcx->encoding) + (stored.rawLinesBytes > 0 ? " (uncompressed)" : "") +
               ", palette information " +
               std::to_string(pcx->paletteInfo) + ", window (" + std::to_string(pcx->xMin) + "," +
               std::to_string(pcx->yMin) + ")-(" + std::to_string(pcx->xMax) + "," + std::to_string(pcx->yMax) +
               "), " + std::to_string(pcx->bytesPerLine) + " bytes per line, " + DpiText(*pcx);
    const pcxhost::StoredSnapshotHeader &snapshot = *stored.snapshot;
    return PlanesText(snapshot.planes, snapshot.bitsPerPlane) + ", " + std::to_string(snapshot.width) + " x " +
           std::to_string(snapshot.height) + " pixels, " + std::to_string(snapshot.bytesPerLine) +
           " bytes per line, lines stored raw";
}

// "; dpi 204x196 (fax geometry; stored 1728x2200, the pixel size)".
std::string ChosenDpiText(const PageView &view) { return view.dpi ? "; dpi " + view.dpi->Text() : std::string(); }

std::string PageText(FileKind kind, const PageView &view) {
    const pcxhost::PageReport &page = view.page;
    const BitmapHeader &header = page.header;
    std::string text = "  page " + std::to_string(page.index + 1) + ": ";
    // With kind 0 there is no size or depth to tell, so the problem stands in their place.
    // Otherwise it follows them.
    if (header.kind == 0) {
        // The module rejected the header: it delivered nothing to describe.
        text += view.problem;
    } else {
        text += std::to_string(header.imageWidth) + " x " + std::to_string(header.imageHeight) + ", " +
                pcxhost::KindName(header.kind) + ", " + Plural(header.bitsPerPixel, "bit", "bits") + " per pixel";
        if (header.kind == KindPalette)
            text += ", " + Plural(page.paletteEntries, "palette entry", "palette entries");
        if (!view.problem.empty())
            text += "; " + view.problem;
    }
    for (const std::string &warning : view.warnings)
        text += "; warning: " + warning;
    text += "\n";
    if (view.suspect)
        text += "    suspect: the picture may be wrong (see the warnings); --strict fails the run on it\n";
    // Without a stored header the whole line is left out, the chosen resolution included. The
    // offset is told for DCX alone, where a page begins somewhere inside the file.
    if (view.stored != nullptr && (view.stored->pcx || view.stored->snapshot))
        text += "    stored" + (kind == FileKind::Dcx ? " at byte " + std::to_string(view.stored->offset) : "") +
                ": " + StoredText(*view.stored) + ChosenDpiText(view) + "\n";
    return text;
}

std::string JsonInt(int64_t value) { return std::to_string(value); }

// A bare number or null, never a string, so the field keeps one type for its readers.
std::string JsonDpi(int16_t dpi) { return pcxhost::PlausibleDpi(dpi) ? JsonInt(dpi) : "null"; }

// The resolution convert gives the page and where it came from.
std::string ChosenDpiJson(const PageView &view) {
    if (!view.dpi)
        return "null";
    const pcxhost::PageDpi &dpi = *view.dpi;
    // "stored" comments on the file's own value: null when that was believable, else the name of
    // its state. It can therefore be set while "source" tells where the resolution came from
    // instead.
    const bool refused = dpi.stored != pcxhost::StoredDpi::Believable;
    return "{\"horizontal\": " + JsonInt(dpi.resolution.horizontal) + ", \"vertical\": " +
           JsonInt(dpi.resolution.vertical) + ", \"source\": " + JsonString(pcxhost::DpiSourceName(dpi.source)) +
           ", \"stored\": " + (refused ? JsonString(pcxhost::StoredDpiName(dpi.stored)) : "null") + "}";
}

// Schema 2's field: the dots per inch a PDF page assumes where nothing gives one.
std::string AssumedDpiJson(const PageView &view) {
    // Null also when the resolution came from any other source, so a number here means that one
    // was assumed. Only the horizontal value is written; the "dpi" object has both.
    const bool assumed = view.dpi && view.dpi->source == pcxhost::DpiSource::Assumed;
    return assumed ? JsonInt(view.dpi->resolution.horizontal) : "null";
}

std::string StoredJson(const pcxhost::StoredPage *stored) {
    // A page may have no stored entry, or one with neither header, and both give null. Past this
    // test an empty pcx means that the snapshot header is there.
    if (stored == nullptr || !(stored->pcx || stored->snapshot))
        return "null";
    // Both branches write the same keys and give null for those their format lacks, so readers can
    // count on finding them. A field added to one branch belongs in the other as well.
    if (const auto &pcx = stored->pcx)
        return "{\"planes\": " + JsonInt(pcx->planes) + ", \"bitsPerPlane\": " + JsonInt(pcx->bitsPerPlane) +
               ", \"bytesPerLine\": " + JsonInt(pcx->bytesPerLine) + ", \"version\": " + JsonInt(pcx->version) +
               ", \"encoding\": " + JsonInt(pcx->encoding) +
               ", \"uncompressed\": " + (stored->rawLinesBytes > 0 ? "true" : "false") + ", \"paletteInfo\": " + JsonInt(pcx->paletteInfo) +
               ", \"window\": {\"xMin\": " + JsonInt(pcx->xMin) + ", \"yMin\": " + JsonInt(pcx->yMin) +
               ", \"xMax\": " + JsonInt(pcx->xMax) + ", \"yMax\": " + JsonInt(pcx->yMax) +
               "}, \"dpi\": {\"horizontal\": " + JsonDpi(pcx->hDpi) + ", \"vertical\": " + JsonDpi(pcx->vDpi) +
               "}, \"width\": null, \"height\": null}";
    const pcxhost::StoredSnapshotHeader &snapshot = *stored->snapshot;
    return "{\"planes\": " + JsonInt(snapshot.planes) + ", \"bitsPerPlane\": " + JsonInt(snapshot.bitsPerPlane) +
           ", \"bytesPerLine\": " + JsonInt(snapshot.bytesPerLine) +
           ", \"version\": null, \"encoding\": null, \"uncompressed\": null, \"paletteInfo\": null, \"window\": null, \"dpi\": null"
           ", \"width\": " + JsonInt(snapshot.width) + ", \"height\": " + JsonInt(snapshot.height) + "}";
}

std::string JsonStrings(const std::vector<std::string> &texts) {
    // The separator goes in front of each text but the first: two texts give ["a", "b"] and none
    // gives [].
    std::string list;
    for (const std::string &text : texts)
        list += (list.empty() ? "" : ", ") + JsonString(text);
    return "[" + list + "]";
}

std::string PageJson(const PageView &view) {
    const pcxhost::PageReport &page = view.page;
    const BitmapHeader &header = page.header;
    // The kind is put between quotes without passing through JsonString, so the names KindName
    // gives must hold no character that JSON needs escaped. The same goes for TypeName in
    // Described.
    return "{\"page\": " + JsonInt(page.index + 1) +
           ", \"offset\": " + (view.stored != nullptr ? JsonInt(static_cast<int64_t>(view.stored->offset)) : "null") +
           ", \"width\": " + JsonInt(header.imageWidth) + ", \"height\": " + JsonInt(header.imageHeight) +
           ", \"kind\": \"" + pcxhost::KindName(header.kind) + "\", \"bitsPerPixel\": " +
           JsonInt(header.bitsPerPixel) + ", \"paletteEntries\": " + JsonInt(page.paletteEntries) +
           ", \"unreadable\": " + (view.unreadable ? "true" : "false") +
           ", \"truncated\": " + (view.truncated ? "true" : "false") +
           ", \"suspect\": " + (view.suspect ? "true" : "false") + ", \"problem\": " + JsonOrNull(view.problem) +
           ", \"warnings\": " + JsonStrings(view.warnings) + ", \"stored\": " + StoredJson(view.stored) +
           ", \"assumedDpi\": " + AssumedDpiJson(view) + ", \"dpi\": " + ChosenDpiJson(view) + "}";
}

// A problem of the file or of any page fails the input, and a failed input is not also called
// suspect. `first` only decides whether a separator goes in front of the JSON entry.
Outcome Described(const std::string &input, const StoredInput &stored, const pcxhost::FileReport &report,
                  const std::string &fileProblem, const Options &options, bool first) {
    const bool json = options.json;
    Outcome outcome;
    outcome.failed = !fileProblem.empty();
    std::vector<PageView> views;
    for (const pcxhost::PageReport &page : report.pages) {
        views.push_back(ViewOf(stored, page, DpiRequestOf(options)));
        outcome.failed = outcome.failed || !views.back().problem.empty();
        outcome.suspect = outcome.suspect || views.back().suspect;
    }
    outcome.suspect = outcome.suspect && !outcome.failed;
    if (json) {
        std::string pages;
        for (const PageView &view : views)
            pages += (pages.empty() ? "" : ", ") + PageJson(view);
        // An entry begins with its separator and ends without a newline: the second of two files
        // starts with a comma and a newline, and JsonDocumentEnd supplies the last newline.
        // "error" holds the problem of the file as a whole, while those of pages are in their own
        // objects.
        outcome.out = std::string(first ? "" : ",\n") + "  {\"file\": " + JsonString(input) + ", \"type\": \"" +
                      TypeName(stored.kind) + "\", \"format\": " + JsonString(report.formatName) +
                      ", \"fileId\": " + JsonInt(FileIdOf(stored.kind)) +
                      ", \"bytes\": " + JsonInt(static_cast<int64_t>(stored.file.size)) + ", \"pages\": [" + pages +
                      "], \"error\": " + JsonOrNull(fileProblem) + "}";
        return outcome;
    }
    outcome.out = InputName(input) + ": " + report.formatName + ", " + Plural(report.pages.size(), "page", "pages") + "\n";
    for (const PageView &view : views)
        outcome.out += PageText(stored.kind, view);
    // Page problems are already in the text above, so only the file's own goes to the error
    // output.
    if (!fileProblem.empty())
        outcome.err = FailureLine(input, fileProblem);
    return outcome;
}

// The sections the module will be asked for: a DCX file's directory names
// them; every other file holds one.
int SectionsOf(const StoredInput &stored) {
    // A directory that lists five pages gives 5, and one that lists none still gives 1, so at
    // least one section is asked for.
    return stored.kind == FileKind::Dcx ? static_cast<int>(std::max<size_t>(stored.file.pages.size(), 1)) : 1;
}

}  // namespace

Outcome DescribeInput(const RunContext &context, const std::string &input, bool first) {
    const bool json = context.options.json;
    std::string reason;
    std::optional<OpenedInput> opened = OpenInput(input, context.options.type, context.options.maxInput, &reason);
    if (!opened) {
        // The failure line is given in both forms. In JSON the file also gets an entry, with null
        // for what is not known, so that the list covers this input too and a later entry's
        // leading comma has something before it.
        Outcome outcome{true, {}, FailureLine(input, reason)};
        if (json)
            outcome.out = std::string(first ? "" : ",\n") + "  {\"file\": " + JsonString(input) +
                          ", \"type\": null, \"format\": null, \"fileId\": null, \"bytes\": null"
                          ", \"pages\": [], \"error\": " + JsonString(reason) + "}";
        return outcome;
    }
    const StoredInput stored = StoredInputOf(*opened);
    PageCounter counter(context.progress);
    const pcxhost::FileReport report =
        pcxhost::ReadSectionHeaders(context.routines, opened->file->hostFile(), FileIdOf(opened->kind),
                                    SectionsOf(stored), counter, context.options.limits);
    // readError is asked for after the headers have been read, since it tells of that reading.
    return Described(input, stored, report, FileProblem(report, opened->file->readError()), context.options, first);
}

// Opens an object and an array that JsonDocumentEnd closes, so neither can be printed or changed
// without the other.
const char *JsonDocumentStart() { return "{\"schema\": 2, \"files\": [\n"; }
const char *JsonDocumentEnd() { return "\n]}\n"; }

}  // namespace pcxconv
