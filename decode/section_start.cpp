/*
 * Announces a section to the host in fixed order, kind, bitmap header, then any palette, noting in
 * between what it was told.
 */
#include "decode/section_start.h"

#include "decode/image_header.h"
#include "decode/palettes.h"
#include "instance/output_calls.h"

namespace pcx {

void StartSection(FilterInstance *instance) {
    instance->saveBlock.lineIndex = 0;
    // A failed load does not return: after OutAbort the kind and header calls below still follow.
    if (instance->stream.loadedSection != instance->saveBlock.sectionIndex &&
        LoadCurrentSection(instance) != kHeaderLoaded)
        CallOutAbort(instance);
    CallOutSectionKind(instance);
    // What the host reads the section's lines by from now on.
    ToldHost &told = instance->told;
    told.toldAny = 1;
    // Set but not cleared here, so a later complete header leaves an earlier mark standing.
    if (instance->stream.headerComplete == 0)
        told.toldIncomplete = 1;
    told.toldSection = instance->saveBlock.sectionIndex;
    told.toldLayout = LoadedLayout(instance);
    CallOutBitmapHeader(instance);
    if ((instance->header.kind & KindPalette) == 0)
        return;
    CallOutPaletteBegin(instance);
    DeliverPalette(instance);
    CallOutPaletteEnd(instance);
}

}  // namespace pcx
