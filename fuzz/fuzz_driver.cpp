#include "fuzz/fuzz_driver.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "testkit/protocol_checker.h"
#include "testkit/fault_schedule.h"
#include "testkit/memory_file.h"
#include "pcxfilter/hostkit/session.h"
#include "standins/hostcore/host_core.h"
#include "standins/winapi/winapi_standin.h"

namespace pcxrobust {

namespace {

using pcxtest::FileRoutine;
using pcxtest::MemoryFile;
using pcxhost::Session;

// Work per input: heights of 65,536 lines and wide lines stay cheap.
constexpr uint32_t kMaxLineSteps = 4096;
constexpr uint64_t kMaxLineBytes = uint64_t{8} << 20;
constexpr int kMaxSections = 8;

[[noreturn]] void Finding(const std::string &what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

bool IsSectionEnd(uint32_t code) { return code == BreakSection || code == BreakEnd; }

enum class Next { Section, Read, Done };

// Everything the host decides by, beside the checker's HostView.  Copies of
// both are kept with a saved SaveBlock, so that after the restore the host
// repeats its own steps exactly.
struct HostState {
    Next next = Next::Section;
    uint32_t steps = 0;
    uint64_t lineBytes = 0;
    uint32_t sinceStop = 0;
    uint32_t lingerLeft = 0;
    bool lingering = false;
    bool sectionDone = false;
    uint32_t sectionEnd = 0;
    int sectionsVisited = 0;
    bool exhausted = false;
};

struct Options {
    uint16_t fileId;
    std::optional<uint32_t> readBufferKb;
    bool without64Bit;
    bool infoRefuses64;
    uint32_t readChunk;
    BreakPolicy policy;
    uint32_t every;
    uint32_t saveAtStep;
    RestoreMode restore;
    uint32_t restoreDelay;
    pcxtest::FaultSchedule faults;
    int maxSections;
    bool sectionTwice;
    bool lyingReads;
    Reentry reentry;
    ReentryPlace reentryPlace;
    uint32_t reentryAt;
    bool faultsThroughRestore;
};

Options Decode(const FuzzTail &t) {
    Options o{};
    o.fileId = kFileIds[t.fileChoice % std::size(kFileIds)];
    const size_t buffer = t.bufferChoice % std::size(kReadBufferKb);
    if (buffer != 0)
        o.readBufferKb = kReadBufferKb[buffer];
    o.without64Bit = (t.hostFile & 1) != 0;
    o.infoRefuses64 = (t.hostFile & 2) != 0;
    o.readChunk = kReadChunks[(t.hostFile >> 2) % std::size(kReadChunks)];
    o.policy = static_cast<BreakPolicy>(t.breakPolicy % kBreakPolicies);
    o.every = uint32_t{t.everyMinus1} + 1;
    o.saveAtStep = t.saveAtStep;
    o.restore = static_cast<RestoreMode>((t.restore & 3) % kRestoreModes);
    o.restoreDelay = 4u * (t.restore >> 2);
    const int routine = (t.fileFault & 0x7F) % (pcxtest::kFileRoutineCount + 1);
    if (routine != 0)
        o.faults.fileRoutine = static_cast<FileRoutine>(routine - 1);
    o.faults.fileCall = uint64_t{t.fileFaultCall} + 1;
    o.faults.fileLater = (t.fileFault & 0x80) != 0;
    o.faults.allocation = t.heapFault & 0x7F;
    o.faults.allocationLater = (t.heapFault & 0x80) != 0;
    o.maxSections = 1 + t.sections % kMaxSections;
    o.sectionTwice = (t.flags & 1) != 0;
    o.lyingReads = (t.hostFile & 0x20) != 0;
    o.reentry = static_cast<Reentry>((t.flags >> 1) & 7);
    o.reentryPlace = static_cast<ReentryPlace>((t.flags >> 4) & 3);
    o.reentryAt = 1u + (t.everyMinus1 >> 5);
    o.faultsThroughRestore = (t.flags & 0x40) != 0;
    return o;
}

class FuzzHost {
public:
    FuzzHost(const pcxhost::EntryRoutines &routines, std::vector<uint8_t> file, const Options &options)
        : routines_(routines), bytes_(std::move(file)), o_(options) {
        checker_.onFault = [](const std::string &what) { Finding(what); };
        checker_.answer = [this](uint32_t code) {
            const uint32_t answer = Answer(code);
            AtPlace(ReentryPlace::OutBreak);
            return reenteredUnder_ ? 1u : answer;
        };
        checker_.afterOutput = [this](pcxtest::EventKind kind) {
            AtPlace(kind == pcxtest::EventKind::Abort ? ReentryPlace::OutAbort : ReentryPlace::OutScanLine);
        };
    }

    void Run() {
        const int64_t blocksBefore = ProcessHeapLiveBlocks();
        SetReadBufferOption();
        o_.faults.ArmHeap();
        memory_ = NewMemoryFile();
        o_.faults.ArmFile(*memory_);
        if (StartSession()) {
            OpenStream();
            Drive();
        }
        session_.reset();
        pcxtest::FaultSchedule::DisarmHeap();
        if (ProcessHeapLiveBlocks() != blocksBefore)
            Finding("heap blocks left behind after the stream was torn down");
    }

private:
    std::unique_ptr<MemoryFile> NewMemoryFile() {
        auto memory = std::make_unique<MemoryFile>(bytes_);
        memory->SetWithout64BitRoutines(o_.without64Bit);
        memory->SetInfoAnswer(o_.infoRefuses64 ? 1 : 0);
        memory->SetReadChunk(o_.readChunk);
        memory->SetClaimFullReads(o_.lyingReads);
        memory->SetReadHook([this] { AtPlace(ReentryPlace::FileRead); });
        return memory;
    }

    // The host's call back into the module, once, at its place.  From inside
    // a file routine the module must ignore it, so everything the host sees
    // stays as it was; from an output routine it is made, the stream changes
    // under the call, and the host stops at the next break and reads no more.
    void AtPlace(ReentryPlace place) {
        if (o_.reentry == Reentry::None || place != o_.reentryPlace || reentered_ || session_ == nullptr ||
            ++placeCount_ != o_.reentryAt)
            return;
        reentered_ = true;
        if (place != ReentryPlace::FileRead) {
            reenteredUnder_ = true;
            checker_.judging = false;
        }
        FilterInstance *instance = session_->instance();
        LocalReader *reader = session_->reader();
        switch (o_.reentry) {
        case Reentry::None:
            break;
        case Reentry::StreamClose:
            routines_.streamClose(reader, instance);
            break;
        case Reentry::SeekToAnotherSection: {
            const SaveBlock block{0, 0, static_cast<int16_t>(checker_.view.section + 1), 0};
            routines_.setData(&block, instance);
            routines_.streamSeek(reader, instance);
            break;
        }
        case Reentry::StreamSection:
            routines_.streamSection(reader, instance);
            break;
        case Reentry::StreamRead:
            routines_.streamRead(reader, instance);
            break;
        case Reentry::StreamOpen: {
            OpenInfo info{};
            routines_.streamOpen(reader, o_.fileId, nullptr, &info, instance);
            break;
        }
        case Reentry::FreeProc:
            routines_.freeProc(instance);
            break;
        case Reentry::LocalDown: {
            HostFile *file = nullptr;
            routines_.localDown(reader, &file);
            break;
        }
        }
    }

    // False when not even an instance could be had.  A null reader is
    // driven on: the module must carry it as an empty input.
    bool StartSession() {
        const int64_t blocksBefore = ProcessHeapLiveBlocks();
        session_ = std::make_unique<Session>(routines_, memory_->hostFile(), &checker_);
        if (session_->instance() == nullptr)
            return false;
        if (session_->reader() == nullptr && ProcessHeapLiveBlocks() != blocksBefore + 1)
            Finding("a failed VwLocalUp left memory allocated");
        return true;
    }

    // Read by every VwLocalUp.
    void SetReadBufferOption() const {
        if (o_.readBufferKb)
            UTSetGlobalOption(OptionReadBufferKb, &*o_.readBufferKb, sizeof *o_.readBufferKb);
        else
            UTClearGlobalOption(OptionReadBufferKb);
    }

    void OpenStream() {
        const OpenInfo info = session_->Open(o_.fileId);
        if (info.openKind != 4 || info.openVersion != 0x30100)
            Finding("OpenInfo constants wrong");
    }

    uint32_t Answer(uint32_t code) {
        HostState &s = state_;
        ++s.steps;
        s.lineBytes += checker_.lineBytesRead() - bytesSeen_;
        bytesSeen_ = checker_.lineBytesRead();
        if (s.steps >= kMaxLineSteps || s.lineBytes >= kMaxLineBytes) {
            s.exhausted = true;
            return 1;
        }
        if (IsSectionEnd(code)) {
            s.sectionEnd = code;
            if (o_.policy == BreakPolicy::Linger && !s.lingering) {
                s.lingering = true;
                s.lingerLeft = o_.every;
                return 0;
            }
            s.sectionDone = true;
            return 1;
        }
        if (s.lingering) {
            if (--s.lingerLeft == 0) {
                s.sectionDone = true;
                return 1;
            }
            return 0;
        }
        if (o_.policy == BreakPolicy::StopEvery && ++s.sinceStop >= o_.every) {
            s.sinceStop = 0;
            return 1;
        }
        return 0;
    }

    template <typename Step>
    void Within(Call call, Step step) {
        checker_.Enter(call);
        step();
        checker_.Leave();
    }

    void SectionStep() {
        ++state_.sectionsVisited;
        const int reports = o_.sectionTwice ? 2 : 1;
        for (int i = 0; i < reports; ++i)
            Within(Call::Section, [&] { session_->Section(); });
        loadedSection_ = checker_.view.section;
        state_.next = reenteredUnder_ ? Next::Done : Next::Read;
    }

    void ReadStep() {
        Within(Call::Read, [&] { session_->Read(); });
        HostState &s = state_;
        if (s.exhausted || reenteredUnder_) {
            s.next = Next::Done;
        } else if (s.sectionDone) {
            s.sectionDone = s.lingering = false;
            s.next = s.sectionEnd == BreakSection && s.sectionsVisited < o_.maxSections ? Next::Section : Next::Done;
        } else {
            s.next = Next::Read;
        }
        if (s.next != Next::Done)
            MaybeSave();
    }

    void Drive() {
        for (;;) {
            if (saved_ && !restored_ && (state_.steps >= restoreAt_ || state_.next == Next::Done))
                Restore();
            if (replaying_ && (state_.steps >= restoreAt_ || state_.next == Next::Done))
                CompareReplay();
            if (state_.next == Next::Done)
                return;
            if (state_.next == Next::Section)
                SectionStep();
            else
                ReadStep();
        }
    }

    void MaybeSave() {
        if (saved_ || reenteredUnder_ || o_.saveAtStep == 0 || o_.restore == RestoreMode::None || state_.steps < o_.saveAtStep)
            return;
        session_->Tell();
        block_ = session_->GetData();
        const HostView &view = checker_.view;
        if (block_.lineIndex != view.linesCounted || block_.sectionIndex != view.section ||
            block_.endOfInput > 1)
            Finding("SaveBlock line " + std::to_string(block_.lineIndex) + " section " +
                    std::to_string(block_.sectionIndex) + " end " + std::to_string(block_.endOfInput) +
                    ", counted line " + std::to_string(view.linesCounted) + " section " +
                    std::to_string(view.section));
        savedState_ = state_;
        savedView_ = view;
        saveDigest_ = checker_.digests().size();
        restoreAt_ = state_.steps + o_.restoreDelay;
        saved_ = true;
    }


    // Whether the file holds every header a reload may read whole: a header
    // cut short by the end of the file reads otherwise when loaded again (its
    // lines are only counted then), so such a restore is not compared.
    bool HeadersWholeInFile() const {
        constexpr size_t kPcxHeader = 128, kSnapshotHeader = 18, kDirectory = 4;
        const size_t size = bytes_.size();
        if (o_.fileId == FileIdSnapshot)
            return size >= kSnapshotHeader;
        if (o_.fileId != FileIdDcx)
            return size >= kPcxHeader;
        for (size_t entry = kDirectory; entry + 4 <= size; entry += 4) {
            const uint32_t page = bytes_[entry] | bytes_[entry + 1] << 8 | bytes_[entry + 2] << 16 |
                                  uint32_t{bytes_[entry + 3]} << 24;
            if (page == 0)
                return true;
            if (page > size || size - page < kPcxHeader)
                return false;
        }
        return false;
    }

    // Back to the save point, on the same stream or on a fresh one, with the
    // faults spent or, when chosen, still armed, so that they meet the
    // reload.  The host holds the header it was given for the saved section
    // and reads every line by it, whatever the module loads again.
    void Restore() {
        restored_ = true;
        const bool reloads = o_.restore == RestoreMode::FreshStream || loadedSection_ != block_.sectionIndex;
        const bool faultFired = o_.faults.Fired(*memory_);
        // A fault that met the first pass may have made the header the host
        // holds another than the file's; a fresh stream cannot know, and the
        // host vouches for the file and its header there.
        if (faultFired && o_.restore == RestoreMode::FreshStream)
            return;
        const bool firstPassLied = memory_->ClaimedUncopiedBytes();
        firstPass_ = Comparable(checker_.digests(), saveDigest_);
        // A block saved after a section's last line names the next section
        // but holds the position where the previous one's data ended; the
        // next page is read from there unless its image data lies behind it,
        // so pages that overlap read otherwise than the first time.  A file
        // that claims bytes it never copied reads otherwise at every seek.
        const bool midSection = savedState_.next == Next::Read;
        const bool armed = o_.faultsThroughRestore && (o_.faults.HasFileFault() || o_.faults.HasHeapFault());
        comparable_ = !faultFired && !armed && !o_.lyingReads && !reenteredUnder_ && block_.endOfInput == 0 &&
                      midSection && (!reloads || HeadersWholeInFile());
        if (!armed) {
            o_.faults.DisarmFile(*memory_);
            pcxtest::FaultSchedule::DisarmHeap();
        }
        if (o_.restore == RestoreMode::FreshStream) {
            session_.reset();
            memory_ = NewMemoryFile();
            if (armed)
                o_.faults.ArmFile(*memory_);
            if (!StartSession()) {
                state_.next = Next::Done;
                return;
            }
            if (session_->reader() == nullptr && !armed)
                Finding("no fresh stream without faults");
            OpenStream();
        }
        session_->SetData(block_);
        Within(Call::Seek, [&] { session_->Seek(); });
        state_ = savedState_;
        checker_.view = savedView_;
        // A reload through a fault is counted against what the module read.
        if (armed && reloads)
            checker_.view.breaksFollowHeader = false;
        loadedSection_ = block_.sectionIndex;
        replayDigest_ = checker_.digests().size();
        replaying_ = true;
        // A file that claims bytes it never copied hands over what the
        // reader's buffer held before, which differs from stream to stream:
        // a fresh stream may load the saved section otherwise than the host
        // was told, and the host cannot vouch for the header it holds.  The
        // reload is made; the host reads no line by that header.
        if (o_.restore == RestoreMode::FreshStream && (firstPassLied || memory_->ClaimedUncopiedBytes()))
            state_.next = Next::Done;
    }

    // From the restored position on, the host sees what it saw the first
    // time, with two exceptions: a fresh stream has not yet seen the later
    // pages, so a section's end may read as the last; and a section whose
    // header the module still holds is reported again without the OutAbort
    // of its loading.
    static std::vector<CallDigest> Comparable(const std::vector<CallDigest> &calls, size_t from) {
        constexpr auto kAbort = static_cast<uint8_t>(pcxtest::EventKind::Abort);
        constexpr auto kSectionKind = static_cast<uint8_t>(pcxtest::EventKind::SectionKind);
        constexpr auto kBreak = static_cast<uint8_t>(pcxtest::EventKind::Break);
        std::vector<CallDigest> kept;
        for (size_t i = from; i < calls.size(); ++i) {
            CallDigest call = calls[i];
            if (call.kind == kAbort) {
                size_t next = i + 1;
                while (next < calls.size() && calls[next].kind == kAbort)
                    ++next;
                if (next < calls.size() && calls[next].kind == kSectionKind)
                    continue;
            }
            if (call.kind == kBreak && call.a == BreakSection)
                call.a = BreakEnd;
            kept.push_back(call);
        }
        return kept;
    }

    void CompareReplay() {
        replaying_ = false;
        // A call back into the module from an output routine changes the
        // stream under the replay as it did not the first time.
        if (!comparable_ || reenteredUnder_)
            return;
        const std::vector<CallDigest> replay = Comparable(checker_.digests(), replayDigest_);
        if (replay != firstPass_)
            Finding("after a restore the host sees other calls than at the saved position (" +
                    std::to_string(replay.size()) + " calls, first time " + std::to_string(firstPass_.size()) +
                    ")");
    }

    const pcxhost::EntryRoutines &routines_;
    const std::vector<uint8_t> bytes_;
    const Options o_;
    ProtocolChecker checker_;
    std::unique_ptr<MemoryFile> memory_;
    std::unique_ptr<Session> session_;
    HostState state_;
    uint64_t bytesSeen_ = 0;
    int loadedSection_ = -1;  // the section whose header the module holds

    bool saved_ = false, restored_ = false, replaying_ = false, comparable_ = false;
    bool reentered_ = false;       // the host has called back into the module
    bool reenteredUnder_ = false;  // from an output routine, so the stream changed under it
    uint32_t placeCount_ = 0;
    SaveBlock block_{};
    HostState savedState_;
    HostView savedView_;
    size_t saveDigest_ = 0, replayDigest_ = 0;
    uint32_t restoreAt_ = 0;
    std::vector<CallDigest> firstPass_;
};

}  // namespace

void RunFuzzInput(const pcxhost::EntryRoutines &routines, const uint8_t *data, size_t size) {
    const size_t tail = std::min(size, kTailSize);
    const size_t fileSize = size - tail;
    const Options options = Decode(FuzzTail::FromBytes(data + fileSize, tail));
    FuzzHost host(routines, std::vector<uint8_t>(data, data + fileSize), options);
    host.Run();
}

}  // namespace pcxrobust
