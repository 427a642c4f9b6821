// What every desktop plug-in asks of the module: which kind of file some
// bytes are, how many pages it has, how large a page is, and a page's
// pixels as 8-bit RGB.  The module is loaded from its own file through
// VwGetRtns, once per process; the plug-ins never link the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pcxfilter/hostkit/file_kind.h"
#include "pcxfilter/hostkit/module.h"

namespace pcxplug {

using pcxhost::FileKind;

// The kind the first bytes tell, as the host kit tells it
// (pcxhost::KindFromContent), a PCX header also needing a version of 0 to 5
// and an encoding of 0 or 1: a desktop offers the plug-ins every kind of
// file, and a text file may well begin with the PCX manufacturer byte.
std::optional<FileKind> KindOf(const uint8_t *data, size_t size);

// The first bytes KindOf needs to decide.
constexpr size_t kSniffBytes = pcxhost::kKindBytes;

// The module's routines, or null with the reason in *error (the same
// reason on every later call).  `anchor` is any address inside the plug-in,
// so that the module can be looked for relative to the plug-in's own file.
const pcxhost::EntryRoutines *ModuleRoutines(const void *anchor, std::string *error);

// A DCX file's pages: the directory's entries before its first 0, at least
// one, at most the 32,767 sections the module reads.  One for other kinds.
int PageCount(FileKind kind, const uint8_t *data, size_t size);

// Images larger than this many pixels are refused rather than allocated:
// a few header bytes can claim 65,535 x 65,535.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

struct PageSize {
    int width = 0, height = 0;
};

// Where a page's pixels go: the plug-in's own image, 3 bytes per pixel.
class RgbCanvas {
public:
    virtual ~RgbCanvas() = default;
    // The first row of a width x height image and the distance between rows,
    // or null when it cannot be had.
    virtual uint8_t *Allocate(int width, int height, size_t *stride) = 0;
};

struct PageResult {
    bool ok = false;        // the canvas holds the page, perhaps in part
    std::string error;      // why not, in words
    PageSize size;
    int wholeLines = 0;     // lines the file held whole
    bool truncated = false; // the missing lines are filled as pcxconv fills them
};

// The size of page `page` (from 0) as its header gives it; the page's lines
// are not decoded (those of the pages before it are read through).
std::optional<PageSize> ReadPageSize(const pcxhost::EntryRoutines &routines, FileKind kind, const uint8_t *data,
                                     size_t size, int page, std::string *error);

// Page `page` (from 0) into `canvas`.
PageResult ReadPage(const pcxhost::EntryRoutines &routines, FileKind kind, const uint8_t *data, size_t size,
                    int page, RgbCanvas &canvas);

}  // namespace pcxplug
