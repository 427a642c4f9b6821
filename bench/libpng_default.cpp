// bench_libpng_default IN.png OUT.png: the same image written again through
// libpng with its defaults (the header, palette and rows as they are, the
// filters and level libpng chooses), as pcxconv wrote PNG files before they
// were compressed on several threads.  scripts/bench holds the sizes of
// pcxconv's files to this one's.  Not part of the product.
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_libpng_default IN.png OUT.png\n");
        return 2;
    }
    std::FILE *in = std::fopen(argv[1], "rb");
    std::FILE *out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("bench_libpng_default");
        return 1;
    }
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop written = png_create_info_struct(writer);
    if (setjmp(png_jmpbuf(reader)) || setjmp(png_jmpbuf(writer))) {
        std::fprintf(stderr, "bench_libpng_default: libpng failed on %s\n", argv[1]);
        return 1;
    }
    png_init_io(reader, in);
    png_read_info(reader, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(reader, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    png_init_io(writer, out);
    png_set_IHDR(writer, written, width, height, depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(reader, info, &palette, &entries) != 0)
        png_set_PLTE(writer, written, palette, entries);
    png_write_info(writer, written);
    std::vector<png_byte> row(png_get_rowbytes(reader, info));
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(reader, row.data(), nullptr);
        png_write_row(writer, row.data());
    }
    png_read_end(reader, nullptr);
    png_write_end(writer, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    png_destroy_write_struct(&writer, &written);
    return std::fclose(out) == 0 && std::fclose(in) == 0 ? 0 : 1;
}
