/*
 * Finds the variable __stack_chk_guard in a DLL's file and reads its value from the file and from
 * the loaded module. FindCanary goes from the DOS header to the file header, the COFF symbol table
 * and the symbol's section, and gives up when a structure it needs lies outside the file. The
 * place it returns is relative to the image's base, so LoadedCanary needs a module loaded from
 * that same file.
 */
#include "tests/windows/dll_canary.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace pcxtest {

namespace {

constexpr std::string_view kCanaryName = "__stack_chk_guard";

using Bytes = std::vector<char>;

std::optional<Bytes> FileBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A structure copied out of the file: the file's offsets promise no alignment.
template <typename Structure>
std::optional<Structure> Read(const Bytes &bytes, std::size_t offset) {
    // Subtracting after the first test avoids offset + sizeof, which could wrap round for a huge
    // offset.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Structure))
        return std::nullopt;
    Structure structure;
    std::memcpy(&structure, bytes.data() + offset, sizeof structure);
    return structure;
}

// A symbol's name: eight bytes in place, or an offset into the string table
// that follows the symbols.
std::string_view SymbolName(const Bytes &bytes, const IMAGE_SYMBOL &symbol, std::size_t stringTable) {
    // A zero in the first four bytes marks a long name. An in-place name of exactly eight
    // characters has no terminator, hence strnlen.
    if (symbol.N.Name.Short != 0)
        return std::string_view(reinterpret_cast<const char *>(symbol.N.ShortName),
                                strnlen(reinterpret_cast<const char *>(symbol.N.ShortName), 8));
    const std::size_t at = stringTable + symbol.N.Name.Long;
    if (at >= bytes.size())
        return {};
    return std::string_view(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at));
}

// The symbol of a defined object named `name` in the file's symbol table.
std::optional<IMAGE_SYMBOL> DefinedSymbol(const Bytes &bytes, const IMAGE_FILE_HEADER &header,
                                          std::string_view name) {
    const auto symbolAt = [&](std::size_t index) {
        return header.PointerToSymbolTable + index * std::size_t{IMAGE_SIZEOF_SYMBOL};
    };
    const std::size_t stringTable = symbolAt(header.NumberOfSymbols);
    for (DWORD index = 0; index < header.NumberOfSymbols; ++index) {
        const auto symbol = Read<IMAGE_SYMBOL>(bytes, symbolAt(index));
        if (!symbol)
            return std::nullopt;
        // Section numbers of 0 and below mark undefined, absolute and debug symbols. Refusing them
        // also keeps SectionNumber - 1 in FindCanary from going negative.
        if (symbol->SectionNumber > 0 && SymbolName(bytes, *symbol, stringTable) == name)
            return symbol;
        // Auxiliary records occupy slots of their own: a symbol at index 5 with 2 of them moves on
        // to 7, and the loop's increment to 8.
        index += symbol->NumberOfAuxSymbols;
    }
    return std::nullopt;
}

}  // namespace

std::optional<CanaryPlace> FindCanary(const std::string &path) {
    const std::optional<Bytes> bytes = FileBytes(path);
    const auto dos = bytes ? Read<IMAGE_DOS_HEADER>(*bytes, 0) : std::nullopt;
    if (!dos)
        return std::nullopt;
    // The DWORD skipped is the PE signature in front of the file header.
    const std::size_t fileHeaderAt = static_cast<std::size_t>(dos->e_lfanew) + sizeof(DWORD);
    const auto header = Read<IMAGE_FILE_HEADER>(*bytes, fileHeaderAt);
    const auto symbol = header ? DefinedSymbol(*bytes, *header, kCanaryName) : std::nullopt;
    if (!symbol)
        return std::nullopt;
    // The value is the symbol's offset in its section, numbered from 1.
    const std::size_t sectionsAt = fileHeaderAt + sizeof(IMAGE_FILE_HEADER) + header->SizeOfOptionalHeader;
    const auto section = Read<IMAGE_SECTION_HEADER>(
        *bytes, sectionsAt + (symbol->SectionNumber - 1) * sizeof(IMAGE_SECTION_HEADER));
    // A section can be larger in memory than in the file; beyond its raw data the bytes read would
    // belong to something else.
    if (!section || section->SizeOfRawData < symbol->Value + sizeof(std::uintptr_t))
        return std::nullopt;
    const auto value = Read<std::uintptr_t>(*bytes, section->PointerToRawData + symbol->Value);
    if (!value)
        return std::nullopt;
    // One offset serves two bases: with raw data at 0x400, address 0x3000 and offset 0x20, the
    // file is read at 0x420 and the rva is 0x3020.
    return CanaryPlace{section->VirtualAddress + symbol->Value, *value};
}

std::uintptr_t LoadedCanary(HMODULE module, const CanaryPlace &place) {
    std::uintptr_t canary = 0;
    // An HMODULE is the address at which the image was loaded.
    std::memcpy(&canary, reinterpret_cast<const BYTE *>(module) + place.rva, sizeof canary);
    return canary;
}

}  // namespace pcxtest
