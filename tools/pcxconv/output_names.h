// Where pcxconv puts each page, and the check that keeps outputs off the
// inputs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "file_kind.h"
#include "output_formats.h"
#include "page_selection.h"

namespace pcxconv {

enum class TargetKind { BesideInput, Folder, File, StandardOutput };

struct OutputTarget {
    TargetKind kind = TargetKind::BesideInput;
    std::filesystem::path path;  // the folder or the file
    bool keepExtension = false;  // --keep-extension: scan.pcx.png beside or in the folder
};

// What -o names: nothing, beside each input; "-", standard output; a name
// ending in a separator or an existing folder, a folder; else one file.
OutputTarget TargetOf(const std::string &output);

// The format and Netpbm file an output file's extension names (any case):
// .png; .pnm, a Netpbm file by each page's kind; .ppm, .pgm, .pbm that
// file; .tif, .tiff, .pdf.  Nothing for another extension; Png for none at
// all (the caller keeps --format then).
std::optional<NamedFormat> FormatOfOutputName(const std::filesystem::path &path);
bool HasExtension(const std::filesystem::path &path);

// The target of an input that -r found `subfolder` below the folder given:
// for -o DIR/, that folder below DIR.
OutputTarget Within(const OutputTarget &target, const std::filesystem::path &subfolder);

// The file for page `pageNumber` (from 1) of `input`.  With `numbered`
// (a DCX file's pages) the number follows the name: NAME-2.png.  A file
// named with -o keeps its own extension.  NAME is the input's name without
// its extension, or with it when the target keeps it (scan.dcx-2.png).
// The number has at least `digits` digits, zeros in front.
std::filesystem::path PagePath(const OutputTarget &target, const std::filesystem::path &input, bool numbered,
                               int pageNumber, const std::string &extension, int digits = 1);

// Whether the pages of an input of `kind` with `storedPages` pages are
// numbered: a DCX file's are, unless -o FILE takes its one page (--page
// names one, or the file has one).
bool NumbersPages(FileKind kind, const OutputTarget &target, const std::optional<PageSelection> &page,
                  size_t storedPages);
// The digits of a page number: as many as the page count has, so that the
// names sort as the pages do.
int PageDigits(size_t storedPages);

// What tells one existing file from another whatever name it goes by (its
// device and inode where the system has them); empty when `path` names no
// file.
std::string FileIdentity(const std::filesystem::path &path);

}  // namespace pcxconv
