// What went wrong with a page, and what may be wrong with its picture, in
// the words every host of the kit says it (pcxconv's convert and info, the
// page reader).  Where the
// module only says that an image cannot be read, the page's header as the
// file stores it tells why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pcxfilter/hostkit/file_kind.h"
#include "pcxfilter/hostkit/image_sink.h"
#include "pcxfilter/hostkit/stored_headers.h"

namespace pcxhost {

// The headers of one input as stored, and its kind.
struct StoredInput {
    FileKind kind;
    StoredFile file;
};

// The stored header of `page`, or null where the file names none.
const StoredPage *StoredPageOf(const StoredInput &input, const PageReport &page);

// "the image cannot be read: " and why, as far as the stored header shows
// it: "four 8-bit planes, 32 bits per pixel: not supported", "it starts
// beyond the end of the file (at byte 9000 of 4000)", "its header is cut
// short after 4 of 128 bytes" ...
std::string UnreadableProblem(const StoredInput &input, const PageReport &page);

// A page whose stored layout is one the module refuses once it decodes a
// line (two 8-bit planes, say), which its header alone does not show.
bool LinesRefused(const StoredInput &input, const PageReport &page);

// What went wrong with a page whose lines were read: UnreadableProblem,
// "truncated: N of M lines whole", or nothing.
std::string PageProblem(const StoredInput &input, const PageReport &page);

// The lines a page's data can hold at the most when that is fewer than its
// height (raw lines: all their bytes; run-length lines: two bytes for each
// run of 63), or nothing.
std::optional<uint64_t> MostWholeLines(const StoredInput &input, const PageReport &page);

// For a page whose lines were not read: "truncated: the file holds at most
// N of its M lines" when the bytes behind its header are fewer than its
// lines need at the least (raw lines: all their bytes; run-length lines: two
// bytes for each run of 63), or nothing.
std::string ShortDataProblem(const StoredInput &input, const PageReport &page);

// The failure of an input whose reading a limit ended: "stopped: " and the
// limit in words.
std::string LimitProblem(const LimitStop &stop);

// The warning for a page whose header says its lines are stored raw but
// whose body has another size than theirs, which the module decodes as
// run-length data all the same; or nothing.
std::string EncodingWarning(const StoredInput &input, const PageReport &page);

// The warning for pixels whose palette indexes lie beyond the delivered
// entries, or nothing.
std::string PaletteWarning(const PageReport &page);

// For a page whose lines were not read: the warning that its palette has
// fewer entries than its pixels can name, or nothing.
std::string ShortPaletteWarning(const StoredInput &input, const PageReport &page);

// "page N: " for the pages of a DCX file, nothing for the one image of the
// other kinds.
std::string PagePrefix(FileKind kind, const PageReport &page);

}  // namespace pcxhost
