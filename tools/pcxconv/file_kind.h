// pcxconv tells the kinds of file apart as every host of the kit does
// (pcxfilter/hostkit/file_kind.h); here under the tool's own namespace.
#pragma once

#include "pcxfilter/hostkit/file_kind.h"

namespace pcxconv {

using pcxhost::FileIdOf;
using pcxhost::FileKind;
using pcxhost::KindFromContent;
using pcxhost::KindFromExtension;
using pcxhost::KindFromTypeName;
using pcxhost::TypeName;

}  // namespace pcxconv
