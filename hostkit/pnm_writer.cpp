/*
 * Turns page lines into a binary Netpbm stream: a short text header, then rows of raw samples with
 * nothing between them. Begin settles which of the three formats is written, refuses a page that
 * would lose colour or grey, sizes the shared row buffer and writes the header. WriteLine then
 * converts one line at a time into that buffer and writes it whole. Begin has to succeed first,
 * because the lines are converted by the layout and palette it stores.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/page_writer.h"

namespace pcxhost {

namespace {

PnmFile FileForKind(PixelKind kind) {
    switch (kind) {
    case PixelKind::Bilevel:
        return PnmFile::Pbm;
    case PixelKind::Grey:
        return PnmFile::Pgm;
    default:
        return PnmFile::Ppm;
    }
}

// Whether a page of `kind` goes into `file` without losing anything.
bool Holds(PnmFile file, PixelKind kind) {
    // A bilevel page fits a grey file because black and white are two of its levels. A palette
    // page counts as colour even if its entries are all grey, so only PPM takes it.
    switch (file) {
    case PnmFile::Pbm:
        return kind == PixelKind::Bilevel;
    case PnmFile::Pgm:
        return kind == PixelKind::Bilevel || kind == PixelKind::Grey;
    default:
        return true;
    }
}

const char *KindWords(PixelKind kind) {
    switch (kind) {
    case PixelKind::Bilevel:
        return "a bilevel page";
    case PixelKind::Grey:
        return "a grey page";
    case PixelKind::Palette:
        return "a colour palette page";
    default:
        return "an RGB page";
    }
}

class PnmWriter : public PageWriter {
public:
    PnmWriter(std::FILE *out, PnmFile file) : out_(out), file_(file) {}

    bool Begin(const PageFormat &format) override {
        format_ = format;
        const PixelLayout &layout = format_.layout;
        // After this file_ names a real format, so the comparisons below and in WriteLine can
        // treat whatever is neither Pbm nor Pgm as PPM.
        if (file_ == PnmFile::ByKind)
            file_ = FileForKind(layout.kind);
        if (!Holds(file_, layout.kind))
            return Fail(std::string(KindWords(layout.kind)) + " does not fit a " + Name() +
                        " file without loss; write it as .pnm or .ppm");
        const char *magic = file_ == PnmFile::Pbm ? "P4" : file_ == PnmFile::Pgm ? "P5" : "P6";
        // P4 headers have no maximum value; a reader would take the extra characters for the first
        // pixels.
        const char *maxval = file_ == PnmFile::Pbm ? "" : "255\n";
        // A grey row is one byte a pixel and an RGB row three, so 640 pixels need 640 or 1920
        // bytes. The width is widened before the multiplication to keep the product out of 32-bit
        // arithmetic.
        row_.resize(file_ == PnmFile::Pbm   ? layout.LineBytes()
                    : file_ == PnmFile::Pgm ? layout.width
                                            : size_t{layout.width} * 3);
        if (std::fprintf(out_, "%s\n%s%u %u\n%s", magic, ResolutionComment().c_str(), layout.width, format_.height,
                         maxval) < 0)
            return Fail(std::strerror(errno));
        return true;
    }

    bool WriteLine(const uint8_t *line) override {
        const PixelLayout &layout = format_.layout;
        // The target format decides first, then the page's kind. The last branch is reached by a
        // bilevel or grey page for which PPM was asked outright.
        if (file_ == PnmFile::Pbm)
            InkBits(layout, line, row_.data());
        else if (file_ == PnmFile::Pgm)
            GreyLevels(layout, line, row_.data());
        else if (layout.kind == PixelKind::Palette || layout.kind == PixelKind::Rgb)
            RgbTriplets(layout, format_.palette, line, row_.data());
        else
            GreyAsTriplets(line);
        if (std::fwrite(row_.data(), 1, row_.size(), out_) != row_.size())
            return Fail(std::strerror(errno));
        return true;
    }

    bool Finish() override {
        // Buffered bytes may reach the disk only now, so a full disk can first show here. The
        // stream is flushed but not closed.
        if (std::fflush(out_) != 0 || std::ferror(out_))
            return Fail(std::strerror(errno));
        return true;
    }

private:
    // Netpbm files have no field for it; readers skip comments.
    std::string ResolutionComment() const {
        if (!format_.resolution)
            return {};
        return "# resolution " + std::to_string(format_.resolution->horizontal) + "x" +
               std::to_string(format_.resolution->vertical) + " dpi\n";
    }

    const char *Name() const { return file_ == PnmFile::Pbm ? "PBM" : file_ == PnmFile::Pgm ? "PGM" : "PPM"; }

    // Each level three times, into the row from its back so that the levels
    // can be worked out in its front.
    void GreyAsTriplets(const uint8_t *line) {
        const uint32_t width = format_.layout.width;
        GreyLevels(format_.layout, line, row_.data());
        // With three pixels, x = 2 fills bytes 6 to 8, x = 1 bytes 3 to 5 and x = 0 bytes 0 to 2.
        // Going forwards, x = 0 would overwrite levels 1 and 2 before they were read.
        for (uint32_t x = width; x-- > 0;)
            row_[3 * x] = row_[3 * x + 1] = row_[3 * x + 2] = row_[x];
    }

    std::FILE *out_;
    PnmFile file_;
    PageFormat format_{};
    std::vector<uint8_t> row_;
};

}  // namespace

std::unique_ptr<PageWriter> MakePnmWriter(std::FILE *out) { return MakePnmWriterOf(out, PnmFile::ByKind); }

std::unique_ptr<PageWriter> MakePnmWriterOf(std::FILE *out, PnmFile file) {
    return std::make_unique<PnmWriter>(out, file);
}

// Has to agree with FileForKind, so that the extension fits what a ByKind writer produces.
const char *PnmExtension(PixelKind kind) {
    switch (kind) {
    case PixelKind::Bilevel:
        return ".pbm";
    case PixelKind::Grey:
        return ".pgm";
    default:
        return ".ppm";
    }
}

}  // namespace pcxhost
