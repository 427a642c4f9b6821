// A host that judges what the module tells it.  Every output call is checked
// against what a host may rely on: the order of a section's calls, the form
// of the bitmap header, palettes bracketed and at most 256 entries long,
// break codes that follow from the header's height, user values handed back
// unchanged.  Every byte of each scan line, up to the length its header
// implies, is read, so an out-of-bounds or uninitialised line shows under the
// sanitizers and valgrind.  The fuzzer, the fault sweeps and the hostile-input
// table share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/event_recorder.h"
#include "pcxfilter/hostkit/output_handler.h"

namespace pcxrobust {

// The entry routine the host is inside; output calls are judged by it.
enum class Call { None, Section, Read, Seek };

// What the host knows of the stream: the section it reads, the header it was
// given for it and the lines it has counted.  A host keeps a copy beside a
// saved SaveBlock and takes it back on restore.
struct HostView {
    int16_t section = 0;
    bool haveHeader = false;
    BitmapHeader header{};
    uint16_t linesCounted = 0;
    uint32_t lastBreak = 0;  // 0 before the first break of the stream
    // Whether the module counts the section's lines against the header the
    // host holds.  Not after a restore whose reload met a fault: the module
    // then counts against what it read, which the host cannot know.
    bool breaksFollowHeader = true;
};

// One output call, reduced to what a comparison needs.
struct CallDigest {
    uint8_t kind;  // a pcxtest::EventKind
    uint32_t a, b, c;
    uint64_t hash;  // of the header record or the line

    bool operator==(const CallDigest &) const = default;
};

class ProtocolChecker : public pcxhost::OutputHandler {
public:
    // Events are also passed on to `inner` when given, whose break answers
    // then count; otherwise `answer` decides.
    explicit ProtocolChecker(pcxhost::OutputHandler *inner = nullptr) : inner_(inner) {}

    std::function<uint32_t(uint32_t code)> answer = [](uint32_t code) { return code == BreakLine ? 0u : 1u; };
    // Told of each fault as it is found (the fuzzer stops there).
    std::function<void(const std::string &)> onFault;
    // Called after OutAbort and OutScanLine have been judged: a host that
    // calls back into the module from its output routines.
    std::function<void(pcxtest::EventKind)> afterOutput;
    // Once the host has called back into the module from an output routine
    // and changed the stream under the call, the order of calls is no longer
    // what a host can predict: faults are not judged.  Headers are still
    // kept and every line is still read at the length of the one held.
    bool judging = true;

    // Bracket every entry routine call that may make output calls.
    void Enter(Call call);
    void Leave();

    HostView view;
    const std::vector<CallDigest> &digests() const { return digests_; }
    const std::vector<std::string> &faults() const { return faults_; }
    uint64_t lineBytesRead() const { return lineBytesRead_; }
    // Breaks given inside the current entry routine call.
    int breaksThisCall() const { return breaksThisCall_; }

    void OnSectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2) override;
    void OnAbort(uint32_t code) override;
    void OnBitmapHeader(const BitmapHeader &header) override;
    void OnPaletteBegin() override;
    void OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) override;
    void OnPaletteEnd() override;
    void OnScanLine(const uint8_t *line) override;
    uint32_t OnBreak(uint32_t code, uint32_t zero) override;
    void *userTag() const override { return const_cast<int *>(&tag_); }
    void OnWrongUserValues() override;

private:
    // Where a VwStreamSection call stands in its fixed order of calls.
    enum class SectionStage { Start, Kind, Header, Palette, Done };

    void Fault(const std::string &what);
    void Record(pcxtest::EventKind kind, uint32_t a, uint32_t b, uint32_t c, uint64_t hash);
    void CheckHeaderForm(const BitmapHeader &header);

    pcxhost::OutputHandler *inner_;
    int tag_ = 0;
    Call call_ = Call::None;
    SectionStage stage_ = SectionStage::Start;
    int abortsThisCall_ = 0;
    int paletteEntries_ = 0;
    int breaksThisCall_ = 0;
    uint32_t lastAnswer_ = 0;
    bool lineThisStep_ = false;
    bool abortThisStep_ = false;
    uint64_t lineBytesRead_ = 0;
    std::vector<CallDigest> digests_;
    std::vector<std::string> faults_;
};

// The bytes of one scan line as a host reads them, hashed.
uint64_t HashBytes(const uint8_t *bytes, uint64_t count);

}  // namespace pcxrobust
