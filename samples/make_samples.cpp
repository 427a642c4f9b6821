// make-samples DIR: writes the sample files and their README into DIR.
// make-samples --check DIR: fails when DIR's files differ from what it would
// write, so the committed samples stay those the writer makes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "samples/sample_set.h"

namespace {

using pcxtest::Bytes;

// Adds one table row per sample, in the order of the set. Names and descriptions go in unescaped,
// so a line break or a vertical bar in a description would break its row.
Bytes Readme(const std::vector<pcxsamples::Sample> &samples) {
    std::string text =
        "# Samples\n\n"
        "Small images made with the project's own writer (`testkit/image_writer.h`) by\n"
        "`make-samples` (`samples/make_samples.cpp`); the tests check that these files are\n"
        "what it writes and convert each of them.\n\n"
        "| file | what it holds |\n|---|---|\n";
    for (const pcxsamples::Sample &sample : samples)
        text += "| `" + sample.fileName + "` | " + sample.description + " |\n";
    return Bytes(text.begin(), text.end());
}

// Binary mode keeps newline bytes from being translated on Windows. The folder must exist already:
// a failed open leaves the stream in a failed state, which the result reports.
bool Write(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool Matches(const std::string &path, const Bytes &bytes) {
    std::ifstream in(path, std::ios::binary);
    const Bytes held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened has its fail bit set and not the end bit, so it counts as
    // different even when `bytes` is empty.
    return in.good() || in.eof() ? held == bytes : false;
}

}  // namespace

int main(int argc, char **argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: make-samples DIR | make-samples --check DIR\n");
        return 2;
    }
    // DIR is the last argument in both forms of the command.
    const std::string folder = std::string(argv[argc - 1]) + "/";
    const std::vector<pcxsamples::Sample> samples = pcxsamples::SampleSet();
    std::vector<std::pair<std::string, Bytes>> files;
    for (const pcxsamples::Sample &sample : samples)
        files.emplace_back(sample.fileName, sample.bytes);
    // The README joins the list like any sample, so writing and checking both cover it.
    files.emplace_back("README.md", Readme(samples));
    int failures = 0;
    for (const auto &[name, bytes] : files) {
        if (check ? Matches(folder + name, bytes) : Write(folder + name, bytes))
            continue;
        std::fprintf(stderr, "make-samples: %s%s: %s\n", folder.c_str(), name.c_str(),
                     check ? "differs from what make-samples writes (run it to update)" : "cannot be written");
        // The loop goes on after a failure, so one run names every file concerned.
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
