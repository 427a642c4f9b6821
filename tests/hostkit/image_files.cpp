/*
 * Turns PNG and Netpbm files held in memory into 8-bit RGB, so that tests can compare pixels
 * whatever form they were stored in. For PNG, libpng pulls the bytes through a callback that
 * counts them, and the facts of the header are noted before the expansion is asked for. For
 * Netpbm, the text header is parsed first and the raster is then read in one piece. Both accept a
 * file only when it ends exactly where the image does; otherwise ok stays false and error is set.
 */
#include "tests/hostkit/image_files.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pcxtest {

namespace {

// Refers to the caller's bytes without copying them, so they must outlive the decoding.
struct PngSource {
    const std::vector<uint8_t> &bytes;
    size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in DecodeRows, so the copy below is never
    // reached for a short file.
    if (source->at + length > source->bytes.size())
        png_error(png, "read past the end");
    std::memcpy(out, source->bytes.data() + source->at, length);
    source->at += length;
}

// The transforms expand every PNG this project writes to 8-bit RGB.
bool DecodeRows(png_structp png, png_infop info, DecodedImage &image) {
    // An error in any libpng call below comes back here with a nonzero value. This function must
    // still be running then, so the calls that can fail stay inside it.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    // Colour type and depth are taken before png_read_update_info, after which they would describe
    // the expanded rows and not the file.
    image.colourType = png_get_color_type(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    if (png_get_PLTE(png, info, &palette, &image.paletteEntries) == 0)
        image.paletteEntries = 0;
    // Without the chunk nothing is stored, and the defaults of DecodedImage remain.
    png_get_pHYs(png, info, &image.dotsPerUnitX, &image.dotsPerUnitY, &image.resolutionUnit);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    image.rgb.resize(size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        png_read_row(png, image.rgb.data() + size_t(y) * image.width * 3, nullptr);
    // Reads on through the end chunk, which lets DecodePng compare the bytes used with the file's
    // size.
    png_read_end(png, nullptr);
    return true;
}

// Netpbm allows a comment wherever white space may stand in the header; the
// comments read go to *comments, one per line.
void SkipSpaceAndComments(std::istream &in, std::string *comments) {
    // Several comments may follow one another, so white space is skipped again after each.
    for (;;) {
        in >> std::ws;
        if (in.peek() != '#')
            return;
        std::string line;
        std::getline(in, line);
        *comments += line + "\n";
    }
}

}  // namespace

DecodedImage DecodePng(const std::vector<uint8_t> &bytes) {
    DecodedImage image;
    PngSource source{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, &ReadFromMemory);
    image.ok = DecodeRows(png, info, image) && source.at == bytes.size();
    if (!image.ok)
        image.error = "libpng could not read the file";
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

DecodedImage DecodePnm(const std::vector<uint8_t> &bytes) {
    DecodedImage image;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    // P4 has no maxval in its header, so this value stands and passes the check below.
    int maxval = 1;
    in >> image.pnmMagic;
    SkipSpaceAndComments(in, &image.pnmComments);
    in >> image.width;
    SkipSpaceAndComments(in, &image.pnmComments);
    in >> image.height;
    if (image.pnmMagic != "P4") {
        SkipSpaceAndComments(in, &image.pnmComments);
        in >> maxval;
    }
    // Exactly one, because the raster's first byte may itself have the value of a space or line
    // end.
    in.get();  // the single white space before the raster
    const size_t pixels = size_t(image.width) * image.height;
    // P4 rows are padded to whole bytes: 9 pixels take 2.
    const size_t rowBytes = image.pnmMagic == "P4" ? (size_t(image.width) + 7) / 8
                            : image.pnmMagic == "P5" ? size_t(image.width)
                                                     : size_t(image.width) * 3;
    std::vector<uint8_t> raster(rowBytes * image.height);
    in.read(reinterpret_cast<char *>(raster.data()), static_cast<std::streamsize>(raster.size()));
    if (!in || in.peek() != EOF || maxval != (image.pnmMagic == "P4" ? 1 : 255)) {
        image.error = "not a whole PNM file of this project's kinds";
        return image;
    }
    for (size_t i = 0; i < pixels; ++i) {
        const size_t x = i % image.width, y = i / image.width;
        const uint8_t *row = raster.data() + y * rowBytes;
        if (image.pnmMagic == "P6") {
            image.rgb.insert(image.rgb.end(), row + 3 * x, row + 3 * x + 3);
            continue;
        }
        // In P4 a 1 bit is black and the leftmost pixel is the highest bit: x = 9 is bit 6 of byte
        // 1.
        const uint8_t level = image.pnmMagic == "P5" ? row[x] : ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
        image.rgb.insert(image.rgb.end(), {level, level, level});
    }
    image.ok = true;
    return image;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace pcxtest
