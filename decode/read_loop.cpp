#include "decode/read_loop.h"

#include "decode/image_header.h"
#include "decode/input.h"
#include "decode/scan_line.h"
#include "instance/output_calls.h"

namespace pcx {

namespace {

// A DCX read that starts before the page's image data is moved to it.
void MoveToPageData(FilterInstance *instance) {
    const uint32_t imageData = static_cast<uint32_t>(instance->stream.pageOffset) + kPcxHeaderSize;
    if (ReaderPosition(instance->reader) < imageData)
        SeekAbsolute(instance, imageData);
}

// Decodes and hands over one line.  Nothing is decoded once the input has
// ended, nor for a section whose header left it without buffers; its lines
// are only counted, so a host reading to the section's end still gets there.
void DeliverLine(FilterInstance *instance) {
    if (instance->saveBlock.endOfInput != 0 || !SectionCanDecode(instance))
        return;
    DecodeLine(instance);
    if (const uint8_t *line = ConvertLine(instance))
        CallOutScanLine(instance, line);
}

// Counts the line and gives the break that follows it.
uint32_t CountLine(FilterInstance *instance) {
    SaveBlock &block = instance->saveBlock;
    block.lineIndex = static_cast<uint16_t>(block.lineIndex + 1);
    if (block.lineIndex != static_cast<uint16_t>(instance->image.height))
        return BreakLine;
    block.sectionIndex = static_cast<int16_t>(block.sectionIndex + 1);
    return block.sectionIndex < instance->stream.sectionCount ? BreakSection : BreakEnd;
}

// Whether the host holds, for the block's section, the layout this stream
// reported last: the block names that section, or the next one with a line
// count that only reading on past the reported section's end gives.
bool HostHoldsToldLayout(const ToldHost &told, const SaveBlock &block) {
    if (told.toldAny == 0)
        return false;
    const bool sameSection = block.sectionIndex == told.toldSection;
    const bool readOnPastIt = block.sectionIndex == static_cast<int16_t>(told.toldSection + 1) &&
                              block.lineIndex >= static_cast<uint16_t>(told.toldLayout.height);
    return sameSection || readOnPastIt;
}

// Whether the host can read the section VwStreamSeek loaded again by the
// header it holds.  A header not read whole now is not the file's.
bool ReloadAgreesWithHost(const FilterInstance *instance) {
    if (instance->stream.headerComplete == 0)
        return false;
    if (HostHoldsToldLayout(instance->told, instance->saveBlock))
        return LoadedLayout(instance) == instance->told.toldLayout;
    // Otherwise the host holds what it was told earlier (before a fresh
    // stream, its own to vouch for), which the file gives again unless a
    // header this stream reported was not read whole.
    return instance->told.toldIncomplete == 0;
}

// A reloaded section the host cannot read by its header holds no buffers:
// its lines are only counted, against the height the host was given where
// that is known.  It is not taken as loaded, so that VwStreamSection reads
// and reports it afresh.
void SetSectionAside(FilterInstance *instance) {
    ReleaseSectionBuffers(instance);
    if (HostHoldsToldLayout(instance->told, instance->saveBlock))
        instance->image.height = static_cast<int16_t>(instance->told.toldLayout.height);
    instance->stream.loadedSection = -1;
}

}  // namespace

void ReadLines(FilterInstance *instance) {
    if (instance->stream.fileId == FileIdDcx)
        MoveToPageData(instance);
    do
        DeliverLine(instance);
    while (!CallOutBreak(instance, CountLine(instance)));
}

void SavePosition(FilterInstance *instance) { instance->saveBlock.savedPosition = ReaderPosition(instance->reader); }

void ReturnToSavedPosition(FilterInstance *instance) {
    const bool otherSection = instance->stream.loadedSection != instance->saveBlock.sectionIndex;
    if (otherSection && LoadCurrentSection(instance) == kHeaderLoaded && !ReloadAgreesWithHost(instance))
        SetSectionAside(instance);
    SeekAbsolute(instance, instance->saveBlock.savedPosition);
}

}  // namespace pcx
