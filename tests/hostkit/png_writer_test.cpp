// The PNG writer's strips: cut anywhere, compressed on any number of threads
// at any level, its files must read back through libpng as the page's
// pixels, byte for byte the same whatever the threads, and pass pngcheck.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pcxfilter/hostkit/png_writer.h"
#include "pcxfilter/hostkit/work_pool.h"
#include "tests/hostkit/image_files.h"

namespace {

using pcxhost::PageFormat;
using pcxhost::PixelKind;
using pcxhost::PngOptions;
using Bytes = std::vector<uint8_t>;

// A test page in three parallel forms: the format for Begin, the packed rows for WriteLine, and
// the expected result as three bytes a pixel, row after row without padding, which is compared
// directly with what DecodePng returns.
struct Page {
    PageFormat format;
    std::vector<Bytes> lines;  // as the module delivers them, bits behind the width set
    Bytes rgb;                 // what the file must show
};

// Noise over a slope, so that every filter wins somewhere and the deflate
// streams carry both matches and literals.
Page MakePage(PixelKind kind, uint32_t bits, uint32_t width, uint32_t height, uint32_t seed = 1) {
    Page page{{{kind, bits, width}, {}, height, {}}, {}, {}};
    const pcxhost::PixelLayout &layout = page.format.layout;
    if (kind == PixelKind::Palette) {
        for (uint32_t i = 0; i < layout.Levels(); ++i)
            page.format.palette.entries[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 5)};
        page.format.palette.delivered = layout.Levels();
    }
    // The noise depends on the seed alone, so a page can be rebuilt exactly and different seeds
    // give pages that cannot be mistaken for each other. The unsigned arithmetic wraps, which the
    // generator relies on.
    uint32_t state = seed;
    Bytes levels(width);
    for (uint32_t y = 0; y < height; ++y) {
        Bytes line(layout.LineBytes());
        for (size_t i = 0; i < line.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // The slope rises by 5 every three steps along i + y, and the top byte of the state
            // adds 0 to 7. At i = 4, y = 2 that is 6 / 3 * 5 = 10, so the byte lies between 10 and
            // 17. The cast wraps larger sums at 256.
            line[i] = uint8_t((i + y) / 3 * 5 + ((state >> 24) & 7));
        }
        if (kind == PixelKind::Bilevel || kind == PixelKind::Grey) {
            pcxhost::GreyLevels(layout, line.data(), levels.data());
            // One level a pixel becomes three equal bytes, so grey and colour pages are compared
            // in the same form.
            for (uint8_t level : levels)
                page.rgb.insert(page.rgb.end(), {level, level, level});
        } else {
            Bytes rgb(size_t{width} * 3);
            pcxhost::RgbTriplets(layout, page.format.palette, line.data(), rgb.data());
            page.rgb.insert(page.rgb.end(), rgb.begin(), rgb.end());
        }
        page.lines.push_back(std::move(line));
    }
    return page;
}

// What one run of a writer left behind. The bytes are filled only when Write made the file itself;
// for a caller's stream they stay empty.
struct Written {
    bool ok;
    std::string error;
    Bytes bytes;
};

// Takes a page through Begin, WriteLine for each row and Finish. Without a stream it writes to a
// temporary file, reads that back and closes it; a stream passed in stays open and remains the
// caller's to close.
Written Write(const Page &page, const PngOptions &options, std::FILE *file = nullptr) {
    const bool own = file == nullptr;
    if (own)
        file = std::tmpfile();
    Written written{false, {}, {}};
    {
        // The inner scope destroys the writer before the file is read or closed, and before the
        // caller's pool and allocator can go away. The error text is therefore copied out inside
        // the scope.
        const auto writer = pcxhost::MakePngWriterWith(file, options);
        written.ok = writer->Begin(page.format);
        // After the first failure the && skips every further call, so the error kept is the one
        // from the call that failed.
        for (const Bytes &line : page.lines)
            written.ok = written.ok && writer->WriteLine(line.data());
        written.ok = written.ok && writer->Finish();
        written.error = writer->error();
    }
    if (own) {
        // The stream stands at the end of what was written, so its position is the file's size. It
        // must be taken before the rewind.
        written.bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::rewind(file);
        EXPECT_EQ(std::fread(written.bytes.data(), 1, written.bytes.size(), file), written.bytes.size());
        std::fclose(file);
    }
    return written;
}

// pngcheck's verdict on the file: empty when it finds nothing.
std::string PngcheckComplaint(const Bytes &bytes, const std::string &name) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("pcx-pngcheck-" + name + ".png");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before pngcheck opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const std::string report = path.string() + ".txt";
    // Both output streams go to the report, so the shell's own message ends up there too when
    // pngcheck cannot be started. That also gives a status other than 0, and a missing tool fails
    // the test instead of passing unnoticed.
    const int status = std::system(("pngcheck -q '" + path.string() + "' > '" + report + "' 2>&1").c_str());
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    std::filesystem::remove(report);
    return status == 0 ? std::string() : "pngcheck (scripts/install-deps installs it): " + text;
}

struct StripCase {
    const char *name;
    PixelKind kind;
    uint32_t bits, width, height;
    // Handed to the writer as its strip size. Values of 1 lie below any row's length, while
    // kDefaultStripBytes is for pages smaller than a strip. The 12000 pixel RGB rows take 36000
    // bytes each, more than deflate's 32768 byte window.
    size_t stripBytes;
    int level;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it, a
// failure would show the struct as raw bytes.
void PrintTo(const StripCase &c, std::ostream *out) { *out << c.name; }

class PngStrips : public testing::TestWithParam<StripCase> {};

TEST_P(PngStrips, ReadBackAsThePagesPixelsOnAnyNumberOfThreads) {
    const StripCase &c = GetParam();
    const Page page = MakePage(c.kind, c.bits, c.width, c.height);
    Bytes first;
    // Each count gets a pool of its own, from no threads at all to several, while page, level and
    // strip size stay the same, so a difference in the bytes can only come from the threading.
    for (unsigned threads : {0u, 1u, 4u}) {
        pcxhost::WorkPool pool(threads, pcxhost::kPngBudgetBytes);
        const Written written = Write(page, {c.level, c.stripBytes, &pool, nullptr});
        ASSERT_TRUE(written.ok) << written.error;
        const pcxtest::DecodedImage image = pcxtest::DecodePng(written.bytes);
        ASSERT_TRUE(image.ok) << threads << " threads: " << image.error;
        EXPECT_EQ(image.width, int(c.width));
        EXPECT_EQ(image.height, int(c.height));
        EXPECT_TRUE(image.rgb == page.rgb) << threads << " threads: other pixels";
        // The first run, with 0 threads, sets the reference. pngcheck runs once for each shape,
        // since the later files have to equal this one byte for byte.
        if (first.empty()) {
            first = written.bytes;
            EXPECT_EQ(PngcheckComplaint(first, c.name), "");
        } else {
            EXPECT_TRUE(written.bytes == first) << threads << " threads give other bytes";
        }
    }
}

// Strips of one row; strips whose dictionary reaches back over many strips
// (a row of 7 bytes, 32 KB before each); strips of huge rows, each row a
// strip; a page smaller than one strip; one row; one column.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PngStrips,
    testing::Values(
        StripCase{"bilevel_odd_width_one_row_strips", PixelKind::Bilevel, 1, 53, 40, 1, 6},
        StripCase{"bilevel_dictionary_over_many_strips", PixelKind::Bilevel, 1, 51, 9000, 100, 6},
        StripCase{"bilevel_one_column", PixelKind::Bilevel, 1, 1, 300, 16, 6},
        StripCase{"grey_1_bit", PixelKind::Grey, 1, 17, 50, 32, 6},
        StripCase{"grey_4_bits", PixelKind::Grey, 4, 33, 70, 200, 6},
        StripCase{"grey_8_bits_one_row", PixelKind::Grey, 8, 999, 1, 64, 6},
        StripCase{"grey_8_bits_level_0", PixelKind::Grey, 8, 301, 500, 4096, 0},
        StripCase{"palette_1_bit", PixelKind::Palette, 1, 77, 90, 8, 6},
        StripCase{"palette_4_bits", PixelKind::Palette, 4, 45, 120, 64, 1},
        StripCase{"palette_8_bits", PixelKind::Palette, 8, 257, 400, 3000, 9},
        StripCase{"palette_8_bits_one_column", PixelKind::Palette, 8, 1, 700, 1, 6},
        StripCase{"rgb_odd_width", PixelKind::Rgb, 24, 101, 333, 5000, 6},
        StripCase{"rgb_rows_longer_than_the_window", PixelKind::Rgb, 24, 12000, 6, 1, 6},
        StripCase{"rgb_smaller_than_one_strip", PixelKind::Rgb, 24, 64, 64, PngOptions::kDefaultStripBytes, 6},
        StripCase{"rgb_one_pixel", PixelKind::Rgb, 24, 1, 1, PngOptions::kDefaultStripBytes, 6}),
    [](const testing::TestParamInfo<StripCase> &info) { return info.param.name; });

// Several pages at once through one pool whose budget admits less than a
// strip: each writer goes on with one strip in flight, none waits for
// another's.
TEST(PngWriter, WritersSharingAPoolWithATinyBudgetAllFinish) {
    pcxhost::WorkPool pool(3, 1);
    std::vector<Page> pages;
    // Even pages are 8-bit grey and odd ones RGB, each with its own seed, so strips that strayed
    // into another writer's file would show as wrong pixels.
    for (uint32_t i = 0; i < 4; ++i)
        pages.push_back(MakePage(i % 2 ? PixelKind::Rgb : PixelKind::Grey, i % 2 ? 24 : 8, 211, 400, i + 1));
    // Sized before the threads start: each thread assigns only its own element, and the vector
    // never reallocates under them.
    std::vector<Written> written(pages.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays alive until the joins below, after which the results can be read without
    // a lock.
    for (size_t i = 0; i < pages.size(); ++i)
        threads.emplace_back([&, i] { written[i] = Write(pages[i], {6, 2048, &pool, nullptr}); });
    for (std::thread &thread : threads)
        thread.join();
    for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_TRUE(written[i].ok) << written[i].error;
        EXPECT_TRUE(pcxtest::DecodePng(written[i].bytes).rgb == pages[i].rgb) << "page " << i;
    }
}

// Fails its n-th allocation (from 1), on whichever thread it falls.
struct FailingHeap {
    // Allocations left until the one that fails. It is atomic because the writer's thread and the
    // pool's threads may allocate at the same time.
    std::atomic<long> left;
    std::atomic<bool> failed{false};

    static void *Allocate(void *context, size_t bytes) {
        auto *self = static_cast<FailingHeap *>(context);
        // The atomic decrement lets exactly one call see 0. With left = 3, two calls succeed, the
        // third returns null, and later ones see negative values and succeed again, so a single
        // failure is tested at a time.
        if (--self->left == 0) {
            self->failed = true;
            return nullptr;
        }
        return std::malloc(bytes);
    }
    static void Release(void *, void *block) { std::free(block); }
};

TEST(PngWriter, SaysOutOfMemoryWhereverAnAllocationFails) {
    const Page page = MakePage(PixelKind::Rgb, 24, 90, 120);
    pcxhost::WorkPool pool(3, pcxhost::kPngBudgetBytes);
    // Moves the failure one allocation further each round and ends with the first round in which
    // none failed, so no count of allocations has to be kept here. The rounds share one pool,
    // which must still work after a page that failed.
    for (long n = 1;; ++n) {
        FailingHeap heap{n};
        const pcxhost::PngAllocator allocator{&FailingHeap::Allocate, &FailingHeap::Release, &heap};
        const Written written = Write(page, {6, 3000, &pool, &allocator});
        // The page needed fewer than n allocations, so this was an undisturbed run and must give
        // the full picture.
        if (!heap.failed) {
            ASSERT_TRUE(written.ok) << written.error;
            EXPECT_TRUE(pcxtest::DecodePng(written.bytes).rgb == page.rgb);
            break;
        }
        EXPECT_FALSE(written.ok) << "allocation " << n;
        EXPECT_EQ(written.error, "out of memory") << "allocation " << n;
    }
}

TEST(PngWriter, ReportsTheSystemsReasonWhenTheStreamFailsMidway) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const Page page = MakePage(PixelKind::Rgb, 24, 300, 400);
    pcxhost::WorkPool pool(4, pcxhost::kPngBudgetBytes);
    // Linux's /dev/full opens normally but fails every write with ENOSPC, which gives a real
    // system error without filling a disk.
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);  // every write reaches the device
    const Written written = Write(page, {6, 4096, &pool, nullptr}, full);
    std::fclose(full);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.error, std::strerror(ENOSPC));
}

// The two writers use one stream in turn, and what they put there is not read; only their answers
// and error texts count.
TEST(PngWriter, RefusesLinesBeyondTheHeightAndAnEarlyFinish) {
    const Page page = MakePage(PixelKind::Grey, 8, 5, 2);
    std::FILE *file = std::tmpfile();
    {
        const auto writer = pcxhost::MakePngWriter(file);
        ASSERT_TRUE(writer->Begin(page.format));
        ASSERT_TRUE(writer->WriteLine(page.lines[0].data()));
        EXPECT_FALSE(writer->Finish());
        EXPECT_EQ(writer->error(), "fewer lines than the page's height");
    }
    {
        const auto writer = pcxhost::MakePngWriter(file);
        ASSERT_TRUE(writer->Begin(page.format));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(writer->WriteLine(page.lines[i].data()));
        EXPECT_FALSE(writer->WriteLine(page.lines[0].data()));
        EXPECT_EQ(writer->error(), "more lines than the page's height");
    }
    std::fclose(file);
}

}  // namespace
