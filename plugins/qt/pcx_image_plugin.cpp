/*
 * Copies the device into memory on first need, tells its kind from the first bytes, and decodes
 * one page for each read() into an RGB888 QImage. Load() fills bytes_ and kind_, and counting,
 * sizing and reading work from that copy, so the device is not needed again. next_ chooses the
 * page; read() moves it on and jumpToImage() sets it. The plug-in class at the end answers whether
 * a handler suits a device or format name, and makes one.
 */
#include "pcx_image_plugin.h"

#include <QImage>
#include <QVariant>

#include <string>

namespace {

using pcxplug::FileKind;

// As for the gdk-pixbuf loader: nothing larger is a picture a program
// could show, and the module reads 32-bit offsets.
constexpr qint64 kMostBytes = qint64{1} << 30;

// Whatever is neither PCX nor DCX takes the Snapshot name; capabilities() accepts the same three
// names.
QByteArray FormatName(FileKind kind) {
    switch (kind) {
    case FileKind::Pcx:
        return "pcx";
    case FileKind::Dcx:
        return "dcx";
    default:
        return "snap";
    }
}

// Hands ReadPage() the memory of a QImage to fill. The image is not owned and must outlive the
// canvas.
class ImageCanvas : public pcxplug::RgbCanvas {
public:
    explicit ImageCanvas(QImage *image) : image_(image) {}
    // Within QImageReader's allocation limit, as every image handler.
    uint8_t *Allocate(int width, int height, size_t *stride) override {
        if (!QImageIOHandler::allocateImage(QSize(width, height), QImage::Format_RGB888, image_))
            return nullptr;
        *stride = static_cast<size_t>(image_->bytesPerLine());
        // QImage pads lines to a multiple of four bytes, so the stride may exceed width * 3: 5
        // pixels need 15 bytes but have a stride of 16.
        return image_->bits();
    }

private:
    QImage *image_;
};

}  // namespace

std::optional<FileKind> PcxImageHandler::KindOf(QIODevice *device) {
    if (device == nullptr)
        return std::nullopt;
    // A short file gives fewer bytes than asked for, so the length passed on is that of what came.
    const QByteArray head = device->peek(static_cast<qint64>(pcxplug::kSniffBytes));
    return pcxplug::KindOf(reinterpret_cast<const uint8_t *>(head.constData()), static_cast<size_t>(head.size()));
}

bool PcxImageHandler::Load() const {
    if (!loaded_) {
        // Set before anything can fail: a first attempt is never repeated, and later calls answer
        // from kind_. The device must therefore be set before the first call.
        loaded_ = true;
        QIODevice *input = device();
        if (input == nullptr)
            return false;
        // In pieces: read(kMostBytes) would set aside all of it first.
        char piece[64 * 1024];
        qint64 count;
        // Ends at the limit, at the end of the data (0) or on a read error (-1); what came until
        // then is kept and judged by its first bytes.
        while (bytes_.size() < kMostBytes && (count = input->read(piece, sizeof piece)) > 0)
            bytes_.append(piece, count);
        kind_ = pcxplug::KindOf(reinterpret_cast<const uint8_t *>(bytes_.constData()), static_cast<size_t>(bytes_.size()));
    }
    return kind_.has_value();
}

const pcxhost::EntryRoutines *PcxImageHandler::Routines() const {
    std::string reason;
    const pcxhost::EntryRoutines *routines =
        pcxplug::ModuleRoutines(reinterpret_cast<const void *>(&PcxImageHandler::KindOf), &reason);
    // The reason goes to the log only; read() then returns false and option() an empty value.
    if (routines == nullptr)
        qWarning("pcxfilter: %s", reason.c_str());
    return routines;
}

bool PcxImageHandler::canRead() const {
    // A peek will do until Load() has run. After that the device has been read, and only the
    // stored kind can tell.
    std::optional<FileKind> kind = loaded_ ? kind_ : KindOf(device());
    // Pages are counted only when the bytes are already here, so asking does not force a full
    // read. The count ends a loop of canRead() and read() after the last page.
    if (!kind || (loaded_ && next_ >= imageCount()))
        return false;
    // Replaces the format create() set, so format() names what the bytes are and not what was
    // asked for.
    const_cast<PcxImageHandler *>(this)->setFormat(FormatName(*kind));
    return true;
}

bool PcxImageHandler::read(QImage *image) {
    if (!Load() || next_ >= imageCount())
        return false;
    const pcxhost::EntryRoutines *routines = Routines();
    if (routines == nullptr)
        return false;
    // Moves on before decoding, so a page that fails is not tried again: if page 1 of three fails,
    // the next read() takes page 2.
    current_ = next_++;
    // Decoded into a local image, so the caller's stays untouched when the page fails.
    QImage page;
    ImageCanvas canvas(&page);
    const pcxplug::PageResult result =
        pcxplug::ReadPage(*routines, *kind_, reinterpret_cast<const uint8_t *>(bytes_.constData()),
                          static_cast<size_t>(bytes_.size()), current_, canvas);
    if (!result.ok)
        return false;
    // A page cut short still counts as read; the text, such as "30 of 60", is how the caller
    // learns of it.
    if (result.truncated)
        page.setText("x-pcx-truncated",
                     QString::number(result.wholeLines) + " of " + QString::number(result.size.height));
    page.setText("x-pcx-pages", QString::number(imageCount()));
    *image = std::move(page);
    return true;
}

int PcxImageHandler::imageCount() const {
    // The first call reads the whole device; an unknown kind counts as no pages, which makes
    // read() and the jumps fail.
    if (!Load())
        return 0;
    return pcxplug::PageCount(*kind_, reinterpret_cast<const uint8_t *>(bytes_.constData()),
                              static_cast<size_t>(bytes_.size()));
}

bool PcxImageHandler::jumpToImage(int imageNumber) {
    if (imageNumber < 0 || imageNumber >= imageCount())
        return false;
    // Both move, so currentImageNumber() gives the target at once and jumpToNextImage() counts
    // from it.
    current_ = next_ = imageNumber;
    return true;
}

// Counts from current_, not next_: after page 0 has been read it goes to page 1, and it does so
// before any read as well.
bool PcxImageHandler::jumpToNextImage() { return jumpToImage(current_ + 1); }

bool PcxImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat;
}

// The size of the page read() reads next, from its header alone.
QVariant PcxImageHandler::option(ImageOption option) const {
    // Needs no data, since ImageCanvas makes each page RGB888.
    if (option == ImageFormat)
        return QImage::Format_RGB888;
    if (option != Size || !Load() || next_ >= imageCount())
        return {};
    const pcxhost::EntryRoutines *routines = Routines();
    if (routines == nullptr)
        return {};
    std::string reason;
    const std::optional<pcxplug::PageSize> size =
        pcxplug::ReadPageSize(*routines, *kind_, reinterpret_cast<const uint8_t *>(bytes_.constData()),
                              static_cast<size_t>(bytes_.size()), next_, &reason);
    return size ? QVariant(QSize(size->width, size->height)) : QVariant();
}

QImageIOPlugin::Capabilities PcxImagePlugin::capabilities(QIODevice *device, const QByteArray &format) const {
    // A known format name is enough without a look at the data; only an empty name leads to the
    // peek below.
    if (format == "pcx" || format == "dcx" || format == "snap")
        return CanRead;
    if (!format.isEmpty() || device == nullptr || !device->isOpen() || !device->isReadable())
        return {};
    return PcxImageHandler::KindOf(device) ? CanRead : Capabilities();
}

QImageIOHandler *PcxImagePlugin::create(QIODevice *device, const QByteArray &format) const {
    // The caller owns the handler. The format may be empty here; canRead() fills it in.
    auto *handler = new PcxImageHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
