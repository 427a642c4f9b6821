/*
 * Decodes one page by driving a session that calls back into this same object. StartSection()
 * collects header and palette into the shared PageRecord; ReadTo() then reads in spans, where
 * OnScanLine() keeps a line and OnBreak() counts it, hands it to the sink and ends the span.
 * Positions saved in the record outlive the stream, so Restore() can resume on a fresh one. Header
 * and layout must be in the record before rows are read.
 */
#include "page_stream.h"

#include <algorithm>
#include <cstring>

namespace pcxpages {

PageStream::PageStream(const pcxhost::EntryRoutines &routines, HostFile *file, uint16_t fileId, int page,
                       PageRecord &record)
    : session_(routines, file, this), fileId_(fileId), page_(page), record_(record) {}

uint32_t PageStream::height() const {
    const int32_t height = record_.report.height();
    return height > 0 ? static_cast<uint32_t>(height) : 0;
}

// The report and palette are cleared before Section(), whose callbacks fill them; clearing them
// later would wipe the header just delivered.
void PageStream::StartSection() {
    session_.Open(fileId_);
    opened_ = true;
    // The section named as a host names it when it restores a position:
    // VwStreamSection then loads that section's header.
    session_.SetData(SaveBlock{0, 0, static_cast<int16_t>(page_), 0});
    record_.report = pcxhost::PageReport{};
    record_.report.index = page_;
    record_.palette = pcxhost::Palette{};
    session_.Section();
    row_ = 0;
    ended_ = false;
    if (record_.report.layout)
        line_.assign(record_.report.layout->LineBytes(), 0);
}

// Relies on the layout an earlier section start left in the record. `row` must be the row at which
// `block` was saved, since it is taken over as it stands.
void PageStream::Restore(const SaveBlock &block, uint32_t row) {
    if (!opened_) {
        session_.Open(fileId_);
        opened_ = true;
    }
    if (record_.report.layout)
        line_.assign(record_.report.layout->LineBytes(), 0);
    session_.SetData(block);
    session_.Seek();
    row_ = row;
    ended_ = false;
}

void PageStream::ReadTo(uint32_t end, const RowSink &sink) {
    end = std::min(end, height());
    sink_ = &sink;
    while (row_ < end && !ended_ && !record_.linesRefused) {
        // Stops at the next multiple of 64 or at `end`: from row 70 with end 200, the spans stop
        // at 128, 192 and 200.
        stopAt_ = std::min(end, (row_ / kCheckpointRows + 1) * kCheckpointRows);
        const uint32_t before = row_;
        session_.Read();
        if (row_ == before)
            break; // the module gave no line step: nothing more to be had
        if (row_ % kCheckpointRows == 0 && row_ < height())
            SaveCheckpoint();
    }
    sink_ = nullptr;
}

// Row 128 goes to entry 2; entries skipped on the way stay empty, and one already saved is kept.
void PageStream::SaveCheckpoint() {
    const size_t index = row_ / kCheckpointRows;
    if (record_.checkpoints.size() <= index)
        record_.checkpoints.resize(index + 1);
    if (record_.checkpoints[index])
        return;
    session_.Tell();
    record_.checkpoints[index] = session_.GetData();
}

// With row_ and stopAt_ both 0 no line has been asked for, so the abort is only counted; otherwise
// linesRefused ends ReadTo()'s loop.
void PageStream::OnAbort(uint32_t) {
    if (row_ > 0 || stopAt_ > 0)
        record_.linesRefused = true;
    else
        ++record_.report.aborts;
}

void PageStream::OnBitmapHeader(const BitmapHeader &header) {
    record_.report.header = header;
    record_.report.layout = pcxhost::LayoutOf(header);
}

void PageStream::OnPaletteBegin() { record_.palette = pcxhost::Palette{}; }

void PageStream::OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) {
    pcxhost::Palette &palette = record_.palette;
    if (palette.delivered == palette.entries.size())
        return;
    palette.entries[palette.delivered++] = pcxhost::Rgb{red, green, blue};
    record_.report.paletteEntries = palette.delivered;
}

void PageStream::OnScanLine(const uint8_t *line) {
    if (row_ >= height() || line_.empty())
        return;
    std::memcpy(line_.data(), line, line_.size());
    stepHadLine_ = true;
}

// A line step that brought no line (the input had ended) gives a blank row,
// so that every row stays at its own line, as pcxconv writes it.
uint32_t PageStream::OnBreak(uint32_t code, uint32_t) {
    if (row_ < height() && !line_.empty()) {
        if (!stepHadLine_)
            std::fill(line_.begin(), line_.end(), uint8_t{0});
        // Set once, before row_ advances: if the input ends during row 27, rows 0 to 26 are whole
        // and the value is 27.
        if (!record_.wholeRows && session_.GetData().endOfInput != 0)
            record_.wholeRows = row_;
        const pcxhost::PixelLayout &layout = *record_.report.layout;
        // Rows read again after a Restore() lie below rowsCounted, so none is counted twice.
        if (row_ == record_.rowsCounted && layout.kind == pcxhost::PixelKind::Palette) {
            record_.pixelsBeyondPalette += pcxhost::PixelsBeyondPalette(layout, record_.palette, line_.data());
            ++record_.rowsCounted;
        }
        if (sink_ != nullptr)
            (*sink_)(row_, line_.data());
        ++row_;
    }
    stepHadLine_ = false;
    ended_ = code != BreakLine;
    return ended_ || row_ >= stopAt_ ? 1 : 0;
}

} // namespace pcxpages
