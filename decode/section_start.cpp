/*
 * Reports one section to the host in a fixed order: kind, bitmap header, then the palette for
 * palette images only.
 */
#include "decode/section_start.h"

#include "decode/image_header.h"
#include "decode/palettes.h"
#include "instance/output_calls.h"

namespace pcx {

void StartSection(FilterInstance *instance) {
    instance->lineIndex = 0;
    // A failed load does not end the routine: after OutAbort the kind and bitmap header calls
    // still follow.
    if (instance->loadedSection != instance->sectionIndex && LoadCurrentSection(instance) != kHeaderLoaded)
        CallOutAbort(instance);
    CallOutSectionKind(instance);
    // What the host reads the section's lines by from now on.
    instance->toldAny = 1;
    if (instance->headerComplete == 0)
        instance->toldIncomplete = 1;
    instance->toldSection = instance->sectionIndex;
    instance->toldLayout = LoadedLayout(instance);
    CallOutBitmapHeader(instance);
    if ((instance->header.kind & KindPalette) == 0)
        return;
    CallOutPaletteBegin(instance);
    DeliverPalette(instance);
    CallOutPaletteEnd(instance);
}

}  // namespace pcx
