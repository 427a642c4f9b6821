// Prints the stack canary of the module DLL as this process loaded it, in
// hexadecimal: the value that the canary tests compare across processes.
#include <windows.h>

#include <cstdio>

#include "tests/windows/dll_canary.h"

int main() {
    const HMODULE module = LoadLibraryA(PCXFILTER_MODULE_PATH);
    const std::optional<pcxtest::CanaryPlace> place = pcxtest::FindCanary(PCXFILTER_MODULE_PATH);
    if (module == nullptr || !place) {
        std::fprintf(stderr, "no canary found in %s\n", PCXFILTER_MODULE_PATH);
        return 2;
    }
    std::printf("%016llx\n", static_cast<unsigned long long>(pcxtest::LoadedCanary(module, *place)));
    return 0;
}
