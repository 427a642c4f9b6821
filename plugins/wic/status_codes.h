// The page reader's answers as the HRESULTs WIC defines for them.
#pragma once

#include <windows.h>

#include "pcxfilter/pages.h"

namespace pcxwic {

// S_OK for PCXPAGES_OK and for PCXPAGES_TRUNCATED, whose missing rows are
// filled: a reader of the frame sees what the file holds.
HRESULT ResultOf(pcxpages_status status);

}  // namespace pcxwic
