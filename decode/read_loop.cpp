#include "decode/read_loop.h"

#include "decode/image_header.h"
#include "decode/input.h"
#include "decode/scan_line.h"
#include "instance/output_calls.h"

namespace pcx {

namespace {

// A DCX read that starts before the page's image data is moved to it.
void MoveToPageData(FilterInstance *instance) {
    const uint32_t imageData = static_cast<uint32_t>(instance->pageOffset) + kPcxHeaderSize;
    if (ReaderPosition(instance->reader) < imageData)
        SeekAbsolute(instance, imageData);
}

// Decodes and hands over one line.  Nothing is decoded once the input has
// ended, nor for a section whose header left it without buffers; its lines
// are only counted, so a host reading to the section's end still gets there.
void DeliverLine(FilterInstance *instance) {
    if (instance->endOfInput != 0 || !SectionCanDecode(instance))
        return;
    DecodeLine(instance);
    if (const uint8_t *line = ConvertLine(instance))
        CallOutScanLine(instance, line);
}

// Counts the line and gives the break that follows it.
uint32_t CountLine(FilterInstance *instance) {
    instance->lineIndex = static_cast<uint16_t>(instance->lineIndex + 1);
    if (instance->lineIndex != static_cast<uint16_t>(instance->height))
        return BreakLine;
    instance->sectionIndex = static_cast<int16_t>(instance->sectionIndex + 1);
    return instance->sectionIndex < instance->sectionCount ? BreakSection : BreakEnd;
}

// Whether the host holds, for the block's section, the header this stream
// reported last: the block names that section, or the next one with a line
// count that only reading on past the reported section's end gives.
//
// The section VwStreamSeek has just loaded again is read by that header
// only if its layout is the same.  For another section the host holds what
// this stream reported for it earlier, which the file, read whole, gives
// again, unless a header this stream reported was not read whole.  What the
// module was never told of (a fresh stream, a block of another file) is the
// host's to vouch for.  A header not read whole now (a read failed, or met
// the end of the input) is nobody's.
bool HostHoldsToldLayout(const FilterInstance *instance) {
    if (instance->toldAny == 0)
        return false;
    const int16_t told = instance->toldSection;
    const bool sameSection = instance->sectionIndex == told;
    const bool readOnPastIt = instance->sectionIndex == static_cast<int16_t>(told + 1) &&
                              instance->lineIndex >= static_cast<uint16_t>(instance->toldLayout.height);
    return sameSection || readOnPastIt;
}

bool ReloadAgreesWithHost(const FilterInstance *instance) {
    if (instance->headerComplete == 0)
        return false;
    if (HostHoldsToldLayout(instance))
        return LoadedLayout(instance) == instance->toldLayout;
    // An earlier section may have been reported from a damaged reading.
    return instance->toldIncomplete == 0;
}

// A reloaded section the host cannot read by its header holds no buffers:
// its lines are only counted, against the height the host was given where
// that is known.  It is not taken as loaded, so that VwStreamSection reads
// and reports it afresh.
void SetSectionAside(FilterInstance *instance) {
    ReleaseSectionBuffers(instance);
    if (HostHoldsToldLayout(instance))
        instance->height = static_cast<int16_t>(instance->toldLayout.height);
    instance->loadedSection = -1;
}

}  // namespace

void ReadLines(FilterInstance *instance) {
    if (instance->fileId == FileIdDcx)
        MoveToPageData(instance);
    do
        DeliverLine(instance);
    while (!CallOutBreak(instance, CountLine(instance)));
}

void SavePosition(FilterInstance *instance) { instance->savedPosition = ReaderPosition(instance->reader); }

void ReturnToSavedPosition(FilterInstance *instance) {
    if (instance->loadedSection != instance->sectionIndex && LoadCurrentSection(instance) == kHeaderLoaded &&
        !ReloadAgreesWithHost(instance))
        SetSectionAside(instance);
    SeekAbsolute(instance, instance->savedPosition);
}

}  // namespace pcx
