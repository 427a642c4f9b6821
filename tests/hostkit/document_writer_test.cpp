// The TIFF and PDF document writers, read back through libtiff and from the
// PDF file's own page dictionaries.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "pcxfilter/hostkit/pdf_writer.h"
#include "pcxfilter/hostkit/tiff_writer.h"
#include "testkit/scratch_folder.h"

namespace {

using pcxhost::DocumentWriter;
using pcxhost::PageFormat;
using pcxhost::PixelKind;
using Bytes = std::vector<uint8_t>;

// A bilevel page `width` wide whose rows are all `row` (1 = white).
PageFormat BilevelFormat(uint32_t width, uint32_t height, uint32_t dpi) {
    return PageFormat{{PixelKind::Bilevel, 1, width}, {}, height, pcxhost::Resolution{dpi, dpi}};
}

void WritePage(DocumentWriter &document, const PageFormat &format, const Bytes &row) {
    pcxhost::PageWriter *page = document.NextPage();
    ASSERT_NE(page, nullptr) << document.error();
    ASSERT_TRUE(page->Begin(format)) << page->error();
    for (uint32_t y = 0; y < format.height; ++y)
        ASSERT_TRUE(page->WriteLine(row.data())) << page->error();
    ASSERT_TRUE(page->Finish()) << page->error();
}

std::string Contents(std::FILE *file) {
    std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    return bytes;
}

struct TiffPage {
    uint32_t width = 0;
    uint16_t number = 0, pages = 0;
    Bytes firstRow;
};

std::vector<TiffPage> ReadTiff(const std::string &path) {
    std::vector<TiffPage> pages;
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return pages;
    do {
        TiffPage page;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page.number, &page.pages);
        page.firstRow.resize(static_cast<size_t>(TIFFScanlineSize(tiff)));
        TIFFReadScanline(tiff, page.firstRow.data(), 0, 0);
        pages.push_back(page);
    } while (TIFFReadDirectory(tiff) == 1);
    TIFFClose(tiff);
    return pages;
}

// A page that is announced but never begun (the module could not read it)
// leaves the file with the pages that were written, numbered among
// themselves; a count not known beforehand stays 0, as TIFF has it.
TEST(TiffWriter, NumbersThePagesItHolds) {
    struct Case {
        const char *name;
        uint32_t announced;
        std::vector<bool> begun;  // each page handed out: written, or given up before its first line
        uint16_t total;           // the PageNumber total every directory should carry
    };
    const Case cases[] = {
        {"every page announced is written", 3, {true, true, true}, 3},
        {"the middle page skipped", 3, {true, false, true}, 2},
        {"the last page skipped", 3, {true, true, false}, 2},
        {"the count not known", 0, {true, true}, 0},
    };
    for (const Case &c : cases) {
        const std::string path = (pcxtest::ScratchFolder() / "numbered.tif").string();
        std::FILE *file = std::fopen(path.c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        pcxhost::DocumentInfo info;
        info.pages = c.announced;
        const std::unique_ptr<DocumentWriter> document = pcxhost::MakeTiffWriter(file, info);
        std::vector<uint32_t> widths;
        for (size_t i = 0; i < c.begun.size(); ++i) {
            if (!c.begun[i]) {
                ASSERT_NE(document->NextPage(), nullptr) << c.name;
                continue;
            }
            // Pages of their own widths and ink, so that their order shows.
            widths.push_back(static_cast<uint32_t>(9 + i));
            WritePage(*document, BilevelFormat(widths.back(), 5, 200), Bytes{static_cast<uint8_t>(0x0F << i), 0});
        }
        ASSERT_TRUE(document->Finish()) << c.name << ": " << document->error();
        EXPECT_EQ(document->pagesWritten(), widths.size()) << c.name;
        std::fclose(file);

        const std::vector<TiffPage> pages = ReadTiff(path);
        ASSERT_EQ(pages.size(), widths.size()) << c.name;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].width, widths[i]) << c.name << ", page " << i;
            EXPECT_EQ(pages[i].number, i) << c.name << ", page " << i;
            EXPECT_EQ(pages[i].pages, c.total) << c.name << ", page " << i;
        }
        // MinIsWhite: the ink (0 bits) as 1 bits, page by page.
        for (size_t i = 0, written = 0; i < c.begun.size(); ++i) {
            if (c.begun[i]) {
                EXPECT_EQ(pages[written++].firstRow[0], static_cast<uint8_t>(~(0x0F << i))) << c.name << ", page " << i;
            }
        }
        std::remove(path.c_str());
    }
}

// At its resolution a page covers a whole number of device pixels, the
// image's: poppler fills the pixels an edge reaches into (the floor of the
// far edge, plus one) and makes the page the ceiling of its size, so the
// size in points must fall short of the exact one by less than a pixel.  A
// side that would leave the 3 to 14400 points a PDF page may have is laid
// out at the nearest resolution that keeps it within them, and covers its
// pixels exactly at that one.
TEST(PdfWriter, SizesThePageToCoverTheImagesPixelsExactlyWithinThePagesRange) {
    struct Case {
        uint32_t width, height, dpi;
        uint32_t acrossDpi, downDpi;  // the resolutions the sides are laid out at
    };
    const Case cases[] = {
        {1728, 2200, 200, 200, 200}, {1728, 400, 204, 204, 204}, {1728, 400, 196, 196, 196},
        {2550, 3300, 300, 300, 300}, {97, 41, 7, 7, 7},          {4, 4, 72, 72, 72},
        {7, 3, 72, 72, 71},          // 3 points exactly would fall a hair short of them
        {1, 1, 10000, 23, 23},       // 0.0072 points
        {32767, 1, 72, 164, 23},     // 32767 points across
        {14400, 28800, 72, 72, 144}, // 14400 points exactly, and twice that
    };
    for (const Case &c : cases) {
        std::FILE *file = std::tmpfile();
        const std::unique_ptr<DocumentWriter> document = pcxhost::MakePdfWriter(file, pcxhost::DocumentInfo{});
        WritePage(*document, BilevelFormat(c.width, c.height, c.dpi), Bytes((c.width + 7) / 8, 0xFF));
        ASSERT_TRUE(document->Finish()) << document->error();
        const std::string pdf = Contents(file);
        std::fclose(file);
        std::smatch box;
        ASSERT_TRUE(std::regex_search(pdf, box, std::regex(R"(/MediaBox \[ 0 0 ([0-9.]+) ([0-9.]+) \])")));
        for (const auto &[points, pixels, dpi] :
             {std::tuple{std::stod(box[1]), c.width, c.acrossDpi}, {std::stod(box[2]), c.height, c.downDpi}}) {
            const double device = points * dpi / 72;
            EXPECT_EQ(std::floor(device) + 1, pixels) << c.width << " x " << c.height << " at " << c.dpi;
            EXPECT_EQ(std::ceil(device), pixels) << c.width << " x " << c.height << " at " << c.dpi;
            EXPECT_GE(points, 3.0) << c.width << " x " << c.height << " at " << c.dpi;
            EXPECT_LE(points, 14400.0) << c.width << " x " << c.height << " at " << c.dpi;
        }
    }
}

}  // namespace
