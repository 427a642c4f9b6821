// VwStreamRead, VwStreamTell and VwStreamSeek: moving through a section line
// by line, and leaving and returning to a line.
#include "decode/image_header.h"
#include "decode/scan_line.h"
#include "filter/output_routines.h"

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

}  // namespace

}  // namespace pcx

extern "C" {

int32_t VW_CALL VwStreamRead(LocalReader *reader, FilterInstance *instance) {
    if (instance == nullptr || !pcx::MayChangeStream(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    const pcx::ReaderInUse inUse(instance->reader);
    if (instance->fileId == FileIdDcx)
        pcx::MoveToPageData(instance);
    for (;;) {
        pcx::DeliverLine(instance);
        if (pcx::CallOutBreak(instance, pcx::CountLine(instance)))
            return 0;
    }
}

int32_t VW_CALL VwStreamTell(LocalReader *reader, FilterInstance *instance) {
    if (instance == nullptr)
        return 0;
    pcx::AttachReader(instance, reader);
    instance->savedPosition = pcx::ReaderPosition(instance->reader);
    return 0;
}

int32_t VW_CALL VwStreamSeek(LocalReader *reader, FilterInstance *instance) {
    if (instance == nullptr || !pcx::MayChangeStream(instance))
        return 0;
    pcx::AttachReader(instance, reader);
    const pcx::ReaderInUse inUse(instance->reader);
    if (instance->loadedSection != instance->sectionIndex)
        pcx::LoadCurrentSection(instance);
    pcx::SeekAbsolute(instance, instance->savedPosition);
    return 0;
}

}  // extern "C"
