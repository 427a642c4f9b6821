// Runs fuzz inputs without libFuzzer: each argument is an input file or a
// folder of them.  Used for the seed corpus and the regression fixtures in
// every build, and for reproducing a finding under a debugger or valgrind.
//
// With --check-manifest MANIFEST ROOT it recomputes the golden trace
// manifest of the kept inputs under the source root ROOT and compares;
// --write-manifest MANIFEST ROOT writes it anew.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_driver.h"
#include "testkit/module_loader.h"
#include "fuzz/trace_manifest.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The input being run, named when a finding stops the program.
char currentInput[4096];

extern "C" void NameInputAndStop(int signal) {
    const char prefix[] = "while replaying ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, currentInput, std::strlen(currentInput));
    (void)!write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::vector<fs::path> InputsOf(const fs::path &argument) {
    std::vector<fs::path> inputs;
    if (fs::is_directory(argument)) {
        for (const auto &entry : fs::recursive_directory_iterator(argument))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
    } else {
        inputs.push_back(argument);
    }
    return inputs;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s INPUT-OR-FOLDER...\n"
                     "       %s --check-manifest MANIFEST SOURCE-ROOT\n"
                     "       %s --write-manifest MANIFEST SOURCE-ROOT\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const pcxhost::EntryRoutines &routines = pcxtest::Routines();
    const std::string mode = argv[1];
    if (mode == "--check-manifest" || mode == "--write-manifest") {
        if (argc != 4) {
            std::fprintf(stderr, "%s needs MANIFEST and SOURCE-ROOT\n", argv[1]);
            return 2;
        }
        const bool ok = mode == "--check-manifest" ? pcxrobust::CheckManifest(routines, argv[2], argv[3])
                                                  : pcxrobust::WriteManifest(routines, argv[2], argv[3]);
        return ok ? 0 : 1;
    }
    std::signal(SIGABRT, NameInputAndStop);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        if (!fs::exists(argv[i])) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
        for (const fs::path &input : InputsOf(argv[i])) {
            std::snprintf(currentInput, sizeof currentInput, "%s", input.string().c_str());
            std::ifstream stream(input, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
            pcxrobust::RunFuzzInput(routines, bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("%zu inputs replayed without a finding\n", count);
    return 0;
}
