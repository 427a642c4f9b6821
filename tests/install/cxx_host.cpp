// A C++ host built against an installed pcxfilter: loads the module through
// the host kit, reads one image file and writes each page as a PNG file
// (OUTDIR/page-N.png), printing what it read.
//
//   cxx_host IMAGE FILE_ID OUTDIR
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <pcxfilter/hostkit/disk_file.h>
#include <pcxfilter/hostkit/image_sink.h>
#include <pcxfilter/hostkit/module.h>
#include <pcxfilter/hostkit/png_writer.h>

namespace {

// One file and one writer are open at a time: BeginPage opens the pair and EndPage drops it again.
// Each page's line gathers in summary_, because main prints the format name first and has it only
// once reading has ended.
class PngPages : public pcxhost::PageConsumer {
public:
    explicit PngPages(std::string folder) : folder_(std::move(folder)) {}

    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &page, const pcxhost::PageFormat &) override {
        // Page indexes count from 0 and file names from 1, so index 0 becomes page-1.png. The
        // folder must exist already, as fopen creates none.
        const std::string path = folder_ + "/page-" + std::to_string(page.index + 1) + ".png";
        out_ = std::fopen(path.c_str(), "wb");
        if (out_ == nullptr)
            return nullptr;
        writer_ = pcxhost::MakePngWriter(out_);
        return writer_.get();
    }

    bool EndPage(const pcxhost::PageReport &page) override {
        // A null writer_ means BeginPage could not open the file, and such a page counts as not
        // written.
        const bool written = writer_ != nullptr && page.writeError.empty();
        // The writer was made on out_, so it goes before the file is closed.
        writer_.reset();
        if (out_ != nullptr)
            std::fclose(out_);
        out_ = nullptr;
        char line[160];
        std::snprintf(line, sizeof line, "page %d: %dx%d, %u bits per pixel, %u lines%s\n", page.index + 1,
                      page.header.imageWidth, page.header.imageHeight, page.header.bitsPerPixel,
                      page.linesDelivered, written ? "" : ", not written");
        summary_ += line;
        failed_ = failed_ || !written;
        return true;
    }

    const std::string &summary() const { return summary_; }
    bool failed() const { return failed_; }

private:
    std::string folder_;
    std::FILE *out_ = nullptr;
    std::unique_ptr<pcxhost::PageWriter> writer_;
    std::string summary_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: cxx_host IMAGE FILE_ID OUTDIR\n");
        return 2;
    }
    std::string error;
    auto module = pcxhost::Module::Load(PCXFILTER_MODULE_PATH, &error);
    // Open runs only with a loaded module, so one null check covers both steps and error comes
    // from the one that failed.
    auto file = module != nullptr ? pcxhost::DiskFile::Open(argv[1], &error) : nullptr;
    if (file == nullptr) {
        std::fprintf(stderr, "cxx_host: %s\n", error.c_str());
        return 1;
    }
    PngPages pages(argv[3]);
    // atoi turns text that is no number into 0, and the cast keeps the low 16 bits: 65537 becomes
    // 1.
    const pcxhost::FileReport report = pcxhost::ReadImageFile(
        module->routines(), file->hostFile(), static_cast<uint16_t>(std::atoi(argv[2])), pages);
    if (!report.started)
        return 1;
    std::printf("%s\n%s", report.formatName.c_str(), pages.summary().c_str());
    return pages.failed() ? 1 : 0;
}
