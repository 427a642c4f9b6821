#include "pcxfilter/hostkit/tiff_writer.h"

#include "tiff_encoding.h"

namespace pcxhost {

namespace {

using tiffkit::TiffPageWriter;

class TiffWriter : public DocumentWriter {
public:
    TiffWriter(std::FILE *out, const DocumentInfo &info, const TiffOptions &options)
        : out_(out), stream_(out), info_(info), options_(options) {}

    PageWriter *NextPage() override {
        if (!EndPage())
            return nullptr;
        if (tiff_ == nullptr) {
            std::string error;
            tiff_ = tiffkit::Tiff::Open(stream_, "w", &error);
            if (tiff_ == nullptr) {
                Fail(error);
                return nullptr;
            }
        }
        tiffkit::PageFields fields;
        fields.compression = options_.compression;
        fields.stripBytes = options_.stripBytes;
        fields.groupFourStripBytes = options_.groupFourStripBytes;
        fields.pageNumber = written_;
        fields.pages = info_.pages;
        fields.software = info_.software;
        fields.documentName = info_.name;
        page_ = std::make_unique<TiffPageWriter>(*tiff_, std::move(fields));
        return page_.get();
    }

    bool Finish() override {
        if (!EndPage())
            return false;
        if (tiff_ == nullptr)
            return Fail("no page to write");
        const bool closed = tiff_->Close();
        if (!closed)
            return Fail(tiff_->error());
        if (info_.pages != 0 && written_ != info_.pages && !RenumberPages())
            return false;
        if (std::fflush(out_) != 0 || std::ferror(out_))
            return Fail("the file could not be written");
        return true;
    }

    uint32_t pagesWritten() const override { return written_; }

private:
    // The page before the next one: counted once finished; one that was
    // begun and given up is completed blank, one never begun leaves nothing.
    bool EndPage() {
        if (!error().empty())
            return false;
        if (page_ == nullptr)
            return true;
        std::unique_ptr<TiffPageWriter> page = std::move(page_);
        if (page->begun() && !page->finished() && page->error().empty())
            page->CompleteWithBlankRows();
        if (!page->error().empty())
            return Fail(page->error());
        if (page->finished())
            ++written_;
        return true;
    }

    // Fewer pages written than announced (one was skipped as unreadable):
    // each directory's PageNumber gets the pages the file holds.  libtiff
    // writes a rewritten directory at the end of the file, linked where the
    // old one was, whose bytes stay unused (a few hundred a page).
    bool RenumberPages() {
        std::string error;
        stream_.Seek(0, SEEK_SET);  // libtiff reads the header where the stream is
        const std::unique_ptr<tiffkit::Tiff> tiff = tiffkit::Tiff::Open(stream_, "r+", &error);
        if (tiff == nullptr)
            return Fail(error);
        for (uint32_t page = 0; page < written_; ++page)
            if (TIFFSetDirectory(tiff->get(), static_cast<tdir_t>(page)) != 1 ||
                TIFFSetField(tiff->get(), TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page),
                             static_cast<uint16_t>(written_)) != 1 ||
                TIFFRewriteDirectory(tiff->get()) != 1)
                return Fail(tiff->error().empty() ? "libtiff could not renumber the pages" : tiff->error());
        return tiff->Close() || Fail(tiff->error());
    }

    std::FILE *out_;
    tiffkit::FileStream stream_;
    const DocumentInfo info_;
    const TiffOptions options_;
    std::unique_ptr<tiffkit::Tiff> tiff_;
    std::unique_ptr<TiffPageWriter> page_;
    uint32_t written_ = 0;
};

}  // namespace

std::unique_ptr<DocumentWriter> MakeTiffWriter(std::FILE *out, const DocumentInfo &info, const TiffOptions &options) {
    return std::make_unique<TiffWriter>(out, info, options);
}

}  // namespace pcxhost
