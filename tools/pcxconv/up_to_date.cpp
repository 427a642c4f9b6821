/*
 * Decides whether an input can be passed over by working out the names its conversion would write
 * and comparing their times with the input's own. An empty list means that the input must be
 * converted, so each doubt, such as a time that cannot be read, ends in one. Document formats need
 * one file, the others one for each selected page.
 */
#include "up_to_date.h"

#include <filesystem>
#include <optional>

#include "input_file.h"

namespace pcxconv {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Extensions(OutputFormat format) {
    if (format == OutputFormat::Png)
        return {".png"};
    return {".pbm", ".pgm", ".ppm"};
}

// The one of `candidates` that is a file no older than `than`.
std::optional<fs::path> FreshOne(const std::vector<fs::path> &candidates, fs::file_time_type than) {
    for (const fs::path &candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error))
            continue;
        const fs::file_time_type written = fs::last_write_time(candidate, error);
        // Equal times count as fresh. With .pbm older than the input and .pgm newer, the loop
        // passes over the first and returns the second.
        if (!error && written >= than)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> OutputsUpToDate(const Options &options, const OutputTarget &target,
                                         const std::string &input, FileKind kind,
                                         const std::vector<pcxhost::StoredPage> &stored) {
    if (input == kStandardInput || target.kind == TargetKind::StandardOutput || options.format == OutputFormat::Null)
        return {};
    std::error_code error;
    const fs::file_time_type changed = fs::last_write_time(input, error);
    if (error)
        return {};
    if (IsDocument(options.format)) {
        // All the pages selected are in one document.
        const fs::path document =
            PagePath(target, input, false, 1, DocumentExtension(options.format));
        if (!FreshOne({document}, changed))
            return {};
        return {document.string()};
    }
    // A Snapshot file has no stored PCX header, and one image.
    const size_t pages = kind == FileKind::Dcx ? stored.size() : 1;
    // Numbering and digits follow from the count of all pages, not of those selected, so page 2 of
    // 12 keeps its name when selected alone.
    const bool numbered = NumbersPages(kind, target, options.page, pages);
    std::vector<std::string> outputs;
    for (size_t number = 1; number <= pages; ++number) {
        if (options.page && !options.page->Contains(static_cast<int>(number)))
            continue;
        std::vector<fs::path> candidates;
        for (const std::string &extension : Extensions(options.format))
            candidates.push_back(PagePath(target, input, numbered, static_cast<int>(number), extension,
                                          PageDigits(pages)));
        const std::optional<fs::path> found = FreshOne(candidates, changed);
        // One missing or stale page discards the names gathered so far: if page 3 of 3 is missing,
        // the result is empty, not two names.
        if (!found)
            return {};
        outputs.push_back(found->string());
    }
    return outputs;
}

}  // namespace pcxconv
