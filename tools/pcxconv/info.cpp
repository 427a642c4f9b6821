#include "info.h"

#include <cstdio>

#include "batch.h"
#include "json_text.h"

namespace pcxconv {

namespace {

// Every page is read through to its end, so that truncation shows, and no
// pixel is kept.
class PageCounter : public pcxhost::PageConsumer {
public:
    explicit PageCounter(Progress *progress) : progress_(progress) {}
    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &, const pcxhost::PageFormat &) override {
        return nullptr;
    }
    bool EndPage(const pcxhost::PageReport &) override {
        if (progress_ != nullptr)
            progress_->PageDone();
        return true;
    }

private:
    Progress *progress_;
};

std::string Plural(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The problems of the file as a whole: a read error, or the module's failure
// to start.
std::string FileProblem(const pcxhost::FileReport &report, const std::string &readError) {
    if (!report.started)
        return "the filter module could not start a stream (out of memory)";
    if (const std::string limit = LimitProblem(report); !limit.empty())
        return limit;
    return readError.empty() ? std::string() : "read error: " + readError;
}

std::string PageText(const pcxhost::PageReport &page, const std::vector<pcxhost::StoredPage> &stored) {
    const BitmapHeader &header = page.header;
    std::string text = "  page " + std::to_string(page.index + 1) + ": " + std::to_string(header.imageWidth) +
                       " x " + std::to_string(header.imageHeight) + ", " + pcxhost::KindName(header.kind) + ", " +
                       Plural(header.bitsPerPixel, "bit", "bits") + " per pixel";
    if (header.kind == KindPalette)
        text += ", " + Plural(page.paletteEntries, "palette entry", "palette entries");
    if (page.aborts > 0)
        text += "; the module reported the image as unreadable";
    else if (const std::string problem = PageProblem(page); !problem.empty())
        text += "; " + problem;
    for (const std::string &warning : {EncodingWarning(stored, page), PaletteWarning(page)})
        if (!warning.empty())
            text += "; warning: " + warning;
    return text + "\n";
}

std::string PageJson(const pcxhost::PageReport &page, const std::vector<pcxhost::StoredPage> &stored) {
    const BitmapHeader &header = page.header;
    return "{\"page\": " + std::to_string(page.index + 1) + ", \"width\": " + std::to_string(header.imageWidth) +
           ", \"height\": " + std::to_string(header.imageHeight) +
           ", \"bitsPerPixel\": " + std::to_string(header.bitsPerPixel) + ", \"kind\": \"" +
           pcxhost::KindName(header.kind) + "\", \"paletteEntries\": " + std::to_string(page.paletteEntries) +
           ", \"unreadable\": " + (page.aborts > 0 ? "true" : "false") +
           ", \"linesDelivered\": " + std::to_string(page.linesDelivered) +
           ", \"pixelsBeyondPalette\": " + std::to_string(page.pixelsBeyondPalette) +
           ", \"problem\": " + JsonOrNull(PageProblem(page)) +
           ", \"encodingWarning\": " + JsonOrNull(EncodingWarning(stored, page)) + "}";
}

Outcome Described(const std::string &input, FileKind kind, const pcxhost::FileReport &report,
                  const std::vector<pcxhost::StoredPage> &stored, const std::string &fileProblem, bool json,
                  bool first) {
    Outcome outcome;
    outcome.failed = !fileProblem.empty();
    for (const pcxhost::PageReport &page : report.pages)
        outcome.failed = outcome.failed || !PageProblem(page).empty();
    if (json) {
        std::string pages;
        for (const pcxhost::PageReport &page : report.pages)
            pages += (pages.empty() ? "" : ", ") + PageJson(page, stored);
        outcome.out = std::string(first ? "" : ",\n") + "  {\"file\": " + JsonString(input) +
                      ", \"type\": \"" + TypeName(kind) + "\", \"format\": " + JsonString(report.formatName) +
                      ", \"fileId\": " + std::to_string(FileIdOf(kind)) + ", \"pages\": [" + pages +
                      "], \"error\": " + JsonOrNull(fileProblem) + "}";
        return outcome;
    }
    outcome.out = InputName(input) + ": " + report.formatName + ", " + Plural(report.pages.size(), "page", "pages") + "\n";
    for (const pcxhost::PageReport &page : report.pages)
        outcome.out += PageText(page, stored);
    if (!fileProblem.empty())
        outcome.err = FailureLine(input, fileProblem);
    return outcome;
}

}  // namespace

Outcome DescribeInput(const RunContext &context, const std::string &input, bool first) {
    const bool json = context.options.json;
    std::string reason;
    std::optional<OpenedInput> opened = OpenInput(input, context.options.type, &reason);
    if (!opened) {
        Outcome outcome{true, {}, FailureLine(input, reason)};
        if (json)
            outcome.out = std::string(first ? "" : ",\n") + "  {\"file\": " + JsonString(input) +
                          ", \"pages\": [], \"error\": " + JsonString(reason) + "}";
        return outcome;
    }
    const std::vector<pcxhost::StoredPage> stored = StoredPagesOf(*opened);
    PageCounter counter(context.progress);
    const pcxhost::FileReport report =
        pcxhost::ReadImageFile(context.routines, opened->file->hostFile(), FileIdOf(opened->kind), counter,
                               context.options.limits);
    return Described(input, opened->kind, report, stored, FileProblem(report, opened->file->readError()), json,
                     first);
}

const char *JsonDocumentStart() { return "{\"files\": [\n"; }
const char *JsonDocumentEnd() { return "\n]}\n"; }

}  // namespace pcxconv
