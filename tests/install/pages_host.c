/* A caller of the installed page reader: each page of the file named, its
 * size, layout and the sum of its RGB bytes, the module found beside the
 * library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <pcxfilter/pages.h>

int main(int argc, char **argv) {
    pcxpages_document *document = NULL;
    int pages = 0;
    if (argc != 2 || pcxpages_open_path(argv[1], NULL, &document) != PCXPAGES_OK ||
        pcxpages_page_count(document, &pages) != PCXPAGES_OK) {
        fprintf(stderr, "pages_host: %s\n", pcxpages_last_message(document));
        pcxpages_close(document);
        return 1;
    }
    for (int page = 0; page < pages; ++page) {
        pcxpages_page_info info;
        memset(&info, 0, sizeof info);
        info.size = sizeof info;
        if (pcxpages_get_page_info(document, page, &info) != PCXPAGES_OK)
            return 1;
        size_t row = pcxpages_row_bytes(info.width, PCXPAGES_FORMAT_RGB24);
        unsigned char *pixels = malloc(row * info.height);
        unsigned long sum = 0;
        if (pcxpages_read_rows(document, page, 0, info.height, PCXPAGES_FORMAT_RGB24, pixels, row) != PCXPAGES_OK)
            return 1;
        for (size_t i = 0; i < row * info.height; ++i)
            sum += pixels[i];
        printf("page %d: %ux%u layout %d sum %lu\n", page + 1, info.width, info.height, info.layout, sum);
        free(pixels);
    }
    pcxpages_close(document);
    return 0;
}
