/*
 * Keeps one constant table row per output format and answers questions about formats from it,
 * whether the caller holds an enum value, a name or an extension. An enum value goes through
 * RowIndex, whose switch must agree with the order of the rows; names and extensions are found by
 * scanning the rows. Static assertions check the table while it compiles, so the lookups do no
 * checks of their own.
 */
#include "output_formats.h"

#include <iterator>
#include <vector>

namespace pcxconv {

namespace {

using pcxhost::PnmFile;

constexpr FormatExtension kPng[] = {{".png"}};
// Only .pnm keeps the default ByKind; the others fix the Netpbm file, so .pgm gives Pnm with Pgm.
constexpr FormatExtension kPnm[] = {{".pnm"}, {".ppm", PnmFile::Ppm}, {".pgm", PnmFile::Pgm}, {".pbm", PnmFile::Pbm}};
constexpr FormatExtension kTiff[] = {{".tif"}, {".tiff"}};
constexpr FormatExtension kPdf[] = {{".pdf"}};

// In the order messages list them.
constexpr FormatRow kFormats[] = {
    {OutputFormat::Png, "png", kPng, false, PCXCONV_HAVE_PNG, "PNG", "pnm"},
    {OutputFormat::Pnm, "pnm", kPnm, false, true, nullptr, nullptr},
    {OutputFormat::Tiff, "tiff", kTiff, true, PCXCONV_HAVE_TIFF, "TIFF", nullptr},
    {OutputFormat::Pdf, "pdf", kPdf, true, PCXCONV_HAVE_PDF, "PDF", nullptr},
    {OutputFormat::Null, "null", {}, false, true, nullptr, nullptr},
};

// A document's file is named by its first extension; a format a build may
// lack is named in the message that says so.
constexpr bool RowsAreWhole() {
    // DocumentExtension takes front() of the extensions, which is undefined for an empty span, and
    // BuiltWithout appends the title to a string, which must not be null.
    for (const FormatRow &row : kFormats)
        if ((row.document && row.extensions.empty()) || (!row.built && row.title == nullptr))
            return false;
    return true;
}
static_assert(RowsAreWhole());

// Where a format's row stands.  A format without a case here does not
// compile (-Wswitch), and the assertion below holds the rows to it.
constexpr size_t RowIndex(OutputFormat format) {
    switch (format) {
    case OutputFormat::Png: return 0;
    case OutputFormat::Pnm: return 1;
    case OutputFormat::Tiff: return 2;
    case OutputFormat::Pdf: return 3;
    case OutputFormat::Null: return 4;
    }
    // Reached only by a value that is no enumerator. It is one past the last row, so FormatRowOf
    // must not be given such a value.
    return std::size(kFormats);
}

// The rows follow the order of messages, not of the enum: Null is third there but stands at index
// 4 here, so a plain cast would pick the wrong row.
constexpr bool EveryFormatHasItsRow() {
    for (size_t index = 0; index < std::size(kFormats); ++index)
        if (RowIndex(kFormats[index].format) != index)
            return false;
    return true;
}
static_assert(EveryFormatHasItsRow());

// "a, b or c".
std::string Listed(const std::vector<const char *> &items) {
    std::string list;
    for (size_t i = 0; i < items.size(); ++i)
        list.append(i == 0 ? "" : i + 1 == items.size() ? " or " : ", ").append(items[i]);
    return list;
}

}  // namespace

const FormatRow &FormatRowOf(OutputFormat format) { return kFormats[RowIndex(format)]; }

const FormatRow *FormatNamed(const std::string &name) {
    for (const FormatRow &row : kFormats)
        if (name == row.name)
            return &row;
    return nullptr;
}

// Compares exactly, so the caller lowers the case first. A format this build lacks is still found;
// BuildWrites tells the two apart.
std::optional<NamedFormat> FormatOfExtension(const std::string &extension) {
    for (const FormatRow &row : kFormats)
        for (const FormatExtension &known : row.extensions)
            if (extension == known.extension)
                return NamedFormat{row.format, known.pnmFile};
    return std::nullopt;
}

std::string FormatNames() {
    std::vector<const char *> names;
    for (const FormatRow &row : kFormats)
        names.push_back(row.name);
    return Listed(names);
}

std::string FormatChoices() {
    std::string choices;
    for (const FormatRow &row : kFormats)
        choices.append(choices.empty() ? "" : "|").append(row.name);
    return choices;
}

std::string WritableExtensions() {
    std::vector<const char *> writable;
    for (const FormatRow &row : kFormats)
        if (row.built)
            for (const FormatExtension &known : row.extensions)
                writable.push_back(known.extension);
    return Listed(writable);
}

// Needs a row with a title, so not Pnm or Null. For Png the text ends in "without PNG; use
// --format pnm".
std::string BuiltWithout(OutputFormat format) {
    const FormatRow &row = FormatRowOf(format);
    std::string message = std::string("this pcxconv was built without ") + row.title;
    if (row.instead != nullptr)
        message += std::string("; use --format ") + row.instead;
    return message;
}

}  // namespace pcxconv
