// Saving a position with VwStreamTell + VwGetData and returning to it with
// VwSetData + VwStreamSeek, on the same stream and on a fresh one.
#include <gtest/gtest.h>

#include <functional>

#include "tests/decode/decode_support.h"
#include "testkit/module_loader.h"
#include "testkit/opened_stream.h"

namespace {

using pcxtest::EventKind;
using pcxtest::Bytes;
using pcxtest::Events;
using Breaks = std::vector<uint32_t>;

pcxtest::PcxImage Image(int planes, int bits, int width, int height, int seed) {
    std::vector<std::vector<uint32_t>> pixels(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y].push_back(uint32_t((x / 2) * 5 + y * 3 + seed) & ((1u << (planes * bits)) - 1));
    return pcxtest::MakePcxImage(width, height, planes, bits, pixels);
}

pcxtest::PcxImage WithTrailer(pcxtest::PcxImage image) {
    image.trailer = pcxtest::TrailerColours();
    return image;
}

Bytes SnapshotFile() {
    const pcxtest::SnapshotFields fields = pcxtest::SnapshotGeometry(9, 3, 4, 1);
    Bytes data;
    for (int i = 0; i < 3 * 4 * 2; ++i)
        data.push_back(uint8_t(37 * i + 11));
    return pcxtest::SnapshotFile(fields, data);
}

// A stream over its own copy of the file, with a host that stops after
// every break, so each VwStreamRead is one line step.
struct Stream : pcxtest::OpenedStream {
    Stream(const Bytes &bytes, uint16_t fileId) : OpenedStream(bytes, fileId) {
        host.breakAnswer = [](uint32_t) { return 1u; };
    }
};

struct Step {
    bool startsSection;
    Events sectionEvents;  // what VwStreamSection reported before the step
    Events events;         // the step's line and break
    SaveBlock after;       // the position saved after the step
    BitmapHeader header;   // kept with it: the host sizes lines by it
};

// The first pass: every section started and read line by line, a position
// saved after each line step.
// The line steps a first pass of `file` can take: the heights of its
// sections, read from the headers here rather than through the module, so
// that a fault in the read loop fails the pass at once instead of looping.
size_t LineStepsIn(const Bytes &file, uint16_t fileId) {
    const auto word = [&](size_t at) { return size_t(file[at] | file[at + 1] << 8); };
    const auto pcxHeight = [&](size_t header) { return (word(header + 10) - word(header + 6) + 1) & 0xFFFF; };
    if (fileId == FileIdSnapshot)
        return word(4);
    if (fileId == FileIdPcx)
        return pcxHeight(0);
    size_t steps = 0;
    for (size_t entry = 4;; entry += 4) {
        const size_t page = word(entry) | word(entry + 2) << 16;
        if (page == 0)
            return steps;
        steps += page + 12 <= file.size() ? pcxHeight(page) : 1;
    }
}

std::vector<Step> FirstPass(Stream &stream, size_t lineSteps) {
    std::vector<Step> steps;
    for (bool startSection = true; startSection;) {
        Step step{true, {}, {}, {}, {}};
        stream.session.Section();
        step.sectionEvents = stream.Take();
        for (;;) {
            stream.session.Read();
            step.events = stream.Take();
            stream.session.Tell();
            step.after = stream.session.GetData();
            step.header = stream.host.LastHeader();
            steps.push_back(step);
            if (steps.size() > lineSteps) {
                ADD_FAILURE() << "more line steps than the file's " << lineSteps << " lines";
                return steps;
            }
            step = Step{false, {}, {}, {}, {}};
            const uint32_t code = steps.back().events.back().a;
            if (code != BreakLine) {
                startSection = code == BreakSection;
                break;
            }
        }
    }
    return steps;
}

// Restores the position saved after step `from` and goes on as the first
// pass did: the host must see the same reports, lines and breaks.
void ExpectSameContinuation(Stream &stream, const std::vector<Step> &steps, size_t from) {
    stream.host.OnBitmapHeader(steps[from].header);
    stream.Take();
    stream.session.SetData(steps[from].after);
    stream.session.Seek();
    EXPECT_TRUE(stream.Take().empty()) << "a seek reports nothing";
    for (size_t next = from + 1; next < steps.size(); ++next) {
        SCOPED_TRACE("step " + std::to_string(next));
        if (steps[next].startsSection) {
            stream.session.Section();
            EXPECT_EQ(stream.Take(), steps[next].sectionEvents);
        }
        stream.session.Read();
        EXPECT_EQ(stream.Take(), steps[next].events);
    }
}

struct RestoreCase {
    const char *name;
    Bytes file;
    uint16_t fileId;
};

std::vector<RestoreCase> RestoreCases() {
    return {
        {"PCX with a trailer palette", pcxtest::PcxFile(WithTrailer(Image(1, 8, 7, 4, 1))), FileIdPcx},
        {"bilevel PCX", pcxtest::PcxFile(Image(1, 1, 21, 4, 5)), FileIdPcx},
        {"Ami Pro Snapshot", SnapshotFile(), FileIdSnapshot},
        {"DCX of three kinds of page",
         pcxtest::DcxFile({pcxtest::PcxFile(Image(1, 1, 20, 3, 2)), pcxtest::PcxFile(WithTrailer(Image(1, 8, 5, 2, 3))),
                           pcxtest::PcxFile(Image(4, 1, 9, 2, 4))}),
         FileIdDcx},
    };
}

// Every block of the first pass, in order, set on the stream that saved it
// (so that on a DCX file each page's blocks come back while the page
// before it is loaded) or on a fresh stream each time (VwLocalUp and
// VwStreamOpen, no section started).
enum class RestoredOn { SameStream, FreshStream };

void ExpectEveryContinuation(RestoredOn on) {
    for (const RestoreCase &c : RestoreCases()) {
        SCOPED_TRACE(c.name);
        Stream first(c.file, c.fileId);
        const std::vector<Step> steps = FirstPass(first, LineStepsIn(c.file, c.fileId));
        ASSERT_GE(steps.size(), 3u);
        for (size_t from = 0; from + 1 < steps.size(); ++from) {
            SCOPED_TRACE("saved after step " + std::to_string(from));
            if (on == RestoredOn::SameStream) {
                ExpectSameContinuation(first, steps, from);
            } else {
                Stream fresh(c.file, c.fileId);
                ExpectSameContinuation(fresh, steps, from);
            }
        }
    }
}

TEST(Restore, SameStreamContinuesAsTheFirstPass) { ExpectEveryContinuation(RestoredOn::SameStream); }

TEST(Restore, FreshStreamContinuesAsTheFirstPass) { ExpectEveryContinuation(RestoredOn::FreshStream); }

// A block saved once the input had ended.  The seek clears the flag, so a
// stream that still holds the section decodes one more line at the end of
// the input, all 255, and then only counts.  A fresh stream loads the header
// from the start of the input (PCX) or through the directory (DCX), as the
// first pass did, and does the same.
TEST(Restore, BlockSavedAtTheEndOfTheInput) {
    const pcxtest::PcxImage image = Image(1, 8, 5, 5, 6);
    const Bytes pcx = pcxtest::PcxFile(image);
    const Bytes cutPcx = pcxtest::Truncated(pcx, pcx.size() - 15);
    const Bytes dcx = pcxtest::DcxFile({pcxtest::PcxFile(Image(1, 1, 8, 1, 0)), pcx});
    const Bytes cutDcx = pcxtest::Truncated(dcx, dcx.size() - 15);
    const struct {
        const char *name;
        Bytes file;
        uint16_t fileId;
        bool fresh;
    } cases[] = {
        {"PCX, same stream", cutPcx, FileIdPcx, false},
        {"PCX, fresh stream", cutPcx, FileIdPcx, true},
        {"DCX, same stream", cutDcx, FileIdDcx, false},
        {"DCX, fresh stream", cutDcx, FileIdDcx, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stream first(c.file, c.fileId);
        const std::vector<Step> steps = FirstPass(first, LineStepsIn(c.file, c.fileId));
        // The step whose line met the end: the last one handing over a line.
        size_t ended = steps.size();
        while (steps[--ended].events.front().kind != EventKind::ScanLine) {
        }
        ASSERT_EQ(steps[ended].after.endOfInput, 1u);
        ASSERT_LT(ended + 1, steps.size());

        Stream fresh(c.file, c.fileId);
        Stream &stream = c.fresh ? fresh : first;
        stream.host.OnBitmapHeader(steps[ended].header);
        stream.session.SetData(steps[ended].after);
        stream.session.Seek();
        stream.Take();
        for (size_t next = ended + 1; next < steps.size(); ++next) {
            stream.session.Read();
            Events expected = steps[next].events;
            if (next == ended + 1)
                expected.insert(expected.begin(), pcxtest::LineEvent(Bytes(5, 0xFF)));
            EXPECT_EQ(stream.Take(), expected) << "step " << next;
        }
    }
}

// Blocks naming a section the file does not have: no crash, and each read
// comes back after at most one round of the 16-bit line count.  A DCX
// directory has no such page; every section of a PCX file has the one
// header at its start, so its line at the block's position (past the end of
// the input) is handed over.
TEST(Restore, BlockWithAnUnknownSectionEndsItsReads) {
    const Bytes pcx = pcxtest::PcxFile(Image(1, 8, 5, 3, 1));
    const Bytes dcx = pcxtest::DcxFile({pcx, pcx});
    const struct {
        const char *name;
        Bytes file;
        uint16_t fileId;
        int16_t section;
        bool fresh;
        int lines;
    } cases[] = {
        // -1 is also what a fresh stream holds as "none loaded": nothing loads.
        {"PCX, section -1, fresh", pcx, FileIdPcx, -1, true, 0},
        {"PCX, section -7, same stream", pcx, FileIdPcx, -7, false, 1},
        {"PCX, section 5, same stream", pcx, FileIdPcx, 5, false, 1},
        {"DCX, section -3, fresh", dcx, FileIdDcx, -3, true, 0},
        {"DCX, section -1, same stream", dcx, FileIdDcx, -1, false, 0},
        {"DCX, section 9, fresh", dcx, FileIdDcx, 9, true, 0},
        {"DCX, section 32767, same stream", dcx, FileIdDcx, 32767, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stream first(c.file, c.fileId);
        FirstPass(first, LineStepsIn(c.file, c.fileId));
        Stream fresh(c.file, c.fileId);
        Stream &stream = c.fresh ? fresh : first;
        stream.Take();
        stream.host.breakAnswer = [](uint32_t code) { return code == BreakLine ? 0u : 1u; };
        stream.session.SetData(SaveBlock{200, 1, c.section, 0});
        stream.session.Seek();
        stream.session.Read();
        const Breaks breaks = stream.host.Breaks();
        ASSERT_FALSE(breaks.empty());
        EXPECT_LE(breaks.size(), 65536u);
        EXPECT_NE(breaks.back(), uint32_t{BreakLine});
        EXPECT_EQ(stream.host.Count(EventKind::ScanLine), c.lines);
        stream.session.Section();  // reporting such a section is just as safe
    }
}

// A DCX read moves a reader that stands before the page's image data to it,
// and leaves one at or behind it where it stands.
TEST(Restore, DcxReadMovesOnlyAReaderBeforeTheImageData) {
    std::vector<std::vector<uint32_t>> pixels(3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            pixels[y].push_back(10 * y + x + 1);  // every byte a literal
    const pcxtest::PcxImage page = pcxtest::MakePcxImage(6, 3, 1, 8, pixels);
    const std::vector<Bytes> pages = {pcxtest::PcxFile(page), pcxtest::PcxFile(Image(1, 1, 8, 1, 0))};
    const uint32_t data = pcxtest::DcxPageOffsets(pages)[0] + 128;
    const struct {
        const char *name;
        SaveBlock block;
        std::vector<Bytes> lines;
    } cases[] = {
        {"at the page's header", {data - 128, 0, 0, 0}, page.lineSpans},
        {"inside the header", {data - 1, 0, 0, 0}, page.lineSpans},
        {"at the image data", {data, 0, 0, 0}, page.lineSpans},
        {"at the second line", {data + 6, 1, 0, 0}, {page.lineSpans[1], page.lineSpans[2]}},
        {"at the third line, counted as the first", {data + 12, 0, 0, 0},
         {page.lineSpans[2], Bytes(pages[1].begin(), pages[1].begin() + 6),
          Bytes(pages[1].begin() + 6, pages[1].begin() + 12)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stream stream(pcxtest::DcxFile(pages), FileIdDcx);
        stream.host.breakAnswer = [](uint32_t code) { return code == BreakLine ? 0u : 1u; };
        stream.session.Section();
        stream.Take();
        stream.session.SetData(c.block);
        stream.session.Seek();
        stream.session.Read();
        EXPECT_EQ(stream.host.Lines(), c.lines);
    }
}

// A PCX or Snapshot read is not moved: restored before the image data, it
// decodes the header's bytes as lines.
TEST(Restore, PcxReadBeforeTheImageDataDecodesTheHeader) {
    const Bytes pcx = pcxtest::PcxFile(Image(1, 8, 4, 2, 1));
    const Bytes snapshot = pcxtest::SnapshotFile(pcxtest::SnapshotGeometry(5, 2, 1, 8), Bytes(10, 0x42));
    const struct {
        const char *name;
        Bytes file;
        uint16_t fileId;
        Bytes firstLine;
    } cases[] = {
        {"PCX", pcx, FileIdPcx, {10, 5, 1, 8}},
        {"Ami Pro Snapshot", snapshot, FileIdSnapshot, {0x53, 0x53, 5, 0, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stream stream(c.file, c.fileId);
        stream.session.Section();
        stream.Take();
        stream.session.SetData(SaveBlock{0, 0, 0, 0});
        stream.session.Seek();
        stream.session.Read();
        ASSERT_EQ(stream.host.Lines().size(), 1u);
        EXPECT_EQ(stream.host.Lines()[0], c.firstLine);
    }
}

// A stream whose host answers each break by a rule of its own.
struct AnsweredStream : Stream {
    AnsweredStream(const Bytes &bytes, uint16_t fileId, std::function<uint32_t(uint32_t)> answer)
        : Stream(bytes, fileId) {
        host.breakAnswer = std::move(answer);
    }
    SaveBlock Save() {
        session.Tell();
        return session.GetData();
    }
    // Back to `block`, holding the header the host read its lines by.
    void Restore(const SaveBlock &block, const BitmapHeader &header) {
        host.OnBitmapHeader(header);
        Take();
        session.SetData(block);
        session.Seek();
    }
};

// A host that lingers: it answers 0 to the section's closing break and
// reads on for `extra` line steps, then stops.
std::function<uint32_t(uint32_t)> Linger(int extra) {
    return [left = extra, lingering = false](uint32_t code) mutable -> uint32_t {
        if (code != BreakLine && !lingering) {
            lingering = true;
            return 0;
        }
        return lingering && --left <= 0 ? 1u : 0u;
    };
}

// Behind a 5-pixel image, bytes the file's author chose: a PCX header of a
// 320-pixel image.  A header read where the reader stands would hand over
// lines of 320 bytes to a host that was told of 5.
Bytes PcxWithAHeaderBehindItsImage() {
    pcxtest::PcxImage image = Image(1, 8, 5, 2, 1);
    image.fields.paletteInfo = 2;
    Bytes file = pcxtest::PcxFile(image);
    pcxtest::PcxFields wide = pcxtest::PcxGeometry(320, 100, 1, 8);
    wide.paletteInfo = 2;
    const Bytes header = pcxtest::PcxHeader(wide);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), 400, 0x07);
    return file;
}

// Reading on past a section's end and saving there: the block names the
// next section, while the host still reads lines by the header it holds.
TEST(Restore, BlockOfALingeringHostResumesInTheLayoutItHolds) {
    const Bytes pcx = PcxWithAHeaderBehindItsImage();
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh stream" : "same stream");
        AnsweredStream first(pcx, FileIdPcx, Linger(1));
        first.session.Section();
        first.session.Read();  // two lines, the closing break, one more line
        const SaveBlock block = first.Save();
        const BitmapHeader header = first.host.LastHeader();
        ASSERT_EQ(block.sectionIndex, 1);
        first.Take();
        first.session.Read();  // and one more: what the restore must give
        const Events expected = first.Take();

        AnsweredStream other(pcx, FileIdPcx, Linger(1));
        AnsweredStream &stream = fresh ? other : first;
        stream.host.breakAnswer = [](uint32_t) { return 1u; };
        stream.Restore(block, header);
        stream.session.Read();
        EXPECT_EQ(stream.Take(), expected);
    }
}

// A block saved at a section's closing break, or after reading on past it,
// names the next section while the host still holds the finished one's
// header: the next page's lines reach the host only in that layout.
TEST(Restore, BlockPastASectionsEndIntoADcxPageOfAnotherLayoutHandsNoLineOver) {
    const Bytes narrow = pcxtest::PcxFile(Image(1, 8, 5, 2, 1));
    const struct {
        const char *name;
        Bytes second;
        int32_t secondWidth;
        bool linesHandedOver;
    } pages[] = {
        {"next page wider", pcxtest::PcxFile(Image(1, 8, 300, 2, 2)), 300, false},
        {"next page narrower", pcxtest::PcxFile(Image(1, 8, 3, 2, 4)), 3, false},
        {"next page of the same layout", pcxtest::PcxFile(Image(1, 8, 5, 2, 3)), 5, true},
    };
    const struct {
        const char *name;
        std::function<uint32_t(uint32_t)> answer;
    } savePoints[] = {
        {"saved at the closing break", [](uint32_t code) { return code == BreakLine ? 0u : 1u; }},
        {"saved one line past it", Linger(1)},
    };
    for (const auto &page : pages)
        for (const auto &save : savePoints) {
            SCOPED_TRACE(std::string(page.name) + ", " + save.name);
            AnsweredStream stream(pcxtest::DcxFile({narrow, page.second}), FileIdDcx, save.answer);
            stream.session.Section();
            stream.session.Read();
            const SaveBlock block = stream.Save();
            ASSERT_EQ(block.sectionIndex, 1);
            stream.host.breakAnswer = [](uint32_t) { return 1u; };
            stream.Restore(block, stream.host.LastHeader());
            stream.session.Read();
            EXPECT_EQ(stream.host.Count(EventKind::ScanLine), page.linesHandedOver ? 1 : 0);
            // The section set aside is loaded and reported afresh.
            stream.session.Section();
            EXPECT_EQ(stream.host.LastHeader().imageWidth, page.secondWidth);
            stream.host.breakAnswer = [](uint32_t code) { return code == BreakLine ? 0u : 1u; };
            stream.Take();
            stream.session.Read();
            EXPECT_EQ(stream.host.Lines().size(), 2u);
        }
}

// A block saved after the last line, on the stream that took it: the first
// pass, the same stream and a fresh one read on alike.
TEST(Restore, BlockAfterTheLastLineReadsOnAsTheFirstPass) {
    const Bytes pcx = PcxWithAHeaderBehindItsImage();
    AnsweredStream first(pcx, FileIdPcx, [](uint32_t code) { return code == BreakLine ? 0u : 1u; });
    first.session.Section();
    first.session.Read();
    const SaveBlock block = first.Save();
    const BitmapHeader header = first.host.LastHeader();
    ASSERT_EQ(block.lineIndex, 2);
    first.Take();
    first.host.breakAnswer = [](uint32_t) { return 1u; };
    first.session.Read();
    first.session.Read();
    const Events expected = first.Take();
    ASSERT_EQ(first.host.Count(EventKind::ScanLine), 0) << "taken";
    ASSERT_EQ(expected.size(), 4u);

    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh stream" : "same stream");
        AnsweredStream other(pcx, FileIdPcx, [](uint32_t) { return 1u; });
        AnsweredStream &stream = fresh ? other : first;
        stream.Restore(block, header);
        stream.session.Read();
        stream.session.Read();
        EXPECT_EQ(stream.Take(), expected);
    }
}

// A block saved after the last page names a page the directory does not
// have: the entry 0 ends the list there too, and the file is not taken to
// have grown pages.
TEST(Restore, BlockAfterTheLastDcxPageEndsAtTheLastPage) {
    const Bytes dcx =
        pcxtest::DcxFile({pcxtest::PcxFile(Image(1, 8, 5, 2, 1)), pcxtest::PcxFile(Image(1, 8, 6, 3, 2))});
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh stream" : "same stream");
        AnsweredStream first(dcx, FileIdDcx, [](uint32_t code) { return code == BreakLine ? 0u : 1u; });
        pcxtest::ReadSections(first.session, first.host);
        const SaveBlock block = first.Save();
        ASSERT_EQ(block.sectionIndex, 2);
        AnsweredStream other(dcx, FileIdDcx, [](uint32_t) { return 0u; });
        AnsweredStream &stream = fresh ? other : first;
        stream.host.breakAnswer = [](uint32_t code) { return code == BreakLine ? 0u : 1u; };
        stream.Restore(block, first.host.LastHeader());
        stream.session.Read();
        const Breaks breaks = stream.host.Breaks();
        ASSERT_FALSE(breaks.empty());
        EXPECT_LE(breaks.size(), 65536u);
        EXPECT_EQ(breaks.back(), uint32_t{BreakEnd});
        EXPECT_EQ(stream.host.Count(EventKind::ScanLine), 0);
    }
}

// A page header loaded again through a read that fails comes out other than
// the host was told (wider, say): nothing is handed over then, so that the
// host, reading by the header it holds, never reads lines of another layout.
TEST(Restore, PageLoadedAgainThroughAFailingReadHandsNoLineOver) {
    // Page 1 outgrows the read buffer, so that reloading page 0 reads again;
    // short reads make the reload take several.
    const Bytes dcx =
        pcxtest::DcxFile({pcxtest::PcxFile(Image(1, 8, 8, 3, 1)), pcxtest::PcxFile(Image(1, 8, 70, 60, 2))});
    struct Pass {
        AnsweredStream stream;
        SaveBlock block;
        BitmapHeader header;
        uint64_t readsBefore;
    };
    // Page 0 saved after its first line, then page 1 read; the reads made so far.
    const auto firstPass = [&](Pass &pass) {
        AnsweredStream &s = pass.stream;
        s.file.SetReadChunk(16);
        s.session.Section();
        s.session.Read();
        pass.block = s.Save();
        pass.header = s.host.LastHeader();
        s.host.breakAnswer = [](uint32_t code) { return code == BreakLine ? 0u : 1u; };
        s.session.Read();
        s.session.Section();
        s.session.Read();
        pass.readsBefore = s.file.CallCount(pcxtest::FileRoutine::Read);
    };
    Pass sound{{dcx, FileIdDcx, [](uint32_t) { return 1u; }}, {}, {}, 0};
    firstPass(sound);
    sound.stream.Restore(sound.block, sound.header);
    const uint64_t reloadReads = sound.stream.file.CallCount(pcxtest::FileRoutine::Read) - sound.readsBefore;
    ASSERT_GE(reloadReads, 2u);
    sound.stream.session.Read();
    ASSERT_EQ(sound.stream.host.Lines().size(), 2u) << "without a fault the restore reads on";

    for (uint64_t failing = 1; failing <= reloadReads; ++failing) {
        SCOPED_TRACE("the reload's read " + std::to_string(failing) + " of " + std::to_string(reloadReads) + " fails");
        Pass pass{{dcx, FileIdDcx, [](uint32_t) { return 1u; }}, {}, {}, 0};
        firstPass(pass);
        pass.stream.file.FailCall(pcxtest::FileRoutine::Read, pass.readsBefore + failing);
        pass.stream.Restore(pass.block, pass.header);
        pass.stream.session.Read();
        EXPECT_EQ(pass.stream.host.Count(EventKind::ScanLine), 0);
    }
}

// A stream closed and opened again reads its first section from the start.
TEST(Restore, ReopenedStreamReadsItsFirstSectionAgain) {
    const struct {
        const char *name;
        Bytes file;
        uint16_t fileId;
    } cases[] = {
        {"PCX", pcxtest::PcxFile(WithTrailer(Image(1, 8, 7, 4, 1))), FileIdPcx},
        {"Ami Pro Snapshot", SnapshotFile(), FileIdSnapshot},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AnsweredStream stream(c.file, c.fileId, [](uint32_t code) { return code == BreakLine ? 0u : 1u; });
        stream.session.Section();
        stream.session.Read();
        const Events expected = stream.Take();
        stream.session.Close();
        stream.session.Open(c.fileId);
        stream.session.Section();
        stream.session.Read();
        EXPECT_EQ(stream.Take(), expected);
    }
}

}  // namespace
