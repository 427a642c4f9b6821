/*
 * Judges the output calls a module makes while a host drives it. Enter names the routine being
 * called and clears what is kept per call, the output callbacks then arrive, and Leave checks that
 * the routine finished what it began. An output callback records a digest, checks its place and
 * arguments, moves the shared state on and passes the event to the inner handler if there is one.
 * A fault does not stop this: the state still moves on, so later calls are judged from where the
 * module now stands.
 */
#include "testkit/protocol_checker.h"

#include <cstring>

#include "testkit/memory_checks.h"

namespace pcxrobust {

using pcxtest::EventKind;

namespace {

constexpr uint32_t kHeaderRecordSize = 52;

bool AllZero(const void *bytes, size_t count) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < count; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

bool FitsInt16(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

bool IsSectionEnd(uint32_t code) { return code == BreakSection || code == BreakEnd; }

}  // namespace

// The check covers all the bytes before the first is hashed. A count of 0 reads nothing and
// returns the starting value, which is what a line without a header gets.
uint64_t HashBytes(const uint8_t *bytes, uint64_t count) {
    RequireInitialised(bytes, count);
    uint64_t hash = 0xCBF29CE484222325u;
    for (uint64_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

// Callers carry on after this returns, so one output call can add several faults. With judging off
// nothing is stored and onFault stays silent.
void ProtocolChecker::Fault(const std::string &what) {
    if (!judging)
        return;
    faults_.push_back(what);
    if (onFault)
        onFault(what);
}

void ProtocolChecker::Record(EventKind kind, uint32_t a, uint32_t b, uint32_t c, uint64_t hash) {
    digests_.push_back({static_cast<uint8_t>(kind), a, b, c, hash});
}

void ProtocolChecker::Enter(Call call) {
    call_ = call;
    abortsThisCall_ = 0;
    breaksThisCall_ = 0;
    lineThisStep_ = abortThisStep_ = false;
    // Only a section call starts the order of calls and the line count afresh. Several reads may
    // share one section, so its header and count must last between them; view.section and
    // view.lastBreak belong to the whole stream and stay.
    if (call == Call::Section) {
        stage_ = SectionStage::Start;
        paletteEntries_ = 0;
        view.haveHeader = false;
        view.linesCounted = 0;
    }
}

void ProtocolChecker::Leave() {
    if (call_ == Call::Section && stage_ != SectionStage::Done)
        Fault("VwStreamSection returned before its section was complete");
    if (call_ == Call::Read) {
        // lastAnswer_ may be left from an earlier call, so it is looked at only when this call
        // gave a break. Only its low 16 bits count: an answer of 0x10000 still means go on.
        if (breaksThisCall_ == 0)
            Fault("VwStreamRead returned without a break");
        else if ((lastAnswer_ & 0xFFFFu) == 0)
            Fault("VwStreamRead returned although the host asked it to go on");
        // OnBreak clears both flags, so one still set means a line or an abort came after the last
        // break.
        if (lineThisStep_ || abortThisStep_)
            Fault("VwStreamRead returned in the middle of a line step");
    }
    call_ = Call::None;
}

void ProtocolChecker::CheckHeaderForm(const BitmapHeader &h) {
    // A header of kind 0 must be zero in the whole record, and the checks below, which want
    // non-zero constants, do not apply to it.
    if (h.kind == 0) {
        if (!AllZero(&h, sizeof h))
            Fault("a header of kind 0 that is not all zero");
        return;
    }
    if (h.kind != KindGrey && h.kind != KindBilevel && h.kind != KindPalette && h.kind != KindRgb24)
        Fault("header kind " + std::to_string(h.kind));
    if (h.recordSize != kHeaderRecordSize || h.constOneA != 1 || h.constOneB != 1)
        Fault("header constants wrong");
    if (h.widthRepeat != h.imageWidth)
        Fault("header widthRepeat differs from imageWidth");
    if (!FitsInt16(h.imageWidth) || !FitsInt16(h.imageHeight))
        Fault("header width or height beyond 16 bits");
    if (!AllZero(h.zeroBlock, sizeof h.zeroBlock) || !AllZero(h.zeroTail, sizeof h.zeroTail))
        Fault("header zero bytes not zero");
    // Each comparison works both ways: KindBilevel at 8 bits is a fault, and so is KindGrey at 1
    // or 24. Other depths are not checked here.
    if ((h.kind == KindBilevel) != (h.bitsPerPixel == 1) || (h.kind == KindRgb24) != (h.bitsPerPixel == 24))
        Fault("header kind " + std::to_string(h.kind) + " with " + std::to_string(h.bitsPerPixel) +
              " bits per pixel");
}

void ProtocolChecker::OnSectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2) {
    Record(EventKind::SectionKind, kind, zero1, zero2, 0);
    if (call_ != Call::Section || stage_ != SectionStage::Start)
        Fault("OutSectionKind out of order");
    if (kind != SectionKindBitmap || zero1 != 0 || zero2 != 0)
        Fault("OutSectionKind arguments wrong");
    stage_ = SectionStage::Kind;
    if (inner_ != nullptr)
        inner_->OnSectionKind(kind, zero1, zero2);
}

void ProtocolChecker::OnAbort(uint32_t code) {
    Record(EventKind::Abort, code, 0, 0, 0);
    if (code != AbortBadImage)
        Fault("OutAbort code " + std::to_string(code));
    // Counted before the switch, so the limits below include this call: the third abort of a
    // section call is the first to exceed 2.
    ++abortsThisCall_;
    switch (call_) {
    case Call::Section:
        // At most one from the header reading (more than 24 bits per pixel)
        // and one for the failed reading, both before the section kind.
        if (stage_ != SectionStage::Start || abortsThisCall_ > 2)
            Fault("OutAbort out of place in VwStreamSection");
        break;
    case Call::Seek:
        if (abortsThisCall_ > 1)
            Fault("more than one OutAbort in VwStreamSeek");
        break;
    case Call::Read:
        // Only a 24-bit line without a conversion, once, before the line.
        if (!view.haveHeader || view.header.bitsPerPixel != 24 || lineThisStep_ || abortThisStep_)
            Fault("OutAbort out of place in VwStreamRead");
        // The line itself must still follow; OnBreak reports a step that has the abort but no
        // line.
        abortThisStep_ = true;
        break;
    case Call::None:
        Fault("OutAbort outside the stream routines");
        break;
    }
    if (inner_ != nullptr)
        inner_->OnAbort(code);
    // Comes last, so a hook that calls back into the module finds this event already recorded,
    // judged and passed on.
    if (afterOutput)
        afterOutput(EventKind::Abort);
}

void ProtocolChecker::OnBitmapHeader(const BitmapHeader &header) {
    Record(EventKind::BitmapHeader, header.kind, header.bitsPerPixel, 0,
           HashBytes(reinterpret_cast<const uint8_t *>(&header), sizeof header));
    if (call_ != Call::Section || stage_ != SectionStage::Kind)
        Fault("OutBitmapHeader out of order");
    CheckHeaderForm(header);
    // Kept even when the form was faulty, because OnScanLine takes its line length from this
    // header.
    view.header = header;
    view.haveHeader = true;
    view.breaksFollowHeader = true;
    // A bit test, not an equality: a kind that shares a bit with KindPalette must be followed by a
    // palette too. Kind 0 completes the section at once.
    stage_ = (header.kind & KindPalette) != 0 ? SectionStage::Header : SectionStage::Done;
    if (inner_ != nullptr)
        inner_->OnBitmapHeader(header);
}

void ProtocolChecker::OnPaletteBegin() {
    Record(EventKind::PaletteBegin, 0, 0, 0, 0);
    if (call_ != Call::Section || stage_ != SectionStage::Header)
        Fault("OutPaletteBegin out of order or for a kind without palette");
    stage_ = SectionStage::Palette;
    paletteEntries_ = 0;
    if (inner_ != nullptr)
        inner_->OnPaletteBegin();
}

void ProtocolChecker::OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) {
    Record(EventKind::PaletteEntry, red, green, blue, 0);
    if (call_ != Call::Section || stage_ != SectionStage::Palette)
        Fault("OutPaletteEntry outside a palette");
    if (++paletteEntries_ > 256)
        Fault("more than 256 palette entries");
    if (inner_ != nullptr)
        inner_->OnPaletteEntry(red, green, blue);
}

void ProtocolChecker::OnPaletteEnd() {
    Record(EventKind::PaletteEnd, 0, 0, 0, 0);
    if (call_ != Call::Section || stage_ != SectionStage::Palette)
        Fault("OutPaletteEnd without OutPaletteBegin");
    // An empty palette passes, with OutPaletteEnd straight after OutPaletteBegin.
    if (paletteEntries_ != 0 && paletteEntries_ != 8 && paletteEntries_ != 16 && paletteEntries_ != 256)
        Fault("a palette of " + std::to_string(paletteEntries_) + " entries");
    stage_ = SectionStage::Done;
    if (inner_ != nullptr)
        inner_->OnPaletteEnd();
}

void ProtocolChecker::OnScanLine(const uint8_t *line) {
    // Without a header the length is unknown, so no byte of the line is touched. The hash is taken
    // before the checks below, so a misplaced line is read as well.
    const uint64_t bytes = view.haveHeader ? pcxhost::ScanLineBytes(view.header) : 0;
    const uint64_t hash = HashBytes(line, bytes);
    lineBytesRead_ += bytes;
    Record(EventKind::ScanLine, 0, 0, 0, hash);
    // Enter clears haveHeader but not the header, so this may be an earlier section's depth; the
    // checks below test haveHeader before they use it.
    const uint32_t bitsPerPixel = view.header.bitsPerPixel;
    if (call_ != Call::Read || lineThisStep_)
        Fault("OutScanLine out of place");
    else if (!view.haveHeader || view.header.kind == 0)
        Fault("OutScanLine for a section without a header");
    else if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
        Fault("OutScanLine at " + std::to_string(bitsPerPixel) + " bits per pixel");
    lineThisStep_ = true;
    if (inner_ != nullptr)
        inner_->OnScanLine(line);
    if (afterOutput)
        afterOutput(EventKind::ScanLine);
}

uint32_t ProtocolChecker::OnBreak(uint32_t code, uint32_t zero) {
    Record(EventKind::Break, code, zero, 0, 0);
    if (call_ != Call::Read)
        Fault("OutBreak outside VwStreamRead");
    if (zero != 0)
        Fault("OutBreak with a non-zero second argument");
    if (abortThisStep_ && !lineThisStep_)
        Fault("OutAbort for a line that was not handed over");
    // Line counts are compared in 16 bits and wrap from 65535 to 0. With a height of 3, breaks 1
    // and 2 must be BreakLine and break 3 BreakSection or BreakEnd. A height of 0 is matched only
    // when the count wraps, at the 65536th break.
    const auto counted = static_cast<uint16_t>(view.linesCounted + 1);
    if (view.haveHeader && view.breaksFollowHeader) {
        const bool last = counted == static_cast<uint16_t>(view.header.imageHeight);
        if (last != IsSectionEnd(code) || (!last && code != BreakLine))
            Fault("break " + std::to_string(code) + " after line " + std::to_string(counted) + " of a section of " +
                  std::to_string(view.header.imageHeight));
    }
    view.linesCounted = counted;
    // linesCounted is not reset here; that waits for the next Enter with Call::Section.
    if (IsSectionEnd(code))
        ++view.section;
    view.lastBreak = code;
    lineThisStep_ = abortThisStep_ = false;
    ++breaksThisCall_;
    // The inner handler's answer replaces the checker's own, and is kept so that Leave can tell
    // whether the module was right to return.
    lastAnswer_ = inner_ != nullptr ? inner_->OnBreak(code, zero) : answer(code);
    return lastAnswer_;
}

// Leaves no digest, so it shows in faults() but not in a comparison of digests().
void ProtocolChecker::OnWrongUserValues() { Fault("an output call with other user values than were set"); }

}  // namespace pcxrobust
