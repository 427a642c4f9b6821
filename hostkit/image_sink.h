// The host's image sink: the module's output calls for each section (its
// header, palette, lines, breaks and aborts) gathered into one stream of
// pages.  Lines go to the page's writer as they arrive, so memory stays at a
// few lines whatever the image's height.  ReadImageFile drives the module
// through a whole file as a host does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/output_handler.h"
#include "pcxfilter/hostkit/page_writer.h"
#include "pcxfilter/hostkit/read_limits.h"

namespace pcxhost {

// What the host learnt about one section.
struct PageReport {
    int index = 0;               // from 0
    BitmapHeader header{};       // as reported; all zero for a rejected header
    std::optional<PixelLayout> layout;
    uint32_t paletteEntries = 0;  // entries delivered
    uint32_t aborts = 0;          // OutAbort calls, header and lines
    uint32_t lineSteps = 0;       // breaks received
    uint32_t linesDelivered = 0;  // OutScanLine calls within the height
    bool inputEnded = false;      // a read met the end of the input
    uint64_t pixelsBeyondPalette = 0;
    uint64_t inkPixels = 0;       // black pixels of a bilevel page's lines delivered
    std::string writeError;       // why the page's writer failed

    int32_t height() const { return header.imageHeight; }
    // The module reported the image as unreadable, or it announced nothing a
    // host can show (kind 0, a depth that does not go with the kind, a width
    // or height below 1).
    bool Unreadable() const { return aborts > 0 || !layout || height() < 1; }
    // Lines delivered whole: the one during which the input ran out was
    // delivered, its missing bytes filled, but is not whole.
    uint32_t WholeLines() const { return linesDelivered - (inputEnded && linesDelivered > 0 ? 1 : 0); }
    bool Truncated() const { return !Unreadable() && WholeLines() < static_cast<uint32_t>(height()); }
    // The page a resolution is chosen for (ChoosePageDpi); of a readable page.
    PageShape Shape() const {
        return PageShape{layout->kind, layout->width, static_cast<uint32_t>(height())};
    }
};

class PageConsumer {
public:
    virtual ~PageConsumer() = default;
    // A section a host can show begins, its palette complete: the writer for
    // its lines, or null to let them pass.  The writer lives until EndPage.
    virtual PageWriter *BeginPage(const PageReport &page, const PageFormat &format) = 0;
    // The resolution the page's writer is given, asked before BeginPage;
    // the module does not report one, so a host that reads the stored
    // headers (ChoosePageDpi) or has its own says it here.
    virtual std::optional<Resolution> PageResolution(const PageReport &) const { return std::nullopt; }
    // What the lines a cut page lacks are filled with, asked before
    // BeginPage of a page that can be shown.
    virtual Fill MissingLinesFill(const PageReport &page) const { return DefaultFill(page.layout->kind); }
    // Whether ReadSectionHeaders reads the lines of the page as well, for
    // what they tell (its ink); they go to no writer.
    virtual bool ReadsLines(const PageReport &) const { return false; }
    // Every section ends here, shown or not.  False ends the file's reading.
    virtual bool EndPage(const PageReport &page) = 0;
};

class ImageSink : public OutputHandler {
public:
    explicit ImageSink(PageConsumer &consumer) : consumer_(consumer) {}

    // Before VwStreamSection for section `index`.
    void StartSection(int index);
    // After VwStreamSection: opens the page's writer when it can be shown.
    void SectionReported();
    // A section break has come, or the reading has to stop.
    bool SectionEnded() const { return sectionEnded_ || stopped_; }
    bool MoreSections() const { return !stopped_ && lastBreak_ == BreakSection; }
    // After the section's reading, with the SaveBlock's end-of-input flag.
    // Fills the lines that never came, finishes the writer and tells the
    // consumer; false when the file's reading has to stop.
    bool EndSection(bool inputEnded);
    const PageReport &page() const { return page_; }

    void OnSectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2) override;
    void OnAbort(uint32_t code) override;
    void OnBitmapHeader(const BitmapHeader &header) override;
    void OnPaletteBegin() override;
    void OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) override;
    void OnPaletteEnd() override;
    void OnScanLine(const uint8_t *line) override;
    uint32_t OnBreak(uint32_t code, uint32_t zero) override;

private:
    void Write(const uint8_t *line);
    void WriterFailed();
    void StopWriting(const std::string &reason);

    PageConsumer &consumer_;
    PageReport page_;
    PageFormat format_{};
    PageWriter *writer_ = nullptr;
    std::vector<uint8_t> blankLine_;
    bool stepHadLine_ = false;
    bool sectionEnded_ = false;
    bool stopped_ = false;
    uint32_t lastBreak_ = 0;
};

struct FileReport {
    bool started = false;    // the module gave an instance and a reader
    std::string formatName;  // from OpenInfo; empty for an unknown file id
    std::vector<PageReport> pages;      // those read, up to a limit's stop
    std::optional<LimitStop> limitStop;  // the limit that ended the reading
};

// Reads the file as a host does: VwStreamSection for each section, then
// VwStreamRead until its break says the section ended; on to the next
// section after BreakSection.  A section whose height is below 1 is read
// through to its break (the module gives it within 65,536 line steps) and
// shown nowhere.  A page beyond `limits` is not read: the reading ends at
// its header, with the limit in the report.
FileReport ReadImageFile(const EntryRoutines &routines, HostFile *file, uint16_t fileId, PageConsumer &consumer,
                         const ReadLimits &limits = ReadLimits{});

// What the module says of each section without decoding a line: its
// header and palette through VwStreamSection alone, for sections 0 to
// `sections` - 1 (a DCX file's count comes from its directory, as
// ReadStoredFile reads it).  The consumer's EndPage is told of each; no
// writer is asked for, and the reports say nothing of lines.  The limits
// stop the reading as in ReadImageFile, so that both agree on the pages.
// The lines of a page the consumer's ReadsLines asks for are read too.
FileReport ReadSectionHeaders(const EntryRoutines &routines, HostFile *file, uint16_t fileId, int sections,
                              PageConsumer &consumer, const ReadLimits &limits = ReadLimits{});

}  // namespace pcxhost
