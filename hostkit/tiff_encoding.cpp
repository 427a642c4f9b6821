/*
 * Connects libtiff to the kit's own byte streams and turns a page's lines into TIFF rows.
 * Tiff::Open gives libtiff callbacks whose handle is the TiffStream, so its reads, writes and
 * seeks end in a FileStream or MemoryStream. On top of that, TiffPageWriter must be called in
 * order: Begin sets the directory's fields, WriteLine converts and writes one row, and Finish
 * writes the directory. Messages from libtiff collect in the Tiff, where the page writer looks for
 * the reason of a failure.
 */
#include "tiff_encoding.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace pcxhost::tiffkit {

namespace {

#if defined(_WIN32)
// Plain fseek and ftell work in long, which has 32 bits on Windows and cannot reach past 2 GiB.
#define PCX_FSEEK _fseeki64
#define PCX_FTELL _ftelli64
#else
#define PCX_FSEEK fseeko
#define PCX_FTELL ftello
#endif

constexpr toff_t kSeekFailed = static_cast<toff_t>(-1);

TiffStream &StreamOf(thandle_t handle) { return *static_cast<TiffStream *>(handle); }
tmsize_t ReadProc(thandle_t handle, void *data, tmsize_t bytes) { return StreamOf(handle).Read(data, bytes); }
tmsize_t WriteProc(thandle_t handle, void *data, tmsize_t bytes) { return StreamOf(handle).Write(data, bytes); }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) { return StreamOf(handle).Seek(offset, whence); }
toff_t SizeProc(thandle_t handle) { return StreamOf(handle).Size(); }
int CloseProc(thandle_t) { return 0; }  // the stream stays its owner's
int MapProc(thandle_t, void **, toff_t *) { return 0; }  // nothing mapped: libtiff reads instead
void UnmapProc(thandle_t, void *, toff_t) {}

// Returning 1 tells libtiff the warning is dealt with, so it does not go on to the global handler,
// which may print it.
int IgnoreWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// Only Default looks at the kind of page; an explicit choice holds for bilevel pages too, so Lzw
// gives them LZW and not Group 4.
uint16_t CompressionOf(TiffCompression compression, PixelKind kind) {
    switch (compression) {
    case TiffCompression::Default:
        return kind == PixelKind::Bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::Deflate:
        return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::Lzw:
        return COMPRESSION_LZW;
    case TiffCompression::None:
        break;
    }
    return COMPRESSION_NONE;
}

// The bytes of one row as the TIFF holds it.
size_t RowBytesOf(const PixelLayout &layout) {
    // Grey takes one byte a pixel and RGB three, so 100 pixels give 100 and 300 bytes; bilevel and
    // palette rows keep the packed length of the incoming line.
    switch (layout.kind) {
    case PixelKind::Grey:
        return layout.width;
    case PixelKind::Rgb:
        return size_t{layout.width} * 3;
    default:
        return layout.LineBytes();
    }
}

}  // namespace

tmsize_t FileStream::Read(void *data, tmsize_t bytes) {
    return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(bytes), file_));
}

tmsize_t FileStream::Write(const void *data, tmsize_t bytes) {
    return static_cast<tmsize_t>(std::fwrite(data, 1, static_cast<size_t>(bytes), file_));
}

toff_t FileStream::Seek(toff_t offset, int whence) {
    // toff_t is unsigned, so a backward offset arrives as a huge number; the cast makes it
    // negative again.
    if (PCX_FSEEK(file_, static_cast<int64_t>(offset), whence) != 0)
        return kSeekFailed;
    return static_cast<toff_t>(PCX_FTELL(file_));
}

toff_t FileStream::Size() {
    const int64_t here = PCX_FTELL(file_);
    if (here < 0 || PCX_FSEEK(file_, 0, SEEK_END) != 0)
        return 0;
    const int64_t end = PCX_FTELL(file_);
    // The position is put back because libtiff may ask for the size between two reads or writes.
    PCX_FSEEK(file_, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<toff_t>(end);
}

tmsize_t MemoryStream::Read(void *data, tmsize_t bytes) {
    // A seek may have left the position past the end, and the inner min keeps the subtraction from
    // wrapping. With 10 bytes held, asking for 5 at position 8 gives 2, and at position 12 gives
    // 0.
    const size_t count = std::min(static_cast<size_t>(bytes), bytes_.size() - std::min(at_, bytes_.size()));
    std::memcpy(data, bytes_.data() + at_, count);
    at_ += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t MemoryStream::Write(const void *data, tmsize_t bytes) {
    const size_t count = static_cast<size_t>(bytes);
    // Writing inside the existing bytes replaces them, which libtiff relies on when it goes back
    // to fill in an offset. After a seek past the end, the resize fills the gap with zeros.
    if (bytes_.size() < at_ + count)
        bytes_.resize(at_ + count);
    std::memcpy(bytes_.data() + at_, data, count);
    at_ += count;
    return bytes;
}

toff_t MemoryStream::Seek(toff_t offset, int whence) {
    const size_t base = whence == SEEK_CUR ? at_ : whence == SEEK_END ? bytes_.size() : 0;
    // A negative offset works through unsigned wrap-around: base 100 with -4 gives 96. Positions
    // past the end are accepted, and the buffer grows only on a write.
    at_ = base + static_cast<size_t>(offset);
    return at_;
}

std::unique_ptr<Tiff> Tiff::Open(TiffStream &stream, const char *mode, std::string *error) {
    std::unique_ptr<Tiff> tiff(new Tiff);
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    // The handlers belong to this one handle and are set before the open, so that errors of the
    // open itself are caught too. They keep the Tiff's address, which stays the same when the
    // unique_ptr is moved.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &Tiff::OnError, tiff.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, &IgnoreWarning, nullptr);
    tiff->tiff_ = TIFFClientOpenExt("image", mode, &stream, &ReadProc, &WriteProc, &SeekProc, &CloseProc, &SizeProc,
                                    &MapProc, &UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (tiff->tiff_ == nullptr) {
        *error = tiff->error_.empty() ? "libtiff could not open the stream" : tiff->error_;
        return nullptr;
    }
    return tiff;
}

Tiff::~Tiff() {
    // TIFFCleanup flushes a TIFF open for writing, so the stream must outlive a Tiff that is
    // dropped without Close.
    if (tiff_ != nullptr)
        TIFFCleanup(tiff_);
}

bool Tiff::Close() {
    TIFF *tiff = tiff_;
    // Cleared first so that the destructor does not free the handle again. The error is read only
    // after TIFFClose, whose last writes can still fail; an error from earlier calls also makes
    // the result false.
    tiff_ = nullptr;
    if (tiff != nullptr)
        TIFFClose(tiff);
    return error_.empty();
}

int Tiff::OnError(TIFF *, void *self, const char *module, const char *format, va_list arguments) {
    auto *tiff = static_cast<Tiff *>(self);
    // Later errors often just follow from the first, so that one is kept, cut to 511 characters.
    // The return value 1 stops libtiff from passing the message on to its global handler.
    if (tiff->error_.empty()) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, arguments);
        tiff->error_ = std::string("libtiff: ") + (module != nullptr ? module : "") + ": " + message;
    }
    return 1;
}

bool TiffPageWriter::Begin(const PageFormat &format) {
    format_ = format;
    begun_ = true;
    // Must come before SetFields, which divides the strip size by the length of this row.
    row_.assign(RowBytesOf(format.layout), 0);
    return SetFields() || TiffFailed("the page's fields");
}

bool TiffPageWriter::SetFields() {
    TIFF *tiff = tiff_.get();
    const PixelLayout &layout = format_.layout;
    const uint16_t compression = CompressionOf(fields_.compression, layout.kind);
    const bool rgb = layout.kind == PixelKind::Rgb;
    const uint16_t bits = layout.kind == PixelKind::Bilevel   ? 1
                          : layout.kind == PixelKind::Palette ? static_cast<uint16_t>(layout.bitsPerPixel)
                                                              : 8;
    const uint16_t photometric = layout.kind == PixelKind::Bilevel   ? PHOTOMETRIC_MINISWHITE
                                 : layout.kind == PixelKind::Grey    ? PHOTOMETRIC_MINISBLACK
                                 : layout.kind == PixelKind::Palette ? PHOTOMETRIC_PALETTE
                                                                     : PHOTOMETRIC_RGB;
    // With 64 KiB strips, an RGB page 1000 pixels wide has rows of 3000 bytes and gets 65536 /
    // 3000 = 21 rows a strip. A row longer than the strip size would give 0 and is raised to 1; a
    // short page is held to its height.
    const size_t stripBytes =
        compression == COMPRESSION_CCITTFAX4 ? fields_.groupFourStripBytes : fields_.stripBytes;
    const uint32_t rowsPerStrip =
        stripBytes == 0 ? format_.height
                        : static_cast<uint32_t>(std::clamp<size_t>(stripBytes / row_.size(), 1, format_.height));
    // The order matters: libtiff knows the predictor tag only once a compression that uses it is
    // set, and takes the colour map's length from the bits per sample, so both follow this chain.
    bool set = TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
               TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width) &&
               TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, format_.height) &&
               TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits) &&
               TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1) &&
               TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
               TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric) &&
               TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
               TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression) &&
               TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
               TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(fields_.pageNumber),
                            static_cast<uint16_t>(fields_.pages));
    // The horizontal predictor works on samples of 8 bits; on a palette
    // page's indexes a difference means nothing, so only grey and RGB
    // pages get it.
    if (set && (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_LZW) &&
        (layout.kind == PixelKind::Grey || rgb))
        set = TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (set && !fields_.software.empty())
        set = TIFFSetField(tiff, TIFFTAG_SOFTWARE, fields_.software.c_str());
    if (set && !fields_.documentName.empty())
        set = TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, fields_.documentName.c_str());
    if (set && format_.resolution)
        set = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(format_.resolution->horizontal)) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(format_.resolution->vertical)) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (set && layout.kind == PixelKind::Palette) {
        // 16 bits per channel: 0-255 spread over 0-65535.
        std::vector<uint16_t> red(layout.Levels()), green(layout.Levels()), blue(layout.Levels());
        for (uint32_t i = 0; i < layout.Levels(); ++i) {
            // Multiplying by 257 repeats the byte in both halves: 128 becomes 32896 and 255
            // exactly 65535.
            red[i] = static_cast<uint16_t>(format_.palette.entries[i].red * 257);
            green[i] = static_cast<uint16_t>(format_.palette.entries[i].green * 257);
            blue[i] = static_cast<uint16_t>(format_.palette.entries[i].blue * 257);
        }
        // libtiff copies the three arrays, so they may go out of scope here.
        set = TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    return set;
}

bool TiffPageWriter::WriteLine(const uint8_t *line) {
    const PixelLayout &layout = format_.layout;
    switch (layout.kind) {
    case PixelKind::Bilevel:
        InkBits(layout, line, row_.data());  // MinIsWhite: 1 = black
        break;
    case PixelKind::Grey:
        GreyLevels(layout, line, row_.data());
        break;
    default:
        CopyPackedLine(layout, line, row_.data());
        break;
    }
    // The predictor takes its differences in the buffer it is handed, so libtiff gets row_, which
    // is filled afresh for each line, and not the caller's line. The row count moves on only after
    // a success.
    if (TIFFWriteScanline(tiff_.get(), row_.data(), rowsWritten_, 0) != 1)
        return TiffFailed("a row");
    ++rowsWritten_;
    return true;
}

bool TiffPageWriter::Finish() {
    // Set even when the directory cannot be written, so a caller has to check the error as well
    // before counting the page.
    finished_ = true;
    return TIFFWriteDirectory(tiff_.get()) == 1 || TiffFailed("the page's directory");
}

bool TiffPageWriter::CompleteWithBlankRows() {
    // These zeros stand for a line as the caller would pass it and go through the same conversion.
    // A page of 100 rows that stopped after 60 gets 40 of them; a full page goes straight to
    // Finish.
    const std::vector<uint8_t> blank(format_.layout.LineBytes(), 0);
    while (rowsWritten_ < format_.height)
        if (!WriteLine(blank.data()))
            return false;
    return Finish();
}

// The message kept from libtiff wins, and `what` is used only when there is none.
bool TiffPageWriter::TiffFailed(const char *what) {
    return Fail(tiff_.error().empty() ? std::string("libtiff could not write ") + what : tiff_.error());
}

}  // namespace pcxhost::tiffkit
