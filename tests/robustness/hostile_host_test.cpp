// Hosts that do what a careful host would not: file objects that report
// bytes they never copied or never end, null arguments, instances freed
// without closing their stream, and calls back into the module from inside
// the host's own file routines and output routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <utility>

#include "testkit/protocol_checker.h"
#include "testkit/event_recorder.h"
#include "testkit/memory_file.h"
#include "pcxfilter/hostkit/session.h"
#include "standins/winapi/winapi_standin.h"
#include "testkit/image_writer.h"
#include "testkit/module_loader.h"
#include "testkit/opened_stream.h"

namespace {

using pcxtest::EventKind;
using pcxtest::EventRecorder;
using pcxhost::Session;
using pcxtest::Bytes;
using pcxtest::Routines;

// A host file over bytes with hooks into its read routine.  Past its bytes
// it can go on for ever with one byte value, as a pipe or a socket does.
class HookedFile : public pcxhost::HostFileAdapter {
public:
    explicit HookedFile(Bytes bytes) : bytes_(std::move(bytes)) { Offer64BitRoutines(false); }

    // Bytes behind the held ones, without end.
    void EndlessWith(uint8_t value) { endless_ = value; }
    // Every read claims the whole buffer, whatever it copied.
    void ClaimFullReads() { claimFull_ = true; }
    // Called inside every read, before any byte is copied.
    std::function<void()> duringRead;
    uint64_t bytesCopied = 0;

private:
    int32_t Read(void *dst, uint32_t want, uint32_t *got) override {
        if (duringRead)
            duringRead();
        uint64_t count = position_ < bytes_.size() ? std::min<uint64_t>(want, bytes_.size() - position_) : 0;
        std::memcpy(dst, bytes_.data() + std::min<uint64_t>(position_, bytes_.size()), count);
        if (endless_ >= 0) {
            std::memset(static_cast<uint8_t *>(dst) + count, endless_, want - count);
            count = want;
        }
        bytesCopied += count;
        position_ += count;
        *got = claimFull_ ? want : static_cast<uint32_t>(count);
        return 0;
    }
    int32_t Seek(uint32_t origin, int32_t offset) override {
        if (origin == FileSeekEnd && endless_ >= 0)
            return -1;  // no end to seek to
        position_ = origin == FileSeekEnd ? bytes_.size() + offset : static_cast<uint32_t>(offset);
        return 0;
    }
    int32_t Tell(uint32_t *pos) override {
        *pos = static_cast<uint32_t>(position_);
        return 0;
    }
    int32_t Info(uint32_t, uintptr_t) override { return -1; }
    // Withdrawn: the module never reaches them.
    int32_t Seek64(uint32_t, int64_t) override { return -1; }
    int32_t Tell64(int64_t *) override { return -1; }

    Bytes bytes_;
    uint64_t position_ = 0;
    int endless_ = -1;
    bool claimFull_ = false;
};

// A grey 8-bit PCX image whose pixel (x, y) is `value(x, y)`.
Bytes GreyPcx(int width, int height, const std::function<uint32_t(int, int)> &value) {
    std::vector<std::vector<uint32_t>> pixels(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y].push_back(value(x, y) & 0xFF);
    pcxtest::PcxImage image = pcxtest::MakePcxImage(width, height, 1, 8, pixels);
    image.fields.paletteInfo = 2;
    return pcxtest::PcxFile(image);
}

// ---------------------------------------------------------------------------
// File objects that lie

TEST(LyingFile, BytesItClaimsButNeverCopiedReadAsZerosNotAsTheHeapsOldContents) {
    // The file holds its header and one line, then claims every read full.
    const Bytes bytes = pcxtest::Truncated(GreyPcx(64, 4, [](int x, int) { return x; }), 128 + 2 * 32);
    HookedFile file(bytes);
    file.ClaimFullReads();
    EventRecorder host;
    const pcxhost::EntryRoutines &r = Routines();
    FilterInstance *instance = r.allocProc();
    ASSERT_NE(instance, nullptr);
    // The heap is handed a block of the read buffer's size full of another
    // document's bytes, the first it will give out again.
    void *previous = HeapAlloc(GetProcessHeap(), 0, 2048);
    std::memset(previous, 0x5A, 2048);
    HeapFree(GetProcessHeap(), 0, previous);
    LocalReader *reader = nullptr;
    r.localUp(file.hostFile(), &reader, instance);
    pcxhost::RegisterOutputRoutines(r, instance, &host);
    OpenInfo info{};
    r.streamOpen(reader, FileIdPcx, nullptr, &info, instance);
    r.streamSection(reader, instance);
    r.streamRead(reader, instance);
    r.streamClose(reader, instance);
    HostFile *back = nullptr;
    r.localDown(reader, &back);
    r.freeProc(instance);

    const auto lines = host.Lines();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t y = 1; y < lines.size(); ++y)
        EXPECT_EQ(lines[y], Bytes(64, 0)) << "line " << y << " is decoded from zeros";
}

TEST(EndlessFile, ZeroCountRunsCannotKeepALineFromEnding) {
    // An 8-byte line, then run codes of count 0 for ever: each writes
    // nothing.  The line ends once its codes pass any encoder's need, so
    // the host gets its break and can stop.
    Bytes file = pcxtest::Truncated(GreyPcx(8, 3, [](int x, int) { return x; }), 128);
    HookedFile endless(file);
    endless.EndlessWith(0xC0);
    EventRecorder host;
    host.breakAnswer = [](uint32_t) { return 1u; };
    Session session(Routines(), endless.hostFile(), &host);
    session.Open(FileIdPcx);
    session.Section();
    session.Read();
    EXPECT_EQ(host.Breaks(), std::vector<uint32_t>{BreakLine});
    ASSERT_EQ(host.Lines().size(), 1u);
    EXPECT_EQ(host.Lines()[0], Bytes(8, 0xFF)) << "a line cut short is completed with 255";
    EXPECT_LE(endless.bytesCopied, 128u + 2048u) << "the line consumed one read buffer at most";

    // The next line reads on after the cut one.
    session.Read();
    EXPECT_EQ(host.Breaks(), (std::vector<uint32_t>{BreakLine, BreakLine}));
}

TEST(EndlessFile, WellFormedLinesOfTheLongestCodesStillDecode) {
    // Every byte 0xC0 and above is written as a run pair of count 1, the
    // longest code for a byte; a zero-count run in front of each line too.
    constexpr int kWidth = 300;
    pcxtest::PcxFields fields = pcxtest::PcxGeometry(kWidth, 2, 1, 8);
    fields.paletteInfo = 2;
    Bytes file = pcxtest::PcxHeader(fields);
    for (int y = 0; y < 2; ++y) {
        file.insert(file.end(), {0xC0, 0x00});
        for (int x = 0; x < kWidth; ++x)
            file.insert(file.end(), {0xC1, uint8_t(0xC0 + (x + y) % 64)});
    }
    pcxtest::MemoryFile memory(file);
    EventRecorder host;
    Session session(Routines(), memory.hostFile(), &host);
    session.Open(FileIdPcx);
    session.Section();
    session.Read();
    ASSERT_EQ(host.Lines().size(), 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(host.Lines()[y][x], uint8_t(0xC0 + (x + y) % 64)) << "line " << y << " pixel " << x;
}

// ---------------------------------------------------------------------------
// Instances and arguments

TEST(Teardown, FreeingAnInstanceWhoseStreamWasNeverClosedReleasesItsBuffers) {
    const Bytes file = GreyPcx(40, 4, [](int x, int y) { return x + y; });
    const int64_t before = ProcessHeapLiveBlocks();
    const pcxhost::EntryRoutines &routines = Routines();
    FilterInstance *instance = routines.allocProc();
    ASSERT_NE(instance, nullptr);
    pcxtest::MemoryFile memory(file);
    LocalReader *reader = nullptr;
    routines.localUp(memory.hostFile(), &reader, instance);
    OpenInfo info{};
    routines.streamOpen(reader, FileIdPcx, nullptr, &info, instance);
    routines.streamSection(reader, instance);
    HostFile *back = nullptr;
    routines.localDown(reader, &back);
    routines.freeProc(instance);  // no VwStreamClose
    EXPECT_EQ(ProcessHeapLiveBlocks(), before);
}

// Every entry routine that takes a pointer, given null for it, does nothing
// and answers as for a failure.
TEST(NullArguments, EveryEntryRoutineTakesThemWithoutHarm) {
    const pcxhost::EntryRoutines &r = Routines();
    FilterInstance *instance = r.allocProc();
    ASSERT_NE(instance, nullptr);
    const Bytes file = GreyPcx(8, 2, [](int x, int) { return x; });
    pcxtest::MemoryFile memory(file);
    LocalReader *reader = nullptr;
    r.localUp(memory.hostFile(), &reader, instance);
    uint8_t area[16] = {};
    OpenInfo info{};
    const VwGetRtnsFn getRtns = pcxtest::LoadedModule().getRtns();

    struct Call {
        const char *what;
        std::function<int32_t()> call;
        int32_t answer;
    };
    const Call calls[] = {
        {"VwGetRtns without a table", [&] { getRtns(nullptr, VW_INTERFACE_VERSION); return 0; }, 0},
        {"VwGetInfo without an answer area", [&] { return r.getInfo(nullptr, 1); }, 0},
        {"VwGetData without an area", [&] { r.getData(nullptr, instance); return 0; }, 0},
        {"VwGetData without an instance", [&] { r.getData(area, nullptr); return 0; }, 0},
        {"VwSetData without an area", [&] { r.setData(nullptr, instance); return 0; }, 0},
        {"VwSetData without an instance", [&] { r.setData(area, nullptr); return 0; }, 0},
        {"VwSetUser without an instance", [&] { r.setUser(area, area, nullptr); return 0; }, 0},
        {"VwSetSoRtn without an instance", [&] { r.setSoRtn(OutBreak, r.dummy, nullptr); return 0; }, 0},
        {"VwLocalUp without a place for the reader", [&] { r.localUp(memory.hostFile(), nullptr, instance); return 0; }, 0},
        {"VwLocalUp without an instance", [&] {
             LocalReader *other = nullptr;
             r.localUp(memory.hostFile(), &other, nullptr);
             HostFile *back = nullptr;
             return r.localDown(other, &back) - 1;
         }, 0},
        {"VwLocalDown without a place for the file", [&] { return r.localDown(nullptr, nullptr); }, 0},
        {"VwStreamOpen without an OpenInfo", [&] { return r.streamOpen(reader, FileIdPcx, nullptr, nullptr, instance); }, 0},
        {"VwStreamOpen without an instance", [&] { return r.streamOpen(reader, FileIdPcx, nullptr, &info, nullptr); }, 0},
        {"VwStreamSection without an instance", [&] { return r.streamSection(reader, nullptr); }, 0},
        {"VwStreamRead without an instance", [&] { return r.streamRead(reader, nullptr); }, 0},
        {"VwStreamTell without an instance", [&] { return r.streamTell(reader, nullptr); }, 0},
        {"VwStreamSeek without an instance", [&] { return r.streamSeek(reader, nullptr); }, 0},
        {"VwStreamClose without an instance", [&] { return r.streamClose(reader, nullptr); }, 0},
        {"VwFreeProc without an instance", [&] { r.freeProc(nullptr); return 0; }, 0},
    };
    for (const Call &call : calls)
        EXPECT_EQ(call.call(), call.answer) << call.what;

    // The instance is still whole and reads its file.
    EventRecorder host;
    pcxhost::RegisterOutputRoutines(r, instance, &host);
    r.streamOpen(reader, FileIdPcx, nullptr, &info, instance);
    r.streamSection(reader, instance);
    r.streamRead(reader, instance);
    EXPECT_EQ(host.Lines().size(), 2u);
    r.streamClose(reader, instance);
    HostFile *back = nullptr;
    r.localDown(reader, &back);
    r.freeProc(instance);
}

// ---------------------------------------------------------------------------
// Hosts that call back into the module

// A recorder whose output routines can call back into the module.
class ReenteringHost : public EventRecorder {
public:
    std::function<void()> onAbort, onScanLine, onBreak;

    void OnAbort(uint32_t code) override {
        EventRecorder::OnAbort(code);
        if (onAbort)
            onAbort();
    }
    void OnScanLine(const uint8_t *line) override {
        EventRecorder::OnScanLine(line);
        if (onScanLine)
            onScanLine();
    }
    uint32_t OnBreak(uint32_t code, uint32_t zero) override {
        const uint32_t answer = EventRecorder::OnBreak(code, zero);
        if (onBreak)
            onBreak();
        return answer;
    }
};

// One instance over a hooked file; the hooks reach its reader and instance
// and call the entry table by hand.
struct Stream : pcxtest::HostedStream<HookedFile, ReenteringHost> {
    explicit Stream(const Bytes &bytes) : HostedStream(bytes) {}
    // Every page, each read to its end.
    void ReadAll(uint16_t fileId) {
        session.Open(fileId);
        for (int page = 0; page < 4; ++page) {
            session.Section();
            session.Read();
            if (host.Breaks().empty() || host.Breaks().back() != BreakSection)
                break;
        }
    }
    // Back to page 1's first line, as a viewer turning pages does.
    void SeekToPageOne() {
        session.SetData(SaveBlock{static_cast<uint32_t>(pageOne), 0, 1, 0});
        session.Seek();
    }

    const pcxhost::EntryRoutines &r = session.routines();
    FilterInstance *const instance = session.instance();
    LocalReader *const reader = session.reader();
    int64_t pageOne = 0;
};

struct Reentry {
    const char *name;
    std::function<void(Stream &)> call;
};

void PrintTo(const Reentry &reentry, std::ostream *out) { *out << reentry.name; }

// The calls a host might make from inside its own routines: each would
// release or replace what the module is working on at that moment.
const Reentry kReentries[] = {
    {"VwStreamClose", [](Stream &s) { s.r.streamClose(s.reader, s.instance); }},
    {"VwSetData and VwStreamSeek to another page", [](Stream &s) { s.SeekToPageOne(); }},
    {"VwStreamSection", [](Stream &s) { s.r.streamSection(s.reader, s.instance); }},
    {"VwStreamRead", [](Stream &s) { s.r.streamRead(s.reader, s.instance); }},
    {"VwStreamOpen", [](Stream &s) {
         OpenInfo info{};
         s.r.streamOpen(s.reader, FileIdDcx, nullptr, &info, s.instance);
     }},
    {"VwFreeProc", [](Stream &s) { s.r.freeProc(s.instance); }},
    {"VwLocalDown", [](Stream &s) {
         HostFile *back = nullptr;
         s.r.localDown(s.reader, &back);
     }},
};

// A DCX file of two pages whose first page's lines span several read
// buffers, so that reads happen in the middle of its lines.
Bytes TwoPages(const Bytes &first) {
    return pcxtest::DcxFile({first, GreyPcx(6, 3, [](int x, int y) { return 7 * x + y; })});
}

Bytes WidePage() { return GreyPcx(900, 6, [](int x, int y) { return (x * 3 + y) % 191; }); }

// A page of four 8-bit planes: 32 bits per pixel, which the header reading
// reports through OutAbort before it allocates the page's buffers.
Bytes ThirtyTwoBitPage() {
    Bytes page = pcxtest::PcxHeader(pcxtest::PcxGeometry(4, 2, 4, 8));
    for (int i = 0; i < 2 * 16; ++i)
        page.push_back(uint8_t(i));
    return page;
}

std::vector<pcxtest::Event> UndisturbedEvents(const Bytes &file) {
    Stream stream(file);
    stream.ReadAll(FileIdDcx);
    return stream.host.events;
}

class FromInsideAFileRead : public testing::TestWithParam<Reentry> {};

// The call does nothing: the read goes on as if it had not been made, and
// nothing is written into or read from a released buffer.
TEST_P(FromInsideAFileRead, CallsThatWouldPullTheSectionAwayDoNothing) {
    const Bytes file = TwoPages(WidePage());
    const auto expected = UndisturbedEvents(file);
    const int64_t before = ProcessHeapLiveBlocks();
    {
        Stream stream(file);
        stream.pageOne = pcxtest::DcxPageOffsets({WidePage(), Bytes{}})[1];
        int reads = 0;
        stream.file.duringRead = [&] {
            if (++reads == 3)  // in the middle of the first page's lines
                GetParam().call(stream);
        };
        stream.ReadAll(FileIdDcx);
        EXPECT_EQ(stream.host.events, expected);
    }
    EXPECT_EQ(ProcessHeapLiveBlocks(), before);
}

INSTANTIATE_TEST_SUITE_P(Reentry, FromInsideAFileRead, testing::ValuesIn(kReentries));

class FromAnAbortOfTheHeaderReading : public testing::TestWithParam<Reentry> {};

// OutAbort for more than 24 bits per pixel comes from inside the header
// reading, before the page's buffers exist.
TEST_P(FromAnAbortOfTheHeaderReading, CallsThatWouldLoadAnotherSectionDoNothing) {
    const Bytes file = TwoPages(ThirtyTwoBitPage());
    const auto expected = UndisturbedEvents(file);
    const int64_t before = ProcessHeapLiveBlocks();
    {
        Stream stream(file);
        stream.pageOne = pcxtest::DcxPageOffsets({ThirtyTwoBitPage(), Bytes{}})[1];
        bool first = true;
        stream.host.onAbort = [&] {
            if (std::exchange(first, false))
                GetParam().call(stream);
        };
        stream.ReadAll(FileIdDcx);
        EXPECT_EQ(stream.host.events, expected);
    }
    EXPECT_EQ(ProcessHeapLiveBlocks(), before) << "no section's buffers left behind";
}

INSTANTIATE_TEST_SUITE_P(Reentry, FromAnAbortOfTheHeaderReading, testing::ValuesIn(kReentries));

TEST(FromTheReadLoop, AHostMayTakeItsPositionInsideOutBreak) {
    const Bytes file = GreyPcx(30, 5, [](int x, int y) { return x ^ y; });
    Stream stream(file);
    std::vector<SaveBlock> inside;
    stream.host.breakAnswer = [](uint32_t) { return 1u; };
    stream.host.onBreak = [&] {
        stream.r.streamTell(stream.reader, stream.instance);
        inside.push_back({});
        stream.r.getData(&inside.back(), stream.instance);
    };
    OpenInfo info{};
    stream.r.streamOpen(stream.reader, FileIdPcx, nullptr, &info, stream.instance);
    stream.r.streamSection(stream.reader, stream.instance);
    for (int line = 0; line < 5; ++line) {
        stream.r.streamRead(stream.reader, stream.instance);
        stream.r.streamTell(stream.reader, stream.instance);
        SaveBlock after{};
        stream.r.getData(&after, stream.instance);
        ASSERT_EQ(inside.size(), size_t(line + 1));
        EXPECT_EQ(std::memcmp(&inside.back(), &after, sizeof after), 0) << "line " << line;
    }
}

TEST(FromTheReadLoop, AStreamClosedInsideOutScanLineDeliversNoFurtherLine) {
    const Bytes file = GreyPcx(30, 5, [](int x, int y) { return x ^ y; });
    Stream stream(file);
    stream.host.onScanLine = [&] {
        if (stream.host.Lines().size() == 2)
            stream.r.streamClose(stream.reader, stream.instance);
    };
    stream.ReadAll(FileIdPcx);
    EXPECT_EQ(stream.host.Lines().size(), 2u);
    EXPECT_EQ(stream.host.Breaks(), (std::vector<uint32_t>{BreakLine, BreakLine, BreakLine, BreakLine, BreakEnd}));
}

TEST(FromTheReadLoop, AnInstanceFreedInsideOutBreakStaysForTheReadThatCalledIt) {
    const Bytes file = GreyPcx(30, 5, [](int x, int y) { return x ^ y; });
    Stream stream(file);
    int frees = 0;
    stream.host.onBreak = [&] {
        if (frees++ == 0)
            stream.r.freeProc(stream.instance);
    };
    stream.ReadAll(FileIdPcx);
    EXPECT_EQ(stream.host.Lines().size(), 5u) << "the read went on with its instance";
}

// Two 8-bit planes make 24 bits per pixel with no conversion: every line is
// reported through OutAbort, then handed over.  A host that releases the
// section from there is not handed the released line.
TEST(FromTheReadLoop, ALineWhoseSectionOutAbortReleasedIsNotHandedOver) {
    Bytes file = pcxtest::PcxHeader(pcxtest::PcxGeometry(6, 3, 2, 8));
    file.insert(file.end(), 3 * 12, 0x21);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed in OutAbort" : "undisturbed");
        Stream stream(file);
        stream.host.onAbort = [&] {
            if (close)
                stream.r.streamClose(stream.reader, stream.instance);
        };
        stream.ReadAll(FileIdPcx);
        EXPECT_EQ(stream.host.Count(EventKind::Abort), close ? 1 : 3) << "no line decoded once closed";
        EXPECT_EQ(stream.host.Lines().size(), close ? 0u : 3u);
    }
}

}  // namespace
