#include "host_core.h"

// The routines the module imports, as it declares them: the compiler holds
// the two declarations to one another.
#include "platform/host_core_imports.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kOptionValueSize = 16;

// A handful of options, searched in turn.  Header-only containers: the
// tree code behind std::map is compiled into libstdc++, whose stores the
// MemorySanitizer build cannot see, and the stand-in is part of that build.
using OptionValues = std::vector<std::pair<int32_t, std::vector<uint8_t>>>;

struct OptionStore {
    std::mutex lock;
    OptionValues values;
    int32_t useNewHandler = 0;
};

OptionStore &Store() {
    static OptionStore store;
    return store;
}

OptionValues::iterator Find(OptionValues &values, int32_t option) {
    return std::find_if(values.begin(), values.end(), [option](const auto &value) { return value.first == option; });
}

}  // namespace

extern "C" {

int32_t UTGetGlobalOption(int32_t option, void *value, uint32_t *size) {
    OptionStore &store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    const auto found = Find(store.values, option);
    if (found == store.values.end() || value == nullptr || size == nullptr)
        return -1;
    const uint32_t copied = std::min<uint32_t>(*size, static_cast<uint32_t>(found->second.size()));
    std::memset(value, 0, *size);
    std::memcpy(value, found->second.data(), copied);
    *size = copied;
    return 0;
}

int32_t Win32VGetUseNewSBOHandler(void) {
    OptionStore &store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.useNewHandler;
}

void UTSetGlobalOption(int32_t option, const void *value, uint32_t size) {
    OptionStore &store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    const auto *bytes = static_cast<const uint8_t *>(value);
    auto found = Find(store.values, option);
    if (found == store.values.end())
        found = store.values.insert(found, {option, {}});
    found->second.assign(bytes, bytes + std::min(size, kOptionValueSize));
}

void UTClearGlobalOption(int32_t option) {
    OptionStore &store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    const auto found = Find(store.values, option);
    if (found != store.values.end())
        store.values.erase(found);
}

void Win32VSetUseNewSBOHandler(int32_t useNewHandler) {
    OptionStore &store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    store.useNewHandler = useNewHandler;
}

}  // extern "C"
