/*
 * Loads the module on first use and shares that one instance with every caller.
 */
#include "testkit/module_loader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pcxtest {

const pcxhost::Module &LoadedModule() {
    static const std::unique_ptr<pcxhost::Module> module = [] {
        const char *override = std::getenv("PCXFILTER_MODULE");
        const std::string path = override != nullptr ? override : PCXFILTER_MODULE_PATH;
        std::string error;
        auto loaded = pcxhost::Module::Load(path, &error);
        if (loaded == nullptr) {
            std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
            // Exits rather than returning null, so the dereference below has a module whenever it
            // is reached.
            std::exit(2);
        }
        return loaded;
    }();
    return *module;
}

}  // namespace pcxtest
