/*
 * Turns the pages of one input into PNM or PNG files or a TIFF or PDF document, or reads them and
 * writes nothing. ConvertInput guards Convert, which opens the input, refuses or skips it early
 * where it can, and hands an OutputFiles to pcxhost::ReadImageFile. The reader asks BeginPage for
 * a page's writer and calls EndPage when the page is over. Conclude must follow, since it finishes
 * a document and turns the collected problems into the Outcome and the InputRecord. Image formats
 * open and close an output for each page; a document stays open from its first page until
 * Conclude.
 */
#include "convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "batch.h"
#include "inverted_page.h"
#include "pcxfilter/hostkit/bilevel_pages.h"
#include "pcxfilter/hostkit/document_writer.h"
#include "pcxfilter/hostkit/page_writer.h"
#include "messages.h"
#include "output_file.h"
#include "page_problems.h"
#include "report.h"
#include "up_to_date.h"
#if PCXCONV_HAVE_PNG
#include "pcxfilter/hostkit/png_writer.h"
#endif
#if PCXCONV_HAVE_TIFF
#include "pcxfilter/hostkit/tiff_writer.h"
#endif
#if PCXCONV_HAVE_PDF
#include "pcxfilter/hostkit/pdf_writer.h"
#endif

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace pcxconv {

namespace {

// Size of the stdio buffer of a file output and of the chunks in which a spooled TIFF is copied to
// standard output. The second use is an array on the stack, so a much larger value has a price
// there.
constexpr size_t kOutputBuffer = 64 * 1024;
// How the report names standard output.
constexpr const char *kStandardOutputName = "-";
// Shared by Convert, which refuses before a byte is written, and WriterFor, which refuses once a
// second page asks for the stream.
constexpr const char *kSeveralPagesToStandardOutput =
    "several pages cannot go to standard output; choose one with --page";

void UseBinaryStandardOutput() {
#if defined(_WIN32)
    // In text mode Windows would write each byte 10 as the pair 13, 10 and so corrupt the image
    // data.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// A folder -r asks for below -o DIR/, made as its first output is.
void MakeFolder(const std::filesystem::path &folder, std::string *error) {
    // The error_code overload reports a failure without throwing. A folder that already exists is
    // no error, so this can be called again for each page. `error` is written only on failure, and
    // the caller goes by whether it is still empty.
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
    // Members are initialised in the order they are declared, not as listed here: lines_ reads
    // stored_.file.pages, so it must stay declared after stored_. `context` and `record` are kept
    // as references and must outlive the object.
    OutputFiles(const RunContext &context, const OutputTarget &target, const std::string &input, StoredInput stored,
                InputRecord &record)
        : context_(context), options_(context.options), target_(target), input_(input), kind_(stored.kind),
          stored_(std::move(stored)), lines_(context.progress, input, AnnouncedLines(stored_.file.pages)),
          record_(record) {}

    // Covers a run that never reaches Conclude, as when a writer throws. The document writer goes
    // first because it was given the stream that Close gives up; Close then discards the partial
    // file. After a normal Conclude nothing is open and this has no effect.
    ~OutputFiles() override {
        document_.reset();
        Close(false);
    }

    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &page, const pcxhost::PageFormat &format) override {
        if (!Selected(page))
            return nullptr;
        // The lines pass through the counter, then the inverting writer if --invert names the
        // page, then the writer of the format.
        return lines_.Counting(Inverted(page, WriterFor(page, format)), format.height);
    }

    pcxhost::Fill MissingLinesFill(const pcxhost::PageReport &page) const override {
        return options_.fill ? *options_.fill : pcxhost::DefaultFill(page.layout->kind);
    }

    std::optional<pcxhost::Resolution> PageResolution(const pcxhost::PageReport &page) const override {
        // Looks at all the stored pages of the file, not this one alone. info makes the same
        // ChoosePageDpi call to tell what convert will do, so the two have to change together.
        return pcxhost::ChoosePageDpi(stored_.file.pages, page.index, page.Shape(), DpiRequestOf(options_)).Recorded();
    }

    // Finish has to run before RecordPage: it sets pageProblem_ and pageOutput_, which RecordPage
    // uses and clears. Returning false ends the reading, either after a failure or once the last
    // page that --page asks for is past.
    bool EndPage(const pcxhost::PageReport &page) override {
        lines_.PageEnded(page.height());
        if (context_.progress != nullptr)
            context_.progress->PageDone();
        if (writer_ != nullptr)
            Finish(page);
        // Finish handles only the pages with a writer_ of their own. The write errors of a
        // document's pages are kept here for FinishDocument, which reports the first.
        pageWriteFailed_ = pageWriteFailed_ || !page.writeError.empty();
        if (pageWriteError_.empty())
            pageWriteError_ = page.writeError;
        if (Selected(page)) {
            // A page whose writing failed was cut short by that failure,
            // not by its input.
            const std::string problem = page.writeError.empty() ? PageProblem(stored_, page) : std::string();
            if (!problem.empty())
                problems_.push_back({PagePrefix(kind_, page) + problem, page.Truncated()});
            // A page shown the other way on request is no longer a guess.
            const std::string ink = Inverts(page) ? std::string() : MostlyBlackWarning(page);
            for (const std::string &warning : {EncodingWarning(stored_, page), PaletteWarning(page), ink})
                if (!warning.empty()) {
                    warnings_.push_back(PagePrefix(kind_, page) + warning);
                    pageSuspect_ = true;
                }
            RecordPage(page);
        }
        // With --page 2-3 reading stops after index 2, as 2 + 1 >= 3, and later pages are not
        // read. When Last() gives nothing, reading goes on to the end of the file.
        if (options_.page && options_.page->Last() && page.index + 1 >= *options_.page->Last())
            pageFound_ = true;
        return !stop_ && !pageFound_;
    }

    // The outcome once the module has read what it could: the pages'
    // problems in page order, then the file's.
    Outcome Conclude(const pcxhost::FileReport &report, const std::string &readError) {
        // Comes first because finishing can add a write failure to problems_, which is read just
        // below.
        if (document_ != nullptr)
            FinishDocument();
        std::vector<std::string> problems;
        size_t truncations = 0;
        // With a read error the truncated pages are dropped, and the read error added below stands
        // for them. truncations counts just the entries kept, so that it can be compared with
        // problems.size() for the status.
        for (const Problem &problem : problems_)
            // A read error, not the file, cut those pages short.
            if (!problem.truncation || readError.empty()) {
                problems.push_back(problem.text);
                truncations += problem.truncation ? 1 : 0;
            }
        if (!report.started)
            problems.push_back("the filter module could not start a stream (out of memory)");
        if (const std::string limit = LimitProblem(report); !limit.empty())
            problems.push_back(limit);
        if (!readError.empty())
            problems.push_back("read error: " + readError);
        // After a failed start or a limit stop report.pages is short for that reason, and no page
        // is called missing. A comma or dash in `missing` means more than one page: "7" gives
        // "there is no page 7", "7-9" gives "there are no pages 7-9".
        if (options_.page && report.started && !report.limitStop)
            if (const std::string missing = options_.page->MissingFrom(static_cast<int>(report.pages.size()));
                !missing.empty())
                problems.push_back((missing.find_first_of(",-") == std::string::npos ? "there is no page "
                                                                                       : "there are no pages ") +
                                   missing + " (the file has " + std::to_string(report.pages.size()) + ")");
        Outcome outcome;
        // A truncated page fails the outcome too; the record is what tells truncation from other
        // failures. Suspect means warnings without a problem, so failed and suspect are never both
        // set.
        outcome.failed = !problems.empty();
        outcome.suspect = !outcome.failed && !warnings_.empty();
        // The list of outputs must not mix with image data, so it goes to the error text when the
        // image went to standard output.
        std::string &listing = target_.kind == TargetKind::StandardOutput ? outcome.err : outcome.out;
        for (const std::string &written : written_)
            listing += written + "\n";
        // With --strict this line explains why the run fails, so --quiet does not suppress it. An
        // input that failed has its warnings told as plain ones, unless --quiet is given.
        if (options_.strict && outcome.suspect)
            outcome.err += MessageLine("suspect (--strict): " + InputName(input_) + ": " + Joined(warnings_));
        else if (!options_.quiet && !warnings_.empty())
            outcome.err += MessageLine("warning: " + InputName(input_) + ": " + Joined(warnings_));
        if (outcome.failed)
            outcome.err += FailureLine(input_, Joined(problems));
        // Truncated needs every problem to be a truncation: two pages cut short give 2 == 2, while
        // one cut page and one write failure give 2 against 1, and so Failed.
        record_.status = outcome.suspect                   ? InputStatus::Suspect
                         : problems.empty()                ? InputStatus::Converted
                         : problems.size() == truncations ? InputStatus::Truncated
                                                          : InputStatus::Failed;
        record_.reason = Joined(problems);
        record_.warnings = warnings_;
        return outcome;
    }

private:
    bool Inverts(const pcxhost::PageReport &page) const {
        // page.index counts from 0 and the pages in the options from 1, hence the + 1 here and in
        // Selected.
        return options_.invert && options_.invert->Contains(page.index + 1);
    }

    // The page's writer behind one that turns its lines over, for --invert.
    pcxhost::PageWriter *Inverted(const pcxhost::PageReport &page, pcxhost::PageWriter *writer) {
        if (writer == nullptr || !Inverts(page))
            return writer;
        // Built on `writer`, so it is of use only as long as that writer is. Each inverted page
        // gets a new one.
        inverted_ = std::make_unique<InvertedPage>(*writer);
        return inverted_.get();
    }

    // Null throws the lines away but still lets the pages be read and judged. Documents share one
    // writer, and the other formats open an output for each page. Only these last can collide on
    // standard output, where standardOutputUsed_ tells that an earlier page has taken the stream.
    pcxhost::PageWriter *WriterFor(const pcxhost::PageReport &page, const pcxhost::PageFormat &format) {
        if (options_.format == OutputFormat::Null)
            return &discard_;
        if (IsDocument(options_.format))
            return DocumentPage();
        if (target_.kind == TargetKind::StandardOutput && standardOutputUsed_) {
            PageFailed(kSeveralPagesToStandardOutput);
            stop_ = true;
            return nullptr;
        }
        return Open(page, format);
    }

    // TIFF and PDF: every page into the one document, opened with the
    // first page to be written.
    pcxhost::PageWriter *DocumentPage() {
        // stop_ is tested so that a document that could not be opened is not tried again for a
        // later page, which would report the same failure twice.
        if (document_ == nullptr && !stop_ && !OpenDocument())
            return nullptr;
        pcxhost::PageWriter *page = document_ != nullptr ? document_->NextPage() : nullptr;
        if (page == nullptr && document_ != nullptr) {
            PageFailed(WriteFailure(document_->error()));
            stop_ = true;
        }
        // The wrapper replaces that of the page before. BeginPage puts the inverting writer in
        // front of it, so with both options the lines arrive here already inverted.
        if (page != nullptr && options_.bilevel) {
            bilevel_ = pcxhost::MakeBilevelWhereBlackAndWhite(*page);
            page = bilevel_.get();
        }
        return page;
    }

    bool OpenDocument() {
        // One file serves the whole input, so its name is made without a page number, whatever
        // --page selects.
        path_ = PagePath(target_, input_, false, 1, DocumentExtension(options_.format)).string();
        if (!OpenOutput())
            return false;
        // libtiff seeks back into what it wrote: standard output gets a
        // copy of a temporary file once the document is whole.
        if (target_.kind == TargetKind::StandardOutput && options_.format == OutputFormat::Tiff) {
            // file_ then points to the temporary file, so the TIFF writer never touches standard
            // output. Close goes by spool_ to know that the two differ.
            spool_ = std::tmpfile();
            if (spool_ == nullptr) {
                PageFailed(std::string("a temporary file could not be made: ") + std::strerror(errno));
                stop_ = true;
                return false;
            }
            file_ = spool_;
        }
        pcxhost::DocumentInfo info;
        // Standard input has no name to record. For a file the folder is left out: scans/a.pcx is
        // recorded as a.pcx.
        info.name = input_ == kStandardInput ? std::string() : std::filesystem::path(input_).filename().string();
        info.software = std::string("pcxconv ") + PCXCONV_VERSION;
        info.pages = SelectedPages();
        document_ = MakeDocumentWriter(info);
        return document_ != nullptr;
    }

    // Writes to file_, which OpenOutput or the spool must have set before. A compression other
    // than the three named here becomes the TIFF writer's default. A format that was not built in
    // gives null.
    std::unique_ptr<pcxhost::DocumentWriter> MakeDocumentWriter(const pcxhost::DocumentInfo &info) const {
#if PCXCONV_HAVE_TIFF
        if (options_.format == OutputFormat::Tiff) {
            pcxhost::TiffOptions tiff;
            tiff.compression = options_.compression == Compression::Deflate ? pcxhost::TiffCompression::Deflate
                               : options_.compression == Compression::Lzw   ? pcxhost::TiffCompression::Lzw
                               : options_.compression == Compression::None  ? pcxhost::TiffCompression::None
                                                                            : pcxhost::TiffCompression::Default;
            return pcxhost::MakeTiffWriter(file_, info, tiff);
        }
#endif
#if PCXCONV_HAVE_PDF
        if (options_.format == OutputFormat::Pdf)
            return pcxhost::MakePdfWriter(file_, info);
#endif
        (void)info;
        return nullptr;
    }

    // The pages the document is to hold, for their numbers: those selected
    // that the file's directory lists (a Snapshot, which has none, one).
    uint32_t SelectedPages() const {
        // Four listed pages give 4, or 2 with --page 2-3. An empty list still tries number 1,
        // which is how a Snapshot comes to count as one page. Selected numbers beyond the list add
        // nothing.
        uint32_t pages = 0;
        for (size_t number = 1; number <= std::max<size_t>(stored_.file.pages.size(), 1); ++number)
            pages += !options_.page || options_.page->Contains(static_cast<int>(number)) ? 1 : 0;
        return pages;
    }

    // The document is kept when it holds a page; a failed write leaves none.
    void FinishDocument() {
        // The order below matters: the page count and the error are read before the writer is
        // destroyed, the writer is gone before its stream is copied or closed, and the spool is
        // copied before Close gives it up.
        const bool finished = document_->Finish();
        const uint32_t pages = document_->pagesWritten();
        // Without a page there is nothing to write, which is no failure of
        // its own: the pages' problems are reported.
        std::string error = finished || (pages == 0 && !pageWriteFailed_) ? std::string() : document_->error();
        // A page's writer that threw kept no error of its own.
        if (error.empty())
            error = pageWriteError_;
        document_.reset();
        // A spooled TIFF that failed or holds no page sends nothing to standard output. A PDF has
        // no spool and was written there directly.
        if (error.empty() && pages > 0 && spool_ != nullptr && !CopySpoolToStandardOutput())
            error = std::strerror(errno);
        // Keeps the file only if it holds a page and nothing went wrong. An error found earlier is
        // not replaced by one from closing.
        if (!Close(error.empty() && pages > 0) && error.empty())
            error = closeError_;
        // RecordPage has already put the document's name on its pages, counting on this step to
        // succeed. Those names are withdrawn here when no document results.
        if (!error.empty()) {
            problems_.push_back({WriteFailure(error)});
            // No page reached a file.
            for (PageRecord &recorded : record_.pages)
                recorded.output.clear();
        } else if (pages > 0) {
            record_.outputs.push_back(OutputName());
            if (options_.verbose)
                written_.push_back(Shown() + " (" + std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
        }
    }

    bool CopySpoolToStandardOutput() {
        // The position is wherever the TIFF writer last was, hence the rewind. fread returns 0 at
        // the end and on an error alike, and ferror tells them apart after the loop. On failure
        // the caller takes the reason from errno.
        std::rewind(spool_);
        UseBinaryStandardOutput();
        char buffer[kOutputBuffer];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, spool_)) > 0;)
            if (std::fwrite(buffer, 1, got, stdout) != got)
                return false;
        return !std::ferror(spool_);
    }

    bool Selected(const pcxhost::PageReport &page) const {
        return !options_.page || options_.page->Contains(page.index + 1);
    }

    // A PNM extension depends on the kind of pixels, so pages of one input can differ in it.
    std::string Extension(pcxhost::PixelKind kind) const {
        return options_.format == OutputFormat::Png ? ".png" : pcxhost::PnmExtension(kind);
    }

    pcxhost::PageWriter *Open(const pcxhost::PageReport &page, const pcxhost::PageFormat &format) {
        const size_t pages = stored_.file.pages.size();
        const bool numbered = NumbersPages(kind_, target_, options_.page, pages);
        // path_ changes with each page here. The messages and records made in Finish rely on it,
        // so it must stay until the page has ended.
        path_ = PagePath(target_, input_, numbered, page.index + 1, Extension(format.layout.kind), PageDigits(pages))
                    .string();
        if (!OpenOutput())
            return nullptr;
        writer_ = MakeWriter(file_);
        return writer_.get();
    }

    // The file named path_, or standard output, as file_.
    bool OpenOutput() {
        if (target_.kind == TargetKind::StandardOutput) {
            UseBinaryStandardOutput();
            file_ = stdout;
            standardOutputUsed_ = true;
        } else if (context_.inputIdentities.count(FileIdentity(path_)) != 0) {
            // Putting this output in place would replace an input, perhaps one that is still to be
            // read.
            PageFailed("refusing to write " + path_ + ": it is an input file");
            // A later image page can have another name and is still tried. A document has this one
            // path, so reading on would be of no use.
            stop_ = IsDocument(options_.format);
            return false;
        } else {
            std::string error;
            if (target_.kind == TargetKind::Folder)
                MakeFolder(target_.path, &error);
            // output_ is null on entry, since Close moves the previous one out. An error from
            // MakeFolder skips the creation and leaves it null, so both failures share the report
            // below.
            if (error.empty())
                output_ = OutputFile::Create(path_, &error);
            if (output_ == nullptr) {
                PageFailed(path_ + ": " + error);
                stop_ = true;
                return false;
            }
            file_ = output_->stream();
            // setvbuf is allowed only before the first read or write on a stream, so it must
            // directly follow the opening. Given a null buffer, the C library allocates one
            // itself.
            std::setvbuf(file_, nullptr, _IOFBF, kOutputBuffer);
        }
        return true;
    }

    std::unique_ptr<pcxhost::PageWriter> MakeWriter(std::FILE *file) const {
#if PCXCONV_HAVE_PNG
        if (options_.format == OutputFormat::Png) {
            pcxhost::PngOptions png;
            png.level = options_.pngLevel;
            png.pool = context_.pngPool;
            return pcxhost::MakePngWriterWith(file, png);
        }
#endif
        // Null and the document formats do not get here, as WriterFor deals with them before it
        // calls Open.
        return pcxhost::MakePnmWriterOf(file, options_.pnmFile);
    }

    // Keeps the file of a page that was written whole or in part; one that
    // cannot be read or whose writing failed goes away.
    void Finish(const pcxhost::PageReport &page) {
        // Closing is part of the test, because buffered bytes may reach the disk only then; its
        // error fails the page unless writing had failed already. An unreadable page is discarded
        // without a problem being added here, since EndPage reports it.
        std::string error = page.writeError;
        const bool keep = !page.Unreadable() && error.empty();
        if (!Close(keep) && error.empty())
            error = closeError_;
        writer_.reset();
        if (!error.empty()) {
            PageFailed(WriteFailure(error));
            // The next page would go to the same folder or stream, so the input ends with this
            // failure.
            stop_ = true;
        } else if (keep) {
            NoteWritten(page);
        }
    }

    // Puts a file output in place when `keep`, else takes it away; flushes
    // standard output.
    bool Close(bool keep) {
        // file_, spool_ and output_ are each cleared as they are taken over, so a second call,
        // such as the destructor's, finds nothing left to do. When this returns false, closeError_
        // gives the reason.
        std::FILE *file = file_;
        file_ = nullptr;
        // fclose also deletes a file made by tmpfile. The bytes copied from it wait in the buffer
        // of stdout, which is therefore the stream to flush.
        if (spool_ != nullptr) {
            std::fclose(spool_);
            spool_ = nullptr;
            file = stdout;
        }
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

    // A problem in writing the page, which fails the input.
    void PageFailed(const std::string &problem) {
        // Kept twice: pageProblem_ goes into the page's own record, problems_ into the verdict on
        // the input. truncation stays false, so one such problem makes the input Failed and not
        // Truncated.
        pageProblem_ = problem;
        problems_.push_back({problem});
    }

    void RecordPage(const pcxhost::PageReport &page) {
        PageRecord &recorded = record_.pages.emplace_back();
        recorded.number = page.index + 1;
        recorded.width = page.header.imageWidth;
        recorded.height = page.height();
        recorded.kind = pcxhost::KindName(page.header.kind);
        // The worst state wins: a page cut short whose writing also failed is Failed, and a
        // truncated page with a warning is Truncated.
        recorded.status = page.Unreadable() || !pageProblem_.empty() ? InputStatus::Failed
                          : page.Truncated()                         ? InputStatus::Truncated
                          : pageSuspect_                             ? InputStatus::Suspect
                                                                     : InputStatus::Converted;
        recorded.lines = page.WholeLines();
        // A page of a document is in its file once the document is.
        if (IsDocument(options_.format) && document_ != nullptr && !page.Unreadable() && pageProblem_.empty())
            pageOutput_ = OutputName();
        recorded.output = pageOutput_;
        recorded.problem = pageProblem_.empty() ? PageProblem(stored_, page) : pageProblem_;
        // These three describe a single page. Left set, they would be charged to the next one.
        pageProblem_.clear();
        pageOutput_.clear();
        pageSuspect_ = false;
    }

    // The output as the report names it.
    std::string OutputName() const {
        return target_.kind == TargetKind::StandardOutput ? kStandardOutputName : path_;
    }

    std::string Shown() const {
        return target_.kind == TargetKind::StandardOutput ? "standard output" : path_;
    }

    void NoteWritten(const pcxhost::PageReport &page) {
        pageOutput_ = OutputName();
        record_.outputs.push_back(pageOutput_);
        if (options_.verbose)
            written_.push_back(Shown() + " (" + std::to_string(page.header.imageWidth) + " x " +
                               std::to_string(page.height()) + ", " + pcxhost::KindName(page.header.kind) + ")");
    }

    const RunContext &context_;
    const Options &options_;
    const OutputTarget target_;
    const std::string input_;
    const FileKind kind_;
    const StoredInput stored_;
    pcxhost::NullWriter discard_;
    LineCounter lines_;
    std::unique_ptr<pcxhost::PageWriter> writer_;
    std::unique_ptr<InvertedPage> inverted_;  // in front of the page's writer, for --invert
    std::unique_ptr<OutputFile> output_;
    std::FILE *file_ = nullptr;  // the output's stream, or standard output
    std::FILE *spool_ = nullptr;  // a TIFF on its way to standard output
    std::unique_ptr<pcxhost::DocumentWriter> document_;
    std::unique_ptr<pcxhost::PageWriter> bilevel_;  // --bilevel: over the document's page
    std::string path_;
    std::string closeError_;
    std::string pageWriteError_;  // the first page whose writing failed
    // Not reset between pages: standard output takes one page or one document for each input.
    bool standardOutputUsed_ = false;
    bool pageWriteFailed_ = false;
    // pageFound_ and stop_ both end the reading in EndPage, the first because all the pages wanted
    // were seen, the second because of a failure.
    bool pageFound_ = false;
    bool stop_ = false;
    struct Problem {
        std::string text;
        bool truncation = false;  // the input ended early
    };
    std::vector<Problem> problems_;
    std::vector<std::string> warnings_, written_;
    InputRecord &record_;
    std::string pageProblem_, pageOutput_;  // of the page being written
    bool pageSuspect_ = false;               // the page being written has a warning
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
    // The finder ends the reading after index 1. Two pages are enough for the answer, so a long
    // file is not read in full.
    const size_t pages = pcxhost::ReadImageFile(context.routines, file, FileIdOf(opened.kind), finder).pages.size();
    // The conversion reads the same handle from its start, so it must not be left where this look
    // ended.
    file->fileSeek(file, FileSeekStart, 0);
    return pages > 1;
}

// Pages already in the record stay there. record.input must be set beforehand, since the failure
// line is built from it.
Outcome Failed(InputRecord &record, const std::string &reason) {
    record.status = InputStatus::Failed;
    record.reason = reason;
    return Outcome{true, {}, FailureLine(record.input, reason)};
}

Outcome Skipped(const RunContext &context, InputRecord &record, std::vector<std::string> outputs) {
    record.status = InputStatus::Skipped;
    // The files found up to date are recorded as this input's outputs, so the report names them
    // although nothing was written.
    record.outputs = std::move(outputs);
    Outcome outcome;
    if (context.options.verbose)
        outcome.out = "skipped " + record.input + " (its outputs are up to date)\n";
    return outcome;
}

// The checks that can refuse or skip an input all come before OutputFiles is made, so an input
// turned away here touches no output.
Outcome Convert(const RunContext &context, const std::string &input, const std::filesystem::path &subfolder,
                const std::string &clash, InputRecord &record) {
    if (!clash.empty())
        return Failed(record, "its outputs would replace those of " + clash);
    std::string reason;
    std::optional<OpenedInput> opened = OpenInput(input, context.options.type, context.options.maxInput, &reason);
    if (!opened)
        return Failed(record, reason);
    record.kind = opened->kind;
    const OutputTarget target = Within(context.target, subfolder);
    StoredInput stored = StoredInputOf(*opened);
    if (context.options.skipExisting)
        if (std::vector<std::string> existing =
                OutputsUpToDate(context.options, target, input, opened->kind, stored.file.pages);
            !existing.empty())
            return Skipped(context, record, std::move(existing));
    // Asked only where pages could reach standard output one after another: a single --page picks
    // one, Null writes nothing and a document takes them all. HasSeveralPages stands last because
    // it has to read the file.
    if (context.target.kind == TargetKind::StandardOutput && opened->kind == FileKind::Dcx &&
        !(context.options.page && context.options.page->Single()) && context.options.format != OutputFormat::Null &&
        !IsDocument(context.options.format) && HasSeveralPages(context, *opened))
        return Failed(record, kSeveralPagesToStandardOutput);
    // `stored` is given up here and may not be used below.
    OutputFiles outputs(context, target, input, std::move(stored), record);
    const pcxhost::FileReport report =
        pcxhost::ReadImageFile(context.routines, opened->file->hostFile(), FileIdOf(opened->kind), outputs,
                               context.options.limits);
    return outputs.Conclude(report, opened->file->readError());
}

}  // namespace

Outcome ConvertInput(const RunContext &context, const std::string &input, const std::filesystem::path &subfolder,
                     const std::string &clash) {
    InputRecord record;
    // Set before the try block because Failed needs it for its message.
    record.input = input;
    Outcome outcome;
    // A failure that throws (out of memory, a library's error) is reported
    // as any other, and the run goes on with the next input.
    try {
        // When this throws, the destructor of OutputFiles has run before a handler is entered, so
        // the unfinished output is already discarded.
        outcome = Convert(context, input, subfolder, clash, record);
    } catch (const std::bad_alloc &) {
        // std::bad_alloc is itself a std::exception, so its handler has to come first to be
        // reached.
        outcome = Failed(record, "out of memory");
    } catch (const std::exception &error) {
        outcome = Failed(record, error.what());
    }
    // Reached after success and after a caught failure alike, so the report covers failed inputs
    // too.
    if (context.report != nullptr)
        context.report->Write(record);
    return outcome;
}

}  // namespace pcxconv
