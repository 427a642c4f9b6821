// Loading the filter module as a host does: open the library, look up
// VwGetRtns by name, and call everything else through the routine table.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pcxfilter/host_interface.h"

namespace pcxhost {

// The entry routines, typed, as VwGetRtns put them into the table.
struct EntryRoutines {
    VwStreamOpenFn streamOpen;
    VwStreamFn streamSection;
    VwStreamFn streamRead;
    VwStreamFn streamTell;
    VwStreamFn streamSeek;
    VwGetInfoFn getInfo;
    VwGetDataFn getData;
    VwSetDataFn setData;
    VwLocalUpFn localUp;
    VwLocalDownFn localDown;
    VwAllocProcFn allocProc;
    VwFreeProcFn freeProc;
    VwSetUserFn setUser;
    VwSetSoRtnFn setSoRtn;
    VwStreamFn streamClose;
    VwRoutine dummy;
    VwDoSpecialFn doSpecial;
};

// Types the routines of a table filled for VW_INTERFACE_VERSION.
EntryRoutines TypedRoutines(const VwRoutine *table);

class Module {
public:
    // Loads the module file at `path`; null with a reason in *error when the
    // file is missing or is not a filter module.
    static std::unique_ptr<Module> Load(const std::string &path, std::string *error);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    const EntryRoutines &routines() const { return routines_; }
    VwGetRtnsFn getRtns() const { return getRtns_; }
    const std::string &path() const { return path_; }

private:
    Module(void *handle, VwGetRtnsFn getRtns, std::string path);

    void *handle_;
    VwGetRtnsFn getRtns_;
    std::string path_;
    EntryRoutines routines_{};
};

// The module file's name on this platform ("libpcxfilter.so",
// "pcxfilter.dll").
const char *ModuleFileName();

// The module a host loads by the rule every host here follows: `chosen`
// when it is not empty; else $PCXFILTER_MODULE when set; else the first of
// `candidates` that exists (the module beside the host's own file, say);
// else ModuleFileName() through the system's search.  Null with the reason
// in *error.
std::unique_ptr<Module> LoadChosenModule(const std::string &chosen,
                                         const std::vector<std::filesystem::path> &candidates, std::string *error);

}  // namespace pcxhost
