#include "pcxfilter/hostkit/image_sink.h"

#include <cstring>
#include <new>

#include "pcxfilter/hostkit/session.h"

namespace pcxhost {

namespace {

// The last section a host can name: the module counts sections in 16 bits.
constexpr int kLastSectionIndex = INT16_MAX;

std::string FormatName(const OpenInfo &info) {
    return std::string(info.formatName, strnlen(info.formatName, sizeof info.formatName));
}

uint64_t PixelsOf(const BitmapHeader &header) {
    return header.imageWidth > 0 && header.imageHeight > 0
               ? static_cast<uint64_t>(header.imageWidth) * static_cast<uint64_t>(header.imageHeight)
               : 0;
}

// The limit the page `index` of header `header` goes beyond, once `total`
// pixels have been read before it; nothing while it is within them.
std::optional<LimitStop> LimitReached(const ReadLimits &limits, int index, const BitmapHeader &header,
                                      uint64_t total) {
    using Limit = LimitStop::Limit;
    const uint64_t pixels = PixelsOf(header);
    if (limits.pages != 0 && static_cast<uint64_t>(index) >= limits.pages)
        return LimitStop{Limit::Pages, index, limits.pages};
    if (limits.pixelsPerPage != 0 && pixels > limits.pixelsPerPage)
        return LimitStop{Limit::PixelsPerPage, index, limits.pixelsPerPage, static_cast<uint64_t>(header.imageWidth),
                         static_cast<uint64_t>(header.imageHeight)};
    if (limits.totalPixels != 0 && total + pixels > limits.totalPixels)
        return LimitStop{Limit::TotalPixels, index, limits.totalPixels};
    return std::nullopt;
}

}  // namespace

void ImageSink::StartSection(int index) {
    page_ = PageReport{};
    page_.index = index;
    format_ = PageFormat{};
    writer_ = nullptr;
    stepHadLine_ = false;
    sectionEnded_ = false;
    lastBreak_ = 0;
}

void ImageSink::SectionReported() {
    if (page_.Unreadable())
        return;
    format_.layout = *page_.layout;
    format_.height = static_cast<uint32_t>(page_.height());
    format_.resolution = consumer_.PageResolution(page_);
    blankLine_.resize(format_.layout.LineBytes());
    FillLine(format_.layout, format_.palette, consumer_.MissingLinesFill(page_), blankLine_.data());
    writer_ = consumer_.BeginPage(page_, format_);
    if (writer_ != nullptr && !writer_->Begin(format_))
        WriterFailed();
}

bool ImageSink::EndSection(bool inputEnded) {
    page_.inputEnded = inputEnded;
    if (writer_ != nullptr && sectionEnded_ && !writer_->Finish())
        WriterFailed();
    writer_ = nullptr;
    return consumer_.EndPage(page_) && !stopped_;
}

void ImageSink::OnSectionKind(uint32_t, uint32_t, uint32_t) {}

// An image that cannot be read is shown nowhere, also when the abort comes
// with its lines.
void ImageSink::OnAbort(uint32_t) {
    ++page_.aborts;
    writer_ = nullptr;
}

void ImageSink::OnBitmapHeader(const BitmapHeader &header) {
    page_.header = header;
    page_.layout = LayoutOf(header);
}

void ImageSink::OnPaletteBegin() { format_.palette = Palette{}; }

void ImageSink::OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) {
    Palette &palette = format_.palette;
    if (palette.delivered == palette.entries.size())
        return;
    palette.entries[palette.delivered++] = Rgb{red, green, blue};
    page_.paletteEntries = palette.delivered;
}

void ImageSink::OnPaletteEnd() {}

void ImageSink::OnScanLine(const uint8_t *line) {
    if (!page_.layout || page_.height() < 1 || page_.lineSteps >= static_cast<uint32_t>(page_.height()))
        return;
    ++page_.linesDelivered;
    stepHadLine_ = true;
    if (page_.layout->kind == PixelKind::Palette)
        page_.pixelsBeyondPalette += PixelsBeyondPalette(*page_.layout, format_.palette, line);
    if (page_.layout->kind == PixelKind::Bilevel)
        page_.inkPixels += InkPixels(*page_.layout, line);
    Write(line);
}

// A line step that brought no line (the input had ended) gets a filled row,
// so that every row stays at its own line.
uint32_t ImageSink::OnBreak(uint32_t code, uint32_t) {
    ++page_.lineSteps;
    if (!stepHadLine_ && page_.height() >= 1 && page_.lineSteps <= static_cast<uint32_t>(page_.height()))
        Write(blankLine_.data());
    stepHadLine_ = false;
    lastBreak_ = code;
    sectionEnded_ = code != BreakLine;
    return SectionEnded() ? 1 : 0;
}

// Called from within the module, which a writer's exception must not
// cross: it fails the page as a writer's failure does.
void ImageSink::Write(const uint8_t *line) {
    try {
        if (writer_ != nullptr && !writer_->WriteLine(line))
            WriterFailed();
    } catch (const std::bad_alloc &) {
        StopWriting("out of memory");
    } catch (const std::exception &error) {
        StopWriting(error.what());
    }
}

void ImageSink::WriterFailed() { StopWriting(writer_->error()); }

void ImageSink::StopWriting(const std::string &reason) {
    page_.writeError = reason;
    writer_ = nullptr;
    stopped_ = true;
}

namespace {

// Section `index` started through VwStreamSection, its header and palette
// reported; false, with the limit in the report, when a limit stops the
// reading at it.
bool StartedWithin(const ReadLimits &limits, Session &session, ImageSink &sink, int index, uint64_t &pixelsRead,
                   FileReport &report) {
    sink.StartSection(index);
    session.Section();
    report.limitStop = LimitReached(limits, index, sink.page().header, pixelsRead);
    pixelsRead += PixelsOf(sink.page().header);
    return !report.limitStop;
}

// A stream opened over `file` as `fileId`, and `readSections(session, sink,
// report)` in it.
template <typename ReadSections>
FileReport ReadInStream(const EntryRoutines &routines, HostFile *file, uint16_t fileId, PageConsumer &consumer,
                        ReadSections readSections) {
    FileReport report;
    ImageSink sink(consumer);
    Session session(routines, file, &sink);
    if (!session.ok())
        return report;
    report.started = true;
    report.formatName = FormatName(session.Open(fileId));
    readSections(session, sink, report);
    return report;
}

}  // namespace

FileReport ReadImageFile(const EntryRoutines &routines, HostFile *file, uint16_t fileId, PageConsumer &consumer,
                         const ReadLimits &limits) {
    return ReadInStream(routines, file, fileId, consumer, [&](Session &session, ImageSink &sink, FileReport &report) {
        uint64_t pixelsRead = 0;
        for (int index = 0; index <= kLastSectionIndex; ++index) {
            if (!StartedWithin(limits, session, sink, index, pixelsRead, report))
                return;
            sink.SectionReported();
            while (!sink.SectionEnded())
                session.Read();
            const bool goOn = sink.EndSection(session.GetData().endOfInput != 0);
            report.pages.push_back(sink.page());
            if (!goOn || !sink.MoreSections())
                return;
        }
    });
}

FileReport ReadSectionHeaders(const EntryRoutines &routines, HostFile *file, uint16_t fileId, int sections,
                              PageConsumer &consumer, const ReadLimits &limits) {
    return ReadInStream(routines, file, fileId, consumer, [&](Session &session, ImageSink &sink, FileReport &report) {
        uint64_t pixelsRead = 0;
        for (int index = 0; index < sections && index <= kLastSectionIndex; ++index) {
            // The section named as a host names it when it restores a
            // position: VwStreamSection then loads that section's header.
            session.SetData(SaveBlock{0, 0, static_cast<int16_t>(index), 0});
            if (!StartedWithin(limits, session, sink, index, pixelsRead, report))
                return;
            if (!sink.page().Unreadable() && consumer.ReadsLines(sink.page())) {
                sink.SectionReported();
                while (!sink.SectionEnded())
                    session.Read();
            }
            const bool goOn = sink.EndSection(session.GetData().endOfInput != 0);
            report.pages.push_back(sink.page());
            if (!goOn)
                return;
        }
    });
}

}  // namespace pcxhost
