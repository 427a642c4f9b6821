// VwStreamSection: loads the current section when it is not the one loaded
// and describes it to the host.
#include "decode/image_header.h"
#include "decode/palettes.h"
#include "filter/output_routines.h"

extern "C" int32_t VW_CALL VwStreamSection(LocalReader *reader, FilterInstance *instance) {
    if (instance == nullptr || !pcx::MayChangeStream(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    const pcx::ReaderInUse inUse(instance->reader);
    instance->lineIndex = 0;
    if (instance->loadedSection != instance->sectionIndex && pcx::LoadCurrentSection(instance) != pcx::kHeaderLoaded)
        pcx::CallOutAbort(instance);
    pcx::CallOutSectionKind(instance);
    pcx::CallOutBitmapHeader(instance);
    if ((instance->header.kind & KindPalette) == 0)
        return 0;
    pcx::CallOutPaletteBegin(instance);
    pcx::DeliverPalette(instance);
    pcx::CallOutPaletteEnd(instance);
    return 0;
}
