#include "convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "batch.h"
#include "pcxfilter/hostkit/page_writer.h"
#include "output_file.h"
#if PCXCONV_HAVE_PNG
#include "pcxfilter/hostkit/png_writer.h"
#endif

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace pcxconv {

namespace {

constexpr size_t kOutputBuffer = 64 * 1024;
constexpr const char *kSeveralPagesToStandardOutput =
    "several pages cannot go to standard output; choose one with --page";

void UseBinaryStandardOutput() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// A folder -r asks for below -o DIR/, made as its first output is.
void MakeFolder(const std::filesystem::path &folder, std::string *error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        *error = made.message();
}

std::string Joined(const std::vector<std::string> &parts) {
    std::string joined;
    for (const std::string &part : parts)
        joined += (joined.empty() ? "" : "; ") + part;
    return joined;
}

// The pages of one input, each into its own file as it is read.
class OutputFiles : public pcxhost::PageConsumer {
public:
    OutputFiles(const RunContext &context, const OutputTarget &target, const std::string &input, FileKind kind,
                std::vector<pcxhost::StoredPage> stored)
        : context_(context), options_(context.options), target_(target), input_(input), kind_(kind),
          stored_(std::move(stored)), lines_(context.progress, input, AnnouncedLines(stored_)) {}

    ~OutputFiles() override { Close(false); }

    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &page, const pcxhost::PageFormat &format) override {
        if (!Selected(page))
            return nullptr;
        return lines_.Counting(WriterFor(page, format), format.height);
    }

    bool EndPage(const pcxhost::PageReport &page) override {
        lines_.PageEnded(page.height());
        if (context_.progress != nullptr)
            context_.progress->PageDone();
        if (writer_ != nullptr)
            Finish(page);
        if (Selected(page)) {
            // A page whose writing failed was cut short by that failure,
            // not by its input.
            const std::string problem = page.writeError.empty() ? PageProblem(page) : std::string();
            if (!problem.empty())
                (page.Truncated() ? truncations_ : problems_).push_back(PagePrefix(kind_, page) + problem);
            for (const std::string &warning : {EncodingWarning(stored_, page), PaletteWarning(page)})
                if (!warning.empty())
                    warnings_.push_back(PagePrefix(kind_, page) + warning);
        }
        if (options_.page && options_.page->Last() && page.index + 1 >= *options_.page->Last())
            pageFound_ = true;
        return !stop_ && !pageFound_;
    }

    // The outcome once the module has read what it could.
    Outcome Conclude(const pcxhost::FileReport &report, const std::string &readError) {
        if (!report.started)
            problems_.push_back("the filter module could not start a stream (out of memory)");
        if (const std::string limit = LimitProblem(report); !limit.empty())
            problems_.push_back(limit);
        if (!readError.empty())
            problems_.push_back("read error: " + readError);
        else
            problems_.insert(problems_.end(), truncations_.begin(), truncations_.end());
        if (options_.page && report.started && !report.limitStop)
            if (const std::string missing = options_.page->MissingFrom(static_cast<int>(report.pages.size()));
                !missing.empty())
                problems_.push_back((missing.find_first_of(",-") == std::string::npos ? "there is no page "
                                                                                        : "there are no pages ") +
                                    missing + " (the file has " + std::to_string(report.pages.size()) + ")");
        Outcome outcome;
        outcome.failed = !problems_.empty();
        std::string &listing = target_.kind == TargetKind::StandardOutput ? outcome.err : outcome.out;
        for (const std::string &written : written_)
            listing += written + "\n";
        if (!options_.quiet && !warnings_.empty())
            outcome.err += "pcxconv: warning: " + InputName(input_) + ": " + Joined(warnings_) + "\n";
        if (outcome.failed)
            outcome.err += FailureLine(input_, Joined(problems_));
        return outcome;
    }

private:
    bool Selected(const pcxhost::PageReport &page) const {
        return !options_.page || options_.page->Contains(page.index + 1);
    }

    pcxhost::PageWriter *WriterFor(const pcxhost::PageReport &page, const pcxhost::PageFormat &format) {
        if (options_.format == OutputFormat::Null)
            return &discard_;
        if (target_.kind == TargetKind::StandardOutput && standardOutputUsed_) {
            problems_.push_back(kSeveralPagesToStandardOutput);
            stop_ = true;
            return nullptr;
        }
        return Open(page, format);
    }

    std::string Extension(pcxhost::PixelKind kind) const {
        return options_.format == OutputFormat::Png ? ".png" : pcxhost::PnmExtension(kind);
    }

    pcxhost::PageWriter *Open(const pcxhost::PageReport &page, const pcxhost::PageFormat &format) {
        const bool oneOutput = (options_.page && options_.page->Single()) || stored_.size() == 1;
        const bool numbered = kind_ == FileKind::Dcx && !(target_.kind == TargetKind::File && oneOutput);
        path_ = PagePath(target_, input_, numbered, page.index + 1, Extension(format.layout.kind), Digits()).string();
        if (target_.kind == TargetKind::StandardOutput) {
            UseBinaryStandardOutput();
            file_ = stdout;
            standardOutputUsed_ = true;
        } else if (context_.inputIdentities.count(FileIdentity(path_)) != 0) {
            problems_.push_back("refusing to write " + path_ + ": it is an input file");
            return nullptr;
        } else {
            std::string error;
            if (target_.kind == TargetKind::Folder)
                MakeFolder(target_.path, &error);
            if (error.empty())
                output_ = OutputFile::Create(path_, &error);
            if (output_ == nullptr) {
                problems_.push_back(path_ + ": " + error);
                stop_ = true;
                return nullptr;
            }
            file_ = output_->stream();
            std::setvbuf(file_, nullptr, _IOFBF, kOutputBuffer);
        }
        writer_ = MakeWriter(file_);
        return writer_.get();
    }

    // Page numbers padded to the width of the page count, so that the names
    // sort as the pages do.
    int Digits() const { return static_cast<int>(std::to_string(std::max<size_t>(stored_.size(), 1)).size()); }

    std::unique_ptr<pcxhost::PageWriter> MakeWriter(std::FILE *file) const {
#if PCXCONV_HAVE_PNG
        if (options_.format == OutputFormat::Png) {
            pcxhost::PngOptions png;
            png.level = options_.pngLevel;
            png.pool = context_.pngPool;
            return pcxhost::MakePngWriterWith(file, png);
        }
#endif
        return pcxhost::MakePnmWriterOf(file, options_.pnmFile);
    }

    // Keeps the file of a page that was written whole or in part; one that
    // cannot be read or whose writing failed goes away.
    void Finish(const pcxhost::PageReport &page) {
        std::string error = page.writeError;
        const bool keep = !page.Unreadable() && error.empty();
        if (!Close(keep) && error.empty())
            error = closeError_;
        writer_.reset();
        if (!error.empty()) {
            problems_.push_back(WriteFailure(error));
            stop_ = true;
        } else if (keep) {
            NoteWritten(page);
        }
    }

    // Puts a file output in place when `keep`, else takes it away; flushes
    // standard output.
    bool Close(bool keep) {
        std::FILE *file = file_;
        file_ = nullptr;
        if (file == stdout && std::fflush(stdout) != 0) {
            closeError_ = std::strerror(errno);
            return false;
        }
        std::unique_ptr<OutputFile> output = std::move(output_);
        if (output == nullptr)
            return true;
        if (keep)
            return output->Commit(&closeError_);
        output->Discard();
        return true;
    }

    std::string WriteFailure(const std::string &error) const {
        if (target_.kind == TargetKind::StandardOutput)
            return "standard output could not be written: " + error;
        return path_ + ": " + error;
    }

    std::string Shown() const {
        return target_.kind == TargetKind::StandardOutput ? "standard output" : path_;
    }

    void NoteWritten(const pcxhost::PageReport &page) {
        if (options_.verbose)
            written_.push_back(Shown() + " (" + std::to_string(page.header.imageWidth) + " x " +
                               std::to_string(page.height()) + ", " + pcxhost::KindName(page.header.kind) + ")");
    }

    const RunContext &context_;
    const Options &options_;
    const OutputTarget target_;
    const std::string input_;
    const FileKind kind_;
    const std::vector<pcxhost::StoredPage> stored_;
    pcxhost::NullWriter discard_;
    LineCounter lines_;
    std::unique_ptr<pcxhost::PageWriter> writer_;
    std::unique_ptr<OutputFile> output_;
    std::FILE *file_ = nullptr;  // the output's stream, or standard output
    std::string path_;
    std::string closeError_;
    bool standardOutputUsed_ = false;
    bool pageFound_ = false;
    bool stop_ = false;
    std::vector<std::string> problems_, truncations_, warnings_, written_;
};

// Passes over the pages without showing them and stops once a second page
// has begun.
class SecondPageFinder : public pcxhost::PageConsumer {
public:
    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &, const pcxhost::PageFormat &) override {
        return nullptr;
    }
    bool EndPage(const pcxhost::PageReport &page) override { return page.index == 0; }
};

// Standard output takes one page, so a DCX file's pages are looked at first:
// with several of them nothing is written at all.
bool HasSeveralPages(const RunContext &context, OpenedInput &opened) {
    SecondPageFinder finder;
    HostFile *file = opened.file->hostFile();
    const size_t pages = pcxhost::ReadImageFile(context.routines, file, FileIdOf(opened.kind), finder).pages.size();
    file->fileSeek(file, FileSeekStart, 0);
    return pages > 1;
}

}  // namespace

Outcome ConvertInput(const RunContext &context, const std::string &input, const std::filesystem::path &subfolder,
                     const std::string &clash) {
    if (!clash.empty())
        return Outcome{true, {}, FailureLine(input, "its outputs would replace those of " + clash)};
    std::string reason;
    std::optional<OpenedInput> opened = OpenInput(input, context.options.type, &reason);
    if (!opened)
        return Outcome{true, {}, FailureLine(input, reason)};
    if (context.target.kind == TargetKind::StandardOutput && opened->kind == FileKind::Dcx &&
        !(context.options.page && context.options.page->Single()) && context.options.format != OutputFormat::Null && HasSeveralPages(context, *opened))
        return Outcome{true, {}, FailureLine(input, kSeveralPagesToStandardOutput)};
    OutputFiles outputs(context, Within(context.target, subfolder), input, opened->kind, StoredPagesOf(*opened));
    const pcxhost::FileReport report =
        pcxhost::ReadImageFile(context.routines, opened->file->hostFile(), FileIdOf(opened->kind), outputs,
                               context.options.limits);
    return outputs.Conclude(report, opened->file->readError());
}

}  // namespace pcxconv
