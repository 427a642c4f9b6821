// The page reader's input callbacks over a COM stream.
#pragma once

#include <objidl.h>

#include "pcxfilter/pages.h"

namespace pcxwic {

// Callbacks that read, seek and size `stream`, which the caller keeps alive
// as long as a document reads through them.
pcxpages_io StreamInput(IStream *stream);

// Where `stream` stands, to put it back after a look at its content; false
// when it cannot tell.
bool StreamPosition(IStream *stream, ULARGE_INTEGER *position);
void SeekStream(IStream *stream, ULARGE_INTEGER position);

}  // namespace pcxwic
