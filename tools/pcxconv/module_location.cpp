#include "module_location.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pcxconv {

namespace {

std::filesystem::path ExecutableFolder() {
#if defined(_WIN32)
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return {};
    return std::filesystem::path(std::string(name, length)).parent_path();
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
#endif
}

}  // namespace

std::unique_ptr<pcxhost::Module> LoadFilterModule(const std::string &chosen, std::string *error) {
    const char *fromEnvironment = std::getenv("PCXFILTER_MODULE");
    if (!chosen.empty() || (fromEnvironment != nullptr && *fromEnvironment != '\0'))
        return pcxhost::Module::Load(!chosen.empty() ? chosen : fromEnvironment, error);
    const std::filesystem::path folder = ExecutableFolder();
    if (!folder.empty()) {
        for (const std::filesystem::path &candidate :
             {folder / pcxhost::ModuleFileName(), folder.parent_path() / "lib" / pcxhost::ModuleFileName()}) {
            std::error_code ignored;
            if (std::filesystem::exists(candidate, ignored))
                return pcxhost::Module::Load(candidate.string(), error);
        }
    }
    return pcxhost::Module::Load(pcxhost::ModuleFileName(), error);
}

}  // namespace pcxconv
