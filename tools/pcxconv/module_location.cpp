/*
 * Finds the folder of the running executable and offers the places derived from it to the host
 * kit's loader, which does the loading.
 */
#include "module_location.h"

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
    // A result equal to the buffer size means the path was cut short, so it counts as unknown,
    // like a failure.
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
    const std::filesystem::path folder = ExecutableFolder();
    std::vector<std::filesystem::path> candidates;
    // An executable in /opt/x/bin gives /opt/x/bin, then /opt/x/lib. An unknown folder adds no
    // candidates, since joining to an empty path would name files relative to the current
    // directory.
    if (!folder.empty())
        candidates = {folder / pcxhost::ModuleFileName(), folder.parent_path() / "lib" / pcxhost::ModuleFileName()};
    return pcxhost::LoadChosenModule(chosen, candidates, error);
}

}  // namespace pcxconv
