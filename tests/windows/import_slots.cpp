/*
 * Walks the import tables of a loaded PE image in memory and exchanges chosen routine addresses
 * for the caller's. RedirectImports finds the named library's descriptors, reads each import's
 * name and asks the callback for a replacement, which Overwrite then stores in the matching slot.
 * Only calls made through this module's slots are diverted; other modules keep theirs.
 */
#include "tests/windows/import_slots.h"

namespace pcxtest {

namespace {

void Overwrite(ULONGLONG *slot, void *routine) {
    DWORD previous = 0;
    // The slot may lie on a read-only page, so it is made writable for the store and its former
    // protection is put back afterwards.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous);
    *slot = reinterpret_cast<ULONGLONG>(routine);
    VirtualProtect(slot, sizeof *slot, previous, &previous);
}

}  // namespace

void RedirectImports(HMODULE module, const char *library, void *(*replacementFor)(const char *name)) {
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.Size == 0)
        return;
    for (auto *imported = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         imported->Name != 0; ++imported) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + imported->Name), library) != 0)
            continue;
        // The loader fills FirstThunk with addresses, so the names come from OriginalFirstThunk,
        // whose entries run parallel to it.
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + imported->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imported->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (void *replacement = replacementFor(reinterpret_cast<const char *>(byName->Name)))
                Overwrite(&slots->u1.Function, replacement);
        }
    }
}

}  // namespace pcxtest
