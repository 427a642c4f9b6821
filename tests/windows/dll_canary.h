// The stack canary of the module DLL, read without the DLL's help: it
// exports no such name, so its place comes from the COFF symbol table of the
// DLL's file, which the loader does not map.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pcxtest {

struct CanaryPlace {
    std::uint32_t rva;             // from the image's base
    std::uintptr_t valueInFile;    // what the image holds there before any seeding
};

// Where the DLL file at `path` puts __stack_chk_guard; none when the file
// cannot be read or has no such symbol (a stripped DLL).
std::optional<CanaryPlace> FindCanary(const std::string &path);

// The canary of the loaded `module`, at `place`.
std::uintptr_t LoadedCanary(HMODULE module, const CanaryPlace &place);

}  // namespace pcxtest
