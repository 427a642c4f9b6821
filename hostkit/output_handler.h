// The host's side of the output routines: a class whose methods receive the
// module's calls.  RegisterOutputRoutines gives the instance one routine per
// number the module calls, with the handler as the first user value.
#pragma once

#include <cstdint>

#include "pcxfilter/hostkit/module.h"

namespace pcxhost {

class OutputHandler {
public:
    virtual ~OutputHandler() = default;
    virtual void OnSectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2) = 0;
    virtual void OnAbort(uint32_t code) = 0;
    virtual void OnBitmapHeader(const BitmapHeader &header) = 0;
    virtual void OnPaletteBegin() = 0;
    virtual void OnPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual void OnPaletteEnd() = 0;
    // `line` holds at least the bytes the last BitmapHeader implies.
    virtual void OnScanLine(const uint8_t *line) = 0;
    // Non-zero stops the read loop.
    virtual uint32_t OnBreak(uint32_t code, uint32_t zero) = 0;
    // The second user value the handler expects back with every call.
    virtual void *userTag() const { return nullptr; }
    // Told when a call came with other user values than were set.
    virtual void OnWrongUserValues() {}
};

// Sets the user values (the handler and its tag) and registers the eight
// output routines the module calls.
void RegisterOutputRoutines(const EntryRoutines &routines, FilterInstance *instance, OutputHandler *handler);

// The number of bytes of one scan line of `header`, as a host computes it.
uint64_t ScanLineBytes(const BitmapHeader &header);

}  // namespace pcxhost
