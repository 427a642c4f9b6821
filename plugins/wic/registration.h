// What DllRegisterServer writes under HKLM\Software\Classes and
// DllUnregisterServer removes again: the decoder's class, its entry among
// the WIC decoders with the patterns WIC matches files by, and per file
// extension the content type and the shell's thumbnail provider.
#pragma once

#include <windows.h>

namespace pcxwic {

HRESULT RegisterCodec();
HRESULT UnregisterCodec();

}  // namespace pcxwic
