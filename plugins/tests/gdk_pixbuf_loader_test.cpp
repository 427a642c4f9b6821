// The loader as programs use it: through gdk-pixbuf, found in the build
// folder's loaders cache (GDK_PIXBUF_MODULE_FILE) and chosen by the MIME
// type the build folder's database gives (XDG_DATA_DIRS).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "hostile_files.h"
#include "reference.h"

namespace {

using pcxplugtest::NamedFile;
using pcxtest::Bytes;

// unique_ptr calls its deleter only for a pointer that is not null, so neither this one nor
// ErrorFree has to check.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// A GError is no GObject and has no reference count, so it needs a deleter of its own.
struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// Empty when both hold the same RGB pixels, else the first difference.
std::string Difference(GdkPixbuf *actual, GdkPixbuf *expected) {
    const int width = gdk_pixbuf_get_width(expected), height = gdk_pixbuf_get_height(expected);
    // Sizes go first: the loops below use the expected width and height for both images and would
    // read outside a smaller one.
    if (gdk_pixbuf_get_width(actual) != width || gdk_pixbuf_get_height(actual) != height)
        return "size " + std::to_string(gdk_pixbuf_get_width(actual)) + "x" +
               std::to_string(gdk_pixbuf_get_height(actual)) + ", expected " + std::to_string(width) + "x" +
               std::to_string(height);
    // The images may differ in channels, so each is stepped by its own count: pixel 10 starts at
    // byte 30 with three channels and at byte 40 with four. Only the three colour bytes are
    // compared; alpha is ignored.
    const int aChannels = gdk_pixbuf_get_n_channels(actual), eChannels = gdk_pixbuf_get_n_channels(expected);
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, each image in its own way, so the row start comes from its own
        // rowstride.
        const guchar *a = gdk_pixbuf_read_pixels(actual) + y * gdk_pixbuf_get_rowstride(actual);
        const guchar *e = gdk_pixbuf_read_pixels(expected) + y * gdk_pixbuf_get_rowstride(expected);
        for (int x = 0; x < width; ++x)
            if (std::memcmp(a + x * aChannels, e + x * eChannels, 3) != 0)
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
    return {};
}

std::string WriteInput(const std::string &name, const Bytes &bytes) {
    // The folder is named after the input, which keeps inputs with different names apart.
    const std::string path = pcxplugtest::ScratchFolder("input-" + name) + "/" + name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

Pixbuf FromFile(const std::string &path, Error *error) {
    GError *raw = nullptr;
    Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &raw));
    // raw stays null on success, so this also clears an error left by an earlier call with the
    // same variable.
    error->reset(raw);
    return pixbuf;
}

// Through the incremental path, `chunk` bytes at a time.
Pixbuf Incrementally(const Bytes &bytes, size_t chunk, Error *error) {
    GError *raw = nullptr;
    // Naming the loader skips gdk-pixbuf's own detection, so data of no known kind reaches it too
    // and its own message can be tested.
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("pcxfilter", &raw);
    if (loader == nullptr) {
        error->reset(raw);
        return nullptr;
    }
    bool written = true;
    // The last piece is whatever remains: 250 bytes in chunks of 100 go as 100, 100 and 50. Empty
    // input is never written at all, so its error has to come from the close.
    for (size_t at = 0; at < bytes.size() && written; at += chunk)
        written = gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(chunk, bytes.size() - at), &raw);
    // A loader has to be closed before its last reference goes, even after a failed write. In that
    // case raw already holds the reason, and a GError must not be set over another, so close gets
    // null.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &raw : nullptr);
    Pixbuf pixbuf;
    if (written && closed) {
        // The loader owns this pixbuf and merely lends it; the extra reference keeps it alive once
        // the loader is released below.
        GdkPixbuf *got = gdk_pixbuf_loader_get_pixbuf(loader);
        if (got != nullptr)
            pixbuf.reset(GDK_PIXBUF(g_object_ref(got)));
    }
    error->reset(raw);
    g_object_unref(loader);
    return pixbuf;
}

Pixbuf Png(const std::string &path) {
    Error error;
    Pixbuf png = FromFile(path, &error);
    // An ASSERT returns without a value and cannot stand in a function that returns one, so
    // callers check the result for null themselves.
    EXPECT_TRUE(png) << path << ": " << (error ? error->message : "");
    return png;
}

class Samples : public testing::TestWithParam<NamedFile> {};

// The first page of every sample, whole and in chunks, has pcxconv's
// pixels, and the page count of the file.
TEST_P(Samples, FirstPageHasPcxconvPixels) {
    const NamedFile &sample = GetParam();
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages(sample.name, sample.bytes);
    ASSERT_FALSE(pages.empty());
    const Pixbuf expected = Png(pages.front());
    ASSERT_TRUE(expected);
    Error error;
    const Pixbuf loaded = FromFile(WriteInput(sample.name, sample.bytes), &error);
    ASSERT_TRUE(loaded) << error->message;
    EXPECT_EQ(Difference(loaded.get(), expected.get()), "");
    // PcxconvPages() gives one path for each page, so the length of its list is the count the
    // loader must report.
    EXPECT_STREQ(gdk_pixbuf_get_option(loaded.get(), "x-pcx-pages"), std::to_string(pages.size()).c_str());
    // The option is absent, not empty, when the image is whole.
    EXPECT_EQ(gdk_pixbuf_get_option(loaded.get(), "x-pcx-truncated"), nullptr);
    // Single bytes split every field that is wider than one, 100 ends inside the 128-byte PCX
    // header, and 4096 takes that header in one write. A file shorter than the chunk goes in a
    // single write.
    for (size_t chunk : {size_t{1}, size_t{100}, size_t{4096}}) {
        const Pixbuf pieces = Incrementally(sample.bytes, chunk, &error);
        ASSERT_TRUE(pieces) << "chunks of " << chunk << ": " << error->message;
        EXPECT_EQ(Difference(pieces.get(), expected.get()), "") << "chunks of " << chunk;
    }
}

void RecordSize(GdkPixbufLoader *, gint width, gint height, gpointer told) {
    *static_cast<std::string *>(told) = std::to_string(width) + "x" + std::to_string(height);
}

// A loader fed a file in pieces tells the first page's size as soon as its
// header is in, before the pixels.
TEST_P(Samples, SizeIsToldBeforeTheLastByte) {
    const Bytes &bytes = GetParam().bytes;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("pcxfilter", nullptr);
    ASSERT_NE(loader, nullptr);
    std::string told;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(RecordSize), &told);
    EXPECT_TRUE(gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size() - 1, nullptr));
    const std::string early = told;
    EXPECT_TRUE(gdk_pixbuf_loader_write(loader, bytes.data() + bytes.size() - 1, 1, nullptr));
    EXPECT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(early,
              std::to_string(gdk_pixbuf_get_width(pixbuf)) + "x" + std::to_string(gdk_pixbuf_get_height(pixbuf)));
    g_object_unref(loader);
}

INSTANTIATE_TEST_SUITE_P(Loader, Samples, testing::ValuesIn(pcxplugtest::SampleFiles()),
                         pcxplugtest::TestNameOf);

// A file cut short loads as far as it goes, the rest as pcxconv fills it,
// and says how far, read whole and fed in pieces.
TEST(Loader, TruncatedImageLoadsInPartAndSaysSo) {
    const Bytes whole = pcxplugtest::ReadBytes(PCXPLUG_SAMPLES_DIR "/photo.pcx");
    const Bytes cut = pcxtest::Truncated(whole, whole.size() / 2);
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages("cut.pcx", cut);
    ASSERT_EQ(pages.size(), 1u);
    const Pixbuf expected = Png(pages.front());
    const std::string path = WriteInput("cut.pcx", cut);
    for (const bool pieces : {false, true}) {
        Error error;
        const Pixbuf loaded = pieces ? Incrementally(cut, 4096, &error) : FromFile(path, &error);
        const char *how = pieces ? "in pieces" : "whole";
        ASSERT_TRUE(loaded) << how << ": " << (error ? error->message : "");
        EXPECT_EQ(Difference(loaded.get(), expected.get()), "") << how;
        const char *truncated = gdk_pixbuf_get_option(loaded.get(), "x-pcx-truncated");
        ASSERT_NE(truncated, nullptr) << how;
        EXPECT_TRUE(std::string(truncated).ends_with(" of 60")) << how << ": " << truncated;
    }
}

// What the loader keeps of a long file fed in pieces lies partly in memory,
// partly in a temporary file with holes for its blocks of zero bytes: a DCX
// file whose first page lies behind a megabyte and a half of such blocks
// and others shows that page, however the pieces fall.
TEST(Loader, FirstPageFarIntoALongFile) {
    const Bytes page = pcxplugtest::ReadBytes(PCXPLUG_SAMPLES_DIR "/photo.pcx");
    const std::vector<std::string> pages = pcxplugtest::PcxconvPages("photo.pcx", page);
    ASSERT_EQ(pages.size(), 1u);
    const Pixbuf expected = Png(pages.front());
    constexpr uint32_t kPageAt = (3u << 19) + 123;
    Bytes dcx = {0xB1, 0x68, 0xDE, 0x3A};
    pcxtest::AppendDwordLe(dcx, kPageAt);
    pcxtest::AppendDwordLe(dcx, 0);
    while (dcx.size() < kPageAt)
        dcx.push_back(dcx.size() / 4096 % 3 == 0 ? 0xA5 : 0);
    dcx.insert(dcx.end(), page.begin(), page.end());
    Error error;
    const Pixbuf whole = FromFile(WriteInput("far.dcx", dcx), &error);
    ASSERT_TRUE(whole) << error->message;
    EXPECT_EQ(Difference(whole.get(), expected.get()), "");
    for (size_t chunk : {size_t{1000}, size_t{65536}}) {
        const Pixbuf pieces = Incrementally(dcx, chunk, &error);
        ASSERT_TRUE(pieces) << "chunks of " << chunk << ": " << error->message;
        EXPECT_EQ(Difference(pieces.get(), expected.get()), "") << "chunks of " << chunk;
        EXPECT_STREQ(gdk_pixbuf_get_option(pieces.get(), "x-pcx-pages"), "1");
    }
}

// The size comes from the header alone: an image far too large to decode
// still tells it.
TEST(Loader, FileInfoReadsOnlyTheHeader) {
    pcxtest::PcxFields fields;
    fields.xMax = 29999;
    fields.yMax = 19999;
    fields.bytesPerLine = 30000;
    const std::string path = WriteInput("large.pcx", pcxtest::PcxHeader(fields));
    int width = 0, height = 0;
    GdkPixbufFormat *format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
    ASSERT_NE(format, nullptr);
    gchar *name = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(name, "pcxfilter");
    g_free(name);
    EXPECT_EQ(width, 30000);
    EXPECT_EQ(height, 20000);
    Error error;
    EXPECT_FALSE(FromFile(path, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY);
    // gdk-pixbuf puts the file's name before the loader's reason.
    EXPECT_TRUE(std::string(error->message).ends_with(": the image is too large (30000 x 20000 pixels)"))
        << error->message;
    EXPECT_FALSE(Incrementally(pcxplugtest::ReadBytes(path), 100, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY);
    EXPECT_STREQ(error->message, "the image is too large (30000 x 20000 pixels)");
}


TEST(Loader, TellsWhyItCannotRead) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    // The first two are not recognised as any kind. The third is recognised by its header but asks
    // for 32 bits per plane, so it fails later and with another message.
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PCX, DCX or Ami Pro Snapshot file"},
        {"empty", {}, "not a PCX, DCX or Ami Pro Snapshot file"},
        {"rejected header", pcxtest::PcxHeader(pcxtest::PcxFields{.bitsPerPlane = 32, .xMax = 7, .yMax = 1}),
         "the image cannot be read"},
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_FALSE(Incrementally(c.bytes, 64, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << c.name;
        // Nothing puts a file name before the message on the incremental path, so the whole text
        // can be compared.
        EXPECT_STREQ(error->message, c.message.c_str()) << c.name;
    }
}

// Every hostile file, whole and byte by byte: an error in words, or an
// image within the loader's limits.
TEST(Loader, HostileFilesGiveAnErrorOrAnImage) {
    for (const NamedFile &file : pcxplugtest::HostileFiles()) {
        // One byte more than the size sends the file in a single write; the second round sends it
        // byte by byte.
        for (size_t chunk : {file.bytes.size() + 1, size_t{1}}) {
            Error error;
            const Pixbuf loaded = Incrementally(file.bytes, chunk, &error);
            if (loaded) {
                EXPECT_GT(gdk_pixbuf_get_width(loaded.get()), 0) << file.name;
                // Partial images must carry the page count as well.
                EXPECT_NE(gdk_pixbuf_get_option(loaded.get(), "x-pcx-pages"), nullptr) << file.name;
            } else {
                ASSERT_TRUE(error) << file.name;
                EXPECT_GT(std::strlen(error->message), 0u) << file.name;
            }
            // Leaves after the first round, so files over 20000 bytes are tried only whole.
            if (file.bytes.size() > 20000)
                break;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Has to come before the first gdk-pixbuf call, because the library reads its loaders cache
    // once and keeps the result.
    pcxplugtest::SetDesktopEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
