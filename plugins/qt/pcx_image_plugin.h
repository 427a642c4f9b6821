// The Qt image plug-in: PCX, DCX and Ami Pro Snapshot files for QImage and
// QImageReader, every page of a DCX file an image of its own, read through
// the page reader.  One source for Qt 6 and Qt 5.
#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QString>

#include <memory>
#include <optional>

#include "pcxfilter/pages.h"

// Where the page reader reads a device that can seek: from the handler's
// first byte on, in place.
struct DeviceInput {
    QIODevice *device = nullptr;
    qint64 start = 0; // the device's position when the handler took it
    qint64 at = 0;    // the reader's position, from `start`
};

class PcxImageHandler : public QImageIOHandler {
public:
    PcxImageHandler() = default;

    // The format name the device's first bytes tell ("pcx", "dcx", "snap"),
    // or empty; the device's position stays where it was.
    static QByteArray FormatOf(QIODevice *device);

    bool canRead() const override;
    bool read(QImage *image) override;
    int imageCount() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;
    int currentImageNumber() const override { return current_; }
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

private:
    struct Closer {
        void operator()(pcxpages_document *document) const { pcxpages_close(document); }
    };

    // Opens the document on the device once; false when it cannot be read.
    bool Open() const;
    bool OpenDocument(QIODevice *input) const;
    // The info of `page`, also of one beyond the pixel limit; none for a
    // page that holds no picture.  *readable says whether its rows can be.
    std::optional<pcxpages_page_info> Info(int page, bool *readable = nullptr) const;

    mutable bool tried_ = false;
    mutable std::unique_ptr<pcxpages_document, Closer> document_;
    mutable DeviceInput input_;
    mutable QByteArray bytes_;  // a sequential device's bytes
    mutable int count_ = 0;     // pages read() can deliver
    mutable QString countNote_; // why there are no more, when a limit says so
    int current_ = 0;           // the page read last, or to be read after a jump
    int next_ = 0;              // the page read() reads
};

class PcxImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "pcxfilter.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
