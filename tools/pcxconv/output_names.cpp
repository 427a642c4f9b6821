/*
 * Works out the path each page is written to. TargetOf sorts the -o argument into a kind of
 * target, Within moves a folder target down to an input's subfolder, and PagePath joins target,
 * input name and page number, with NumbersPages and PageDigits supplying its numbering arguments.
 * FileIdentity stands apart: it asks the file system which file a path leads to, so that two
 * spellings of one file compare equal.
 */
#include "output_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace pcxconv {

namespace {

bool EndsInSeparator(const std::string &name) {
    return !name.empty() && (name.back() == '/' || name.back() == std::filesystem::path::preferred_separator);
}

std::string Numbered(const std::filesystem::path &stem, bool numbered, int pageNumber, int digits) {
    std::string name = stem.string();
    if (numbered) {
        const std::string number = std::to_string(pageNumber);
        // Page 7 with 3 digits becomes "-007". The clamp to 0 matters when the number is longer
        // than `digits`: a negative count cast to size_t would ask for a huge string.
        name.append("-").append(static_cast<size_t>(std::max<int>(digits - static_cast<int>(number.size()), 0)), '0');
        name.append(number);
    }
    return name;
}

}  // namespace

bool HasExtension(const std::filesystem::path &path) { return !path.extension().empty(); }

std::optional<NamedFormat> FormatOfOutputName(const std::filesystem::path &path) {
    std::string extension = path.extension().string();
    // Taken as unsigned char because tolower is undefined for negative values, which a plain char
    // outside ASCII may have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension.empty())
        return NamedFormat{OutputFormat::Png, pcxhost::PnmFile::ByKind};
    return FormatOfExtension(extension);
}

OutputTarget Within(const OutputTarget &target, const std::filesystem::path &subfolder) {
    // A target beside the input already follows the input's own folder, and a single file or
    // standard output has no folder to extend.
    if (target.kind != TargetKind::Folder || subfolder.empty())
        return target;
    OutputTarget within = target;
    within.path /= subfolder;
    return within;
}

OutputTarget TargetOf(const std::string &output) {
    if (output.empty())
        return {TargetKind::BesideInput, {}};
    if (output == "-")
        return {TargetKind::StandardOutput, {}};
    // A failed lookup counts as no folder, so a missing "out" is a file while "out/" is a folder
    // whether it exists or not.
    std::error_code ignored;
    if (EndsInSeparator(output) || std::filesystem::is_directory(output, ignored))
        return {TargetKind::Folder, output};
    return {TargetKind::File, output};
}

std::filesystem::path PagePath(const OutputTarget &target, const std::filesystem::path &input, bool numbered,
                               int pageNumber, const std::string &extension, int digits) {
    const std::filesystem::path base = target.keepExtension ? input.filename() : input.stem();
    const std::string name = Numbered(base, numbered, pageNumber, digits) + extension;
    switch (target.kind) {
    case TargetKind::BesideInput:
        return input.parent_path() / name;
    case TargetKind::Folder:
        return target.path / name;
    case TargetKind::File:
        // The input's name and `extension` play no part here: out.png stays as it is, or becomes
        // out-2.png for page 2.
        if (!numbered)
            return target.path;
        return target.path.parent_path() /
               (Numbered(target.path.stem(), true, pageNumber, digits) + target.path.extension().string());
    case TargetKind::StandardOutput:
        break;
    }
    return "-";
}

bool NumbersPages(FileKind kind, const OutputTarget &target, const std::optional<PageSelection> &page,
                  size_t storedPages) {
    const bool oneOutput = (page && page->Single()) || storedPages == 1;
    return kind == FileKind::Dcx && !(target.kind == TargetKind::File && oneOutput);
}

int PageDigits(size_t storedPages) { return static_cast<int>(std::to_string(std::max<size_t>(storedPages, 1)).size()); }

std::string FileIdentity(const std::filesystem::path &path) {
#if defined(_WIN32)
    // canonical fails for a path that does not exist, which gives the empty identity.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? std::string() : canonical.string();
#else
    // stat follows links, so a link and its target share an identity. The device is included
    // because inode numbers repeat across file systems.
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return {};
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
#endif
}

}  // namespace pcxconv
