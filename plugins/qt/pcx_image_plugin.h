// The Qt image plug-in: PCX, DCX and Ami Pro Snapshot files for QImage and
// QImageReader, every page of a DCX file an image of its own.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

#include <optional>

#include "common/picture.h"

class PcxImageHandler : public QImageIOHandler {
public:
    PcxImageHandler() = default;

    // Whether the device's first bytes are those of a file the module reads;
    // the device's position stays where it was.
    static std::optional<pcxplug::FileKind> KindOf(QIODevice *device);

    bool canRead() const override;
    bool read(QImage *image) override;
    int imageCount() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;
    int currentImageNumber() const override { return current_; }
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

private:
    // The device's bytes, read once and whole: the module seeks, and Qt's
    // devices may be sequential.  False when there are none to read.
    bool Load() const;
    const pcxhost::EntryRoutines *Routines() const;

    mutable bool loaded_ = false;
    mutable QByteArray bytes_;
    mutable std::optional<pcxplug::FileKind> kind_;
    int current_ = 0;  // the page read last, or to be read after a jump
    int next_ = 0;     // the page read() reads
};

class PcxImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "pcxfilter.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
