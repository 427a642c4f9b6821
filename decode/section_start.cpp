// VwStreamSection: loads the current section when it is not the one loaded
// and describes it to the host.
#include "decode/image_header.h"
#include "decode/palettes.h"
#include "filter/output_routines.h"

namespace pcx {

namespace {

void StartSection(FilterInstance *instance) {
    instance->lineIndex = 0;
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

}  // namespace

}  // namespace pcx

extern "C" int32_t VW_CALL VwStreamSection(LocalReader *reader, FilterInstance *instance) {
    if (instance == nullptr || !pcx::MayChangeStream(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    pcx::ReadThrough(instance, [instance] { pcx::StartSection(instance); });
    return 0;
}
