#include "module_location.h"

#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pcxpages {

namespace {

// The folder of the library this code is linked into.
std::filesystem::path LibraryFolder() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&LibraryFolder), &self))
        return {};
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, name, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return {};
    return std::filesystem::path(std::string(name, length)).parent_path();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : self.parent_path();
#endif
}

} // namespace

std::unique_ptr<pcxhost::Module> LoadFilterModule(const char *chosen, std::string *error) {
    if (chosen != nullptr && *chosen != '\0')
        return pcxhost::Module::Load(chosen, error);
    const char *fromEnvironment = std::getenv("PCXFILTER_MODULE");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return pcxhost::Module::Load(fromEnvironment, error);
    const std::filesystem::path folder = LibraryFolder();
    if (!folder.empty()) {
        const std::filesystem::path beside = folder / pcxhost::ModuleFileName();
        std::error_code ignored;
        if (std::filesystem::exists(beside, ignored))
            return pcxhost::Module::Load(beside.string(), error);
    }
    return pcxhost::Module::Load(pcxhost::ModuleFileName(), error);
}

} // namespace pcxpages
