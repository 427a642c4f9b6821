// Starting a section: its header loaded when it is not the one loaded, then
// described to the host.
#pragma once

#include "instance/filter_instance.h"

namespace pcx {

// Sets the line count back to 0, loads the current section unless it is the
// loaded one (OutAbort when its header cannot be read), and reports its
// kind, its BitmapHeader and, for a palette image, its palette.
void StartSection(FilterInstance *instance);

}  // namespace pcx
