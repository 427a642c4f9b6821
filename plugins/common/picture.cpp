/*
 * Finds and loads the filter module, and uses its routines to measure or decode one page of a file
 * held in memory. ModuleRoutines does the loading once and keeps the outcome; ReadPageSize and
 * ReadPage are given the routines it returns. ReadPageSize steps through the sections itself and
 * stops at the wanted header. ReadPage leaves that loop to the host kit and takes the rows through
 * OnePage, whose CanvasWriter converts them into the caller's canvas.
 */
#include "picture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "pcxfilter/hostkit/image_sink.h"
#include "pcxfilter/hostkit/bytes_file.h"
#include "pcxfilter/hostkit/raw_lines_file.h"
#include "pcxfilter/hostkit/session.h"
#include "pcxfilter/hostkit/stored_headers.h"

namespace pcxplug {

namespace {

// The module counts sections in 16 bits.
constexpr size_t kMostPages = INT16_MAX;
constexpr uint8_t kHighestPcxVersion = 5;

// Where the module is looked for: the file $PCXFILTER_MODULE names, alone
// when it is set; else the library folder three levels above the plug-in
// (a loaders folder or a Qt plug-in folder inside the same tree, installed
// or built), then where the project was installed, then the system's own
// library search.
std::vector<std::string> ModuleCandidates(const void *anchor) {
    const char *chosen = std::getenv("PCXFILTER_MODULE");
    // An empty value counts as unset. As the only candidate, a chosen path also escapes
    // LoadModule's existence test, so a wrong one is reported with the reason loading failed.
    if (chosen != nullptr && *chosen != '\0')
        return {chosen};
    std::vector<std::string> candidates;
    Dl_info info{};
    if (dladdr(anchor, &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ignored;
        // Links are resolved first, so the relative path starts from where the plug-in really
        // lies. On failure the result is empty and this candidate is left out.
        const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, ignored);
        if (!self.empty())
            candidates.push_back((self.parent_path() / PCXPLUG_MODULE_FROM_PLUGIN).lexically_normal().string());
    }
    candidates.push_back(PCXPLUG_MODULE_INSTALLED);
    candidates.push_back(PCXPLUG_MODULE_SONAME);
    return candidates;
}

struct LoadedModule {
    std::unique_ptr<pcxhost::Module> module;
    std::string error;
};

LoadedModule LoadModule(const void *anchor) {
    LoadedModule loaded;
    const std::vector<std::string> candidates = ModuleCandidates(anchor);
    std::string reasons;
    for (const std::string &candidate : candidates) {
        std::error_code ignored;
        // A name without a slash is left to the library search, so looking for it as a file would
        // say nothing. Paths that do not exist are passed over and add nothing to the error text.
        const bool byName = candidate.find('/') == std::string::npos;
        if (!byName && candidates.size() > 1 && !std::filesystem::exists(candidate, ignored))
            continue;
        std::string reason;
        loaded.module = pcxhost::Module::Load(candidate, &reason);
        if (loaded.module)
            return loaded;
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    loaded.error = "the filter module cannot be loaded: " + reasons;
    return loaded;
}

// Drops every line: pages other than the one wanted, and headers only.
class NoPages : public pcxhost::PageConsumer {
public:
    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &, const pcxhost::PageFormat &) override {
        return nullptr;
    }
    bool EndPage(const pcxhost::PageReport &) override { return true; }
};

// Rows into the canvas as they arrive, each converted through the host
// kit's meaning of the layout; rows that never come are filled from a line
// of zero bytes, which is what pcxconv writes for them.
class CanvasWriter : public pcxhost::PageWriter {
public:
    explicit CanvasWriter(RgbCanvas &canvas) : canvas_(canvas) {}

    bool Begin(const pcxhost::PageFormat &format) override {
        format_ = format;
        // Multiplied in 64 bits, so that the product cannot wrap to a small number, and tested
        // before Allocate, so that a false claim costs no memory. 8192 x 8192 is exactly the limit
        // and passes.
        const uint64_t pixels = uint64_t{format.layout.width} * format.height;
        if (pixels > kMaxPixels)
            return Fail("the image is too large (" + std::to_string(format.layout.width) + " x " +
                        std::to_string(format.height) + " pixels)");
        base_ = canvas_.Allocate(static_cast<int>(format.layout.width), static_cast<int>(format.height), &stride_);
        if (base_ == nullptr)
            return Fail("out of memory for the image");
        levels_.resize(format.layout.width);
        return true;
    }

    bool WriteLine(const uint8_t *line) override {
        // Lines beyond the page's height are dropped and still count as success, as the canvas has
        // no room for them.
        if (rows_ < format_.height)
            Convert(line, base_ + rows_++ * stride_);
        return true;
    }

    bool Finish() override { return true; }

    // Called after reading has ended; it goes on from the last row written, so with 60 of 100 rows
    // in, it fills 60 to 99. Blank rows pass through Convert like real ones, so a palette page
    // gets its own colour for zero bytes rather than a fixed black. A null base_ means Begin got
    // no canvas.
    void FillRest() {
        if (base_ == nullptr)
            return;
        const std::vector<uint8_t> blank(format_.layout.LineBytes(), 0);
        while (rows_ < format_.height)
            Convert(blank.data(), base_ + rows_++ * stride_);
    }

private:
    // Needs `levels_` sized by Begin and room for 3 * width bytes at `out`, so the canvas's stride
    // must be at least that.
    void Convert(const uint8_t *line, uint8_t *out) {
        const pcxhost::PixelLayout &layout = format_.layout;
        if (layout.kind == pcxhost::PixelKind::Palette || layout.kind == pcxhost::PixelKind::Rgb) {
            pcxhost::RgbTriplets(layout, format_.palette, line, out);
            return;
        }
        pcxhost::GreyLevels(layout, line, levels_.data());
        for (uint32_t x = 0; x < layout.width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = levels_[x];
    }

    RgbCanvas &canvas_;
    pcxhost::PageFormat format_{};
    uint8_t *base_ = nullptr;
    size_t stride_ = 0;
    uint32_t rows_ = 0;
    std::vector<uint8_t> levels_;
};

class OnePage : public pcxhost::PageConsumer {
public:
    OnePage(int wanted, RgbCanvas &canvas) : wanted_(wanted), writer_(canvas) {}

    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &page, const pcxhost::PageFormat &) override {
        return page.index == wanted_ ? &writer_ : nullptr;
    }
    // True for the pages before the wanted one, false from it on: with page 2 wanted, pages 0 and
    // 1 give true.
    bool EndPage(const pcxhost::PageReport &page) override { return page.index < wanted_; }

    CanvasWriter &writer() { return writer_; }

private:
    int wanted_;
    CanvasWriter writer_;
};

// Pages count from 0 in the code and from 1 in the message: page 4 of a 3-page file is reported as
// page 5.
std::string NoSuchPage(int page, size_t pages) {
    return "there is no page " + std::to_string(page + 1) + " (the file has " + std::to_string(pages) + ")";
}

}  // namespace

std::optional<FileKind> KindOf(const uint8_t *data, size_t size) {
    const std::optional<FileKind> kind = pcxhost::KindFromContent(data, size);
    // The size is tested first, so that data[1] and data[2] are not read from a shorter buffer. A
    // PCX start too short to hold them is refused.
    if (kind == FileKind::Pcx && !(size >= 3 && data[1] <= kHighestPcxVersion && data[2] <= 1))
        return std::nullopt;
    return kind;
}

const pcxhost::EntryRoutines *ModuleRoutines(const void *anchor, std::string *error) {
    static std::once_flag once;
    static LoadedModule loaded;
    // Threads that arrive during the first call wait for it. Only that call's anchor counts, and a
    // failed load is kept, not tried again. As `loaded` is static and not assigned again, the
    // routines stay valid after this returns.
    std::call_once(once, [anchor] { loaded = LoadModule(anchor); });
    if (!loaded.module) {
        *error = loaded.error;
        return nullptr;
    }
    return &loaded.module->routines();
}

int PageCount(FileKind kind, const uint8_t *data, size_t size) {
    if (kind != FileKind::Dcx)
        return 1;
    const size_t pages = pcxhost::DcxPageOffsets(data, size, kMostPages).size();
    return static_cast<int>(std::max<size_t>(pages, 1));
}

std::optional<PageSize> ReadPageSize(const pcxhost::EntryRoutines &routines, FileKind kind, const uint8_t *data,
                                     size_t size, int page, std::string *error) {
    // Each object is built on the ones before it. They are destroyed in reverse, so the session
    // goes while its file and sink still exist.
    pcxhost::BytesFile bytes(data, size);
    pcxhost::RawLinesFile file(bytes, pcxhost::FileIdOf(kind));
    NoPages consumer;
    pcxhost::ImageSink sink(consumer);
    pcxhost::Session session(routines, file.hostFile(), &sink);
    if (!session.ok()) {
        *error = "the filter module could not start a stream (out of memory)";
        return std::nullopt;
    }
    session.Open(pcxhost::FileIdOf(kind));
    // With page 2 wanted, sections 0 and 1 are read to their end, as the next one is reached only
    // through them, and section 2 gets no further than its header. The break must stay ahead of
    // Read, or the wanted page would be decoded too.
    for (int index = 0;; ++index) {
        sink.StartSection(index);
        session.Section();
        sink.SectionReported();
        if (index == page)
            break;
        while (!sink.SectionEnded())
            session.Read();
        sink.EndSection(false);
        // When the sections run out, index + 1 of them have been seen, which is the count the
        // message gives.
        if (!sink.MoreSections()) {
            *error = NoSuchPage(page, static_cast<size_t>(index) + 1);
            return std::nullopt;
        }
    }
    if (sink.page().Unreadable()) {
        *error = "the image cannot be read";
        return std::nullopt;
    }
    // No pixel limit applies here, so a page that ReadPage refuses as too large still has its size
    // told.
    return PageSize{sink.page().header.imageWidth, sink.page().height()};
}

PageResult ReadPage(const pcxhost::EntryRoutines &routines, FileKind kind, const uint8_t *data, size_t size,
                    int page, RgbCanvas &canvas) {
    PageResult result;
    pcxhost::BytesFile bytes(data, size);
    pcxhost::RawLinesFile file(bytes, pcxhost::FileIdOf(kind));
    OnePage consumer(page, canvas);
    // A page beyond the canvas's reach stops at its header, before its
    // lines are decoded; pages before it and the file's count are the host
    // kit's to bound.
    pcxhost::ReadLimits limits;
    limits.pixelsPerPage = kMaxPixels;
    const pcxhost::FileReport report =
        pcxhost::ReadImageFile(routines, file.hostFile(), pcxhost::FileIdOf(kind), consumer, limits);
    if (!report.started) {
        result.error = "the filter module could not start a stream (out of memory)";
        return result;
    }
    // A stop on a later page does not matter to the wanted one. This comes before the page count
    // is tested, as a stop on page 0 with page 3 wanted would otherwise be reported as a missing
    // page.
    if (report.limitStop && report.limitStop->pageIndex <= page) {
        const pcxhost::LimitStop &stop = *report.limitStop;
        result.error = stop.limit == pcxhost::LimitStop::Limit::PixelsPerPage && stop.pageIndex == page
                           ? "the image is too large (" + std::to_string(stop.width) + " x " +
                                 std::to_string(stop.height) + " pixels)"
                           : pcxhost::DescribeLimitStop(stop);
        return result;
    }
    if (report.pages.size() <= static_cast<size_t>(page)) {
        result.error = NoSuchPage(page, report.pages.size());
        return result;
    }
    const pcxhost::PageReport &shown = report.pages[static_cast<size_t>(page)];
    if (shown.Unreadable()) {
        result.error = "the image cannot be read";
        return result;
    }
    if (!shown.writeError.empty()) {
        result.error = shown.writeError;
        return result;
    }
    // Reached only once the page is known to be there, readable and written without error. A file
    // cut short still succeeds; wholeLines and truncated tell the caller how much of it was real.
    consumer.writer().FillRest();
    result.ok = true;
    result.size = PageSize{shown.header.imageWidth, shown.height()};
    result.wholeLines = static_cast<int>(shown.WholeLines());
    result.truncated = shown.Truncated();
    return result;
}

}  // namespace pcxplug
