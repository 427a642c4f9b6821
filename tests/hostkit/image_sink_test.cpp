// The image sink driven by the module over whole files: pages as a host sees
// them, and what it does with a file that is cut short, a palette that runs
// out, a header it cannot show or a writer that fails; the headers alone,
// as the module reports them and as the file stores them.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "pcxfilter/hostkit/image_sink.h"
#include "pcxfilter/hostkit/resolution.h"
#include "pcxfilter/hostkit/stored_headers.h"
#include "testkit/memory_file.h"
#include "standins/hostcore/host_core.h"
#include "testkit/image_writer.h"
#include "testkit/module_loader.h"

namespace {

using pcxhost::PageFormat;
using pcxhost::PageReport;
using pcxtest::Bytes;

// A writer that keeps what it is given, and can fail at a chosen line.
class KeptPage : public pcxhost::PageWriter {
public:
    // Set by Begin; WriteLine takes the length of each line from it.
    PageFormat format{};
    std::vector<Bytes> lines;
    bool finished = false;
    // Zero-based index of the line to refuse, compared with the number of lines kept so far;
    // SIZE_MAX is out of reach, so a page accepts everything unless a test sets it.
    size_t failAtLine = SIZE_MAX;
    size_t throwAtLine = SIZE_MAX;  // as a writer out of memory does
    pcxtest::MemoryFile *watched = nullptr;  // where the input stood at each line
    std::vector<uint64_t> inputPositions;

    bool Begin(const PageFormat &given) override {
        format = given;
        return true;
    }
    bool WriteLine(const uint8_t *line) override {
        // Both failures are checked before the line is kept, so failAtLine = 1 leaves one line in
        // `lines` and refuses the second.
        if (lines.size() == failAtLine)
            return Fail("disk full");
        if (lines.size() == throwAtLine)
            throw std::bad_alloc();
        // The bytes are copied, so the tests can look at them after the reading has ended.
        // LineBytes comes from the format stored by Begin, which therefore has to run first: a
        // bilevel line of 9 pixels gives 2 bytes.
        lines.emplace_back(line, line + format.layout.LineBytes());
        if (watched != nullptr)
            inputPositions.push_back(watched->position());
        return true;
    }
    bool Finish() override {
        finished = true;
        return true;
    }
};

// Keeps every page's writer and report; can stop after a page.
class Pages : public pcxhost::PageConsumer {
public:
    // Held by pointer, because the sink keeps using the address BeginPage returned and `prepare`
    // may have changed that object; the vector can grow without moving the pages themselves.
    std::vector<std::unique_ptr<KeptPage>> written;
    std::vector<PageReport> ended;
    // Compared with the zero-based page index in EndPage, so 1 stops after the second page and -1
    // matches no page.
    int stopAfter = -1;
    // Runs on each new writer before the sink gets it, which lets a test set a failing line or a
    // watched file in time for the first line.
    std::function<void(KeptPage &)> prepare = [](KeptPage &) {};
    std::optional<pcxhost::Fill> fill;  // of the missing lines; nothing for the kit's default

    // The qualified call reaches the base class's own choice, so a test that leaves `fill` empty
    // checks the kit's default and not a copy of it.
    pcxhost::Fill MissingLinesFill(const PageReport &page) const override {
        return fill ? *fill : pcxhost::PageConsumer::MissingLinesFill(page);
    }

    // The returned pointer stays owned by `written`, so the kept lines outlive the reading. Only
    // pages the sink offers get an entry here, so an index into `written` can differ from the
    // index into the report's pages.
    pcxhost::PageWriter *BeginPage(const PageReport &, const PageFormat &) override {
        written.push_back(std::make_unique<KeptPage>());
        prepare(*written.back());
        return written.back().get();
    }
    // The report is kept before the answer is given, so the page that stops the reading is among
    // `ended` too.
    bool EndPage(const PageReport &page) override {
        ended.push_back(page);
        return page.index != stopAfter;
    }
};

// Reads a whole file held in memory. The memory file lives only for this call, so a test that
// needs the input position during or after the reading builds its own and calls ReadImageFile
// directly.
pcxhost::FileReport Read(const Bytes &file, uint16_t fileId, Pages &pages) {
    pcxtest::MemoryFile memory(file);
    return pcxhost::ReadImageFile(pcxtest::Routines(), memory.hostFile(), fileId, pages);
}

// One number per pixel, holding the bits of all its planes together: 0x0102 fills two planes of 8
// bits with two different bytes.
std::vector<std::vector<uint32_t>> Rows(int width, int height, uint32_t value) {
    return std::vector<std::vector<uint32_t>>(size_t(height), std::vector<uint32_t>(size_t(width), value));
}

// All pixels are 1, which is white, so complete bytes of a line come out as 0xFF and no pixel
// counts as ink.
Bytes Bilevel(int width, int height) { return pcxtest::PcxFile(pcxtest::MakePcxImage(width, height, 1, 1, Rows(width, height, 1))); }

// Two sections of different kinds in one DCX file show that format, lines and palette belong to
// their own page. Nine white pixels make 0xFF and then 0x80, one bit in the second byte; four
// 8-bit pixels make four bytes.
TEST(ImageSink, HandsEveryLineOfEveryPageToItsWriter) {
    const Bytes first = Bilevel(9, 3);
    pcxtest::PcxImage second = pcxtest::MakePcxImage(4, 2, 1, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // 768 bytes are 256 entries of three. Filling them with 7 makes even entry 255 recognisable,
    // so the check below shows that the palette was delivered to its end.
    std::array<uint8_t, 768> trailer{};
    trailer.fill(7);
    second.trailer = trailer;
    Pages pages;
    const pcxhost::FileReport report = Read(pcxtest::DcxFile({first, pcxtest::PcxFile(second)}), FileIdDcx, pages);
    EXPECT_EQ(report.formatName, "DCX");
    ASSERT_EQ(report.pages.size(), 2u);
    ASSERT_EQ(pages.written.size(), 2u);
    EXPECT_EQ(pages.written[0]->lines, (std::vector<Bytes>(3, Bytes{0xFF, 0x80})));
    EXPECT_EQ(pages.written[1]->lines, (std::vector<Bytes>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_EQ(pages.written[1]->format.palette.delivered, 256u);
    EXPECT_EQ(pages.written[1]->format.palette.entries[255], (pcxhost::Rgb{7, 7, 7}));
    for (const auto &page : pages.written)
        EXPECT_TRUE(page->finished);
    for (const PageReport &page : report.pages) {
        EXPECT_FALSE(page.Unreadable());
        EXPECT_FALSE(page.Truncated());
    }
}

// A sink or module that read the whole file first would deliver the same lines, so the test
// watches how far the input had got when each line arrived.
TEST(ImageSink, StreamsLinesAsTheModuleReadsThem) {
    const uint32_t kb = 2;
    // The option is global to the module, so it stays in force for later readings until it is
    // cleared.
    UTSetGlobalOption(OptionReadBufferKb, &kb, sizeof kb);
    std::vector<uint32_t> ramp(200);
    // Neighbouring values differ and all stay below 192, where PCX run counts begin, so every
    // pixel takes one byte in the file. The 400 lines then fill 80,000 bytes, far more than the
    // read buffer.
    for (size_t x = 0; x < ramp.size(); ++x)
        ramp[x] = x % 100;  // no runs: 200 bytes a line
    const pcxtest::PcxImage image =
        pcxtest::MakePcxImage(200, 400, 1, 8, std::vector<std::vector<uint32_t>>(400, ramp));
    const Bytes file = pcxtest::PcxFile(image);
    pcxtest::MemoryFile memory(file);
    Pages pages;
    // The lambda refers to `memory`, which has to outlive the reading; the position is then
    // recorded at every line.
    pages.prepare = [&](KeptPage &page) { page.watched = &memory; };
    pcxhost::ReadImageFile(pcxtest::Routines(), memory.hostFile(), FileIdPcx, pages);
    // Cleared before the assertions, because a failing ASSERT leaves the test at once and the
    // small buffer would remain set for the tests after it.
    UTClearGlobalOption(OptionReadBufferKb);
    ASSERT_EQ(pages.written.size(), 1u);
    ASSERT_EQ(pages.written[0]->inputPositions.size(), 400u);
    // 4096 bytes are two buffers of 2 KB, a small part of the 80,000 bytes of lines.
    EXPECT_LE(pages.written[0]->inputPositions[0], 4096u) << "the first line came before the file was read";
}

// A line of 16 white pixels is two equal bytes, stored as one pair of count and value, so the
// whole file has 128 + 10 * 2 = 148 bytes.
TEST(ImageSink, FillsTheLinesOfACutFileAndSaysHowManyCameWhole) {
    const Bytes whole = Bilevel(16, 10);  // 128 header bytes, then a run pair a line
    struct Case {
        size_t length;
        uint32_t delivered, whole;
    };
    // A line whose first read meets the end is still delivered, filled.
    for (const Case c : {Case{128 + 2 * 6, 7, 6}, Case{128 + 2 * 6 + 1, 7, 6}, Case{whole.size() - 1, 10, 9}}) {
        // The first cut falls between lines: six are whole and the seventh is delivered without
        // any data. The second leaves the seventh line its count byte but no value, with the same
        // result. The third takes only the last value byte, so all ten lines are delivered and
        // nine are whole.
        Pages pages;
        const pcxhost::FileReport report = Read(pcxtest::Truncated(whole, c.length), FileIdPcx, pages);
        const PageReport &page = report.pages.at(0);
        EXPECT_EQ(page.linesDelivered, c.delivered) << c.length << " bytes";
        EXPECT_EQ(page.WholeLines(), c.whole) << c.length << " bytes";
        EXPECT_TRUE(page.Truncated());
        EXPECT_FALSE(page.Unreadable());
        const KeptPage &written = *pages.written.at(0);
        ASSERT_EQ(written.lines.size(), 10u) << "every row is written";
        // These rows never came from the module; the sink adds them so that the writer gets the
        // full height. With all 10 delivered the loop has nothing to check.
        for (size_t y = c.delivered; y < 10; ++y)
            EXPECT_EQ(written.lines[y], (Bytes{0xFF, 0xFF})) << "row " << y << " is paper";
        EXPECT_TRUE(written.finished);
    }
}

// A 4 x 4 page cut after its first line, each line one run pair a plane.
Bytes CutAfterTheFirstLine(int planes, int bitsPerPlane, uint32_t value, const std::array<uint8_t, 48> &palette = {}) {
    // Each plane's line takes 2 bytes, so the file ends at 130 bytes for one plane, 134 for three
    // and 136 for four. The header palette lies within the first 128 bytes and survives the cut.
    pcxtest::PcxImage image = pcxtest::MakePcxImage(4, 4, planes, bitsPerPlane, Rows(4, 4, value));
    image.fields.headerPalette = palette;
    return pcxtest::Truncated(pcxtest::PcxFile(image), 128 + size_t(2 * planes));
}

TEST(ImageSink, FillsTheMissingLinesByKindOrAsTheHostAsks) {
    // Sixteen colours, entry 9 the lightest and entry 4 the darkest.
    std::array<uint8_t, 48> palette;
    // The grey of 100 lies between the two marked entries, so exactly one entry is lightest and
    // one is darkest, and the fill's choice can be told from the index written.
    palette.fill(100);
    palette[3 * 9] = palette[3 * 9 + 1] = palette[3 * 9 + 2] = 250;
    palette[3 * 4] = palette[3 * 4 + 1] = palette[3 * 4 + 2] = 3;
    using pcxhost::Fill;
    struct Case {
        const char *page;
        Bytes file;
        std::optional<Fill> fill;
        Bytes missingRow;
    };
    // By default a bilevel page is filled with white, while sixteen-colour and RGB pages are
    // filled with black. A palette page has to be filled with an index: darkest entry 4 gives
    // 0x44, two pixels to a byte, and lightest entry 9 gives 0x99. Four RGB pixels make 12 bytes.
    const Case cases[] = {
        {"bilevel, by default", CutAfterTheFirstLine(1, 1, 1), std::nullopt, {0xF0}},
        {"bilevel, black", CutAfterTheFirstLine(1, 1, 1), Fill::Black, {0x00}},
        {"sixteen colours, by default", CutAfterTheFirstLine(4, 1, 1, palette), std::nullopt, {0x44, 0x44}},
        {"sixteen colours, white", CutAfterTheFirstLine(4, 1, 1, palette), Fill::White, {0x99, 0x99}},
        {"rgb, by default", CutAfterTheFirstLine(3, 8, 1), std::nullopt, Bytes(12, 0x00)},
        {"rgb, white", CutAfterTheFirstLine(3, 8, 1), Fill::White, Bytes(12, 0xFF)},
    };
    for (const Case &c : cases) {
        Pages pages;
        pages.fill = c.fill;
        const pcxhost::FileReport report = Read(c.file, FileIdPcx, pages);
        ASSERT_TRUE(report.pages.at(0).Truncated()) << c.page;
        const KeptPage &written = *pages.written.at(0);
        ASSERT_EQ(written.lines.size(), 4u) << c.page;
        // The last row is checked and not the second, since the module can still deliver the line
        // at which the data ends, as the test of the cut file shows.
        Bytes last = written.lines[3];
        // Four bilevel pixels use only the upper half of their byte. The other layouts fill their
        // bytes completely: two for 4-bit indices and twelve for RGB.
        if (written.format.layout.kind == pcxhost::PixelKind::Bilevel)
            last[0] &= 0xF0;  // the bits behind the last pixel are no pixel's
        EXPECT_EQ(last, c.missingRow) << c.page;
    }
}

// 3 + 9 = 12. Nine pixels leave seven bits of the second byte unused, and these must not be
// counted, whatever they hold.
TEST(ImageSink, CountsTheInkOfBilevelLines) {
    // 1 is white: 3 black pixels on the first line, all 9 on the second.
    const pcxtest::PcxImage image =
        pcxtest::MakePcxImage(9, 2, 1, 1, {{1, 0, 1, 0, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}});
    Pages pages;
    EXPECT_EQ(Read(pcxtest::PcxFile(image), FileIdPcx, pages).pages.at(0).inkPixels, 12u);
}

// With 16 entries the last valid index is 15, so 16 and 200 are counted and 0 and 15 are not. The
// count is only reported: the line is still written, and the entries not delivered are black.
TEST(ImageSink, CountsPixelsBeyondTheDeliveredPalette) {
    // Version 3 gives an 8-bit image the built-in 16 colours.
    pcxtest::PcxImage image = pcxtest::MakePcxImage(4, 1, 1, 8, {{0, 15, 16, 200}});
    image.fields.version = 3;
    Pages pages;
    const pcxhost::FileReport report = Read(pcxtest::PcxFile(image), FileIdPcx, pages);
    EXPECT_EQ(report.pages.at(0).paletteEntries, 16u);
    EXPECT_EQ(report.pages.at(0).pixelsBeyondPalette, 2u);
    EXPECT_EQ(pages.written.at(0)->format.palette.entries[200], (pcxhost::Rgb{0, 0, 0}));
    EXPECT_EQ(pages.written.at(0)->lines.size(), 1u);
}

TEST(ImageSink, ShowsNothingOfPagesItCannotShowAndGoesOnToTheNext) {
    pcxtest::PcxFields rejected;
    // The tests' valid headers carry 10 here; any other value makes the module reject the section.
    rejected.manufacturer = 11;
    pcxtest::PcxImage noLines = pcxtest::MakePcxImage(8, 4, 1, 1, Rows(8, 4, 0));
    noLines.fields.yMax = -1;  // height 0: the module ends the section after 65,536 line steps
    pcxtest::PcxImage twoPlanes = pcxtest::MakePcxImage(3, 2, 2, 8, Rows(3, 2, 0x0102));  // aborts every line
    // The readable page comes last, so it is reached only if none of the three bad sections ends
    // the reading.
    const Bytes file = pcxtest::DcxFile({pcxtest::PcxHeader(rejected), pcxtest::PcxFile(noLines),
                                         pcxtest::PcxFile(twoPlanes), Bilevel(8, 2)});
    Pages pages;
    const pcxhost::FileReport report = Read(file, FileIdDcx, pages);
    ASSERT_EQ(report.pages.size(), 4u);
    // A rejected section still gets a report, with a header that was never filled in, so the page
    // numbers stay those of the file.
    EXPECT_EQ(report.pages[0].header.kind, 0u);
    EXPECT_EQ(report.pages[0].aborts, 1u);
    EXPECT_EQ(report.pages[1].height(), 0);
    EXPECT_EQ(report.pages[1].lineSteps, 65536u);
    // One abort for each of the page's two lines.
    EXPECT_EQ(report.pages[2].aborts, 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(report.pages[i].Unreadable()) << "page " << i + 1;
    EXPECT_FALSE(report.pages[3].Unreadable());
    // Only the two-plane page looked readable when it began; its writer is
    // left unfinished once the module aborts its lines.
    ASSERT_EQ(pages.written.size(), 2u);
    // `written` counts offered pages only: entry 0 is the third section and entry 1 the fourth.
    EXPECT_FALSE(pages.written[0]->finished);
    EXPECT_TRUE(pages.written[0]->lines.empty());
    EXPECT_EQ(pages.written[1]->lines, (std::vector<Bytes>(2, Bytes{0xFF})));
}

TEST(ImageSink, StopsWhenTheConsumerOrTheWriterSaysSo) {
    const Bytes file = pcxtest::DcxFile({Bilevel(8, 3), Bilevel(8, 3), Bilevel(8, 3)});
    Pages stopping;
    stopping.stopAfter = 1;
    // Pages 0 and 1 are reported; EndPage answers false for page 1, so the third is never begun.
    EXPECT_EQ(Read(file, FileIdDcx, stopping).pages.size(), 2u);

    Pages failing;
    // The first line is accepted and the second refused. A failed write ends the whole reading,
    // not just its page, so one report comes back for a file of three sections.
    failing.prepare = [](KeptPage &page) { page.failAtLine = 1; };
    const pcxhost::FileReport report = Read(file, FileIdDcx, failing);
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_EQ(report.pages[0].writeError, "disk full");
    EXPECT_FALSE(failing.written[0]->finished);

    // An exception stays on the host's side of the module and fails the
    // page as a refusal does.
    Pages throwing;
    throwing.prepare = [](KeptPage &page) { page.throwAtLine = 1; };
    const pcxhost::FileReport thrown = Read(file, FileIdDcx, throwing);
    ASSERT_EQ(thrown.pages.size(), 1u);
    EXPECT_EQ(thrown.pages[0].writeError, "out of memory");
    EXPECT_FALSE(throwing.written[0]->finished);
}

}  // namespace

namespace {

// A consumer that would show every page, to tell that no page is offered.
class Offered : public pcxhost::PageConsumer {
public:
    // Counts the offers, so that a single call to BeginPage shows up in the test.
    int begun = 0;
    std::vector<PageReport> ended;
    pcxhost::PageWriter *BeginPage(const PageReport &, const PageFormat &) override {
        ++begun;
        return nullptr;
    }
    // Never asks to stop, so the reading ends only with the file or at a limit.
    bool EndPage(const PageReport &page) override {
        ended.push_back(page);
        return true;
    }
};

// Each section's header and palette as the whole reading reports them, and
// not a line: pages that can be shown, one whose header is rejected and one
// that aborts only as its lines are decoded.
TEST(SectionHeaders, ReportWhatTheWholeReadingReportsWithoutALine) {
    pcxtest::PcxImage photo = pcxtest::MakePcxImage(4, 3, 1, 8, Rows(4, 3, 7));
    // The entries are all zero, which is enough because only their number is compared.
    photo.trailer.emplace();
    pcxtest::PcxFields rejected;
    rejected.manufacturer = 11;
    const Bytes file = pcxtest::DcxFile({pcxtest::PcxFile(photo), pcxtest::PcxHeader(rejected),
                                         pcxtest::PcxFile(pcxtest::MakePcxImage(3, 2, 2, 8, Rows(3, 2, 0x0102))),
                                         Bilevel(8, 2)});
    Pages whole;
    const pcxhost::FileReport read = Read(file, FileIdDcx, whole);
    // The headers are read from a memory file of their own, starting at the beginning like the one
    // inside Read.
    pcxtest::MemoryFile memory(file);
    Offered offered;
    const pcxhost::FileReport headers =
        pcxhost::ReadSectionHeaders(pcxtest::Routines(), memory.hostFile(), FileIdDcx, 4, offered);
    ASSERT_EQ(headers.pages.size(), 4u);
    ASSERT_EQ(read.pages.size(), 4u);
    EXPECT_EQ(headers.formatName, "DCX");
    for (size_t i = 0; i < 4; ++i) {
        // Comparing the whole record byte by byte also covers fields that no test names, so a
        // header field that only one of the two readings fills in is noticed.
        EXPECT_EQ(std::memcmp(&headers.pages[i].header, &read.pages[i].header, sizeof(BitmapHeader)), 0) << i;
        EXPECT_EQ(headers.pages[i].paletteEntries, read.pages[i].paletteEntries) << i;
        EXPECT_EQ(headers.pages[i].linesDelivered, 0u) << i;
        EXPECT_EQ(headers.pages[i].lineSteps, 0u) << i;
    }
    EXPECT_EQ(headers.pages[0].paletteEntries, 256u) << "the trailer palette, read from behind the lines";
    // The rejected header aborts in both readings. The two-plane page differs: its two aborts in
    // the whole reading come from decoding lines, which does not happen here.
    EXPECT_EQ(headers.pages[1].aborts, 1u);
    EXPECT_EQ(headers.pages[2].aborts, 0u) << "its lines are never decoded";
    EXPECT_EQ(offered.begun, 0);
    // Checked before the limited reading below, which uses the same consumer and adds to its
    // `ended`.
    EXPECT_EQ(offered.ended.size(), 4u);

    pcxtest::MemoryFile again(file);
    pcxhost::ReadLimits limits;
    limits.pages = 2;
    const pcxhost::FileReport limited =
        pcxhost::ReadSectionHeaders(pcxtest::Routines(), again.hostFile(), FileIdDcx, 4, offered, limits);
    EXPECT_EQ(limited.pages.size(), 2u);
    ASSERT_TRUE(limited.limitStop);
    // The index of the first page left unread: with a limit of 2, pages 0 and 1 are reported and
    // the stop is at page 2.
    EXPECT_EQ(limited.limitStop->pageIndex, 2);
}

TEST(StoredHeaders, ReadsEachPagesHeaderTheFileSizeAndWhereAHeaderIsCut) {
    pcxtest::PcxFields fields = pcxtest::PcxGeometry(8, 2, 3, 1);
    fields.hDpi = 300;
    const Bytes page = pcxtest::PcxHeader(fields);
    // The directory takes 16 bytes: the identifier, two offsets and the closing 0, four bytes
    // each. The first header thus starts at 16 and the second at 16 + 128 = 144, with only 40 of
    // its bytes left.
    const Bytes dcx = pcxtest::DcxFile({page, pcxtest::Truncated(page, 40)});
    pcxtest::MemoryFile memory(dcx);
    const pcxhost::StoredFile stored = pcxhost::ReadStoredFile(memory.hostFile(), FileIdDcx, 100);
    EXPECT_EQ(stored.size, dcx.size());
    ASSERT_EQ(stored.pages.size(), 2u);
    EXPECT_EQ(stored.pages[0].offset, 16u);
    ASSERT_TRUE(stored.pages[0].pcx);
    EXPECT_EQ(stored.pages[0].pcx->manufacturer, 10);
    EXPECT_EQ(stored.pages[0].pcx->planes, 3);
    EXPECT_EQ(stored.pages[0].pcx->hDpi, 300);
    EXPECT_EQ(stored.pages[1].offset, 16u + 128u);
    // A cut header is not parsed in part: the page keeps its offset and the number of bytes found,
    // but has no fields.
    EXPECT_FALSE(stored.pages[1].pcx);
    EXPECT_EQ(stored.pages[1].headerBytes, 40u);
    EXPECT_EQ(memory.position(), 0u) << "back at the start";

    // 30 pixels * 3 planes * 20 rows = 1800 bytes of samples; their values do not matter, since
    // only the header is read back.
    const Bytes snap = pcxtest::SnapshotFile(pcxtest::SnapshotGeometry(30, 20, 3, 8), Bytes(30 * 3 * 20, 0));
    pcxtest::MemoryFile snapshotFile(snap);
    const pcxhost::StoredFile snapshot = pcxhost::ReadStoredFile(snapshotFile.hostFile(), FileIdSnapshot, 1);
    ASSERT_EQ(snapshot.pages.size(), 1u);
    ASSERT_TRUE(snapshot.pages[0].snapshot);
    EXPECT_TRUE(snapshot.pages[0].snapshot->hasSignature);
    EXPECT_EQ(snapshot.pages[0].snapshot->width, 30);
    EXPECT_EQ(snapshot.pages[0].snapshot->height, 20);
    EXPECT_EQ(snapshot.pages[0].snapshot->planes, 3);
    EXPECT_EQ(snapshot.pages[0].snapshot->bitsPerPlane, 8);

    // Both ends of the range, 1 and 10000, are accepted. The field is a signed 16-bit number, so
    // negative values can occur and have to be refused as well.
    for (const auto &[dpi, plausible] : std::vector<std::pair<int16_t, bool>>{
             {0, false}, {1, true}, {300, true}, {10000, true}, {10001, false}, {-300, false}})
        EXPECT_EQ(pcxhost::PlausibleDpi(dpi), plausible) << dpi;
}

TEST(StoredHeaders, DcxPageOffsetsEndAtTheFirstZeroTheLastWholeEntryOrTheMostPages) {
    // A DCX file's first bytes: the identifier and these directory entries.
    const auto directory = [](std::vector<uint32_t> entries) {
        entries.insert(entries.begin(), pcxhost::kDcxIdentifier);
        Bytes bytes;
        // Each entry is stored least significant byte first, so 16 becomes the bytes 16, 0, 0, 0.
        for (const uint32_t entry : entries)
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<uint8_t>(entry >> shift));
        return bytes;
    };
    struct Case {
        const char *name;
        Bytes bytes;
        size_t count;
        size_t mostPages;
        std::vector<uint64_t> offsets;
    };
    // The offset 0x80000000 would turn negative in a signed 32-bit number, and the 99 behind the 0
    // must not be taken for a page.
    const Bytes three = directory({16, 0x80000000u, 4000, 0, 99});
    // `count` limits how many of the bytes may be looked at. 4 + 4 + 3 = 11 bytes hold the
    // identifier, one entry and three quarters of the next, so only 16 is returned; 7 bytes hold
    // no whole entry.
    const std::vector<Case> cases = {
        {"up to the first 0", three, three.size(), 100, {16, 0x80000000u, 4000}},
        {"at most the pages asked for", three, three.size(), 2, {16, 0x80000000u}},
        {"a cut entry is none", three, 4 + 4 + 3, 100, {16}},
        {"no whole entry", three, 7, 100, {}},
        {"a first entry of 0", directory({0, 16}), 12, 100, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pcxhost::DcxPageOffsets(c.bytes.data(), c.count, c.mostPages), c.offsets) << c.name;
}

}  // namespace
