// One page as a WIC frame.
#pragma once

#include <wincodec.h>

#include "pcxfilter/pages.h"

namespace pcxwic {

// A frame of page `page` of `decoder`'s document, whose info is `info`; the
// frame holds the decoder until it is released.  E_OUTOFMEMORY, or
// WINCODEC_ERR_BADIMAGE for a page without pixels.
HRESULT CreateFrame(IWICBitmapDecoder *decoder, int page, const pcxpages_page_info &info,
                    IWICBitmapFrameDecode **frame);

}  // namespace pcxwic
