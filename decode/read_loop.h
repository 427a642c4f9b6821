// Moving through a section line by line, and leaving and returning to a line.
#pragma once

#include "instance/filter_instance.h"

namespace pcx {

// Lines and their breaks until the host's answer to a break says stop.
void ReadLines(FilterInstance *instance);

// Records where the next line's bytes begin.
void SavePosition(FilterInstance *instance);

// The section of the save block loaded again where another is loaded (and
// handed lines only when the host can read them by the header it holds),
// then the saved position.
void ReturnToSavedPosition(FilterInstance *instance);

}  // namespace pcx
