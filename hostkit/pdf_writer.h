// PDF files through qpdf: one PDF page per image page, the image drawn
// over the whole page, whose size is the image's at its resolution (the
// page's own, else 200 dpi for bilevel pages and 96 for the others,
// AssumedResolution), each side held within the 3 to 14400 points a PDF
// page may have by the nearest resolution that fits.  Lossless:
//
//   bilevel  CCITT Group 4 (/CCITTFaxDecode, K -1), the data of libtiff's
//            codec taken over as it encodes the page
//   grey     8-bit /DeviceGray
//   palette  /Indexed over /DeviceRGB at the page's own depth
//   RGB      8-bit /DeviceRGB
//
// the others deflated through zlib with PNG predictors (/Predictor 15).
// Each page's compressed image waits in a temporary file until Finish
// writes the document, so that memory holds one page's image at a time.
#pragma once

#include <cstdio>
#include <memory>

#include "pcxfilter/hostkit/document_writer.h"

namespace pcxhost {

// `out` stays the caller's; it need not seek.  Finish flushes it.
std::unique_ptr<DocumentWriter> MakePdfWriter(std::FILE *out, const DocumentInfo &info);

}  // namespace pcxhost
