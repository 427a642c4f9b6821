// The codec's identity: its class, the container format it reads and its
// vendor, each as a GUID and as the registry spells it.
#pragma once

#include <windows.h>

namespace pcxwic {

// {12BBBFAB-1343-4D9D-A159-41788BE103D7}
inline constexpr GUID kDecoderClsid = {0x12bbbfab, 0x1343, 0x4d9d, {0xa1, 0x59, 0x41, 0x78, 0x8b, 0xe1, 0x03, 0xd7}};
inline constexpr wchar_t kDecoderClsidText[] = L"{12BBBFAB-1343-4D9D-A159-41788BE103D7}";

// One container for PCX, DCX and Ami Pro Snapshot files: one decoder reads
// them all, and a client asks for the decoder by this format.
// {5550D605-ABD5-473E-BEFD-D91133C6DD6D}
inline constexpr GUID kContainerFormat = {0x5550d605, 0xabd5, 0x473e, {0xbe, 0xfd, 0xd9, 0x11, 0x33, 0xc6, 0xdd, 0x6d}};
inline constexpr wchar_t kContainerFormatText[] = L"{5550D605-ABD5-473E-BEFD-D91133C6DD6D}";

// {F4CBC426-9CB3-4035-8A17-BC26C7268770}
inline constexpr wchar_t kVendorText[] = L"{F4CBC426-9CB3-4035-8A17-BC26C7268770}";

}  // namespace pcxwic
