#include "pcxfilter/hostkit/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace pcxhost {

namespace {

// libpng reports failures by jumping back to the setjmp of the step that
// called it; no frame between holds an object with a destructor.
class PngWriter : public PageWriter {
public:
    explicit PngWriter(std::FILE *out) : out_(out) {}
    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

    bool Begin(const PageFormat &format) override {
        format_ = format;
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &OnError, &OnWarning);
        if (png_ == nullptr || (info_ = png_create_info_struct(png_)) == nullptr)
            return Fail("out of memory");
        if (setjmp(png_jmpbuf(png_)))
            return Fail(failure_);
        png_set_write_fn(png_, this, &WriteData, &FlushData);
        WriteHeader();
        return true;
    }

    bool WriteLine(const uint8_t *line) override {
        if (setjmp(png_jmpbuf(png_)))
            return Fail(failure_);
        png_write_row(png_, PngRow(line));
        return true;
    }

    bool Finish() override {
        if (setjmp(png_jmpbuf(png_)))
            return Fail(failure_);
        png_write_end(png_, nullptr);
        if (std::fflush(out_) != 0)
            return Fail(std::strerror(errno));
        return true;
    }

private:
    void WriteHeader() {
        const PixelLayout &layout = format_.layout;
        int colourType = PNG_COLOR_TYPE_GRAY;
        int depth = 8;
        switch (layout.kind) {
        case PixelKind::Bilevel:
            depth = 1;
            row_.resize(layout.LineBytes());
            break;
        case PixelKind::Grey:
            row_.resize(layout.width);
            break;
        case PixelKind::Palette:
            colourType = PNG_COLOR_TYPE_PALETTE;
            depth = static_cast<int>(layout.bitsPerPixel);
            row_.resize(layout.LineBytes());
            break;
        case PixelKind::Rgb:
            colourType = PNG_COLOR_TYPE_RGB;
            break;
        }
        png_set_IHDR(png_, info_, layout.width, format_.height, depth, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (layout.kind == PixelKind::Palette) {
            png_color entries[256];
            for (uint32_t i = 0; i < layout.Levels(); ++i)
                entries[i] = {format_.palette.entries[i].red, format_.palette.entries[i].green,
                              format_.palette.entries[i].blue};
            png_set_PLTE(png_, info_, entries, static_cast<int>(layout.Levels()));
        }
        png_write_info(png_, info_);
    }

    // The row in PNG's own layout: the line itself for RGB.
    png_const_bytep PngRow(const uint8_t *line) {
        const PixelLayout &layout = format_.layout;
        switch (layout.kind) {
        case PixelKind::Bilevel:
        case PixelKind::Palette:
            CopyPackedLine(layout, line, row_.data());
            return row_.data();
        case PixelKind::Grey:
            GreyLevels(layout, line, row_.data());
            return row_.data();
        case PixelKind::Rgb:
            break;
        }
        return line;
    }

    static PngWriter &Of(png_structp png) { return *static_cast<PngWriter *>(png_get_io_ptr(png)); }

    static void OnError(png_structp png, png_const_charp message) {
        static_cast<PngWriter *>(png_get_error_ptr(png))->failure_ = message;
        png_longjmp(png, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}

    static void WriteData(png_structp png, png_bytep data, size_t length) {
        PngWriter &self = Of(png);
        if (std::fwrite(data, 1, length, self.out_) != length) {
            self.failure_ = std::strerror(errno);
            png_longjmp(png, 1);
        }
    }
    static void FlushData(png_structp) {}

    std::FILE *out_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PageFormat format_{};
    std::vector<uint8_t> row_;
    std::string failure_;
};

}  // namespace

std::unique_ptr<PageWriter> MakePngWriter(std::FILE *out) { return std::make_unique<PngWriter>(out); }

}  // namespace pcxhost
