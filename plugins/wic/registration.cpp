/*
 * Writes and removes the registry entries through which COM, WIC and the Windows shell find this
 * decoder, beneath Software\Classes in HKEY_LOCAL_MACHINE. RegisterCodec writes the COM class,
 * then the decoder's description and byte patterns, then the file extensions; a step that fails
 * stops the rest, and UnregisterCodec takes back what was written. Removal deletes the codec's own
 * keys as trees but goes through the extensions' keys entry by entry, since other programs share
 * them. Names written on one side have to be matched on the other.
 */
#include "registration.h"

#include <cstdint>
#include <string>

#include "codec_ids.h"
#include "server_state.h"

namespace pcxwic {

namespace {

const wchar_t kClasses[] = L"Software\\Classes\\";
const wchar_t kFriendlyName[] = L"pcxfilter PCX, DCX and Ami Pro Snapshot decoder";
const wchar_t kDecodersInstance[] = L"CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\";
// The shell's thumbnail handler interface and the system's photo thumbnail
// provider, which shows any file WIC decodes.
const wchar_t kThumbnailHandler[] = L"{e357fccd-a995-4576-b01f-234630154e96}";
const wchar_t kPhotoThumbnailProvider[] = L"{C7657C4A-9F68-40fa-A4DF-96BC08EB3551}";

// The pixel formats the frames come in (frame_pixels.cpp).
const wchar_t *const kPixelFormats[] = {
    L"{6fddc324-4e03-4bfe-b185-3d77768dc905}",  // BlackWhite
    L"{6fddc324-4e03-4bfe-b185-3d77768dc901}",  // 1bppIndexed
    L"{6fddc324-4e03-4bfe-b185-3d77768dc903}",  // 4bppIndexed
    L"{6fddc324-4e03-4bfe-b185-3d77768dc904}",  // 8bppIndexed
    L"{6fddc324-4e03-4bfe-b185-3d77768dc908}",  // 8bppGray
    L"{6fddc324-4e03-4bfe-b185-3d77768dc90c}",  // 24bppBGR
};

// The first bytes WIC matches a file by: (byte & mask) == pattern.
struct Pattern {
    // How many bytes of both arrays count, at most 9; the rest is not registered.
    uint8_t length;
    uint8_t pattern[9];
    uint8_t mask[9];
};

const Pattern kPatterns[] = {
    // DCX: its identifier 0x3ADE68B1.
    {4, {0xB1, 0x68, 0xDE, 0x3A}, {0xFF, 0xFF, 0xFF, 0xFF}},
    // PCX: manufacturer 10, version 0 to 3 or 4 to 5, encoding 1 or 0 (lines
    // stored raw).
    {3, {0x0A, 0x00, 0x00}, {0xFF, 0xFC, 0xFE}},
    {3, {0x0A, 0x04, 0x00}, {0xFF, 0xFE, 0xFE}},
    // Ami Pro Snapshot: "SS", then 1, 2, 4 or 8 bits per plane at byte 8.
    {9, {'S', 'S', 0, 0, 0, 0, 0, 0, 1}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF}},
    {9, {'S', 'S', 0, 0, 0, 0, 0, 0, 2}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF}},
    {9, {'S', 'S', 0, 0, 0, 0, 0, 0, 4}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF}},
    {9, {'S', 'S', 0, 0, 0, 0, 0, 0, 8}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF}},
};

struct Extension {
    const wchar_t *name;
    const wchar_t *content_type;
};

// As the desktop's file types name them (plugins/mime/pcxfilter.xml).
const Extension kExtensions[] = {
    {L".pcx", L"image/x-pcx"},
    {L".dcx", L"image/x-dcx"},
    {L".snap", L"image/x-ami-pro-snapshot"},
};

std::wstring ClassKey() { return std::wstring(kClasses) + L"CLSID\\" + kDecoderClsidText; }
// The decoder's entry in WIC's list of decoders. It lies outside ClassKey, so UnregisterCodec
// deletes it separately.
std::wstring InstanceKey() { return std::wstring(kClasses) + kDecodersInstance + kDecoderClsidText; }
std::wstring ExtensionKey(const Extension &extension) { return std::wstring(kClasses) + extension.name; }

// Access denied, error 5, becomes 0x80070005, for instance.
HRESULT ResultOfWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

HRESULT SetValue(const std::wstring &key, const wchar_t *name, DWORD type, const void *data, DWORD bytes) {
    HKEY handle = nullptr;
    // Creates missing keys on the path and opens one that exists, so registering again overwrites
    // the values. Writing here takes administrator rights as a rule.
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                 nullptr);
    if (error == ERROR_SUCCESS) {
        // A null name sets the key's default value.
        error = RegSetValueExW(handle, name, 0, type, static_cast<const BYTE *>(data), bytes);
        RegCloseKey(handle);
    }
    return ResultOfWin32(error);
}

HRESULT SetText(const std::wstring &key, const wchar_t *name, const wchar_t *text) {
    // REG_SZ data is counted in bytes with its terminating zero: "Both" takes (4 + 1) * 2 = 10.
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return SetValue(key, name, REG_SZ, text, bytes);
}

HRESULT SetNumber(const std::wstring &key, const wchar_t *name, DWORD number) {
    return SetValue(key, name, REG_DWORD, &number, sizeof number);
}

HRESULT SetBytes(const std::wstring &key, const wchar_t *name, const uint8_t *bytes, DWORD length) {
    return SetValue(key, name, REG_BINARY, bytes, length);
}

// The DLL's own path, for InprocServer32.
HRESULT ModulePath(std::wstring *path) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameW(ThisModule(), buffer, MAX_PATH * 2);
    // A path that does not fit is cut and returned with the buffer's size as its length, so 520
    // means failure and 519 characters are the most accepted.
    if (length == 0 || length >= MAX_PATH * 2)
        return E_FAIL;
    path->assign(buffer, length);
    return S_OK;
}

HRESULT RegisterServerClass() {
    std::wstring path;
    HRESULT hr = ModulePath(&path);
    const std::wstring key = ClassKey();
    const std::wstring server = key + L"\\InprocServer32";
    // The tests carry the first failure through: later writes are skipped and its code is
    // returned.
    if (SUCCEEDED(hr)) hr = SetText(key, nullptr, kFriendlyName);
    if (SUCCEEDED(hr)) hr = SetText(server, nullptr, path.c_str());
    // Both lets COM create the objects directly in either kind of apartment, so calls may come
    // from several threads and the decoder has to lock its document.
    if (SUCCEEDED(hr)) hr = SetText(server, L"ThreadingModel", L"Both");
    return hr;
}

HRESULT RegisterDecoderInfo() {
    const std::wstring key = ClassKey();
    HRESULT hr = SetText(key, L"Author", L"The pcxfilter developers");
    if (SUCCEEDED(hr)) hr = SetText(key, L"FriendlyName", kFriendlyName);
    if (SUCCEEDED(hr)) hr = SetText(key, L"Vendor", kVendorText);
    if (SUCCEEDED(hr)) hr = SetText(key, L"ContainerFormat", kContainerFormatText);
    if (SUCCEEDED(hr)) hr = SetText(key, L"Version", L"1.0.0");
    if (SUCCEEDED(hr)) hr = SetText(key, L"MimeTypes", L"image/x-pcx,image/x-dcx,image/x-ami-pro-snapshot");
    if (SUCCEEDED(hr)) hr = SetText(key, L"FileExtensions", L".pcx,.dcx,.snap");
    if (SUCCEEDED(hr)) hr = SetNumber(key, L"SupportMultiframe", 1);
    // The formats PixelsOfPage can give; one added there needs its GUID in kPixelFormats too.
    for (const wchar_t *format : kPixelFormats)
        if (SUCCEEDED(hr)) hr = SetText(key + L"\\Formats\\" + format, nullptr, L"");
    DWORD index = 0;
    // Subkeys Patterns\0 to Patterns\6, one a pattern, matched at offset 0 of the file.
    for (const Pattern &pattern : kPatterns) {
        const std::wstring entry = key + L"\\Patterns\\" + std::to_wstring(index++);
        if (SUCCEEDED(hr)) hr = SetNumber(entry, L"Position", 0);
        if (SUCCEEDED(hr)) hr = SetNumber(entry, L"Length", pattern.length);
        if (SUCCEEDED(hr)) hr = SetBytes(entry, L"Pattern", pattern.pattern, pattern.length);
        if (SUCCEEDED(hr)) hr = SetBytes(entry, L"Mask", pattern.mask, pattern.length);
    }
    // Written after the class key's values, so the codec is not listed before its description is
    // complete.
    const std::wstring instance = InstanceKey();
    if (SUCCEEDED(hr)) hr = SetText(instance, L"CLSID", kDecoderClsidText);
    if (SUCCEEDED(hr)) hr = SetText(instance, L"FriendlyName", kFriendlyName);
    return hr;
}

HRESULT RegisterExtensions() {
    HRESULT hr = S_OK;
    for (const Extension &extension : kExtensions) {
        const std::wstring key = ExtensionKey(extension);
        // Whatever is added here needs its counterpart in UnregisterExtensions.
        if (SUCCEEDED(hr)) hr = SetText(key, L"Content Type", extension.content_type);
        if (SUCCEEDED(hr)) hr = SetText(key, L"PerceivedType", L"image");
        if (SUCCEEDED(hr)) hr = SetText(key + L"\\ShellEx\\" + kThumbnailHandler, nullptr, kPhotoThumbnailProvider);
    }
    return hr;
}

// A key and all below it; one already gone is no failure.
HRESULT DeleteTree(const std::wstring &key) {
    const LONG error = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : ResultOfWin32(error);
}

HRESULT DeleteValue(const std::wstring &key, const wchar_t *name) {
    HKEY handle = nullptr;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &handle);
    if (error == ERROR_SUCCESS) {
        error = RegDeleteValueW(handle, name);
        RegCloseKey(handle);
    }
    // Not found may mean the key or the value; either way nothing is left to delete.
    return error == ERROR_FILE_NOT_FOUND ? S_OK : ResultOfWin32(error);
}

// A key that holds no value and no subkey, as one that only this codec
// filled is left when its own entries are gone.
HRESULT DeleteIfEmpty(const std::wstring &key) {
    HKEY handle = nullptr;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle);
    if (error == ERROR_FILE_NOT_FOUND)
        return S_OK;
    DWORD subkeys = 0, values = 0;
    if (error == ERROR_SUCCESS) {
        error = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr);
        RegCloseKey(handle);
    }
    if (error != ERROR_SUCCESS)
        return ResultOfWin32(error);
    // Both counts matter: RegDeleteKeyW refuses a key with subkeys but would delete one that still
    // has values.
    if (subkeys != 0 || values != 0)
        return S_OK;
    return ResultOfWin32(RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str()));
}

// The extensions' keys may hold what other programs wrote: only this
// codec's values and keys leave them.
HRESULT UnregisterExtensions() {
    HRESULT result = S_OK;
    for (const Extension &extension : kExtensions) {
        const std::wstring key = ExtensionKey(extension);
        // The initializers run in the order written, and the order counts: ShellEx can be empty
        // once the handler's key is gone, and the extension's key once ShellEx is gone. If another
        // program's default value is still there, the last step finds values = 1 and leaves the
        // key.
        const HRESULT steps[] = {
            DeleteValue(key, L"Content Type"),
            DeleteValue(key, L"PerceivedType"),
            DeleteTree(key + L"\\ShellEx\\" + kThumbnailHandler),
            DeleteIfEmpty(key + L"\\ShellEx"),
            DeleteIfEmpty(key),
        };
        // Keeps the first failure, while the outer loop goes on to the remaining extensions.
        for (HRESULT hr : steps)
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
    }
    return result;
}

}  // namespace

HRESULT RegisterCodec() {
    try {
        HRESULT hr = RegisterServerClass();
        if (SUCCEEDED(hr)) hr = RegisterDecoderInfo();
        if (SUCCEEDED(hr)) hr = RegisterExtensions();
        // The undo's own result is dropped, so the caller learns what stopped the registration.
        if (FAILED(hr))
            UnregisterCodec();
        return hr;
    } catch (...) {
        // Building the key strings can throw. UnregisterCodec catches its own exceptions, so
        // nothing escapes to the caller of DllRegisterServer.
        UnregisterCodec();
        return E_OUTOFMEMORY;
    }
}

// Every step runs, also after one fails, so that as much as can go goes.
HRESULT UnregisterCodec() {
    try {
        // The three results exist before the loop looks at them, so returning at the first failure
        // skips no step.
        const HRESULT steps[] = {DeleteTree(InstanceKey()), DeleteTree(ClassKey()), UnregisterExtensions()};
        for (HRESULT hr : steps)
            if (FAILED(hr))
                return hr;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace pcxwic
