/*
 * Replays each kept input through the filter module under six host settings and reduces every
 * replay to one text row, which is written to a manifest or compared with one. ManifestInputs
 * lists the files, LoadInput prepares their bytes and file id, and TraceInput runs one TraceHost
 * per setting. TraceHost drives a Session over a MemoryFile and feeds entry calls, output calls
 * and file calls into one Digest as they happen, so their order is part of the result. An extra
 * ordinary pass comes first, because the restoring settings save at a point derived from its step
 * count.
 */
#include "fuzz/trace_manifest.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "fuzz/fuzz_input.h"
#include "testkit/memory_file.h"
#include "pcxfilter/hostkit/session.h"
#include "standins/hostcore/host_core.h"

namespace pcxrobust {

namespace fs = std::filesystem;

namespace {

using pcxtest::FileCall;
using pcxtest::MemoryFile;
using pcxhost::Session;

// Inputs kept as whole files; fuzz regression inputs carry the fuzzer's tail.
constexpr const char *kSampleFolder = "samples";
constexpr const char *kFixtureFolder = "tests/robustness/fixtures";
// Lies inside kFixtureFolder, so the recursive walk in ManifestInputs finds these files too;
// LoadInput tells them apart by this prefix.
constexpr const char *kFuzzFixtureFolder = "tests/robustness/fixtures/fuzz";

// Far beyond any kept input; ends a host that would otherwise read a
// section of 65,536 empty lines again and again.
constexpr uint32_t kMaxLineSteps = 1u << 20;

// ToSectionEnd lets one Read run to the section's last line; StopEveryLine makes each Read return
// after a single line step.
enum class Answers { ToSectionEnd, StopEveryLine };
// SameStream seeks back within the open stream; FreshStream closes it first and gives the block to
// a new reader and session over the same bytes.
enum class Restore { None, SameStream, FreshStream };

struct Setting {
    // Second half of a row's key in the manifest. It must hold no white space, since ParseRow
    // splits a row there.
    const char *name;
    uint32_t readBufferKb;  // option 112; 0 leaves it unset
    bool road32;            // a host file without the 64-bit routines
    Answers answers;
    Restore restore;
};

// The host settings that matter to what a host sees.  The restores save
// after half the line steps of a whole first pass and return there once the
// first pass has ended.
constexpr Setting kSettings[] = {
    {"default", 0, false, Answers::ToSectionEnd, Restore::None},
    {"buffer-1k", 1, false, Answers::ToSectionEnd, Restore::None},
    {"road-32", 0, true, Answers::ToSectionEnd, Restore::None},
    {"stop-every-line", 0, false, Answers::StopEveryLine, Restore::None},
    {"restore-same", 0, false, Answers::ToSectionEnd, Restore::SameStream},
    {"restore-fresh", 0, false, Answers::ToSectionEnd, Restore::FreshStream},
};

bool IsSectionEnd(uint32_t code) { return code == BreakSection || code == BreakEnd; }

// FNV-1a over a canonical byte form of each event: numbers little-endian.
class Digest {
public:
    void Byte(uint8_t byte) { hash_ = (hash_ ^ byte) * 0x100000001B3u; }
    // Eight bytes go in whatever the argument's type, lowest first, so the digest does not depend
    // on the machine's byte order: 0x0102 goes in as 02, 01 and six zeros.
    void Number(uint64_t value) {
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Bytes(const void *bytes, uint64_t count) {
        const auto *p = static_cast<const uint8_t *>(bytes);
        for (uint64_t i = 0; i < count; ++i)
            Byte(p[i]);
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325u;
};

// Tags of the digested events; the output calls use their routine numbers.
enum Tag : uint8_t {
    // Output routine numbers end at 148, so tags from 200 up cannot be mistaken for one.
    TagFileCall = 200,
    TagEntry,
    TagSaveBlock,
    TagFreshStream,
};

// The values themselves are digested: reordering these or inserting one before the end changes the
// digests in the manifest. Append new ones.
enum class Entry : uint8_t { Open, Section, Read, Tell, Seek, GetData, SetData, Close };

// What the host knows between calls: the header it was told for the section
// it reads, and where it stands.  Kept beside a saved block.
struct HostView {
    BitmapHeader header{};
    bool haveHeader = false;
    bool readNext = false;  // the next call is VwStreamRead, not VwStreamSection
    bool done = false;
};

// One object makes one run. The digest, the counts and steps_ carry on across a restore, so a
// restoring row covers both passes. The routines and the setting are held by reference and must
// outlive the run.
class TraceHost : public pcxhost::OutputHandler {
public:
    TraceHost(const pcxhost::EntryRoutines &routines, std::vector<uint8_t> bytes, uint16_t fileId,
              const Setting &setting, uint32_t saveAtStep)
        : routines_(routines), bytes_(std::move(bytes)), fileId_(fileId), setting_(setting),
          saveAtStep_(saveAtStep) {}

    // With four line steps and saveAtStep_ 2, a restoring run saves after step 2, reads on to step
    // 4, returns to the block and reads steps 3 and 4 again, so steps_ ends at 6.
    TraceRow Run() {
        // The module reads this option once per reader, so it must be in place before StartStream,
        // and must stay until a fresh stream has been started as well.
        if (setting_.readBufferKb != 0)
            UTSetGlobalOption(OptionReadBufferKb, &setting_.readBufferKb, sizeof setting_.readBufferKb);
        else
            UTClearGlobalOption(OptionReadBufferKb);
        StartStream();
        Drive();
        if (setting_.restore != Restore::None && haveBlock_) {
            if (setting_.restore == Restore::FreshStream) {
                EndStream();
                digest_.Byte(TagFreshStream);
                StartStream();
            }
            Entered(Entry::SetData, [&] { session_->SetData(block_); });
            Entered(Entry::Seek, [&] { session_->Seek(); });
            // The seek reports no header, so the host has to take back the one it held at the
            // save; scan lines are measured by it. If the save fell on the stream's last line,
            // this view is already done and Drive makes no further call.
            view_ = savedView_;
            Drive();
        }
        EndStream();
        // The option is host-wide and would otherwise carry over into whatever runs next.
        UTClearGlobalOption(OptionReadBufferKb);
        row_.digest = digest_.value();
        return row_;
    }

    uint32_t steps() const { return steps_; }

    void OnSectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2) override {
        Output(OutSectionKind, {kind, zero1, zero2});
        ++row_.sections;
    }
    void OnAbort(uint32_t code) override {
        Output(OutAbort, {code});
        ++row_.aborts;
    }
    void OnBitmapHeader(const BitmapHeader &header) override {
        Output(OutBitmapHeader, {});
        digest_.Bytes(&header, sizeof header);
        // Copied because the module's record is valid during this call only.
        view_.header = header;
        view_.haveHeader = true;
    }
    void OnPaletteBegin() override { Output(OutPaletteBegin, {}); }
    void OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) override { Output(OutPaletteEntry, {red, green, blue}); }
    void OnPaletteEnd() override { Output(OutPaletteEnd, {}); }
    void OnScanLine(const uint8_t *line) override {
        // The host reads the line at the length of the header it holds.
        const uint64_t bytes = view_.haveHeader ? pcxhost::ScanLineBytes(view_.header) : 0;
        // The length goes in ahead of the bytes, so lines of different lengths stay distinct.
        // Without a header it is 0 and no byte of the line is read.
        Output(OutScanLine, {bytes});
        digest_.Bytes(line, bytes);
        ++row_.lines;
    }
    uint32_t OnBreak(uint32_t code, uint32_t zero) override {
        const uint32_t answer = Answer(code);
        Output(OutBreak, {code, zero, answer});
        row_.lastBreak = code;
        lastBreak_ = code;
        return answer;
    }
    // Only the address of tag_ serves as the tag; its value is never used.
    void *userTag() const override { return const_cast<int *>(&tag_); }

private:
    // Decides whether the current Read returns (1) or goes on (0). Steps are counted from 1,
    // before the tests, and the count is not reset for a second pass.
    uint32_t Answer(uint32_t code) {
        ++steps_;
        if (steps_ >= kMaxLineSteps)
            return 1;
        // Stops the Read exactly at the save step, so that MaybeSave runs before another line is
        // handed over.
        if (setting_.restore != Restore::None && !haveBlock_ && steps_ == saveAtStep_)
            return 1;
        if (setting_.answers == Answers::StopEveryLine)
            return 1;
        return IsSectionEnd(code) ? 1 : 0;
    }

    void StartStream() {
        memory_ = std::make_unique<MemoryFile>(bytes_);
        memory_->SetWithout64BitRoutines(setting_.road32);
        // The new MemoryFile has a call list of its own, so folding starts again at its beginning.
        filed_ = 0;
        session_ = std::make_unique<Session>(routines_, memory_->hostFile(), this);
        Entered(Entry::Open, [&] { session_->Open(fileId_); });
    }

    void EndStream() {
        Entered(Entry::Close, [&] { session_->Close(); });
        // The session borrows the host file, so it goes first, while memory_ is still there; the
        // fold after it picks up file calls made during its destruction.
        session_.reset();
        FoldFileCalls();
    }

    // Sections in order until the last break says the stream has ended, as
    // a host that shows every page does.
    void Drive() {
        while (!view_.done) {
            if (!view_.readNext) {
                Entered(Entry::Section, [&] { session_->Section(); });
                view_.readNext = true;
                continue;
            }
            // Cleared so that the decision below rests on a break from this Read and not on an
            // earlier one.
            lastBreak_ = 0;
            Entered(Entry::Read, [&] { session_->Read(); });
            if (steps_ >= kMaxLineSteps)
                view_.done = true;
            else if (IsSectionEnd(lastBreak_))
                view_.readNext = false, view_.done = lastBreak_ == BreakEnd;
            // Must follow the update of view_: the saved copy then names the right next call,
            // which is Section if the save fell on a section's last line.
            MaybeSave();
        }
    }

    void MaybeSave() {
        if (setting_.restore == Restore::None || haveBlock_ || steps_ < saveAtStep_)
            return;
        // Tell records the position inside the instance and GetData copies it out, so the two
        // cannot be swapped.
        Entered(Entry::Tell, [&] { session_->Tell(); });
        Entered(Entry::GetData, [&] { block_ = session_->GetData(); });
        digest_.Byte(TagSaveBlock);
        digest_.Bytes(&block_, sizeof block_);
        haveBlock_ = true;
        savedView_ = view_;
    }

    template <typename Call>
    void Entered(Entry entry, Call call) {
        FoldFileCalls();
        digest_.Byte(TagEntry);
        digest_.Byte(static_cast<uint8_t>(entry));
        call();
        FoldFileCalls();
    }

    void Output(uint8_t routine, std::initializer_list<uint64_t> arguments) {
        // File calls made before this output go in first, which keeps reads and outputs
        // interleaved as they happened.
        FoldFileCalls();
        digest_.Byte(routine);
        for (uint64_t argument : arguments)
            digest_.Number(argument);
    }

    // The host file's calls since the last event, in the order made.
    void FoldFileCalls() {
        if (memory_ == nullptr)
            return;
        const std::vector<FileCall> &calls = memory_->calls();
        for (; filed_ < calls.size(); ++filed_) {
            const FileCall &call = calls[filed_];
            digest_.Byte(TagFileCall);
            digest_.Byte(static_cast<uint8_t>(call.routine));
            digest_.Number(static_cast<uint64_t>(call.first));
            digest_.Number(static_cast<uint64_t>(call.second));
            // Passing through 32 bits keeps a negative result from being sign-extended: -1 goes in
            // as 0xFFFFFFFF.
            digest_.Number(static_cast<uint32_t>(call.result));
        }
    }

    const pcxhost::EntryRoutines &routines_;
    const std::vector<uint8_t> bytes_;
    const uint16_t fileId_;
    const Setting &setting_;
    const uint32_t saveAtStep_;
    int tag_ = 0;

    std::unique_ptr<MemoryFile> memory_;
    std::unique_ptr<Session> session_;
    size_t filed_ = 0;
    Digest digest_;
    TraceRow row_;
    HostView view_;
    uint32_t steps_ = 0;
    uint32_t lastBreak_ = 0;

    bool haveBlock_ = false;
    SaveBlock block_{};
    HostView savedView_;
};

std::vector<uint8_t> ReadBytes(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// With the start position 0, rfind tests only the beginning of the text and does not search the
// rest.
bool StartsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

// The file's bytes and the id a host gives it: fuzz inputs name theirs in
// their tail, other files by their extension.
struct HostInput {
    std::vector<uint8_t> bytes;
    uint16_t fileId;
};

// `input` must use forward slashes, as Relative produces them, or the prefix test fails. The added
// slash keeps a sibling folder whose name merely begins the same from matching.
HostInput LoadInput(const fs::path &root, const std::string &input) {
    std::vector<uint8_t> bytes = ReadBytes(root / input);
    if (StartsWith(input, std::string(kFuzzFixtureFolder) + "/")) {
        // A file shorter than the tail is all tail and leaves an empty image.
        const size_t tail = std::min(bytes.size(), kTailSize);
        // Decoded before the resize below, while the tail bytes are still part of the vector.
        const FuzzTail choices = FuzzTail::FromBytes(bytes.data() + bytes.size() - tail, tail);
        bytes.resize(bytes.size() - tail);
        // The remainder maps any choice onto a listed id, so the order and length of kFileIds
        // decide what a kept fuzz input means.
        return {std::move(bytes), kFileIds[choices.fileChoice % std::size(kFileIds)]};
    }
    const std::string extension = fs::path(input).extension().string();
    const uint16_t fileId = extension == ".dcx" ? FileIdDcx : extension == ".snap" ? FileIdSnapshot : FileIdPcx;
    return {std::move(bytes), fileId};
}

std::string Relative(const fs::path &path, const fs::path &root) {
    return fs::relative(path, root).generic_string();
}

bool IsImageFile(const fs::path &path) {
    const std::string extension = path.extension().string();
    return extension == ".pcx" || extension == ".dcx" || extension == ".snap";
}

// Each line begins with '#', which is how CheckManifest knows to skip it.
constexpr const char kManifestHeading[] =
    "# What a host sees of each kept input: digest, input, host setting, then\n"
    "# the OutSectionKind, OutScanLine and OutAbort calls and the last break.\n"
    "# Written by pcx_fuzz_replay --write-manifest; a commit that changes a row\n"
    "# says why.\n";

// Reads back what TraceRow::Format writes, so the two must change together. Fields are split at
// white space, which therefore may not occur in an input's path. On false, `row` may be partly
// filled.
bool ParseRow(const std::string &line, TraceRow *row) {
    std::istringstream in(line);
    std::string digest, sections, lines, aborts, last;
    if (!(in >> digest >> row->input >> row->setting >> sections >> lines >> aborts >> last))
        return false;
    row->digest = std::strtoull(digest.c_str(), nullptr, 16);
    return std::sscanf(sections.c_str(), "sections=%" SCNu32, &row->sections) == 1 &&
           std::sscanf(lines.c_str(), "lines=%" SCNu32, &row->lines) == 1 &&
           std::sscanf(aborts.c_str(), "aborts=%" SCNu32, &row->aborts) == 1 &&
           std::sscanf(last.c_str(), "last=%" SCNu32, &row->lastBreak) == 1;
}

}  // namespace

std::string TraceRow::Format() const {
    char text[512];
    std::snprintf(text, sizeof text, "%016" PRIx64 " %s %s sections=%" PRIu32 " lines=%" PRIu32 " aborts=%" PRIu32
                  " last=%" PRIu32, digest, input.c_str(), setting.c_str(), sections, lines, aborts, lastBreak);
    return text;
}

std::vector<std::string> ManifestInputs(const fs::path &root) {
    std::vector<std::string> inputs;
    // Only the top level of the samples is listed, by extension, while the fixtures are walked
    // recursively and everything but .md files counts. A folder that does not exist makes the
    // iterator throw.
    for (const auto &entry : fs::directory_iterator(root / kSampleFolder))
        if (entry.is_regular_file() && IsImageFile(entry.path()))
            inputs.push_back(Relative(entry.path(), root));
    for (const auto &entry : fs::recursive_directory_iterator(root / kFixtureFolder))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            inputs.push_back(Relative(entry.path(), root));
    // Directory order is unspecified; sorting keeps the manifest's rows in the same order on every
    // machine.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<TraceRow> TraceInput(const pcxhost::EntryRoutines &routines, const fs::path &root,
                                 const std::string &input) {
    const HostInput file = LoadInput(root, input);
    // The restores save halfway through the line steps of a first pass.
    TraceHost first(routines, file.bytes, file.fileId, kSettings[0], 0);
    first.Run();
    // Rounds up: 5 steps save at 3, 4 at 2, and 1 at 1. The lower limit of 1 matches steps being
    // counted from 1.
    const uint32_t saveAtStep = std::max<uint32_t>(1, (first.steps() + 1) / 2);

    std::vector<TraceRow> rows;
    for (const Setting &setting : kSettings) {
        TraceRow row = TraceHost(routines, file.bytes, file.fileId, setting, saveAtStep).Run();
        row.input = input;
        row.setting = setting.name;
        rows.push_back(row);
    }
    return rows;
}

bool WriteManifest(const pcxhost::EntryRoutines &routines, const fs::path &manifest, const fs::path &root) {
    std::ofstream out(manifest, std::ios::binary);
    out << kManifestHeading;
    size_t count = 0;
    for (const std::string &input : ManifestInputs(root))
        for (const TraceRow &row : TraceInput(routines, root, input)) {
            out << row.Format() << '\n';
            ++count;
        }
    // Closing flushes what is still buffered, so the test below also catches a write that fails
    // only then, as well as a failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", manifest.string().c_str());
        return false;
    }
    std::printf("%zu rows written to %s\n", count, manifest.string().c_str());
    return true;
}

bool CheckManifest(const pcxhost::EntryRoutines &routines, const fs::path &manifest, const fs::path &root) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", manifest.string().c_str());
        return false;
    }
    std::map<std::string, TraceRow> kept;  // by input and setting
    std::string line;
    while (std::getline(in, line)) {
        // Allows for a manifest whose line ends were turned into CR LF, as the binary stream does
        // not remove the CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        TraceRow row;
        if (!ParseRow(line, &row)) {
            std::fprintf(stderr, "unreadable manifest row: %s\n", line.c_str());
            return false;
        }
        // If a key occurs twice, the later row replaces the earlier one.
        kept[row.input + " " + row.setting] = row;
    }

    size_t differing = 0, checked = 0;
    for (const std::string &input : ManifestInputs(root))
        for (const TraceRow &row : TraceInput(routines, root, input)) {
            ++checked;
            const auto found = kept.find(row.input + " " + row.setting);
            if (found == kept.end()) {
                std::printf("not in the manifest: %s\n", row.Format().c_str());
                ++differing;
                continue;
            }
            // Compares the counts and the last break along with the digest.
            if (!(found->second == row)) {
                std::printf("changed:\n  was %s\n  now %s\n", found->second.Format().c_str(), row.Format().c_str());
                ++differing;
            }
            // Matched rows leave the map whether or not they changed, so what remains after the
            // loop has no input or setting any more. Renaming one input thus counts 12
            // differences: six rows not in the manifest and six gone.
            kept.erase(found);
        }
    for (const auto &[key, row] : kept) {
        std::printf("input gone: %s\n", row.Format().c_str());
        ++differing;
    }
    if (differing != 0) {
        std::printf("%zu of %zu rows differ from %s; if the change is meant, rewrite it with\n"
                    "  pcx_fuzz_replay --write-manifest MANIFEST SOURCE-ROOT\n",
                    differing, checked, manifest.string().c_str());
        return false;
    }
    std::printf("%zu rows agree with %s\n", checked, manifest.string().c_str());
    return true;
}

}  // namespace pcxrobust
