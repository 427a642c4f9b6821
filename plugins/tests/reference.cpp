/*
 * Sets up the surroundings of the plug-in tests and makes the reference images they compare with.
 * A reference run writes the input into a scratch folder, runs the converter on it through the
 * shell and then looks on disk for the PNG files. Its exit status is ignored, so an empty list is
 * the only sign of failure.
 */
#include "reference.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace pcxplugtest {

void SetDesktopEnvironment() {
    setenv("XDG_DATA_DIRS", PCXPLUG_XDG_DATA_DIRS, 1);
    setenv("GDK_PIXBUF_MODULE_FILE", PCXPLUG_LOADERS_CACHE, 1);
    setenv("QT_PLUGIN_PATH", PCXPLUG_QT_PLUGIN_PATH, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Asking twice for one name within a process deletes what the first call left there, including
// pages whose paths were already returned.
std::string ScratchFolder(const std::string &name) {
    // CTest runs each case as a process of its own, side by side.
    const std::filesystem::path folder =
        std::filesystem::path(PCXPLUG_SCRATCH_DIR) / std::to_string(getpid()) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::vector<std::string> PcxconvPages(const std::string &name, const pcxtest::Bytes &bytes) {
    const std::filesystem::path folder = ScratchFolder("pcxconv-" + name);
    const std::filesystem::path input = folder / name;
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // converter opens it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    const std::filesystem::path out = folder / "out";
    std::filesystem::create_directories(out);
    // A truncated input is written and reported (exit status 1).
    const std::string command = "timeout 60 '" PCXPLUG_PCXCONV "' convert -q -o '" + out.string() + "/' '" +
                                input.string() + "' 2>/dev/null";
    (void)std::system(command.c_str());
    std::vector<std::string> pages;
    const std::string stem = input.stem().string();
    if (std::filesystem::exists(out / (stem + ".png")))
        return {(out / (stem + ".png")).string()};
    // NAME-1.png on, its numbers padded to the width of the last one.
    for (size_t width = 1; width < 6 && pages.empty(); ++width)
        for (int page = 1;; ++page) {
            std::string number = std::to_string(page);
            // With 20 pages, width 1 finds no "-1" and leaves the list empty; width 2 then finds
            // "-01" to "-20".
            number.insert(0, width > number.size() ? width - number.size() : 0, '0');
            const std::filesystem::path file = out / (stem + "-" + number + ".png");
            if (!std::filesystem::exists(file))
                break;
            pages.push_back(file.string());
        }
    return pages;
}

}  // namespace pcxplugtest
