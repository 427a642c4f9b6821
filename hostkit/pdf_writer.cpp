#include "pcxfilter/hostkit/pdf_writer.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "tiff_encoding.h"

namespace pcxhost {

namespace {

using Object = QPDFObjectHandle;

constexpr uint32_t kPointsPerInch = 72;
constexpr int kPngUp = 2;   // the PNG filter that subtracts the row above

// A page's image as the PDF holds it: its dictionary's entries and its
// data, encoded.
struct EncodedImage {
    Object colourSpace;
    int bitsPerComponent = 8;
    std::string data;
    Object filter, decodeParms;
};

// A bilevel page through libtiff's Group 4 codec into a TIFF in memory of
// one strip, whose raw bytes are the /CCITTFaxDecode stream.
class GroupFourImage {
public:
    bool Begin(const PageFormat &format, std::string *error) {
        format_ = format;
        tiff_ = tiffkit::Tiff::Open(memory_, "w", error);
        if (tiff_ == nullptr)
            return false;
        tiffkit::PageFields fields;
        fields.groupFourStripBytes = 0;  // one strip
        page_ = std::make_unique<tiffkit::TiffPageWriter>(*tiff_, fields);
        return page_->Begin(format) || Failed(page_->error(), error);
    }

    bool WriteLine(const uint8_t *line, std::string *error) {
        return page_->WriteLine(line) || Failed(page_->error(), error);
    }

    bool Finish(EncodedImage *image, std::string *error) {
        if (!page_->Finish() || !tiff_->Close())
            return Failed(page_->error().empty() ? tiff_->error() : page_->error(), error);
        memory_.Rewind();
        const std::unique_ptr<tiffkit::Tiff> reader = tiffkit::Tiff::Open(memory_, "r", error);
        if (reader == nullptr)
            return false;
        const tmsize_t bytes = static_cast<tmsize_t>(TIFFRawStripSize(reader->get(), 0));
        image->data.resize(static_cast<size_t>(bytes > 0 ? bytes : 0));
        if (bytes <= 0 || TIFFReadRawStrip(reader->get(), 0, image->data.data(), bytes) != bytes)
            return Failed(reader->error().empty() ? "libtiff could not read its Group 4 strip" : reader->error(),
                          error);
        const int columns = static_cast<int>(format_.layout.width), rows = static_cast<int>(format_.height);
        image->colourSpace = Object::newName("/DeviceGray");
        image->bitsPerComponent = 1;
        image->filter = Object::newName("/CCITTFaxDecode");
        image->decodeParms = Object::newDictionary();
        image->decodeParms.replaceKey("/K", Object::newInteger(-1));
        image->decodeParms.replaceKey("/Columns", Object::newInteger(columns));
        image->decodeParms.replaceKey("/Rows", Object::newInteger(rows));
        // The codec's black runs (the page's ink) decode to 0, black in
        // /DeviceGray: BlackIs1 stays false.
        image->decodeParms.replaceKey("/BlackIs1", Object::newBool(false));
        return true;
    }

private:
    static bool Failed(const std::string &reason, std::string *error) {
        *error = reason.empty() ? "libtiff could not encode the page" : reason;
        return false;
    }

    PageFormat format_{};
    tiffkit::MemoryStream memory_;
    std::unique_ptr<tiffkit::Tiff> tiff_;
    std::unique_ptr<tiffkit::TiffPageWriter> page_;
};

// Grey, palette and RGB pages deflated row by row, each row behind its PNG
// filter byte: Up for 8-bit samples, none for palette indexes, whose
// differences mean nothing.
class FlateImage {
public:
    FlateImage() = default;
    FlateImage(const FlateImage &) = delete;
    FlateImage &operator=(const FlateImage &) = delete;
    ~FlateImage() {
        if (started_)
            deflateEnd(&zlib_);
    }

    bool Begin(const PageFormat &format, std::string *error) {
        format_ = format;
        const PixelLayout &layout = format.layout;
        const bool palette = layout.kind == PixelKind::Palette;
        colours_ = layout.kind == PixelKind::Rgb ? 3 : 1;
        bits_ = palette ? static_cast<int>(layout.bitsPerPixel) : 8;
        filter_ = palette ? 0 : kPngUp;
        rowBytes_ = palette ? layout.LineBytes() : size_t{layout.width} * static_cast<size_t>(colours_);
        row_.assign(rowBytes_ + 1, 0);
        previous_.assign(rowBytes_, 0);
        current_.assign(rowBytes_, 0);
        if (deflateInit(&zlib_, Z_DEFAULT_COMPRESSION) != Z_OK) {
            *error = "out of memory";
            return false;
        }
        started_ = true;
        return true;
    }

    bool WriteLine(const uint8_t *line, std::string *error) {
        const PixelLayout &layout = format_.layout;
        if (layout.kind == PixelKind::Grey)
            GreyLevels(layout, line, current_.data());
        else
            CopyPackedLine(layout, line, current_.data());
        row_[0] = static_cast<uint8_t>(filter_);
        for (size_t i = 0; i < rowBytes_; ++i)
            row_[i + 1] = static_cast<uint8_t>(filter_ == kPngUp ? current_[i] - previous_[i] : current_[i]);
        previous_.swap(current_);
        return Deflate(row_.data(), row_.size(), Z_NO_FLUSH, error);
    }

    bool Finish(EncodedImage *image, std::string *error) {
        if (!Deflate(nullptr, 0, Z_FINISH, error))
            return false;
        image->data = std::move(data_);
        image->bitsPerComponent = bits_;
        image->colourSpace = ColourSpace();
        image->filter = Object::newName("/FlateDecode");
        image->decodeParms = Object::newDictionary();
        image->decodeParms.replaceKey("/Predictor", Object::newInteger(15));
        image->decodeParms.replaceKey("/Colors", Object::newInteger(colours_));
        image->decodeParms.replaceKey("/BitsPerComponent", Object::newInteger(bits_));
        image->decodeParms.replaceKey("/Columns", Object::newInteger(format_.layout.width));
        return true;
    }

private:
    Object ColourSpace() const {
        const PixelLayout &layout = format_.layout;
        if (layout.kind == PixelKind::Grey)
            return Object::newName("/DeviceGray");
        if (layout.kind == PixelKind::Rgb)
            return Object::newName("/DeviceRGB");
        std::string lookup;
        for (uint32_t i = 0; i < layout.Levels(); ++i) {
            const Rgb &entry = format_.palette.entries[i];
            lookup += {static_cast<char>(entry.red), static_cast<char>(entry.green), static_cast<char>(entry.blue)};
        }
        return Object::newArray(std::vector<Object>{Object::newName("/Indexed"), Object::newName("/DeviceRGB"),
                                                    Object::newInteger(layout.Levels() - 1), Object::newString(lookup)});
    }

    bool Deflate(const uint8_t *bytes, size_t count, int flush, std::string *error) {
        zlib_.next_in = const_cast<Bytef *>(bytes);
        zlib_.avail_in = static_cast<uInt>(count);
        int status = Z_OK;
        do {
            uint8_t out[16384];
            zlib_.next_out = out;
            zlib_.avail_out = sizeof out;
            status = deflate(&zlib_, flush);
            if (status == Z_STREAM_ERROR) {
                *error = "zlib could not compress the page";
                return false;
            }
            data_.append(reinterpret_cast<const char *>(out), sizeof out - zlib_.avail_out);
        } while (zlib_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        return true;
    }

    PageFormat format_{};
    z_stream zlib_{};
    bool started_ = false;
    int colours_ = 1, bits_ = 8, filter_ = 0;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> row_, previous_, current_;
    std::string data_;
};

// The length in points of `pixels` at `dpi`, a hair short of exact: a
// renderer fills the device pixels an image's edge reaches into (poppler
// takes the floor of the far edge plus one, and the ceiling of the page's
// size), so an edge exactly on a pixel boundary, or past it by a rounding,
// would stretch the image over one pixel more and resample every row.  The
// largest number of millionths of a point below the exact length, worked
// out in integers, puts the far edge less than a thousandth of a pixel
// before the boundary at any plausible resolution.
Object PageLength(uint32_t pixels, uint32_t dpi) {
    constexpr uint64_t kMillionths = 1000000;
    const uint64_t length = (uint64_t{pixels} * kPointsPerInch * kMillionths - 1) / dpi;
    std::string fraction = std::to_string(length % kMillionths);
    fraction.insert(0, 6 - fraction.size(), '0');
    return Object::newReal(std::to_string(length / kMillionths) + "." + fraction);
}

// The sides of a page the PDF reference allows, in points.
constexpr uint64_t kLeastPagePoints = 3, kMostPagePoints = 14400;

// The resolution `pixels` are laid out at along one side: `dpi`, unless the
// side would then lie outside the sizes a PDF page may have; then the
// nearest that brings it within them.  A resolution, not /UserUnit, which
// poppler ignores: every viewer shows the same page, and it renders at that
// resolution pixel for pixel as any other page.
uint32_t PageSideDpi(uint32_t pixels, uint32_t dpi) {
    const uint64_t scaled = uint64_t{pixels} * kPointsPerInch;
    if (scaled > kMostPagePoints * dpi)
        return static_cast<uint32_t>((scaled + kMostPagePoints - 1) / kMostPagePoints);
    // PageLength falls a hair short of pixels x 72 / dpi: that must pass 3.
    if (scaled <= kLeastPagePoints * dpi)
        return static_cast<uint32_t>(scaled / kLeastPagePoints - 1);
    return dpi;
}

// The pages' encoded images, in a temporary file until qpdf writes them,
// so that memory holds one page's image whatever the number of pages.
class SpooledImages : public Object::StreamDataProvider {
public:
    SpooledImages() = default;
    SpooledImages(const SpooledImages &) = delete;
    SpooledImages &operator=(const SpooledImages &) = delete;
    ~SpooledImages() override {
        if (file_ != nullptr)
            std::fclose(file_);
    }

    // Keeps `data` as the stream data of `stream`; false when the temporary
    // file could not be made or written.
    bool Keep(const QPDFObjGen &stream, const std::string &data) {
        if (file_ == nullptr && (file_ = std::tmpfile()) == nullptr)
            return false;
        tiffkit::FileStream spool(file_);
        const toff_t offset = spool.Seek(0, SEEK_END);
        const auto size = static_cast<tmsize_t>(data.size());
        if (offset == static_cast<toff_t>(-1) || spool.Write(data.data(), size) != size)
            return false;
        pieces_[stream] = {offset, data.size()};
        return true;
    }

    void provideStreamData(const QPDFObjGen &stream, Pipeline *pipeline) override {
        const auto [offset, size] = pieces_.at(stream);
        tiffkit::FileStream spool(file_);
        if (spool.Seek(offset, SEEK_SET) != offset)
            throw std::runtime_error("the temporary file of the images could not be read");
        unsigned char buffer[65536];
        for (size_t left = size; left > 0;) {
            const tmsize_t got = spool.Read(buffer, static_cast<tmsize_t>(std::min(left, sizeof buffer)));
            if (got <= 0)
                throw std::runtime_error("the temporary file of the images could not be read");
            pipeline->write(buffer, static_cast<size_t>(got));
            left -= static_cast<size_t>(got);
        }
        pipeline->finish();
    }

private:
    std::FILE *file_ = nullptr;
    std::map<QPDFObjGen, std::pair<toff_t, size_t>> pieces_;  // offset and size of each stream's data
};

class PdfWriter;

// One page: its image encoded as the lines arrive, handed to the document
// when finished.
class PdfPage : public PageWriter {
public:
    explicit PdfPage(PdfWriter &document) : document_(document) {}

    bool Begin(const PageFormat &format) override {
        format_ = format;
        bilevel_ = format.layout.kind == PixelKind::Bilevel;
        std::string error;
        return (bilevel_ ? groupFour_.Begin(format, &error) : flate_.Begin(format, &error)) || Fail(error);
    }

    bool WriteLine(const uint8_t *line) override {
        std::string error;
        return (bilevel_ ? groupFour_.WriteLine(line, &error) : flate_.WriteLine(line, &error)) || Fail(error);
    }

    bool Finish() override;

private:
    PdfWriter &document_;
    PageFormat format_{};
    bool bilevel_ = false;
    GroupFourImage groupFour_;
    FlateImage flate_;
};

class PdfWriter : public DocumentWriter {
public:
    PdfWriter(std::FILE *out, const DocumentInfo &info) : out_(out), info_(info) { pdf_.emptyPDF(); }

    PageWriter *NextPage() override {
        if (!error().empty())
            return nullptr;
        // A page given up before its Finish leaves nothing behind.
        page_ = std::make_unique<PdfPage>(*this);
        return page_.get();
    }

    bool Finish() override {
        page_.reset();
        if (!error().empty())
            return false;
        if (written_ == 0)
            return Fail("no page to write");
        try {
            Object information = Object::newDictionary();
            information.replaceKey("/Producer", Object::newUnicodeString(info_.software));
            if (!info_.name.empty())
                information.replaceKey("/Title", Object::newUnicodeString(info_.name));
            pdf_.getTrailer().replaceKey("/Info", pdf_.makeIndirectObject(information));
            QPDFWriter writer(pdf_);
            writer.setOutputFile(info_.name.c_str(), out_, false);
            // The images are encoded already: taken over as they are.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setDeterministicID(true);
            writer.write();
        } catch (const std::exception &failure) {
            return Fail(std::string("qpdf: ") + failure.what());
        }
        if (std::fflush(out_) != 0 || std::ferror(out_))
            return Fail("the file could not be written");
        return true;
    }

    uint32_t pagesWritten() const override { return written_; }

    // A finished page's image, drawn over a page of its size at `resolution`.
    bool AddPage(const PageFormat &format, const EncodedImage &encoded) {
        try {
            const Resolution resolution = EffectiveResolution(format.resolution, format.layout.kind);
            Object width = PageLength(format.layout.width, PageSideDpi(format.layout.width, resolution.horizontal));
            Object height = PageLength(format.height, PageSideDpi(format.height, resolution.vertical));
            Object image = pdf_.newStream();
            Object dictionary = image.getDict();
            dictionary.replaceKey("/Type", Object::newName("/XObject"));
            dictionary.replaceKey("/Subtype", Object::newName("/Image"));
            dictionary.replaceKey("/Width", Object::newInteger(format.layout.width));
            dictionary.replaceKey("/Height", Object::newInteger(format.height));
            dictionary.replaceKey("/ColorSpace", encoded.colourSpace);
            dictionary.replaceKey("/BitsPerComponent", Object::newInteger(encoded.bitsPerComponent));
            if (!images_->Keep(image.getObjGen(), encoded.data))
                return Fail("a temporary file of the images could not be written");
            image.replaceStreamData(images_, encoded.filter, encoded.decodeParms);

            Object xObjects = Object::newDictionary();
            xObjects.replaceKey("/Im0", image);
            Object resources = Object::newDictionary();
            resources.replaceKey("/XObject", xObjects);
            Object page = pdf_.makeIndirectObject(Object::newDictionary());
            page.replaceKey("/Type", Object::newName("/Page"));
            page.replaceKey("/MediaBox",
                            Object::newArray(std::vector<Object>{Object::newInteger(0), Object::newInteger(0),
                                                                 width, height}));
            page.replaceKey("/Resources", resources);
            // The image's unit square scaled to the page.
            page.replaceKey("/Contents",
                            pdf_.newStream("q " + width.unparse() + " 0 0 " + height.unparse() + " 0 0 cm /Im0 Do Q"));
            QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(page), false);
        } catch (const std::exception &failure) {
            return Fail(std::string("qpdf: ") + failure.what());
        }
        ++written_;
        return true;
    }

    const std::string &documentError() const { return error(); }

private:
    std::FILE *out_;
    const DocumentInfo info_;
    QPDF pdf_;
    std::shared_ptr<SpooledImages> images_ = std::make_shared<SpooledImages>();
    std::unique_ptr<PdfPage> page_;
    uint32_t written_ = 0;
};

bool PdfPage::Finish() {
    EncodedImage encoded;  // freed once the document has spooled it
    std::string error;
    if (!(bilevel_ ? groupFour_.Finish(&encoded, &error) : flate_.Finish(&encoded, &error)))
        return Fail(error);
    return document_.AddPage(format_, encoded) || Fail(document_.documentError());
}

}  // namespace

std::unique_ptr<DocumentWriter> MakePdfWriter(std::FILE *out, const DocumentInfo &info) {
    return std::make_unique<PdfWriter>(out, info);
}

}  // namespace pcxhost
