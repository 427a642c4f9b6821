/*
 * Opens a filter library, finds its VwGetRtns, has that fill a table of routines and copies the
 * table into typed pointers. LoadChosenModule settles on one path, Module::Load opens it, and the
 * private constructor asks for the table. The Module owns the library handle, so pointers taken
 * from it are good only while it lives. A library that does not load comes back as null with the
 * reason in *error.
 */
#include "pcxfilter/hostkit/module.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#else
#include <dlfcn.h>
#endif

namespace pcxhost {

namespace {

template <typename Form>
Form As(VwRoutine routine) {
    return reinterpret_cast<Form>(routine);
}

#if defined(_WIN32)
void *OpenLibrary(const std::string &path, std::string *error) {
    // A module named by its full path finds the DLLs it imports
    // (pcxhostcore.dll) beside itself, whichever folder the program runs
    // from: the WIC codec's host is any program at all.
    const DWORD search = std::filesystem::path(path).is_absolute() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // The altered search is defined for absolute paths only, so a relative or bare name is looked
    // up in the system's usual order.
    HMODULE handle = LoadLibraryExA(path.c_str(), nullptr, search);
    if (handle == nullptr)
        *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void *>(handle);
}
void *FindSymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void *OpenLibrary(const std::string &path, std::string *error) {
    // RTLD_NOW makes an unresolved function fail here, with a reason, and not at its first call;
    // RTLD_LOCAL keeps the module's symbols out of other libraries' lookups.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        *error = reason != nullptr ? reason : "cannot load " + path;
    }
    return handle;
}
void *FindSymbol(void *handle, const char *name) { return dlsym(handle, name); }
void CloseLibrary(void *handle) { dlclose(handle); }
#endif

}  // namespace

// Five slots share the type VwStreamFn, so the compiler would not notice two of them swapped. A
// null entry stays null through the cast.
EntryRoutines TypedRoutines(const VwRoutine *table) {
    EntryRoutines r{};
    r.streamOpen = As<VwStreamOpenFn>(table[VwSlotStreamOpen]);
    r.streamSection = As<VwStreamFn>(table[VwSlotStreamSection]);
    r.streamRead = As<VwStreamFn>(table[VwSlotStreamRead]);
    r.streamTell = As<VwStreamFn>(table[VwSlotStreamTell]);
    r.streamSeek = As<VwStreamFn>(table[VwSlotStreamSeek]);
    r.getInfo = As<VwGetInfoFn>(table[VwSlotGetInfo]);
    r.getData = As<VwGetDataFn>(table[VwSlotGetData]);
    r.setData = As<VwSetDataFn>(table[VwSlotSetData]);
    r.localUp = As<VwLocalUpFn>(table[VwSlotLocalUp]);
    r.localDown = As<VwLocalDownFn>(table[VwSlotLocalDown]);
    r.allocProc = As<VwAllocProcFn>(table[VwSlotAllocProc]);
    r.freeProc = As<VwFreeProcFn>(table[VwSlotFreeProc]);
    r.setUser = As<VwSetUserFn>(table[VwSlotSetUser]);
    r.setSoRtn = As<VwSetSoRtnFn>(table[VwSlotSetSoRtn]);
    r.streamClose = As<VwStreamFn>(table[VwSlotStreamClose]);
    r.dummy = table[VwSlotDummy];
    r.doSpecial = As<VwDoSpecialFn>(table[VwSlotDoSpecial]);
    return r;
}

std::unique_ptr<Module> Module::Load(const std::string &path, std::string *error) {
    void *handle = OpenLibrary(path, error);
    if (handle == nullptr)
        return nullptr;
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(FindSymbol(handle, "VwGetRtns"));
    if (getRtns == nullptr) {
        *error = path + " is not a filter module (it has no VwGetRtns)";
        // The handle has no owner until a Module is built, so this path has to close it.
        CloseLibrary(handle);
        return nullptr;
    }
    // std::make_unique could not reach the private constructor. From here on the Module closes the
    // handle.
    return std::unique_ptr<Module>(new Module(handle, getRtns, path));
}

Module::Module(void *handle, VwGetRtnsFn getRtns, std::string path)
    : handle_(handle), getRtns_(getRtns), path_(std::move(path)) {
    // Zeroed first, so that a slot the module leaves alone reads as null.
    VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {};
    getRtns_(table, VW_INTERFACE_VERSION);
    routines_ = TypedRoutines(table);
}

Module::~Module() { CloseLibrary(handle_); }

const char *ModuleFileName() {
#if defined(_WIN32)
    return "pcxfilter.dll";
#else
    return "libpcxfilter.so";
#endif
}

std::unique_ptr<Module> LoadChosenModule(const std::string &chosen,
                                         const std::vector<std::filesystem::path> &candidates, std::string *error) {
    // The first rule that names a module decides: if that one fails to load, its error is returned
    // and no later choice is tried.
    if (!chosen.empty())
        return Module::Load(chosen, error);
    const char *fromEnvironment = std::getenv("PCXFILTER_MODULE");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return Module::Load(fromEnvironment, error);
    for (const std::filesystem::path &candidate : candidates) {
        // With an error code exists() does not throw; a path that cannot be examined counts as
        // absent.
        std::error_code ignored;
        if (std::filesystem::exists(candidate, ignored))
            return Module::Load(candidate.string(), error);
    }
    return Module::Load(ModuleFileName(), error);
}

}  // namespace pcxhost
