// The Qt plug-in as programs use it: QImageReader finding it on
// QT_PLUGIN_PATH, on files and on devices that cannot seek.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QPluginLoader>
#include <QIODevice>
#include <gtest/gtest.h>

#include <memory>

#include "hostile_files.h"
#include "reference.h"

namespace {

using pcxplugtest::NamedFile;
using pcxtest::Bytes;

QByteArray Array(const Bytes &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Empty when both show the same RGB pixels, else the first difference.
std::string Difference(const QImage &actual, const QImage &expected) {
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + ", expected " +
               std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_RGB888);
    const QImage e = expected.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), e.constScanLine(y), static_cast<size_t>(a.width()) * 3) != 0)
            return "row " + std::to_string(y);
    return {};
}

// A device that can only be read front to back, as a pipe or a socket.
class SequentialDevice : public QIODevice {
public:
    explicit SequentialDevice(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 size) override {
        const qint64 count = std::min<qint64>(size, bytes_.size() - at_);
        std::memcpy(data, bytes_.constData() + at_, static_cast<size_t>(count));
        at_ += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 at_ = 0;
};

TEST(QtPlugin, FormatsAreListed) {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char *format : {"pcx", "dcx", "snap"})
        EXPECT_TRUE(formats.contains(format)) << format;
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-dcx"));
}

class Samples : public testing::TestWithParam<NamedFile> {};

// Every page of every sample, on a file and on a sequential device, has
// pcxconv's pixels; the size is told before the page is read.
TEST_P(Samples, EveryPageHasPcxconvPixels) {
    const NamedFile &sample = GetParam();
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages(sample.name, sample.bytes);
    ASSERT_FALSE(pages.empty());
    const QString path = QString::fromStdString(pcxplugtest::ScratchFolder("qt-" + sample.name) + "/" + sample.name);
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Array(sample.bytes));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    SequentialDevice sequential(Array(sample.bytes));
    for (QIODevice *device : {static_cast<QIODevice *>(&file), static_cast<QIODevice *>(&sequential)}) {
        QImageReader reader(device);
        ASSERT_TRUE(reader.canRead()) << sample.name;
        ASSERT_EQ(reader.imageCount(), static_cast<int>(pages.size())) << sample.name;
        for (int page = 0; page < reader.imageCount(); ++page) {
            ASSERT_TRUE(reader.jumpToImage(page));
            const QImage expected(QString::fromStdString(pages[static_cast<size_t>(page)]));
            EXPECT_EQ(reader.size(), expected.size()) << sample.name << " page " << page + 1;
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << sample.name << " page " << page + 1 << ": "
                                         << reader.errorString().toStdString();
            EXPECT_EQ(Difference(image, expected), "") << sample.name << " page " << page + 1;
            EXPECT_EQ(image.text("x-pcx-truncated"), QString()) << sample.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(QtPlugin, Samples, testing::ValuesIn(pcxplugtest::SampleFiles()),
                         pcxplugtest::TestNameOf);

// Reading on without jumps goes through the pages in order and then stops.
TEST(QtPlugin, ReadsPagesInTurn) {
    QFile file(PCXPLUG_SAMPLES_DIR "/pages.dcx");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QImageReader reader(&file, "dcx");
    const int count = reader.imageCount();
    ASSERT_GT(count, 1);
    int read = 0;
    while (reader.canRead() && !reader.read().isNull())
        ++read;
    EXPECT_EQ(read, count);
    EXPECT_FALSE(reader.jumpToImage(count));
}

TEST(QtPlugin, TruncatedImageReadsInPartAndSaysSo) {
    const Bytes whole = pcxplugtest::ReadBytes(PCXPLUG_SAMPLES_DIR "/photo.pcx");
    const Bytes cut = pcxtest::Truncated(whole, whole.size() / 2);
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages("cut.pcx", cut);
    ASSERT_EQ(pages.size(), 1u);
    QBuffer buffer;
    buffer.setData(Array(cut));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(Difference(image, QImage(QString::fromStdString(pages.front()))), "");
    EXPECT_TRUE(image.text("x-pcx-truncated").endsWith(" of 60")) << image.text("x-pcx-truncated").toStdString();
}

// Every hostile file: no image or an image, every page asked for; at most
// the first and last pages of files with very many.  The handlers come from
// the plug-in as Qt loaded it, one per file: QImageReader's own look at
// every image format's plug-in for each file would be all the time spent.
TEST(QtPlugin, HostileFilesGiveAnErrorOrAnImage) {
    QPluginLoader loader(PCXPLUG_QT_PLUGIN_PATH "/imageformats/libqpcxfilter.so");
    auto *plugin = qobject_cast<QImageIOPlugin *>(loader.instance());
    ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
    for (const NamedFile &file : pcxplugtest::HostileFiles()) {
        QBuffer buffer;
        buffer.setData(Array(file.bytes));
        buffer.open(QIODevice::ReadOnly);
        const std::unique_ptr<QImageIOHandler> handler(plugin->create(&buffer, "pcx"));
        const int count = handler->imageCount();
        for (int page = 0; page < count; page = page == 0 && count > 8 ? count - 1 : page + 1) {
            EXPECT_TRUE(handler->jumpToImage(page)) << file.name;
            (void)handler->option(QImageIOHandler::Size);
            QImage image;
            if (handler->read(&image)) {
                EXPECT_GT(image.width(), 0) << file.name;
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    pcxplugtest::SetDesktopEnvironment();
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
