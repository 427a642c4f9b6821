// The module driven over one page: its header and palette from the
// section start, then its lines in order, with positions saved every
// kCheckpointRows rows so that an earlier row is reached again from the
// nearest one instead of from the page's start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/image_sink.h"
#include "pcxfilter/hostkit/session.h"

namespace pcxpages {

inline constexpr uint32_t kCheckpointRows = 64;

// What the document knows of one page, gathered across its streams.
struct PageRecord {
    pcxhost::PageReport report; // header, layout, palette entries, aborts
    pcxhost::Palette palette;
    // Saved positions: entry k at row k * kCheckpointRows (entry 0 unused:
    // the page's start is its section start).
    std::vector<std::optional<SaveBlock>> checkpoints;
    std::optional<uint32_t> wholeRows; // once a read met the end of the input
    uint32_t rowsCounted = 0;          // rows whose palette indexes were counted
    uint64_t pixelsBeyondPalette = 0;
    bool linesRefused = false;     // the module aborted while decoding lines
    std::string problem, warnings; // as the page's info last said them
};

// Where rows go: called for each row with the line the module gave (or a
// blank one).
using RowSink = std::function<void(uint32_t row, const uint8_t *line)>;

class PageStream : public pcxhost::OutputHandler {
public:
    PageStream(const pcxhost::EntryRoutines &routines, HostFile *file, uint16_t fileId, int page, PageRecord &record);

    bool ok() const { return session_.ok(); }
    int page() const { return page_; }
    uint32_t row() const { return row_; }

    // The page's section start: header and palette into the record.
    void StartSection();
    // Back to a saved position of the page (on this stream or a fresh one).
    void Restore(const SaveBlock &block, uint32_t row);
    // Decodes rows up to `end` (at most the height), each to `sink`.
    void ReadTo(uint32_t end, const RowSink &sink);

    void OnSectionKind(uint32_t, uint32_t, uint32_t) override {}
    void OnAbort(uint32_t code) override;
    void OnBitmapHeader(const BitmapHeader &header) override;
    void OnPaletteBegin() override;
    void OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) override;
    void OnPaletteEnd() override {}
    void OnScanLine(const uint8_t *line) override;
    uint32_t OnBreak(uint32_t code, uint32_t zero) override;

private:
    uint32_t height() const;
    void SaveCheckpoint();

    pcxhost::Session session_;
    uint16_t fileId_;
    int page_;
    PageRecord &record_;
    bool opened_ = false;
    uint32_t row_ = 0;    // the next row the module hands over
    uint32_t stopAt_ = 0; // OnBreak stops the read at this row
    bool ended_ = false;  // the section's last break came
    bool stepHadLine_ = false;
    std::vector<uint8_t> line_;
    const RowSink *sink_ = nullptr;
};

} // namespace pcxpages
