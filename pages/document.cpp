/*
 * Opens a document from a path, memory or callbacks, then answers for its page count, page facts,
 * palettes and rows. The three ways to open meet in Start(), which settles the limits and the kind
 * and loads the module; the queries rely on its success. Each query runs inside Reading(), so a
 * failed input overrides its result, and fills stored_ and pages_ on first need through
 * ReadLayout() and Probed(). A single PageStream is kept for the page read last, and StreamAt()
 * decides whether it goes on, returns to a checkpoint or is replaced.
 */
#include "document.h"

#include <algorithm>
#include <cstring>

#include "callback_file.h"
#include "module_location.h"
#include "pcxfilter/hostkit/bytes_file.h"
#include "pcxfilter/hostkit/disk_file.h"
#include "pcxfilter/hostkit/resolution.h"
#include "pcxfilter/hostkit/spooled_file.h"
#include "pcxfilter/hostkit/stored_headers.h"
#include "row_formats.h"

namespace pcxpages {

namespace {

using pcxhost::FileKind;

// The pages a host can name: the module counts sections in 16 bits.
constexpr uint64_t kMostPages = 32767;

Outcome Fail(pcxpages_status status, std::string detail) { return Outcome{status, std::move(detail)}; }

// Zero means the option was not given and takes the fallback. PCXPAGES_NO_LIMIT becomes 0, which
// the pixel checks read as no limit; another value, such as 5000, stays as it is.
uint64_t LimitOf(uint64_t given, uint64_t fallback) {
    if (given == 0)
        return fallback;
    return given == PCXPAGES_NO_LIMIT ? 0 : given;
}

// Nothing is returned both for the automatic kind and for an unknown number, so Start() tests for
// the automatic kind separately before it refuses one.
std::optional<FileKind> KindOption(int kind) {
    switch (kind) {
    case PCXPAGES_KIND_PCX:
        return FileKind::Pcx;
    case PCXPAGES_KIND_DCX:
        return FileKind::Dcx;
    case PCXPAGES_KIND_SNAPSHOT:
        return FileKind::Snapshot;
    default:
        return std::nullopt;
    }
}

// The options a caller's record gives, as far as its size reaches.
pcxpages_options OptionsOf(const pcxpages_options *given) {
    // Zeroed first, so a limit beyond the end of a shorter record reads as 0, which LimitOf()
    // takes as not given. The caller must have set `size`, since it bounds the copy.
    pcxpages_options options{};
    if (given != nullptr)
        std::memcpy(&options, given, std::min(given->size, sizeof options));
    options.size = sizeof options;
    return options;
}

int LayoutCode(const pcxhost::PageReport &report) {
    // This test comes first because the layout may be read only on a page that is not unreadable.
    if (report.Unreadable())
        return PCXPAGES_LAYOUT_NONE;
    switch (report.layout->kind) {
    case pcxhost::PixelKind::Bilevel:
        return PCXPAGES_LAYOUT_BILEVEL;
    case pcxhost::PixelKind::Grey:
        return PCXPAGES_LAYOUT_GREY;
    case pcxhost::PixelKind::Palette:
        return PCXPAGES_LAYOUT_PALETTE;
    case pcxhost::PixelKind::Rgb:
        return PCXPAGES_LAYOUT_RGB;
    }
    return PCXPAGES_LAYOUT_NONE;
}

std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        // Empty entries are left out with their separator: "", "a", "b" gives two lines, not
        // three.
        if (line.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

// The fields of `info` that `size` reaches, from `full`.
void CopyInfo(const pcxpages_page_info &full, pcxpages_page_info *info) {
    // The caller's size is taken before the copy, which overwrites that field with the full
    // record's size, and is put back afterwards. A shorter record thus keeps its own size, and
    // nothing is written past its end.
    const size_t size = info->size;
    std::memcpy(info, &full, std::min(size, sizeof full));
    info->size = size;
}

} // namespace

Outcome Document::OpenPath(const char *path, const pcxpages_options *options) {
    if (path == nullptr)
        return Fail(PCXPAGES_ERROR_ARGUMENT, "no path");
    std::string reason;
    std::unique_ptr<pcxhost::DiskFile> disk = pcxhost::DiskFile::Open(path, &reason);
    if (disk == nullptr)
        return Fail(PCXPAGES_ERROR_IO, std::string(path) + ": " + reason);
    if (disk->seekable())
        return Start(std::move(disk), path, options);
    // Start() goes back to the beginning after looking at the first bytes, and pages are read out
    // of order later, so an input that cannot seek is spooled first.
    std::unique_ptr<pcxhost::HostFileAdapter> spooled =
        pcxhost::Spool(*disk, {}, pcxhost::kDefaultSpoolMemoryBytes, &reason);
    if (spooled == nullptr)
        return Fail(PCXPAGES_ERROR_IO, std::string(path) + ": " + reason);
    return Start(std::move(spooled), path, options);
}

Outcome Document::OpenMemory(const void *bytes, size_t size, const pcxpages_options *options) {
    // Null is accepted together with size 0; the empty input is then left for Start() to judge.
    if (bytes == nullptr && size > 0)
        return Fail(PCXPAGES_ERROR_ARGUMENT, "no bytes");
    return Start(std::make_unique<pcxhost::BytesFile>(static_cast<const uint8_t *>(bytes), size), {}, options);
}

Outcome Document::OpenIo(const pcxpages_io &io, const pcxpages_options *options) {
    auto file = std::make_unique<CallbackFile>(io);
    // Start() fails in two ways, and the error text tells them apart: missing callbacks leave it
    // empty, a failed size callback sets it.
    if (!file->Start())
        return file->readError().empty() ? Fail(PCXPAGES_ERROR_ARGUMENT, "the read, seek or size callback is missing")
                                         : Fail(PCXPAGES_ERROR_IO, file->readError());
    return Start(std::move(file), {}, options);
}

Outcome Document::Start(std::unique_ptr<pcxhost::HostFileAdapter> source, const std::string &path,
                        const pcxpages_options *given) {
    const pcxpages_options options = OptionsOf(given);
    if (options.kind != PCXPAGES_KIND_AUTO && !KindOption(options.kind))
        return Fail(PCXPAGES_ERROR_ARGUMENT, "unknown kind " + std::to_string(options.kind));
    limits_.pagePixels = LimitOf(options.page_pixels, PCXPAGES_DEFAULT_PAGE_PIXELS);
    // With no limit given, LimitOf() returns 0 and the minimum stays 0, so the next test raises it
    // to kMostPages. A request for 50000 pages is cut to 32767. From here on limits_.pages is
    // never 0, unlike limits_.pagePixels.
    limits_.pages = std::min(LimitOf(options.pages, PCXPAGES_DEFAULT_PAGES), kMostPages);
    if (limits_.pages == 0)
        limits_.pages = kMostPages;
    source_ = std::move(source);

    HostFile *host = source_->hostFile();
    uint8_t first[pcxhost::kKindBytes] = {};
    uint32_t count = 0;
    // The seek puts the file back at its beginning after the bytes used to judge the kind, so
    // later reading does not start behind them.
    if (host->fileRead(host, first, sizeof first, &count) != 0 || host->fileSeek(host, FileSeekStart, 0) != 0)
        return Fail(PCXPAGES_ERROR_IO, source_->readError().empty() ? "cannot read the file" : source_->readError());
    if (count == 0)
        return Fail(PCXPAGES_ERROR_NOT_IMAGE, "empty file");
    // The caller's choice wins, then the content, then the extension. Memory and callback inputs
    // pass an empty path, so for them the content has the last word.
    kind_ = KindOption(options.kind);
    if (!kind_)
        kind_ = pcxhost::KindFromContent(first, count);
    if (!kind_ && !path.empty())
        kind_ = pcxhost::KindFromExtension(path);
    if (!kind_)
        return Fail(PCXPAGES_ERROR_NOT_IMAGE, "not a PCX, DCX or Ami Pro Snapshot file");

    std::string reason;
    module_ = LoadFilterModule(options.module_path, &reason);
    if (module_ == nullptr) {
        // kind() is public, so the kind is taken back when the document did not open.
        kind_.reset();
        return Fail(PCXPAGES_ERROR_MODULE, "the filter module could not be loaded: " + reason);
    }
    return {};
}

// A callback or the file failed: what was read may be wrong (the module
// takes a failed read for the end of the input), so the document answers
// with the failure from then on.
template <typename Read> Outcome Document::Reading(Read read) {
    // The first test keeps an input that has already failed from being read again. The second
    // replaces whatever read() returned, success included, when the failure came during the call.
    if (!source_->readError().empty())
        return Fail(PCXPAGES_ERROR_IO, source_->readError());
    Outcome outcome = read();
    if (!source_->readError().empty())
        return Fail(PCXPAGES_ERROR_IO, source_->readError());
    return outcome;
}

// The raw-lines view and the stored headers: what the page count needs.
Outcome Document::ReadLayout() {
    // stored_ marks this work as done. It is set last, after the read error has been checked, so a
    // failed pass is not taken for a finished one.
    if (stored_)
        return {};
    const uint16_t fileId = pcxhost::FileIdOf(*kind_);
    view_ = std::make_unique<pcxhost::RawLinesFile>(*source_, fileId);
    // One page beyond the limit is asked for, to tell a file that just meets the limit from one
    // that exceeds it. With a limit of 100, finding 101 pages sets morePagesThanLimit_ and the
    // list is cut back to 100.
    pcxhost::StoredInput stored{*kind_, pcxhost::ReadStoredFile(view_->storedFile(), fileId, limits_.pages + 1)};
    if (!source_->readError().empty())
        return Fail(PCXPAGES_ERROR_IO, source_->readError());
    if (stored.file.pages.size() > limits_.pages) {
        stored.file.pages.resize(limits_.pages);
        morePagesThanLimit_ = true;
    }
    // The slots start out null and are filled by Probed(). Both lists have the same length, so a
    // page number checked against pages_ also fits the stored pages.
    pages_.resize(stored.file.pages.size());
    stored_ = std::move(stored);
    return {};
}

Outcome Document::PageCount(int *count) {
    return Reading([&] { return PageCountRead(count); });
}

Outcome Document::PageCountRead(int *count) {
    if (Outcome read = ReadLayout(); read.status != PCXPAGES_OK)
        return read;
    *count = static_cast<int>(pages_.size());
    // The count is already written at this point, so the caller gets the number of usable pages
    // along with the limit error.
    if (morePagesThanLimit_)
        return Fail(PCXPAGES_ERROR_LIMIT, "the file has more than " + std::to_string(limits_.pages) +
                                              " pages, the limit; those beyond it are not read");
    return {};
}

// The page's record, its header and palette read through a section start
// the first time; the stream it was read on goes on to its rows.
Outcome Document::Probed(int page, PageRecord **record) {
    if (Outcome read = ReadLayout(); read.status != PCXPAGES_OK)
        return read;
    if (page < 0 || static_cast<size_t>(page) >= pages_.size())
        return Fail(PCXPAGES_ERROR_NO_PAGE,
                    "no page " + std::to_string(page) + " (the file has " + std::to_string(pages_.size()) + ")");
    std::unique_ptr<PageRecord> &slot = pages_[static_cast<size_t>(page)];
    if (slot == nullptr) {
        // The record stays local until the stream has proved usable; a failure leaves the slot
        // null, and the next call tries again. Moving the pointer into the slot later does not
        // move the record itself, so the reference given to the stream stays good.
        auto fresh = std::make_unique<PageRecord>();
        auto stream = std::make_unique<PageStream>(module_->routines(), view_->hostFile(), pcxhost::FileIdOf(*kind_),
                                                   page, *fresh);
        if (!stream->ok())
            return Fail(PCXPAGES_ERROR_MODULE, "the filter module gave no instance or reader");
        stream->StartSection();
        // This drops the stream of the page read before. That page's record stays in pages_, so
        // returning to it costs a new stream but no new record.
        stream_ = std::move(stream);
        slot = std::move(fresh);
        Describe(page, *slot);
    }
    *record = slot.get();
    return {};
}

// The problem and warnings of a page, in pcxconv's words.
void Document::Describe(int page, PageRecord &record) {
    const pcxhost::PageReport &report = record.report;
    const pcxhost::StoredInput &input = *stored_;
    std::string problem;
    // The text for a truncated page is made from a changed copy. With 40 whole rows the copy says
    // 41 lines were delivered and the input ended, while the record's own report stays untouched.
    const pcxhost::PageReport shown = [&] {
        pcxhost::PageReport copy = report;
        if (record.wholeRows) {
            copy.linesDelivered = *record.wholeRows + 1;
            copy.inputEnded = true;
        }
        return copy;
    }();
    // The order matters: the layout is read only once the page is known to be readable, and a
    // shortfall met while reading goes before one worked out from the stored data. The pixel
    // product is taken in 64 bits, as 70000 by 70000 is 4900000000, more than 32 bits hold.
    if (report.Unreadable() || record.linesRefused || pcxhost::LinesRefused(input, report))
        problem = pcxhost::UnreadableProblem(input, report);
    else if (const uint64_t pixels = uint64_t{report.layout->width} * static_cast<uint32_t>(report.height());
             limits_.pagePixels != 0 && pixels > limits_.pagePixels)
        problem =
            pcxhost::LimitProblem(pcxhost::LimitStop{pcxhost::LimitStop::Limit::PixelsPerPage, page, limits_.pagePixels,
                                                     report.layout->width, static_cast<uint64_t>(report.height())});
    else if (record.wholeRows)
        problem = pcxhost::PageProblem(input, shown);
    else
        problem = pcxhost::ShortDataProblem(input, report);
    record.problem = problem;
    // The palette warning is asked for with the record's own count of pixels beyond the palette,
    // again in a copy of the report.
    record.warnings =
        Joined({pcxhost::EncodingWarning(input, report), pcxhost::ShortPaletteWarning(input, report), [&] {
                    pcxhost::PageReport counted = report;
                    counted.pixelsBeyondPalette = record.pixelsBeyondPalette;
                    return pcxhost::PaletteWarning(counted);
                }()});
}

// These tests follow the first two of Describe() in the same order, so record.problem is the text
// that belongs to the status; change them together. A page with missing rows still passes here,
// because ReadRows() can serve the rows before the gap.
Outcome Document::PageStatus(const PageRecord &record) const {
    const pcxhost::PageReport &report = record.report;
    if (report.Unreadable() || record.linesRefused || pcxhost::LinesRefused(*stored_, report))
        return Fail(PCXPAGES_ERROR_UNREADABLE, record.problem);
    const uint64_t pixels = uint64_t{report.layout->width} * static_cast<uint32_t>(report.height());
    if (limits_.pagePixels != 0 && pixels > limits_.pagePixels)
        return Fail(PCXPAGES_ERROR_LIMIT, record.problem);
    return {};
}

Outcome Document::PageInfo(int page, pcxpages_page_info *info) {
    return Reading([&] { return PageInfoRead(page, info); });
}

Outcome Document::PageInfoRead(int page, pcxpages_page_info *info) {
    PageRecord *record = nullptr;
    if (Outcome probed = Probed(page, &record); probed.status != PCXPAGES_OK)
        return probed;
    // Rows read since the probe may have changed the record, for instance by setting wholeRows, so
    // the texts are made afresh before they are handed out.
    Describe(page, *record);
    const pcxhost::PageReport &report = record->report;
    pcxpages_page_info full{};
    full.size = sizeof full;
    full.layout = LayoutCode(report);
    if (full.layout != PCXPAGES_LAYOUT_NONE) {
        full.width = report.layout->width;
        full.height = static_cast<uint32_t>(report.height());
        full.bits_per_pixel = report.layout->bitsPerPixel;
        full.palette_entries = report.layout->kind == pcxhost::PixelKind::Palette ? report.paletteEntries : 0;
        // An empty result means the file stores no usable resolution. EffectiveResolution() still
        // gives values to show, and resolution_source tells the caller which case it was.
        const std::optional<pcxhost::Resolution> known = pcxhost::StoredResolution(stored_->file.pages, page);
        const pcxhost::Resolution shown = pcxhost::EffectiveResolution(known, report.layout->kind);
        full.dpi_x = shown.horizontal;
        full.dpi_y = shown.vertical;
        full.resolution_source = known ? PCXPAGES_RESOLUTION_STORED : PCXPAGES_RESOLUTION_ASSUMED;
    }
    const pcxhost::StoredPage &stored = stored_->file.pages[static_cast<size_t>(page)];
    full.stored_offset = stored.offset;
    // When neither header is there, stored_header and the fields after it keep the zeros they
    // began with.
    if (stored.pcx) {
        full.stored_header = 1;
        full.stored_version = stored.pcx->version;
        full.stored_encoding = stored.pcx->encoding;
        full.stored_planes = stored.pcx->planes;
        full.stored_bits_per_plane = stored.pcx->bitsPerPlane;
        full.stored_bytes_per_line = static_cast<uint16_t>(stored.pcx->bytesPerLine);
        full.stored_dpi_x = stored.pcx->hDpi;
        full.stored_dpi_y = stored.pcx->vDpi;
    } else if (stored.snapshot) {
        full.stored_header = 1;
        full.stored_planes = stored.snapshot->planes;
        full.stored_bits_per_plane = stored.snapshot->bitsPerPlane;
        full.stored_bytes_per_line = stored.snapshot->bytesPerLine;
    }
    // Both pointers lead into the page's record, which the document owns. They must not be used
    // after the document is gone, or after a later call on this page has described it again.
    full.problem = record->problem.c_str();
    full.warnings = record->warnings.c_str();
    // The full height is the starting value. A break found by reading, say after 40 of 100 rows,
    // gives 40 and PCXPAGES_TRUNCATED_AT. Failing that, a bound worked out from the stored data
    // gives at most that many rows and PCXPAGES_SHORT_DATA.
    full.whole_rows = full.height;
    if (record->wholeRows) {
        full.truncation = PCXPAGES_TRUNCATED_AT;
        full.whole_rows = *record->wholeRows;
    } else if (const std::optional<uint64_t> most = pcxhost::MostWholeLines(*stored_, report);
               most && full.layout != PCXPAGES_LAYOUT_NONE) {
        full.truncation = PCXPAGES_SHORT_DATA;
        full.whole_rows = static_cast<uint32_t>(*most);
    }
    // The record is filled before the status is worked out, so a page that is unreadable or over
    // the pixel limit still delivers its facts and its problem text.
    CopyInfo(full, info);
    return PageStatus(*record);
}

Outcome Document::PaletteOf(int page, uint8_t *rgb, size_t capacity, uint32_t *entries) {
    return Reading([&] { return PaletteOfRead(page, rgb, capacity, entries); });
}

Outcome Document::PaletteOfRead(int page, uint8_t *rgb, size_t capacity, uint32_t *entries) {
    PageRecord *record = nullptr;
    if (Outcome probed = Probed(page, &record); probed.status != PCXPAGES_OK)
        return probed;
    *entries = 0;
    // Only an unreadable page is refused; one over the pixel limit still gives its palette.
    if (record->report.Unreadable())
        return Fail(PCXPAGES_ERROR_UNREADABLE, record->problem);
    const std::vector<pcxhost::Rgb> colours = IndexColours(*record->report.layout, record->palette);
    if (colours.empty())
        return Fail(PCXPAGES_ERROR_FORMAT, "an RGB page has no palette");
    // Capacity counts colours, not bytes, while `entries` receives the full number. With room for
    // 16 of 256 colours, 48 bytes are written and 256 is reported, so a capacity of 0 serves to
    // ask for the number.
    const size_t written = std::min(capacity, colours.size());
    for (size_t i = 0; i < written; ++i) {
        rgb[3 * i] = colours[i].red;
        rgb[3 * i + 1] = colours[i].green;
        rgb[3 * i + 2] = colours[i].blue;
    }
    *entries = static_cast<uint32_t>(colours.size());
    return {};
}

// A stream of `page` standing at or before `row`: the current one when it
// reads that page and has not passed the row, else the nearest position
// saved at or before the row, else the page's start.
Outcome Document::StreamAt(int page, PageRecord &record, uint32_t row) {
    // Slot i belongs to row i * kCheckpointRows. If that step were 64, row 200 would begin the
    // search at slot 3, row 192. The index is held to the last slot, or to 0 when there are none.
    const size_t best =
        std::min<size_t>(row / kCheckpointRows, record.checkpoints.size() > 0 ? record.checkpoints.size() - 1 : 0);
    size_t saved = best;
    // Slots may be empty, so the search walks back to a filled one. Slot 0 stands for the page's
    // start and needs no saved position.
    while (saved > 0 && !record.checkpoints[saved])
        --saved;
    const uint32_t savedRow = static_cast<uint32_t>(saved * kCheckpointRows);
    const bool current = stream_ != nullptr && stream_->page() == page;
    // The stream goes on only when it is at or past the saved row; from further back, the
    // checkpoint saves decoding the rows between.
    if (current && stream_->row() <= row && stream_->row() >= savedRow)
        return {};
    // A new stream is needed for another page, or when only the page's start will do. Otherwise
    // the current stream is kept and set back to the checkpoint below.
    if (!current || saved == 0) {
        auto stream = std::make_unique<PageStream>(module_->routines(), view_->hostFile(), pcxhost::FileIdOf(*kind_),
                                                   page, record);
        if (!stream->ok())
            return Fail(PCXPAGES_ERROR_MODULE, "the filter module gave no instance or reader");
        stream_ = std::move(stream);
        if (saved == 0) {
            // Both are copied before StartSection(), which writes the header and palette into the
            // record anew.
            const pcxhost::PageReport known = record.report;
            const pcxhost::Palette palette = record.palette;
            stream_->StartSection();
            // (The same file gives the same header; kept as first read.)
            record.report = known;
            record.palette = palette;
            return {};
        }
    }
    stream_->Restore(*record.checkpoints[saved], savedRow);
    return {};
}

Outcome Document::ReadRows(int page, uint32_t y0, uint32_t y1, int format, uint8_t *buffer, size_t stride) {
    return Reading([&] { return ReadRowsRead(page, y0, y1, format, buffer, stride); });
}

Outcome Document::ReadRowsRead(int page, uint32_t y0, uint32_t y1, int format, uint8_t *buffer, size_t stride) {
    PageRecord *record = nullptr;
    if (Outcome probed = Probed(page, &record); probed.status != PCXPAGES_OK)
        return probed;
    if (Outcome status = PageStatus(*record); status.status != PCXPAGES_OK)
        return status;
    const pcxhost::PixelLayout layout = *record->report.layout;
    const uint32_t height = static_cast<uint32_t>(record->report.height());
    // The format must be known before Serves() and RowBytes() are asked about it.
    if (!KnownFormat(format))
        return Fail(PCXPAGES_ERROR_ARGUMENT, "unknown format " + std::to_string(format));
    if (!Serves(layout.kind, format))
        return Fail(PCXPAGES_ERROR_FORMAT, "the format does not serve a page of this layout");
    // The range includes y0 but not y1, so 10 to 20 means ten rows and the last valid y1 is the
    // height. An empty range is an error.
    if (y0 >= y1 || y1 > height)
        return Fail(PCXPAGES_ERROR_ARGUMENT, "rows " + std::to_string(y0) + " to " + std::to_string(y1) +
                                                 " are not within the page's " + std::to_string(height));
    if (stride < RowBytes(layout.width, format))
        return Fail(PCXPAGES_ERROR_ARGUMENT, "the stride is shorter than a row");
    if (Outcome at = StreamAt(page, *record, y0); at.status != PCXPAGES_OK)
        return at;
    // Made only after StreamAt(), which may rewrite the record's palette when it restarts the
    // page.
    RowConverter converter(layout, record->palette, format);
    // The stream may stand before y0, so earlier rows pass through here and are dropped. Rows are
    // placed relative to y0: with y0 at 200, row 205 lands five strides into the buffer.
    const RowSink sink = [&](uint32_t row, const uint8_t *line) {
        if (row >= y0 && row < y1)
            converter.Convert(line, buffer + size_t{row - y0} * stride);
    };
    stream_->ReadTo(y1, sink);
    // A refusal is tested first, as it also explains a stream that stopped early. The page is
    // described again because the refusal came after the probe.
    if (record->linesRefused) {
        Describe(page, *record);
        return Fail(PCXPAGES_ERROR_UNREADABLE, record->problem);
    }
    if (stream_->row() < y1)
        return Fail(PCXPAGES_ERROR_INTERNAL, "the filter module stopped at row " + std::to_string(stream_->row()));
    // Truncation matters only when it falls inside the requested range. With 40 whole rows,
    // reading up to row 30 succeeds, while reading up to 50 returns PCXPAGES_TRUNCATED after the
    // stream has reached row 50.
    if (record->wholeRows && *record->wholeRows < y1) {
        Describe(page, *record);
        return Fail(PCXPAGES_TRUNCATED, record->problem);
    }
    return {};
}

} // namespace pcxpages
