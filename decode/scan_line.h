// One scan line: decoded from the input into the plane buffer, then
// converted into the layout the host receives.
#pragma once

#include <cstdint>

#include "instance/filter_instance.h"

namespace pcx {

// Reads one line's planeCount x bytesPerLine bytes, run-length encoded or
// raw, into the plane buffer.  A line the input ends in is completed with 255.
void DecodeLine(FilterInstance *instance);

// The line to hand to OutScanLine: plane 0's row, or a line built in the
// line buffer; null when the section's bits per pixel have no layout.
const uint8_t *ConvertLine(FilterInstance *instance);

// The conversions into the line buffer.
void PackPlanes4(FilterInstance *instance);
void PackPlanes8(FilterInstance *instance);
void Widen16To24(FilterInstance *instance);
void InterleavePlanes(FilterInstance *instance);

}  // namespace pcx
