/*
 * Lets QImageReader show PCX, DCX and Snapshot files by passing Qt's calls on to the pcxpages
 * reader. The plug-in tells from a format name or the first bytes whether it can help, and makes a
 * handler that does not touch its device until asked. The first call that needs pages goes through
 * Open(), which tries once and keeps the outcome; a sequential device is then copied into memory,
 * while a seekable one is read in place through callbacks. From there Info() gives a page's header
 * facts, and read() decodes into a QImage. Two page numbers, the current and the next, carry the
 * place between reading, jumping and option queries.
 */
#include "pcx_image_plugin.h"

#include <QImage>
#include <QSize>
#include <QVariant>
#include <QVector>

#include <cmath>
#include <cstdint>

#include "pcxfilter/hostkit/file_kind.h"

namespace {

// A sequential device is read into memory first; nothing larger is a
// picture a program could show.
constexpr qint64 kMostSequentialBytes = qint64{1} << 30;
constexpr uint8_t kHighestPcxVersion = 5;

QByteArray FormatName(pcxhost::FileKind kind) {
    switch (kind) {
    case pcxhost::FileKind::Pcx:
        return "pcx";
    case pcxhost::FileKind::Dcx:
        return "dcx";
    case pcxhost::FileKind::Snapshot:
        break;
    }
    // Snapshot breaks out of the switch to land here. A kind added later without a case of its own
    // would also be named "snap".
    return "snap";
}

// The callbacks of pcxpages_open_io over a device that can seek.  Another
// reader of the device may have moved it between two calls.
int ReadDevice(void *user, void *buffer, size_t want, size_t *got) {
    // `at` counts from `start`, not from the device's beginning: with start 100 and at 28 the
    // device must stand at 128. A short count, even 0, is passed on as success through *got; only
    // a negative one is an error.
    auto *input = static_cast<DeviceInput *>(user);
    if (input->device->pos() != input->start + input->at && !input->device->seek(input->start + input->at))
        return 1;
    const qint64 count = input->device->read(static_cast<char *>(buffer), static_cast<qint64>(want));
    if (count < 0)
        return 1;
    input->at += count;
    *got = static_cast<size_t>(count);
    return 0;
}

int SeekDevice(void *user, uint64_t offset) {
    auto *input = static_cast<DeviceInput *>(user);
    // Set even where the seek fails; ReadDevice then compares the positions and tries the seek
    // again.
    input->at = static_cast<qint64>(offset);
    return input->device->seek(input->start + input->at) ? 0 : 1;
}

int DeviceSize(void *user, uint64_t *size) {
    auto *input = static_cast<DeviceInput *>(user);
    // Only the bytes from `start` on belong to the picture. A device now shorter than `start`
    // gives a negative size, which must not reach the unsigned result.
    const qint64 bytes = input->device->size() - input->start;
    if (bytes < 0)
        return 1;
    *size = static_cast<uint64_t>(bytes);
    return 0;
}

// Qt's image and the page reader's row format for a page's layout.
struct PixelLayout {
    QImage::Format image = QImage::Format_Invalid;
    pcxpages_format rows = PCXPAGES_FORMAT_RGB24;
};

// The two formats of a pair must agree in bytes per pixel, since rows are decoded straight into
// the QImage's memory. An unknown layout keeps Format_Invalid, by which read() refuses the page.
PixelLayout LayoutOf(int layout) {
    switch (layout) {
    case PCXPAGES_LAYOUT_BILEVEL:
        return {QImage::Format_Mono, PCXPAGES_FORMAT_BITS1};
    case PCXPAGES_LAYOUT_GREY:
    case PCXPAGES_LAYOUT_PALETTE:
        return {QImage::Format_Indexed8, PCXPAGES_FORMAT_INDEXED8};
    case PCXPAGES_LAYOUT_RGB:
        return {QImage::Format_RGB888, PCXPAGES_FORMAT_RGB24};
    default:
        return {};
    }
}

// Within QImageReader's allocation limit where Qt has one.
bool Allocate(const QSize &size, QImage::Format format, QImage *image) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QImageIOHandler::allocateImage(size, format, image);
#else
    *image = QImage(size, format);
    return !image->isNull();
#endif
}

// Format_Mono's 0 and 1 are the page reader's black and white; indexed
// pages take the colours of their values.
bool SetColours(pcxpages_document *document, int page, int layout, QImage *image) {
    if (layout == PCXPAGES_LAYOUT_BILEVEL) {
        image->setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        return true;
    }
    if (layout == PCXPAGES_LAYOUT_RGB)
        return true;
    uint8_t rgb[256 * 3];
    uint32_t entries = 0;
    // The count is checked before the loop, as rgb holds 256 entries of three bytes; entry 2, for
    // one, is taken from bytes 6 to 8.
    if (pcxpages_palette(document, page, rgb, sizeof rgb, &entries) != PCXPAGES_OK || entries > 256)
        return false;
    QVector<QRgb> colours(static_cast<int>(entries));
    for (uint32_t i = 0; i < entries; ++i)
        colours[static_cast<int>(i)] = qRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    image->setColorTable(colours);
    return true;
}

// An inch is 0.0254 m, so 300 dpi gives 11811.02, rounded to 11811; 0 stays 0.
int DotsPerMeter(uint32_t dpi) { return static_cast<int>(std::lround(dpi / 0.0254)); }

} // namespace

QByteArray PcxImageHandler::FormatOf(QIODevice *device) {
    if (device == nullptr)
        return {};
    // peek() leaves the bytes in the device, so the handler can still read the file from its
    // start, even from a sequential device.
    const QByteArray head = device->peek(static_cast<qint64>(pcxhost::kKindBytes));
    const auto *bytes = reinterpret_cast<const uint8_t *>(head.constData());
    const size_t size = static_cast<size_t>(head.size());
    const std::optional<pcxhost::FileKind> kind = pcxhost::KindFromContent(bytes, size);
    // A desktop offers every kind of file, and a text file may well begin
    // with the PCX manufacturer byte: a PCX header also needs a version and
    // an encoding the format has.
    if (!kind || (kind == pcxhost::FileKind::Pcx && !(size >= 3 && bytes[1] <= kHighestPcxVersion && bytes[2] <= 1)))
        return {};
    return FormatName(*kind);
}

bool PcxImageHandler::Open() const {
    if (!tried_) {
        // Set before the attempt, so a failure is remembered too and the device is not read again.
        tried_ = true;
        QIODevice *input = device();
        if (input != nullptr && input->isReadable() && !FormatOf(input).isEmpty() && !OpenDocument(input))
            document_.reset();
    }
    return document_ != nullptr;
}

bool PcxImageHandler::OpenDocument(QIODevice *input) const {
    pcxpages_document *document = nullptr;
    pcxpages_status status;
    if (input->isSequential()) {
        // In pieces: read(kMostSequentialBytes) would set aside all of it first.
        char piece[64 * 1024];
        qint64 count;
        // The size is tested before each piece is added, so bytes_ can pass the limit by at most
        // one piece of 65536 bytes. That excess is what tells a device that is too long from one
        // that ends exactly at the limit.
        while ((count = input->read(piece, sizeof piece)) > 0 && bytes_.size() <= kMostSequentialBytes)
            bytes_.append(piece, static_cast<int>(count));
        if (bytes_.size() > kMostSequentialBytes) {
            bytes_.clear();
            return false;
        }
        status = pcxpages_open_memory(bytes_.constData(), static_cast<size_t>(bytes_.size()), nullptr, &document);
    } else {
        // Kept in a member because the callbacks get its address and run again after this method
        // has returned, when rows are read.
        input_ = DeviceInput{input, input->pos(), 0};
        pcxpages_io io{};
        io.size = sizeof io;
        io.read = ReadDevice;
        io.seek = SeekDevice;
        io.get_size = DeviceSize;
        io.user = &input_;
        status = pcxpages_open_io(&io, nullptr, &document);
    }
    // Taken over before the status is looked at, so that the handle is closed on failure as well.
    // Open() drops it only after the message below has been printed.
    document_.reset(document);
    if (status == PCXPAGES_OK) {
        status = pcxpages_page_count(document, &count_);
        // Past the page limit: the pages below it, and the reason.
        if (status == PCXPAGES_ERROR_LIMIT) {
            countNote_ = QString::fromUtf8(pcxpages_last_message(document));
            status = PCXPAGES_OK;
        }
    }
    if (status == PCXPAGES_ERROR_MODULE)
        qWarning("pcxfilter: %s", pcxpages_last_message(document));
    return status == PCXPAGES_OK;
}

std::optional<pcxpages_page_info> PcxImageHandler::Info(int page, bool *readable) const {
    if (!Open() || page < 0 || page >= count_)
        return std::nullopt;
    pcxpages_page_info info{};
    info.size = sizeof info;
    const pcxpages_status status = pcxpages_get_page_info(document_.get(), page, &info);
    if (readable != nullptr)
        *readable = status == PCXPAGES_OK;
    // A page over the limit still returns its info, with *readable false: option() can tell its
    // size while read() refuses it.
    if (status != PCXPAGES_OK && status != PCXPAGES_ERROR_LIMIT)
        return std::nullopt;
    return info;
}

bool PcxImageHandler::canRead() const {
    // Once an open was tried, its result and the pages left decide. Before that a peek is enough,
    // and nothing is opened.
    if (tried_)
        return document_ != nullptr && next_ < count_;
    const QByteArray format = FormatOf(device());
    if (format.isEmpty())
        return false;
    const_cast<PcxImageHandler *>(this)->setFormat(format);
    return true;
}

bool PcxImageHandler::read(QImage *image) {
    if (!Open() || next_ >= count_)
        return false;
    // On past a page that fails, so that reading in turn goes on.
    const int page = current_ = next_++;
    bool readable = false;
    const std::optional<pcxpages_page_info> info = Info(page, &readable);
    const PixelLayout layout = LayoutOf(info ? info->layout : PCXPAGES_LAYOUT_NONE);
    // A page beyond the pixel limit is refused before its image is had.
    if (!readable || layout.image == QImage::Format_Invalid)
        return false;
    QImage picture;
    if (!Allocate(QSize(static_cast<int>(info->width), static_cast<int>(info->height)), layout.image, &picture))
        return false;
    pcxpages_document *document = document_.get();
    // Qt pads its scan lines to 4 bytes, so the stride is the image's own bytesPerLine(), not one
    // worked out from the width.
    const pcxpages_status status = pcxpages_read_rows(document, page, 0, info->height, layout.rows, picture.bits(),
                                                      static_cast<size_t>(picture.bytesPerLine()));
    // A truncated page still counts as a picture; the text set below tells how much of it is
    // whole.
    if ((status != PCXPAGES_OK && status != PCXPAGES_TRUNCATED) || !SetColours(document, page, info->layout, &picture))
        return false;
    if (status == PCXPAGES_TRUNCATED) {
        // Asked anew, since `info` was filled before the rows were decoded. With 120 whole rows in
        // a page of 200 the text is "120 of 200".
        const std::optional<pcxpages_page_info> after = Info(page);
        picture.setText("x-pcx-truncated", QString::number(after ? after->whole_rows : 0) + " of " +
                                               QString::number(info->height));
    }
    picture.setDotsPerMeterX(DotsPerMeter(info->dpi_x));
    picture.setDotsPerMeterY(DotsPerMeter(info->dpi_y));
    picture.setText("x-pcx-pages", QString::number(count_));
    if (!countNote_.isEmpty())
        picture.setText("x-pcx-pages-limited", countNote_);
    *image = std::move(picture);
    return true;
}

int PcxImageHandler::imageCount() const { return Open() ? count_ : 0; }

bool PcxImageHandler::jumpToImage(int imageNumber) {
    if (imageNumber < 0 || imageNumber >= imageCount())
        return false;
    // Both are set, so currentImageNumber() names the page at once and the next read() delivers
    // it. A refused jump leaves both as they were.
    current_ = next_ = imageNumber;
    return true;
}

// Counts from current_, not next_: after reading page 0 this goes to page 1, where read() stands
// already, and skips nothing.
bool PcxImageHandler::jumpToNextImage() { return jumpToImage(current_ + 1); }

bool PcxImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat;
}

// Of the page read() reads next, from its header alone.
QVariant PcxImageHandler::option(ImageOption option) const {
    if (option != Size && option != ImageFormat)
        return {};
    // After the last page next_ equals count_, so Info() returns nothing and the option is an
    // invalid QVariant.
    const std::optional<pcxpages_page_info> info = Info(next_);
    if (!info || info->layout == PCXPAGES_LAYOUT_NONE)
        return {};
    if (option == ImageFormat)
        return static_cast<int>(LayoutOf(info->layout).image);
    return QSize(static_cast<int>(info->width), static_cast<int>(info->height));
}

QImageIOPlugin::Capabilities PcxImagePlugin::capabilities(QIODevice *device, const QByteArray &format) const {
    // A known name is answered without looking at the device, which may be null here. Only an
    // empty name leads to a look at the content, and that needs an open, readable device.
    if (format == "pcx" || format == "dcx" || format == "snap")
        return CanRead;
    if (!format.isEmpty() || device == nullptr || !device->isOpen() || !device->isReadable())
        return {};
    return PcxImageHandler::FormatOf(device).isEmpty() ? Capabilities() : CanRead;
}

// Nothing is read here, so a bad file shows only at the handler's first use. The caller owns the
// handler.
QImageIOHandler *PcxImagePlugin::create(QIODevice *device, const QByteArray &format) const {
    auto *handler = new PcxImageHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
