// A C++ host built against an installed pcxfilter's document writers: loads
// the module through the host kit and writes every page of one image file
// into one document, a multi-page TIFF (OUT.tif) or a PDF (OUT.pdf).
//
//   doc_host IMAGE FILE_ID OUT
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <pcxfilter/hostkit/disk_file.h>
#include <pcxfilter/hostkit/image_sink.h>
#include <pcxfilter/hostkit/module.h>
#include <pcxfilter/hostkit/pdf_writer.h>
#include <pcxfilter/hostkit/tiff_writer.h>

namespace {

class DocumentPages : public pcxhost::PageConsumer {
public:
    explicit DocumentPages(pcxhost::DocumentWriter &document) : document_(document) {}
    pcxhost::PageWriter *BeginPage(const pcxhost::PageReport &, const pcxhost::PageFormat &) override {
        return document_.NextPage();
    }
    bool EndPage(const pcxhost::PageReport &) override { return true; }

private:
    pcxhost::DocumentWriter &document_;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: doc_host IMAGE FILE_ID OUT.tif|OUT.pdf\n");
        return 2;
    }
    std::string error;
    auto module = pcxhost::Module::Load(PCXFILTER_MODULE_PATH, &error);
    auto file = module != nullptr ? pcxhost::DiskFile::Open(argv[1], &error) : nullptr;
    std::FILE *out = file != nullptr ? std::fopen(argv[3], "w+b") : nullptr;
    if (out == nullptr) {
        std::fprintf(stderr, "doc_host: %s\n", error.empty() ? "the output cannot be made" : error.c_str());
        return 1;
    }
    const std::string name = argv[3];
    pcxhost::DocumentInfo info;
    info.software = "doc_host";
    const auto document = name.ends_with(".pdf") ? pcxhost::MakePdfWriter(out, info) : pcxhost::MakeTiffWriter(out, info);
    DocumentPages pages(*document);
    const pcxhost::FileReport report = pcxhost::ReadImageFile(
        module->routines(), file->hostFile(), static_cast<uint16_t>(std::atoi(argv[2])), pages);
    const bool written = report.started && document->Finish();
    std::fclose(out);
    if (!written)
        std::fprintf(stderr, "doc_host: %s\n", document->error().c_str());
    else
        std::printf("%u pages\n", document->pagesWritten());
    return written ? 0 : 1;
}
