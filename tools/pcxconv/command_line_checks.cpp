// The checks between options that the parser, reading one option at a time,
// cannot make: they need the whole command line, the inputs -r found and
// what -o names.
#include <algorithm>

#include "command_line.h"
#include "input_file.h"

namespace pcxconv {

namespace {

using Fault = std::optional<std::string>;

// -o FILE: its extension chooses the format, and --format may only agree.
Fault TakeFormatFromOutputName(Options &options, const OutputTarget &target) {
    if (options.command != Command::Convert || target.kind != TargetKind::File)
        return std::nullopt;
    const std::optional<NamedFormat> named = FormatOfOutputName(target.path);
    if (!named)
        return "-o " + options.output + ": cannot write " + target.path.extension().string() +
               " files; pcxconv writes " + WritableExtensions();
    if (!HasExtension(target.path))
        return std::nullopt;
    if (options.formatGiven && options.format != named->format)
        return std::string("--format ") + FormatName(options.format) + " contradicts -o " + options.output;
    options.format = named->format;
    options.pnmFile = named->pnmFile;
    return std::nullopt;
}

// Standard input can be read once, and has no name to put an output beside.
Fault StandardInputMisuse(const Options &options, const OutputTarget &target) {
    const size_t uses = static_cast<size_t>(std::count(options.inputs.begin(), options.inputs.end(), kStandardInput));
    if (uses > 1)
        return "standard input (-) can be read only once";
    if (uses == 1 && options.command == Command::Convert && options.format != OutputFormat::Null &&
        target.kind != TargetKind::File && target.kind != TargetKind::StandardOutput)
        return "standard input (-) has no name to write beside; give -o FILE or -o -";
    return std::nullopt;
}

Fault SeveralInputsToOneOutput(const Options &options, const OutputTarget &target) {
    if ((target.kind == TargetKind::File || target.kind == TargetKind::StandardOutput) && options.inputs.size() > 1)
        return "-o " + options.output + " takes one input; name a folder (-o DIR/) for several";
    return std::nullopt;
}

// A format this build cannot write, or --compression where it means nothing.
Fault UnavailableFormat(const Options &options, const OutputTarget &) {
    if (options.command != Command::Convert)
        return std::nullopt;
    if (!BuildWrites(options.format))
        return BuiltWithout(options.format);
    if (options.compression != Compression::Default && options.format != OutputFormat::Tiff)
        return "--compression applies to TIFF files only";
    return std::nullopt;
}

// --bilevel picks a page's kind inside a document; a file of its own is
// named for its kind before its pixels are seen.
Fault BilevelWithoutDocument(const Options &options, const OutputTarget &) {
    if (options.bilevel && !IsDocument(options.format))
        return "--bilevel applies to TIFF and PDF files only";
    return std::nullopt;
}

// Appending to an input would change what is being read.
Fault ReportOnAnInput(const Options &options, const OutputTarget &) {
    const std::string report = options.report.empty() ? std::string() : FileIdentity(options.report);
    if (report.empty())
        return std::nullopt;
    for (const std::string &input : options.inputs)
        if (input != kStandardInput && FileIdentity(input) == report)
            return "--report " + options.report + " is an input file";
    return std::nullopt;
}

// --invert and --fill change what is written.
Fault PictureOptionsWithoutOutput(const Options &options, const OutputTarget &) {
    if (options.command != Command::Convert || options.format != OutputFormat::Null)
        return std::nullopt;
    if (options.invert)
        return "--invert changes the pictures written; --format null writes none";
    if (options.fill)
        return "--fill changes the pictures written; --format null writes none";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckOptions(Options &options, const OutputTarget &target) {
    if (Fault fault = TakeFormatFromOutputName(options, target))
        return fault;
    using Check = Fault (*)(const Options &, const OutputTarget &);
    for (const Check check : {&StandardInputMisuse, &SeveralInputsToOneOutput, &UnavailableFormat, &ReportOnAnInput,
                              &PictureOptionsWithoutOutput, &BilevelWithoutDocument})
        if (Fault fault = check(options, target))
            return fault;
    return std::nullopt;
}

}  // namespace pcxconv
