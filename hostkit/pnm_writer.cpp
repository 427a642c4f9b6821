#include <cerrno>
#include <cstring>
#include <vector>

#include "pcxfilter/hostkit/page_writer.h"

namespace pcxhost {

namespace {

class PnmWriter : public PageWriter {
public:
    explicit PnmWriter(std::FILE *out) : out_(out) {}

    bool Begin(const PageFormat &format) override {
        format_ = format;
        const PixelLayout &layout = format_.layout;
        const char *magic = layout.kind == PixelKind::Bilevel ? "P4" : layout.kind == PixelKind::Grey ? "P5" : "P6";
        const char *maxval = layout.kind == PixelKind::Bilevel ? "" : "255\n";
        row_.resize(layout.kind == PixelKind::Bilevel ? layout.LineBytes()
                    : layout.kind == PixelKind::Grey  ? layout.width
                                                      : size_t{layout.width} * 3);
        if (std::fprintf(out_, "%s\n%u %u\n%s", magic, layout.width, format_.height, maxval) < 0)
            return Fail(std::strerror(errno));
        return true;
    }

    bool WriteLine(const uint8_t *line) override {
        const PixelLayout &layout = format_.layout;
        switch (layout.kind) {
        case PixelKind::Bilevel:
            InkBits(layout, line, row_.data());
            break;
        case PixelKind::Grey:
            GreyLevels(layout, line, row_.data());
            break;
        case PixelKind::Palette:
        case PixelKind::Rgb:
            RgbTriplets(layout, format_.palette, line, row_.data());
            break;
        }
        if (std::fwrite(row_.data(), 1, row_.size(), out_) != row_.size())
            return Fail(std::strerror(errno));
        return true;
    }

    bool Finish() override {
        if (std::fflush(out_) != 0 || std::ferror(out_))
            return Fail(std::strerror(errno));
        return true;
    }

private:
    std::FILE *out_;
    PageFormat format_{};
    std::vector<uint8_t> row_;
};

}  // namespace

std::unique_ptr<PageWriter> MakePnmWriter(std::FILE *out) { return std::make_unique<PnmWriter>(out); }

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
