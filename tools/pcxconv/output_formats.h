// The formats pcxconv writes, one row each: the name --format takes, the
// extensions -o FILE may have, whether a file holds a page or a document,
// and whether this build has the writer.  The parser, the output names and
// the messages all read this one table.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "pcxfilter/hostkit/page_writer.h"

namespace pcxconv {

enum class OutputFormat { Png, Pnm, Null, Tiff, Pdf };

// An extension of -o FILE, and the Netpbm file it asks for.
struct FormatExtension {
    const char *extension;
    pcxhost::PnmFile pnmFile = pcxhost::PnmFile::ByKind;
};

struct FormatRow {
    OutputFormat format;
    const char *name;                             // as --format takes it
    std::span<const FormatExtension> extensions;  // a document's first names its file when -o does not
    bool document;                                // every page of an input in one file
    bool built;                                   // this build has the writer (PNG, TIFF and PDF need libraries;
                                                  // the Windows build has neither TIFF nor PDF)
    const char *title;                            // in "built without TITLE"; null for a format always built
    const char *instead;                          // the --format to suggest when not built; null for none
};

const FormatRow &FormatRowOf(OutputFormat format);
// The row --format `name` chooses; null for none.
const FormatRow *FormatNamed(const std::string &name);

inline const char *FormatName(OutputFormat format) { return FormatRowOf(format).name; }
// TIFF and PDF files take all the pages of an input as one document.
inline bool IsDocument(OutputFormat format) { return FormatRowOf(format).document; }
// The extension of a document's file when -o does not name it.
inline const char *DocumentExtension(OutputFormat format) { return FormatRowOf(format).extensions.front().extension; }
inline bool BuildWrites(OutputFormat format) { return FormatRowOf(format).built; }

// The format and Netpbm file `extension` (lower case, with its dot) names.
struct NamedFormat {
    OutputFormat format;
    pcxhost::PnmFile pnmFile;
};
std::optional<NamedFormat> FormatOfExtension(const std::string &extension);

// Every name --format takes, for messages: "png, pnm, ... or null".
std::string FormatNames();
// The same for the usage line: "png|pnm|...|null".
std::string FormatChoices();
// The extensions of the formats this build writes, for messages.
std::string WritableExtensions();
// Why this build cannot write `format`: "this pcxconv was built without ...".
std::string BuiltWithout(OutputFormat format);

}  // namespace pcxconv
