// The Qt plug-in as programs use it: QImageReader finding it on
// QT_PLUGIN_PATH, on files and on devices that cannot seek.  Built once for
// Qt 6 and once for Qt 5, each against its own plug-in.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QPluginLoader>
#include <QIODevice>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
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

// The image format of each sample's pages: fax pages 1 bit per pixel, the
// colours of palette and grey pages in the colour table.
const std::map<std::string, std::vector<QImage::Format>> kSampleFormats = {
    {"rings.pcx", {QImage::Format_Mono}},
    {"header-palette.pcx", {QImage::Format_Indexed8}},
    {"built-in-16.pcx", {QImage::Format_Indexed8}},
    {"eight-colours.pcx", {QImage::Format_Indexed8}},
    {"four-colours.pcx", {QImage::Format_Indexed8}},
    {"photo.pcx", {QImage::Format_Indexed8}},
    {"grey.pcx", {QImage::Format_Indexed8}},
    {"truecolour.pcx", {QImage::Format_RGB888}},
    {"hicolour.pcx", {QImage::Format_RGB888}},
    {"pages.dcx", {QImage::Format_Indexed8, QImage::Format_Indexed8, QImage::Format_Mono}},
    {"snapshot-bilevel.snap", {QImage::Format_Mono}},
    {"snapshot-16.snap", {QImage::Format_Indexed8}},
    {"snapshot-256.snap", {QImage::Format_Indexed8}},
    {"snapshot-rgb.snap", {QImage::Format_RGB888}},
};

class Samples : public testing::TestWithParam<NamedFile> {};

// Every page of every sample, on a file and on a sequential device, has
// pcxconv's pixels in its own format; the size and the format are told
// before the page is read.
TEST_P(Samples, EveryPageHasPcxconvPixels) {
    const NamedFile &sample = GetParam();
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages(sample.name, sample.bytes);
    ASSERT_FALSE(pages.empty());
    ASSERT_EQ(kSampleFormats.count(sample.name), 1u) << sample.name << " has no formats in the table";
    const std::vector<QImage::Format> &formats = kSampleFormats.at(sample.name);
    ASSERT_EQ(formats.size(), pages.size()) << sample.name;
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
            const QImage::Format format = formats[static_cast<size_t>(page)];
            EXPECT_EQ(reader.size(), expected.size()) << sample.name << " page " << page + 1;
            EXPECT_EQ(reader.imageFormat(), format) << sample.name << " page " << page + 1;
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << sample.name << " page " << page + 1 << ": "
                                         << reader.errorString().toStdString();
            EXPECT_EQ(image.format(), format) << sample.name << " page " << page + 1;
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

// Page `number` of a made-up fax or scan: bilevel stripes or 256 colours,
// each page of its own size and pixels.
Bytes MadePage(int number) {
    const int width = 37 + 5 * number, height = 11 + 3 * number;
    const bool bilevel = number % 2 == 0;
    std::vector<std::vector<uint32_t>> pixels(static_cast<size_t>(height), std::vector<uint32_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y][x] = bilevel ? ((x / 3 + y + number) % 5 == 0) : static_cast<uint32_t>(x * 7 + y * 3 + number) % 256;
    pcxtest::PcxImage image = pcxtest::MakePcxImage(width, height, 1, bilevel ? 1 : 8, pixels);
    if (!bilevel) {
        std::array<uint8_t, 768> palette{};
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = static_cast<uint8_t>(i * 31 + number);
        image.trailer = palette;
    }
    return pcxtest::PcxFile(image);
}

Bytes MadeDcx(int pages) {
    std::vector<Bytes> made;
    for (int page = 0; page < pages; ++page)
        made.push_back(MadePage(page));
    return pcxtest::DcxFile(made);
}

// Pages of a 20-page file asked for from the last to the first, and in
// turn: each has pcxconv's pixels, fax pages 1 bit per pixel.
TEST(QtPlugin, PagesInAnyOrderHavePcxconvPixels) {
    const Bytes dcx = MadeDcx(20);
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages("twenty.dcx", dcx);
    ASSERT_EQ(pages.size(), 20u);
    QBuffer buffer;
    buffer.setData(Array(dcx));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ASSERT_EQ(reader.imageCount(), 20);
    for (int page = 19; page >= 0; --page) {
        ASSERT_TRUE(reader.jumpToImage(page));
        EXPECT_EQ(reader.currentImageNumber(), page);
        const QImage image = reader.read();
        EXPECT_EQ(image.format(), page % 2 == 0 ? QImage::Format_Mono : QImage::Format_Indexed8) << page + 1;
        EXPECT_EQ(Difference(image, QImage(QString::fromStdString(pages[static_cast<size_t>(page)]))), "")
            << "page " << page + 1;
    }
    ASSERT_TRUE(reader.jumpToImage(0));
    for (int page = 0; page < 20; ++page) {
        const QImage image = reader.read();
        EXPECT_EQ(Difference(image, QImage(QString::fromStdString(pages[static_cast<size_t>(page)]))), "")
            << "page " << page + 1 << " read in turn";
    }
    EXPECT_TRUE(reader.read().isNull());
}

// A device that can seek and counts the bytes read from it.
class CountingBuffer : public QBuffer {
public:
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 size) override {
        const qint64 count = QBuffer::readData(data, size);
        bytesRead += std::max<qint64>(count, 0);
        return count;
    }
};

// The last page of a long file, from a device positioned behind other
// bytes: read in place, not the whole file first.
TEST(QtPlugin, ReadsTheDeviceInPlace) {
    const Bytes dcx = MadeDcx(60);
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages("sixty.dcx", dcx);
    ASSERT_EQ(pages.size(), 60u);
    const QByteArray before(1000, 'x');
    CountingBuffer device;
    device.setData(before + Array(dcx));
    device.open(QIODevice::ReadOnly);
    device.seek(before.size());
    QImageReader reader(&device);
    ASSERT_TRUE(reader.jumpToImage(59));
    const QImage image = reader.read();
    EXPECT_EQ(Difference(image, QImage(QString::fromStdString(pages.back()))), "");
    EXPECT_LT(device.bytesRead, static_cast<qint64>(dcx.size()) / 4) << "of " << dcx.size();
}

// A directory of 5000 entries: as many images as the page reader's page
// limit lets be read, each of them read, and none after them.
TEST(QtPlugin, PagesPastTheLimitAreNotCounted) {
    const Bytes page = MadePage(1);
    Bytes dcx;
    pcxtest::AppendDwordLe(dcx, 0x3ADE68B1);
    const uint32_t first = 4 + 4 * 5001;
    for (int entry = 0; entry < 5000; ++entry)
        pcxtest::AppendDwordLe(dcx, first);
    pcxtest::AppendDwordLe(dcx, 0);
    dcx.insert(dcx.end(), page.begin(), page.end());
    QBuffer buffer;
    buffer.setData(Array(dcx));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int count = reader.imageCount();
    EXPECT_EQ(count, 4096);
    int read = 0;
    QImage image;
    while (reader.canRead() && reader.read(&image))
        ++read;
    EXPECT_EQ(read, count);
    EXPECT_EQ(image.text("x-pcx-pages"), QString::number(count));
    EXPECT_TRUE(image.text("x-pcx-pages-limited").contains("4096")) << image.text("x-pcx-pages-limited").toStdString();
    EXPECT_FALSE(reader.jumpToImage(count));
    EXPECT_TRUE(reader.read().isNull());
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
    QPluginLoader loader(PCXPLUG_QT_PLUGINS "/imageformats/libqpcxfilter.so");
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
    setenv("QT_PLUGIN_PATH", PCXPLUG_QT_PLUGINS, 1);
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
