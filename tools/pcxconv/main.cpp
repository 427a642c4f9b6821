// pcxconv: a command-line host of the filter module.  It loads the module
// as any host does and converts or describes PCX, DCX and Ami Pro Snapshot
// files.
#include <atomic>
#include <cstdio>
#include <map>
#include <set>

#include "batch.h"
#include "convert.h"
#include "folder_walk.h"
#include "info.h"
#include "messages.h"
#include "module_location.h"
#include "output_file.h"
#include "report.h"
#include "pcxfilter/host_core.h"
#if PCXCONV_HAVE_PNG
#include "pcxfilter/hostkit/png_writer.h"
#endif

namespace {

using namespace pcxconv;

// The module's read buffer, host-wide: large reads serve speed (the module's
// own default is 2 KB).
constexpr uint32_t kReadBufferKb = 64;

// For each input, the earlier input whose outputs its own would replace
// (an empty name for none): two inputs of the same name going to one folder.
std::vector<std::string> OutputClashes(const Options &options, const OutputTarget &target,
                                       const std::vector<std::filesystem::path> &subfolders) {
    std::vector<std::string> clashes(options.inputs.size());
    if (options.format == OutputFormat::Null || target.kind == TargetKind::File ||
        target.kind == TargetKind::StandardOutput)
        return clashes;
    std::map<std::string, std::string> firstInput;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        std::string ignored;
        const std::optional<OpenedInput> opened = OpenInput(options.inputs[i], options.type, options.maxInput, &ignored);
        if (!opened)
            continue;
        const std::string key = PagePath(Within(target, subfolders[i]), options.inputs[i],
                                          opened->kind == FileKind::Dcx && !IsDocument(options.format), 0, "").string();
        const auto [found, isNew] = firstInput.emplace(key, options.inputs[i]);
        if (!isNew)
            clashes[i] = found->second;
    }
    return clashes;
}

// -r: the folders among the inputs replaced by the files in them; a folder
// that cannot be read is reported at once.  False when one could not.
bool WalkInputFolders(Options &options, std::vector<std::filesystem::path> *subfolders) {
    if (!options.recursive) {
        subfolders->assign(options.inputs.size(), {});
        return true;
    }
    WalkedInputs walked = WalkFolders(options.inputs);
    for (const std::string &line : walked.errors)
        std::fputs(line.c_str(), stderr);
    options.inputs = std::move(walked.paths);
    *subfolders = std::move(walked.subfolders);
    return walked.errors.empty();
}

// Notes in `anySuspect` an outcome that is, for --strict.
Outcome NotingSuspect(Outcome outcome, std::atomic<bool> &anySuspect) {
    if (outcome.suspect)
        anySuspect = true;
    return outcome;
}

// An input named twice (a.pcx ./a.pcx; *.dcx *.DCX on Windows, whose
// patterns match regardless of case) is taken once, where it first comes;
// -o FILE still takes one name.
void TakeEachFileOnce(Options &options, std::vector<std::filesystem::path> &subfolders) {
    std::set<std::string> seen;
    size_t kept = 0;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const std::string &input = options.inputs[i];
        const std::string identity = input == kStandardInput ? std::string() : FileIdentity(input);
        if (!identity.empty() && !seen.insert(identity).second)
            continue;
        if (kept != i) {
            options.inputs[kept] = std::move(options.inputs[i]);
            subfolders[kept] = std::move(subfolders[i]);
        }
        ++kept;
    }
    options.inputs.resize(kept);
    subfolders.resize(kept);
}

int Run(Options options) {
    std::vector<std::filesystem::path> subfolders;
    const bool walked = WalkInputFolders(options, &subfolders);
    OutputTarget target = TargetOf(options.output);
    target.keepExtension = options.keepExtension;
    if (const std::optional<std::string> fault = CheckOptions(options, target))
        return UsageError(*fault);
    TakeEachFileOnce(options, subfolders);
    if (target.kind == TargetKind::Folder) {
        std::error_code error;
        std::filesystem::create_directories(target.path, error);
        if (error) {
            PrintMessage(options.output + ": " + error.message());
            return kExitSomeFailed;
        }
    }
    std::string error;
    const std::unique_ptr<pcxhost::Module> module = LoadFilterModule(options.module, &error);
    if (module == nullptr) {
        PrintMessage("cannot load the filter module: " + error);
        return kExitSomeFailed;
    }
    UTSetGlobalOption(OptionReadBufferKb, &kReadBufferKb, sizeof kReadBufferKb);

    Progress progress(!options.quiet && ErrorsGoToTerminal(), options.inputs.size());
    RunContext context{options, module->routines(), target, std::move(subfolders), {}, &progress};
    for (const std::string &input : options.inputs)
        if (std::string identity = input == kStandardInput ? std::string() : FileIdentity(input); !identity.empty())
            context.inputIdentities.insert(std::move(identity));

    std::unique_ptr<Report> report;
    if (!options.report.empty()) {
        if (!(report = Report::Open(options.report, &error))) {
            PrintMessage(options.report + ": " + error);
            return kExitSomeFailed;
        }
        context.report = report.get();
    }

    bool done = false;
    std::atomic<bool> anySuspect{false};
    std::optional<pcxhost::WorkPool> pngPool;
    if (options.command == Command::Convert) {
        RemoveTemporariesOnInterrupt();
#if PCXCONV_HAVE_PNG
        // One pool for the whole run: inputs converted side by side (-j)
        // share the processors.  On one processor the rows are compressed
        // on the converting thread itself, as they always were.  Started
        // after the interrupt thread, so that its threads inherit the
        // blocked signals and never take an interrupt themselves.
        const unsigned processors = pcxhost::WorkPool::AvailableProcessors();
        if (options.format == OutputFormat::Png)
            context.pngPool = &pngPool.emplace(processors > 1 ? processors : 0, pcxhost::kPngBudgetBytes);
#endif
        const std::vector<std::string> clashes = OutputClashes(options, target, context.subfolders);
        done = RunInputs(
            options.inputs.size(), options.jobs,
            [&](size_t i) {
                return NotingSuspect(ConvertInput(context, options.inputs[i], context.subfolders[i], clashes[i]),
                                     anySuspect);
            },
            progress);
    } else {
        if (options.json)
            std::fputs(JsonDocumentStart(), stdout);
        done = RunInputs(
            options.inputs.size(), options.jobs,
            [&](size_t i) { return NotingSuspect(DescribeInput(context, options.inputs[i], i == 0), anySuspect); },
            progress);
        if (options.json)
            std::fputs(JsonDocumentEnd(), stdout);
    }
    if (report != nullptr && !report->Close(&error)) {
        PrintMessage(options.report + ": " + error);
        done = false;
    }
    if (!done || !walked)
        return kExitSomeFailed;
    return options.strict && anySuspect ? kExitSuspect : kExitDone;
}

}  // namespace

int main(int argc, char **argv) {
    std::string error;
    const std::optional<Options> options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options)
        return UsageError(error);
    switch (options->command) {
    case Command::Help:
        std::fputs(HelpText(), stdout);
        return kExitDone;
    case Command::Version:
        std::printf("pcxconv %s (filter interface version %u)\n", PCXCONV_VERSION, VW_INTERFACE_VERSION);
        return kExitDone;
    default:
        return Run(*options);
    }
}
