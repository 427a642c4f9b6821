// Hosts that do what a careful host would not: file objects that report
// bytes they never copied or never end, null arguments, instances freed
// without closing their stream, and calls back into the module from inside
// the host's own file routines and output routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "fuzz/protocol_checker.h"
#include "hostkit/event_recorder.h"
#include "hostkit/memory_file.h"
#include "hostkit/session.h"
#include "standins/winapi/winapi_standin.h"
#include "tests/kit/image_writer.h"
#include "tests/kit/module_fixture.h"

namespace {

using pcxhost::EventKind;
using pcxhost::EventRecorder;
using pcxhost::Session;
using pcxtest::Bytes;
using pcxtest::Routines;

// A host file over bytes with hooks into its read routine.  Past its bytes
// it can go on for ever with one byte value, as a pipe or a socket does.
class HookedFile {
public:
    explicit HookedFile(Bytes bytes) : bytes_(std::move(bytes)) {
        record_.file.fileRead = &Read;
        record_.file.fileSeek = &Seek;
        record_.file.fileTell = &Tell;
        record_.file.fileInfo = &Info;
        record_.owner = this;
    }
    HostFile *hostFile() { return &record_.file; }

    // Bytes behind the held ones, without end.
    void EndlessWith(uint8_t value) { endless_ = value; }
    // Every read claims the whole buffer, whatever it copied.
    void ClaimFullReads() { claimFull_ = true; }
    // Called inside every read, before any byte is copied.
    std::function<void()> duringRead;
    uint64_t bytesCopied = 0;

private:
    struct Record {
        HostFile file{};
        HookedFile *owner = nullptr;
    };
    static HookedFile &Of(HostFile *file) { return *reinterpret_cast<Record *>(file)->owner; }

    static int32_t VW_CALL Read(HostFile *file, void *dst, uint32_t want, uint32_t *got) {
        HookedFile &self = Of(file);
        if (self.duringRead)
            self.duringRead();
        uint64_t count = self.position_ < self.bytes_.size() ? std::min<uint64_t>(want, self.bytes_.size() - self.position_) : 0;
        std::memcpy(dst, self.bytes_.data() + std::min<uint64_t>(self.position_, self.bytes_.size()), count);
        if (self.endless_ >= 0) {
            std::memset(static_cast<uint8_t *>(dst) + count, self.endless_, want - count);
            count = want;
        }
        self.bytesCopied += count;
        self.position_ += count;
        *got = self.claimFull_ ? want : static_cast<uint32_t>(count);
        return 0;
    }
    static int32_t VW_CALL Seek(HostFile *file, uint32_t origin, int32_t offset) {
        HookedFile &self = Of(file);
        if (origin == FileSeekEnd && self.endless_ >= 0)
            return -1;  // no end to seek to
        self.position_ = origin == FileSeekEnd ? self.bytes_.size() + offset : static_cast<uint32_t>(offset);
        return 0;
    }
    static int32_t VW_CALL Tell(HostFile *file, uint32_t *pos) {
        *pos = static_cast<uint32_t>(Of(file).position_);
        return 0;
    }
    static int32_t VW_CALL Info(HostFile *, uint32_t, uintptr_t) { return -1; }

    Record record_;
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
    pcxtest::PcxFields fields;
    fields.xMax = kWidth - 1;
    fields.yMax = 1;
    fields.bytesPerLine = kWidth;
    fields.paletteInfo = 2;
    Bytes file = pcxtest::PcxHeader(fields);
    for (int y = 0; y < 2; ++y) {
        file.insert(file.end(), {0xC0, 0x00});
        for (int x = 0; x < kWidth; ++x)
            file.insert(file.end(), {0xC1, uint8_t(0xC0 + (x + y) % 64)});
    }
    pcxhost::MemoryFile memory(file);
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
    pcxhost::MemoryFile memory(file);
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
    pcxhost::MemoryFile memory(file);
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

}  // namespace
