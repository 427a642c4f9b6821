/*
 * Connects the module's plain output callbacks to an OutputHandler's virtual methods.
 * RegisterOutputRoutines stores the handler and its tag as user values and registers one small
 * function per output number. Each of these recovers the handler through Handler, which also
 * compares the tag, and forwards its arguments.
 */
#include "pcxfilter/hostkit/output_handler.h"

namespace pcxhost {

namespace {

OutputHandler &Handler(void *user1, void *user2) {
    // Valid because RegisterOutputRoutines passes an OutputHandler pointer; a pointer to a derived
    // class could have another address.
    auto *handler = static_cast<OutputHandler *>(user1);
    // A wrong tag is reported, but the call still goes on to the handler.
    if (user2 != handler->userTag())
        handler->OnWrongUserValues();
    return *handler;
}

// The one callback with a result: the handler's answer goes back to the module.
uint32_t VW_CALL Break(uint32_t code, uint32_t zero, void *user1, void *user2) {
    return Handler(user1, user2).OnBreak(code, zero);
}
void VW_CALL SectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2, void *user1, void *user2) {
    Handler(user1, user2).OnSectionKind(kind, zero1, zero2);
}
void VW_CALL Abort(uint32_t code, void *user1, void *user2) { Handler(user1, user2).OnAbort(code); }
void VW_CALL Header(const BitmapHeader *header, void *user1, void *user2) {
    Handler(user1, user2).OnBitmapHeader(*header);
}
void VW_CALL PaletteBegin(void *user1, void *user2) { Handler(user1, user2).OnPaletteBegin(); }
// Keeps the low 8 bits of each colour: 0x1FF would arrive as 0xFF.
void VW_CALL PaletteEntry(uint32_t red, uint32_t green, uint32_t blue, void *user1, void *user2) {
    Handler(user1, user2).OnPaletteEntry(static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                         static_cast<uint8_t>(blue));
}
void VW_CALL PaletteEnd(void *user1, void *user2) { Handler(user1, user2).OnPaletteEnd(); }
void VW_CALL ScanLine(const uint8_t *line, void *user1, void *user2) { Handler(user1, user2).OnScanLine(line); }

// Form is named at each call, so the compiler checks the callback's signature before the cast
// erases it.
template <typename Form>
VwRoutine AsRoutine(Form routine) {
    return reinterpret_cast<VwRoutine>(routine);
}

}  // namespace

void RegisterOutputRoutines(const EntryRoutines &routines, FilterInstance *instance, OutputHandler *handler) {
    // The tag is read again on each callback, so userTag() must keep its answer, and the handler
    // must outlive the instance's output calls.
    routines.setUser(handler, handler->userTag(), instance);
    routines.setSoRtn(OutBreak, AsRoutine<OutBreakFn>(&Break), instance);
    routines.setSoRtn(OutSectionKind, AsRoutine<OutSectionKindFn>(&SectionKind), instance);
    routines.setSoRtn(OutAbort, AsRoutine<OutAbortFn>(&Abort), instance);
    routines.setSoRtn(OutBitmapHeader, AsRoutine<OutBitmapHeaderFn>(&Header), instance);
    routines.setSoRtn(OutPaletteBegin, AsRoutine<OutPaletteBeginFn>(&PaletteBegin), instance);
    routines.setSoRtn(OutPaletteEntry, AsRoutine<OutPaletteEntryFn>(&PaletteEntry), instance);
    routines.setSoRtn(OutPaletteEnd, AsRoutine<OutPaletteEndFn>(&PaletteEnd), instance);
    routines.setSoRtn(OutScanLine, AsRoutine<OutScanLineFn>(&ScanLine), instance);
}

uint64_t ScanLineBytes(const BitmapHeader &header) {
    if (header.imageWidth <= 0)
        return 0;
    // Rounds up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2. The product is 64-bit
    // because a large width times the depth can pass 32 bits.
    return (uint64_t(header.imageWidth) * header.bitsPerPixel + 7) / 8;
}

}  // namespace pcxhost
