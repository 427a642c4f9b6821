/*
 * Looks for the filter module beside the library that holds this code and hands that place, with
 * the caller's own choice, to LoadChosenModule(). When the folder cannot be found, the list of
 * places stays empty and the load is still tried.
 */
#include "module_location.h"

#include <filesystem>
#include <vector>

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
    // The reference count is left alone, so the handle needs no release.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&LibraryFolder), &self))
        return {};
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, name, MAX_PATH);
    // A length of MAX_PATH means the name was cut off.
    if (length == 0 || length == MAX_PATH)
        return {};
    return std::filesystem::path(std::string(name, length)).parent_path();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    // Links are resolved, so the folder is that of the real file; errors come back as a code, not
    // an exception.
    const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : self.parent_path();
#endif
}

} // namespace

std::unique_ptr<pcxhost::Module> LoadFilterModule(const char *chosen, std::string *error) {
    const std::filesystem::path folder = LibraryFolder();
    std::vector<std::filesystem::path> beside;
    if (!folder.empty())
        beside.push_back(folder / pcxhost::ModuleFileName());
    return pcxhost::LoadChosenModule(chosen != nullptr ? chosen : "", beside, error);
}

} // namespace pcxpages
