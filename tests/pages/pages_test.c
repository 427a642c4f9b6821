/* The page reader from a C caller: every sample page in every format
 * against pcxconv's PNM files of it, rows in any order, pages in any
 * order, the limits, failing callbacks and files cut short.
 *
 *   pages_test SAMPLES-FOLDER REFERENCE-FOLDER
 *
 * The reference folder holds pcxconv's "--format pnm" output of the
 * samples (NAME.pbm/.pgm/.ppm, NAME-N.* for a DCX file's pages). */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pcxfilter/pages.h"

/* Exercises the page reader through its C interface and checks the answers against reference
   pixels, a generated grey page and its own second readings of the same bytes. A mismatch is
   printed and counted here, and the run goes on, so one run can list several faults; the count
   decides the exit status. main first sets the two folder paths and builds the tall page from
   grey.pcx's header, because the tests take both as given. Two more values pass through globals:
   building the tall page records where its encoded rows start, which the truncation test needs,
   and collecting a document's pages records which page came out truncated. */
static int failures = 0;

/* Prints one message, adds the line end itself and counts it. It returns to the caller, so a test
   that goes on after a failed check has to guard the values that check was about. */
static void Fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    ++failures;
}

/* The do/while (0) makes the macro a single statement, so it can stand as the body of an if
   without braces. The message arguments are evaluated after the condition and only when it is
   false, so a pcxpages_last_message among them is asked after the calls inside the condition have
   run. */
#define CHECK(cond, ...)        \
    do {                        \
        if (!(cond))            \
            Fail(__VA_ARGS__);  \
    } while (0)

/* A heap block and its length. Copying the struct copies the pointer alone, so two copies share
   one block and just one of them may free it. */
typedef struct Bytes {
    unsigned char *data;
    size_t size;
} Bytes;

/* A file that cannot be opened gives a null pointer and size 0, which PnmPixels turns into a "no
   reference" failure. A short read also gives size 0 but keeps its block, so the caller frees data
   in either case. */
static Bytes ReadWhole(const char *path) {
    Bytes bytes = {0, 0};
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        return bytes;
    fseek(file, 0, SEEK_END);
    bytes.size = (size_t)ftell(file);
    fseek(file, 0, SEEK_SET);
    /* At least one byte is asked for, because malloc(0) may return a null pointer even when
       nothing is wrong. */
    bytes.data = malloc(bytes.size ? bytes.size : 1);
    if (fread(bytes.data, 1, bytes.size, file) != bytes.size)
        bytes.size = 0;
    fclose(file);
    return bytes;
}

/* ------------------------------------------------------------------------ */
/* Callbacks over memory, failing on request                                 */

typedef struct Source {
    /* Borrowed bytes: the source does not free them, so they must outlive a document that reads
       through it. */
    const unsigned char *data;
    /* position may lie beyond size, since SourceSeek takes any offset; SourceRead then delivers
       nothing. */
    uint64_t size, position;
    /* Calls made so far, failed ones included. TestOpensAgree takes these from a clean run to know
       how many calls there are to break. */
    int reads, seeks;
    /* Call numbers counted from 1. The callbacks raise their counter before comparing it, so
       failReadAt 3 fails the third read once and the fourth is served as usual. */
    int failReadAt, failSeekAt; /* 0: never */
} Source;

/* The end of the data is no error: the call succeeds with fewer bytes than asked for. With 100
   bytes and position 90, a read of 20 delivers 10, and the next one delivers 0, both returning 0.
   A requested failure returns -1 with *got at 0 and the position unmoved. */
static int SourceRead(void *user, void *buffer, size_t want, size_t *got) {
    Source *source = user;
    *got = 0;
    if (++source->reads == source->failReadAt)
        return -1;
    if (source->position < source->size) {
        /* The remainder is compared in 64 bits and narrowed to size_t only when it is no larger
           than want, so the cast cannot lose bits. */
        uint64_t left = source->size - source->position;
        *got = want < left ? want : (size_t)left;
        memcpy(buffer, source->data + source->position, *got);
        source->position += *got;
    }
    return 0;
}

/* A requested failure leaves the position where it was. Any other offset is accepted, even one
   past the end, which shows up at the next read as zero bytes. */
static int SourceSeek(void *user, uint64_t offset) {
    Source *source = user;
    if (++source->seeks == source->failSeekAt)
        return -1;
    source->position = offset;
    return 0;
}

/* Neither counted nor made to fail, so the failure runs cover reads and seeks alone. */
static int SourceSize(void *user, uint64_t *size) {
    *size = ((Source *)user)->size;
    return 0;
}

/* The result points at source, which therefore has to stay alive, at the same address, until the
   document opened with it is closed. */
static pcxpages_io IoOf(Source *source) {
    pcxpages_io io = {sizeof(pcxpages_io), SourceRead, SourceSeek, SourceSize, source};
    return io;
}

/* ------------------------------------------------------------------------ */
/* Whole pages                                                               */

/* Page `page` in `format`, rows of exactly their bytes; NULL on failure. */
static unsigned char *ReadPage(pcxpages_document *document, int page, pcxpages_format format, pcxpages_status *status) {
    pcxpages_page_info info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    *status = pcxpages_get_page_info(document, page, &info);
    if (*status != PCXPAGES_OK)
        return NULL;
    /* This row size serves as the stride too, so the rows lie without gaps and the block can be
       compared byte by byte with a PNM file's pixels. */
    size_t row = pcxpages_row_bytes(info.width, format);
    unsigned char *pixels = malloc(row * info.height);
    *status = pcxpages_read_rows(document, page, 0, info.height, format, pixels, row);
    /* A truncated page still returns its pixels, with PCXPAGES_TRUNCATED in *status. A caller that
       wants a complete page must therefore look at the status as well as the pointer. */
    if (*status != PCXPAGES_OK && *status != PCXPAGES_TRUNCATED) {
        free(pixels);
        return NULL;
    }
    return pixels;
}

/* The next number of a PNM header at *at, past blanks and comments. */
static unsigned PnmNumber(const Bytes *pnm, size_t *at) {
    unsigned value = 0;
    /* Bytes up to the space character count as blanks. A comment is skipped as far as its line
       end, which the next turn then takes as a blank, so several comments in a row are passed too. */
    while (*at < pnm->size && (pnm->data[*at] == '#' || pnm->data[*at] <= ' ')) {
        if (pnm->data[*at] == '#')
            while (*at < pnm->size && pnm->data[*at] != '\n')
                ++*at;
        else
            ++*at;
    }
    /* Stops on the byte behind the last digit without consuming it, which PnmPixels relies on to
       find the pixels. Without any digit the value is 0. */
    while (*at < pnm->size && pnm->data[*at] >= '0' && pnm->data[*at] <= '9')
        value = value * 10 + (unsigned)(pnm->data[(*at)++] - '0');
    return value;
}

/* A PNM file's pixels behind its header (P4, P5 or P6 with maxval 255). */
static const unsigned char *PnmPixels(const Bytes *pnm, uint32_t *width, uint32_t *height, char *kind) {
    /* Also catches the empty result of a missing file before its null data pointer is read. */
    if (pnm->size < 3 || pnm->data[0] != 'P')
        return NULL;
    *kind = (char)pnm->data[1];
    size_t at = 2;
    *width = PnmNumber(pnm, &at);
    *height = PnmNumber(pnm, &at);
    /* A P4 header ends after the height. Reading a maxval there would take pixel bytes for blanks
       or digits and move the start of the pixels. */
    if (*kind != '4')
        PnmNumber(pnm, &at);
    /* Exactly one blank separates the header from the pixels, and it must not be skipped as a run,
       since pixel bytes can look like blanks. For "P5", "70 300" and "255" on three lines, the
       last number ends at offset 13, the line end is there and the pixels begin at 14. The pointer
       leads into pnm's block and is valid until that is freed. */
    return at < pnm->size ? pnm->data + at + 1 : NULL;
}

typedef struct Sample {
    const char *name;  /* in the samples folder */
    const char *stem;  /* of its PNM files */
} Sample;

/* The table drives the reference, open and cut tests alike, so a new entry needs its PNM files in
   the reference folder as well. Some tests also name grey.pcx, rings.pcx and pages.dcx directly,
   so those samples have to stay. */
static const Sample kSamples[] = {
    {"built-in-16.pcx", "built-in-16"}, {"eight-colours.pcx", "eight-colours"}, {"four-colours.pcx", "four-colours"},
    {"grey.pcx", "grey"},               {"header-palette.pcx", "header-palette"}, {"hicolour.pcx", "hicolour"},
    {"photo.pcx", "photo"},             {"rings.pcx", "rings"},                   {"truecolour.pcx", "truecolour"},
    {"pages.dcx", "pages"},             {"snapshot-16.snap", "snapshot-16"},      {"snapshot-256.snap", "snapshot-256"},
    {"snapshot-bilevel.snap", "snapshot-bilevel"}, {"snapshot-rgb.snap", "snapshot-rgb"},
};

static const char *samplesFolder, *referenceFolder;

/* File names count pages from 1 while the reader counts from 0: page 0 of a several-page pages.dcx
   with extension .ppm is "pages-1.ppm". A document of one page has no number in the name. */
static void ReferencePath(char *path, size_t size, const Sample *sample, int pages, int page, const char *extension) {
    if (pages > 1)
        snprintf(path, size, "%s/%s-%d%s", referenceFolder, sample->stem, page + 1, extension);
    else
        snprintf(path, size, "%s/%s%s", referenceFolder, sample->stem, extension);
}

/* The page's natural format and its PNM file: bits for bilevel (PBM's 1 is
 * black, so inverted), grey levels for grey, RGB for the others. */
static void CheckAgainstReference(pcxpages_document *document, const Sample *sample, int pages, int page) {
    pcxpages_page_info info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    pcxpages_status status = pcxpages_get_page_info(document, page, &info);
    CHECK(status == PCXPAGES_OK, "%s page %d: info %d %s", sample->name, page, status,
          pcxpages_last_message(document));
    if (status != PCXPAGES_OK)
        return;
    const char *extension = info.layout == PCXPAGES_LAYOUT_BILEVEL ? ".pbm"
                            : info.layout == PCXPAGES_LAYOUT_GREY  ? ".pgm"
                                                                   : ".ppm";
    /* Chosen by the same layout as the extension, so the bytes read are arranged like those of the
       file they are compared with. */
    pcxpages_format format = info.layout == PCXPAGES_LAYOUT_BILEVEL ? PCXPAGES_FORMAT_BITS1
                             : info.layout == PCXPAGES_LAYOUT_GREY  ? PCXPAGES_FORMAT_GREY8
                                                                    : PCXPAGES_FORMAT_RGB24;
    char path[1024];
    ReferencePath(path, sizeof path, sample, pages, page, extension);
    Bytes pnm = ReadWhole(path);
    uint32_t width = 0, height = 0;
    char kind = 0;
    const unsigned char *expected = PnmPixels(&pnm, &width, &height, &kind);
    CHECK(expected != NULL, "%s: no reference %s", sample->name, path);
    unsigned char *pixels = ReadPage(document, page, format, &status);
    CHECK(pixels != NULL && status == PCXPAGES_OK, "%s page %d: rows %d", sample->name, page, status);
    if (expected != NULL && pixels != NULL) {
        CHECK(width == info.width && height == info.height, "%s page %d: %ux%u, pcxconv %ux%u", sample->name, page,
              info.width, info.height, width, height);
        size_t bytes = pcxpages_row_bytes(info.width, format) * info.height;
        size_t differ = 0;
        for (size_t i = 0; i < bytes; ++i) {
            unsigned char want = format == PCXPAGES_FORMAT_BITS1 ? (unsigned char)~expected[i] : expected[i];
            /* In the last byte of a row the bits past the width are padding, which the inversion
               above has flipped too. They are cleared in the expected byte, so the reader must
               deliver zeros there. At width 70 a row has 9 bytes, 70 % 8 is 6, and the mask 0xFC
               keeps the six real pixels. */
            if (format == PCXPAGES_FORMAT_BITS1 && info.width % 8 != 0 &&
                (i + 1) % pcxpages_row_bytes(info.width, format) == 0)
                want &= (unsigned char)(0xFF << (8 - info.width % 8));
            differ += pixels[i] != want;
        }
        CHECK(differ == 0, "%s page %d: %zu bytes differ from pcxconv's", sample->name, page, differ);
    }
    free(pixels);
    free(pnm.data);
}

/* Every format the page serves says the same colours as RGB24. */
static void CheckFormatsAgree(pcxpages_document *document, const char *name, int page) {
    pcxpages_status status;
    pcxpages_page_info info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    pcxpages_get_page_info(document, page, &info);
    /* The five reads share one status variable, so what tells them apart afterwards is whether the
       pointer is null. */
    unsigned char *rgb = ReadPage(document, page, PCXPAGES_FORMAT_RGB24, &status);
    unsigned char *rgba = ReadPage(document, page, PCXPAGES_FORMAT_RGBA32, &status);
    unsigned char *bgra = ReadPage(document, page, PCXPAGES_FORMAT_BGRA32, &status);
    unsigned char *indexed = ReadPage(document, page, PCXPAGES_FORMAT_INDEXED8, &status);
    unsigned char *grey = ReadPage(document, page, PCXPAGES_FORMAT_GREY8, &status);
    unsigned char palette[256 * 3];
    uint32_t entries = 0;
    pcxpages_status paletteStatus = pcxpages_palette(document, page, palette, 256, &entries);
    CHECK(rgb && rgba && bgra, "%s page %d: a colour format failed", name, page);
    /* Indexed pixels must be served for each layout except RGB, and refused for RGB; an unexpected
       success fails as much as an unexpected refusal. */
    CHECK((indexed != NULL) == (info.layout != PCXPAGES_LAYOUT_RGB), "%s page %d: indexed served wrongly", name, page);
    CHECK((grey != NULL) == (info.layout == PCXPAGES_LAYOUT_BILEVEL || info.layout == PCXPAGES_LAYOUT_GREY),
          "%s page %d: grey served wrongly", name, page);
    /* A palette has to be available exactly when indexed pixels are, since the indexes mean
       nothing without it. */
    CHECK((paletteStatus == PCXPAGES_OK) == (indexed != NULL), "%s page %d: palette %d", name, page, paletteStatus);
    size_t pixels = (size_t)info.width * info.height, differ = 0;
    /* The three colour pointers are part of the loop condition, so after a failed colour read the
       loop does not run and no null pointer is followed. */
    for (size_t i = 0; rgb && rgba && bgra && i < pixels; ++i) {
        const unsigned char *c = rgb + 3 * i;
        /* Alpha must be 255 throughout. A pixel wrong in several formats adds one for each of
           them, so the total can exceed the number of pixels. */
        differ += memcmp(rgba + 4 * i, c, 3) != 0 || rgba[4 * i + 3] != 255;
        differ += bgra[4 * i] != c[2] || bgra[4 * i + 1] != c[1] || bgra[4 * i + 2] != c[0] || bgra[4 * i + 3] != 255;
        /* The index is tested against the entry count before the lookup, so palette bytes that
           were not filled in are never compared. */
        if (indexed)
            differ += indexed[i] >= entries || memcmp(palette + 3 * indexed[i], c, 3) != 0;
        if (grey)
            differ += grey[i] != c[0] || grey[i] != c[1] || grey[i] != c[2];
    }
    CHECK(differ == 0, "%s page %d: %zu pixels differ between formats", name, page, differ);
    free(rgb);
    free(rgba);
    free(bgra);
    free(indexed);
    free(grey);
}

static void TestSamples(void) {
    for (size_t s = 0; s < sizeof kSamples / sizeof kSamples[0]; ++s) {
        const Sample *sample = &kSamples[s];
        char path[1024];
        snprintf(path, sizeof path, "%s/%s", samplesFolder, sample->name);
        pcxpages_document *document = NULL;
        pcxpages_status status = pcxpages_open_path(path, NULL, &document);
        CHECK(status == PCXPAGES_OK, "%s: open %d %s", sample->name, status, pcxpages_last_message(document));
        int pages = 0;
        CHECK(pcxpages_page_count(document, &pages) == PCXPAGES_OK && pages >= 1, "%s: no pages", sample->name);
        /* The last page first: a later page needs none before it. */
        for (int page = pages - 1; page >= 0; --page) {
            CheckAgainstReference(document, sample, pages, page);
            CheckFormatsAgree(document, sample->name, page);
        }
        pcxpages_close(document);
    }
}

/* ------------------------------------------------------------------------ */
/* A tall page: rows in any order, limits                                    */

enum { kTallWidth = 70, kTallHeight = 300 };

/* The sum wraps at 256: x 1, y 64 gives 3 + 448 + 11 = 462, stored as 206. Neighbouring rows
   differ in each pixel, so a row fetched from one line off is noticed. The y / 64 term separates
   rows 256 apart, which would otherwise be equal because 7 * 256 wraps to 0; with it they differ
   by 44. */
static unsigned char TallLevel(uint32_t x, uint32_t y) { return (unsigned char)(x * 3 + y * 7 + (y / 64) * 11); }

/* An 8-bit grey PCX file of kTallWidth x kTallHeight, run-length encoded,
 * its header grey.pcx's with another window. */
static size_t tallRowStart[kTallHeight + 1];

/* Needs at least the 128 header bytes in grey and fills tallRowStart on the way. The caller frees
   the result. */
static Bytes TallPcx(const Bytes *grey) {
    /* Room for the worst case, two bytes for each pixel; size starts behind the header and grows
       as bytes are written. */
    Bytes tall = {malloc(128 + 2 * (size_t)kTallWidth * kTallHeight), 128};
    memcpy(tall.data, grey->data, 128);
    /* The window holds the last column and row, not the counts, with the low byte first: 69 is
       stored as 45 00 and 299 as 2B 01 in hexadecimal. This gives 70 x 300 as long as the copied
       header's window starts at 0, 0. */
    tall.data[8] = (kTallWidth - 1) & 0xFF, tall.data[9] = (kTallWidth - 1) >> 8;
    tall.data[10] = (kTallHeight - 1) & 0xFF, tall.data[11] = (kTallHeight - 1) >> 8;
    /* The bytes per encoded line, which the PCX format wants even; keep this in mind when changing
       kTallWidth. */
    tall.data[66] = kTallWidth & 0xFF, tall.data[67] = kTallWidth >> 8;
    for (uint32_t y = 0; y < kTallHeight; ++y)
        for (uint32_t x = 0; x < kTallWidth; ++x) {
            unsigned char level = TallLevel(x, y);
            /* The offset of the row's first encoded byte. It has to be noted here, because rows
               differ in encoded length. */
            if (x == 0)
                tallRowStart[y] = tall.size;
            /* In PCX run-length coding a byte with its two top bits set is a run count, so such a
               level needs a count of one before it. Level 206 becomes C1 CE, while level 100 is
               the single byte 64. */
            if (level >= 0xC0)
                tall.data[tall.size++] = 0xC1;
            tall.data[tall.size++] = level;
        }
    return tall;
}

static int RowIsTall(const unsigned char *row, uint32_t y) {
    for (uint32_t x = 0; x < kTallWidth; ++x)
        if (row[x] != TallLevel(x, y))
            return 0;
    return 1;
}

/* Reads single rows in orders that a purely forward reader could not serve, and compares each with
   the level formula rather than with an earlier read. */
static void TestRowsInAnyOrder(const Bytes *tall) {
    pcxpages_document *document = NULL;
    pcxpages_status status = pcxpages_open_memory(tall->data, tall->size, NULL, &document);
    CHECK(status == PCXPAGES_OK, "tall: open %s", pcxpages_last_message(document));
    unsigned char row[kTallWidth];
    size_t wrong = 0;
    /* Backwards, one row at a time, then forwards in strides, then jumps. */
    for (uint32_t y = kTallHeight; y-- > 0;) {
        /* The row range is half open, y up to but not including y + 1. The loop's test before
           decrement runs y from 299 down to 0 without the unsigned counter wrapping inside the
           body. */
        status = pcxpages_read_rows(document, 0, y, y + 1, PCXPAGES_FORMAT_GREY8, row, sizeof row);
        wrong += status != PCXPAGES_OK || !RowIsTall(row, y);
    }
    for (uint32_t y = 0; y < kTallHeight; y += 37) {
        status = pcxpages_read_rows(document, 0, y, y + 1, PCXPAGES_FORMAT_GREY8, row, sizeof row);
        wrong += status != PCXPAGES_OK || !RowIsTall(row, y);
    }
    /* The first and last row, and neighbours on both sides of 64 and 128 taken backwards, where
       the level formula also takes its extra step. */
    static const uint32_t kJumps[] = {299, 0, 128, 127, 64, 63, 250, 1, 200};
    for (size_t i = 0; i < sizeof kJumps / sizeof kJumps[0]; ++i) {
        status = pcxpages_read_rows(document, 0, kJumps[i], kJumps[i] + 1, PCXPAGES_FORMAT_GREY8, row, sizeof row);
        wrong += status != PCXPAGES_OK || !RowIsTall(row, kJumps[i]);
    }
    CHECK(wrong == 0, "tall: %zu rows read out of order are wrong", wrong);

    /* A stride wider than a row: the bytes between rows stay as they were. */
    unsigned char strided[3 * 100];
    memset(strided, 0xAB, sizeof strided);
    /* Rows 140 to 142 land at offsets 0, 100 and 200. Each fills 70 bytes, so offset 70 is the
       first byte of a gap and 199 the last byte of the next; both must keep the 0xAB set before. */
    status = pcxpages_read_rows(document, 0, 140, 143, PCXPAGES_FORMAT_GREY8, strided, 100);
    CHECK(status == PCXPAGES_OK && RowIsTall(strided, 140) && RowIsTall(strided + 100, 141) &&
              RowIsTall(strided + 200, 142) && strided[kTallWidth] == 0xAB && strided[199] == 0xAB,
          "tall: rows with a stride of 100 are wrong");
    /* An empty range, a row past the end, a stride one byte short, bits from a grey page and a
       second page in a one-page file. The buffer holds one row, so the request for 301 rows has to
       be refused before anything is written. */
    CHECK(pcxpages_read_rows(document, 0, 10, 10, PCXPAGES_FORMAT_GREY8, row, sizeof row) == PCXPAGES_ERROR_ARGUMENT &&
              pcxpages_read_rows(document, 0, 0, kTallHeight + 1, PCXPAGES_FORMAT_GREY8, row, sizeof row) ==
                  PCXPAGES_ERROR_ARGUMENT &&
              pcxpages_read_rows(document, 0, 0, 1, PCXPAGES_FORMAT_GREY8, row, kTallWidth - 1) ==
                  PCXPAGES_ERROR_ARGUMENT &&
              pcxpages_read_rows(document, 0, 0, 1, PCXPAGES_FORMAT_BITS1, row, sizeof row) == PCXPAGES_ERROR_FORMAT &&
              pcxpages_read_rows(document, 1, 0, 1, PCXPAGES_FORMAT_GREY8, row, sizeof row) == PCXPAGES_ERROR_NO_PAGE,
          "tall: a wrong argument is not refused");
    pcxpages_close(document);
}

static void TestLimits(const Bytes *tall) {
    pcxpages_options options;
    pcxpages_options_init(&options);
    /* One below the page's 21,000 pixels, so the page is just too large. */
    options.page_pixels = (uint64_t)kTallWidth * kTallHeight - 1;
    pcxpages_document *document = NULL;
    pcxpages_open_memory(tall->data, tall->size, &options, &document);
    pcxpages_page_info info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    unsigned char row[kTallWidth];
    /* The refused page must still report its width and the reason. The comparison covers the 35
       characters of that text, leaving the reader free to add more after them. */
    CHECK(pcxpages_get_page_info(document, 0, &info) == PCXPAGES_ERROR_LIMIT && info.width == kTallWidth &&
              strncmp(info.problem, "stopped: page 1 has 70 x 300 pixels", 35) == 0,
          "limit: a page beyond the pixel limit has info %s", info.problem ? info.problem : "(none)");
    CHECK(pcxpages_read_rows(document, 0, 0, 1, PCXPAGES_FORMAT_GREY8, row, sizeof row) == PCXPAGES_ERROR_LIMIT,
          "limit: a page beyond the pixel limit gives rows");
    pcxpages_close(document);

    /* The same options with the limit equal to the page's size: the limit is inclusive. */
    options.page_pixels = (uint64_t)kTallWidth * kTallHeight;
    pcxpages_open_memory(tall->data, tall->size, &options, &document);
    CHECK(pcxpages_read_rows(document, 0, 0, 1, PCXPAGES_FORMAT_GREY8, row, sizeof row) == PCXPAGES_OK,
          "limit: a page at the pixel limit gives no rows");
    pcxpages_close(document);

    char path[1024];
    snprintf(path, sizeof path, "%s/pages.dcx", samplesFolder);
    pcxpages_options_init(&options);
    /* pages.dcx must hold more than two pages for this to be reached. */
    options.pages = 2;
    pcxpages_open_path(path, &options, &document);
    int pages = 0;
    /* The limit is reported as an error, yet the count is still delivered, cut to 2. */
    CHECK(pcxpages_page_count(document, &pages) == PCXPAGES_ERROR_LIMIT && pages == 2,
          "limit: a DCX file beyond the page limit counts %d", pages);
    CHECK(pcxpages_get_page_info(document, 1, &info) == PCXPAGES_OK &&
              pcxpages_get_page_info(document, 2, &info) == PCXPAGES_ERROR_NO_PAGE,
          "limit: pages below the limit are not readable, or one beyond it is");
    pcxpages_close(document);
}

/* ------------------------------------------------------------------------ */
/* Opens agree; failing callbacks; files cut short                           */

/* Every page of `document` as RGBA, one after the other; its size in *size. */
static int truncatedPage; /* the last page AllPages found truncated, or -1 */

/* Pages whose info fails are left out of the result. *worst is the last status other than OK, not
   the gravest, and begins with that of the page count. The caller frees the block, which is null
   when no page was added. */
static unsigned char *AllPages(pcxpages_document *document, size_t *size, pcxpages_status *worst) {
    int pages = 0;
    /* Reset on each call, so TestCutFiles does not take over a page number from the document
       before. */
    truncatedPage = -1;
    *size = 0;
    *worst = pcxpages_page_count(document, &pages);
    unsigned char *all = NULL;
    for (int page = 0; page < pages; ++page) {
        pcxpages_page_info info;
        memset(&info, 0, sizeof info);
        info.size = sizeof info;
        pcxpages_status status = pcxpages_get_page_info(document, page, &info);
        if (status != PCXPAGES_OK) {
            *worst = status;
            continue;
        }
        size_t bytes = (size_t)info.width * info.height * 4;
        /* The extra byte keeps the request above zero even for a page without pixels, where
           realloc could otherwise free the block. */
        all = realloc(all, *size + bytes + 1);
        status = pcxpages_read_rows(document, page, 0, info.height, PCXPAGES_FORMAT_RGBA32, all + *size,
                                    (size_t)info.width * 4);
        /* The page's bytes are counted even when reading them failed, so the contents may be
           compared only if the final status is OK. */
        if (status != PCXPAGES_OK)
            *worst = status;
        if (status == PCXPAGES_TRUNCATED)
            truncatedPage = page;
        *size += bytes;
    }
    return all;
}

static void TestOpensAgree(void) {
    for (size_t s = 0; s < sizeof kSamples / sizeof kSamples[0]; ++s) {
        char path[1024];
        snprintf(path, sizeof path, "%s/%s", samplesFolder, kSamples[s].name);
        Bytes file = ReadWhole(path);
        Source source = {file.data, file.size, 0, 0, 0, 0, 0};
        pcxpages_io io = IoOf(&source);
        pcxpages_document *fromMemory = NULL, *fromCallbacks = NULL;
        pcxpages_open_memory(file.data, file.size, NULL, &fromMemory);
        pcxpages_open_io(&io, NULL, &fromCallbacks);
        size_t memorySize = 0, callbackSize = 0;
        pcxpages_status memoryStatus, callbackStatus;
        unsigned char *memory = AllPages(fromMemory, &memorySize, &memoryStatus);
        /* This undisturbed run also counts the reads and seeks in source, which set how far the
           failure loop below goes. */
        unsigned char *callbacks = AllPages(fromCallbacks, &callbackSize, &callbackStatus);
        CHECK(memoryStatus == PCXPAGES_OK && callbackStatus == PCXPAGES_OK && memorySize == callbackSize &&
                  memorySize > 0 && memcmp(memory, callbacks, memorySize) == 0,
              "%s: memory and callbacks disagree", kSamples[s].name);
        /* Every read and every seek failing once in turn: an error, or the
         * pixels, or truncation; never anything else. */
        for (int at = 1; at <= source.reads + source.seeks + 2; ++at)
            for (int which = 0; which < 2; ++which) {
                /* A fresh source for each attempt, so the call number counts from the open.
                   Numbers beyond the calls made never trigger, and those runs must then yield the
                   full pixels. */
                Source failing = {file.data, file.size, 0, 0, 0, which == 0 ? at : 0, which == 1 ? at : 0};
                pcxpages_io failingIo = IoOf(&failing);
                pcxpages_document *document = NULL;
                pcxpages_open_io(&failingIo, NULL, &document);
                size_t size = 0;
                pcxpages_status status;
                unsigned char *pixels = AllPages(document, &size, &status);
                /* An error status passes whatever the pixels are; an OK status demands the same
                   size and bytes as the reading from memory. */
                CHECK(status != PCXPAGES_OK || (size == memorySize && memcmp(pixels, memory, size) == 0),
                      "%s: a %s failing at call %d gives other pixels without saying so", kSamples[s].name,
                      which == 0 ? "read" : "seek", at);
                CHECK(status != PCXPAGES_ERROR_INTERNAL, "%s: failing call %d: %s", kSamples[s].name, at,
                      pcxpages_last_message(document));
                free(pixels);
                pcxpages_close(document);
            }
        pcxpages_close(fromMemory);
        pcxpages_close(fromCallbacks);
        free(memory);
        free(callbacks);
        /* Freed after both documents are closed, since one reads from this block and the other's
           callbacks point into it. */
        free(file.data);
    }
}

static void TestCutFiles(const Bytes *tall) {
    /* The bound is inclusive: the turn past the last sample uses the tall page instead of a file. */
    for (size_t s = 0; s <= sizeof kSamples / sizeof kSamples[0]; ++s) {
        Bytes file = *tall;
        char path[1024];
        if (s < sizeof kSamples / sizeof kSamples[0]) {
            snprintf(path, sizeof path, "%s/%s", samplesFolder, kSamples[s].name);
            file = ReadWhole(path);
        }
        /* Lengths 97, 194, 291 and so on, always shorter than the file, so neither an empty nor a
           complete file is tried. */
        for (size_t cut = 97; cut < file.size; cut += 97) {
            unsigned char *copy = malloc(cut);  /* exactly the cut bytes, for the sanitizers */
            memcpy(copy, file.data, cut);
            pcxpages_document *document = NULL;
            pcxpages_open_memory(copy, cut, NULL, &document);
            size_t size = 0;
            pcxpages_status status;
            /* The pixels themselves are not examined here; the call is made for its status and for
               truncatedPage. */
            free(AllPages(document, &size, &status));
            /* A cut file may be refused, read in part or even read whole, depending on where the
               cut falls. What it may not do is end in an internal error or be blamed on the
               caller's arguments. */
            CHECK(status != PCXPAGES_ERROR_INTERNAL && status != PCXPAGES_ERROR_ARGUMENT,
                  "cut at %zu: %s", cut, pcxpages_last_message(document));
            pcxpages_page_info info;
            memset(&info, 0, sizeof info);
            info.size = sizeof info;
            /* When rows answered that the page is truncated, its info must say the same and count
               fewer whole rows than the height. */
            if (truncatedPage >= 0 && pcxpages_get_page_info(document, truncatedPage, &info) == PCXPAGES_OK)
                CHECK(info.truncation == PCXPAGES_TRUNCATED_AT && info.whole_rows < info.height &&
                          strncmp(info.problem, "truncated: ", 11) == 0,
                      "cut at %zu: truncation not reported (%s)", cut, info.problem);
            pcxpages_close(document);
            free(copy);
        }
        /* In the last turn file shares its block with tall, which main owns and frees. */
        if (file.data != tall->data)
            free(file.data);
    }
}

/* The tall file cut within row 100: rows 0 to 99 whole, the rest filled. */
static void TestTruncatedRows(const Bytes *tall) {
    /* An encoded row takes at least 70 bytes, so 20 bytes in is still inside row 100. Its levels
       start at 199, 202 and 205, which take two bytes each, so ten of its pixels survive the cut. */
    size_t cut = tallRowStart[100] + 20;
    pcxpages_document *document = NULL;
    pcxpages_open_memory(tall->data, cut, NULL, &document);
    unsigned char *rows = malloc((size_t)kTallWidth * kTallHeight);
    pcxpages_status status =
        pcxpages_read_rows(document, 0, 0, kTallHeight, PCXPAGES_FORMAT_GREY8, rows, kTallWidth);
    CHECK(status == PCXPAGES_TRUNCATED, "cut tall: rows answer %d", status);
    size_t wrong = 0;
    /* Starts at 101 because row 100 is partly real; its contents are not checked. */
    for (uint32_t y = 101; y < kTallHeight; ++y)
        for (uint32_t x = 0; x < kTallWidth; ++x)
            wrong += rows[y * kTallWidth + x] != 0;
    CHECK(wrong == 0, "cut tall: %zu filled pixels are not black", wrong);
    for (uint32_t y = 0; y < 100; ++y)
        wrong += !RowIsTall(rows + y * kTallWidth, y);
    CHECK(wrong == 0, "cut tall: %zu whole rows are wrong", wrong);
    pcxpages_page_info info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    pcxpages_get_page_info(document, 0, &info);
    /* Row 100 was begun but does not count as whole, so the number is that of rows 0 to 99. */
    CHECK(info.truncation == PCXPAGES_TRUNCATED_AT && info.whole_rows == 100 &&
              strcmp(info.problem, "truncated: 100 of 300 lines whole") == 0,
          "cut tall: %s (%u whole)", info.problem, info.whole_rows);
    free(rows);
    pcxpages_close(document);
}

static void TestOpenFailures(void) {
    static const unsigned char kText[] = "hello";
    pcxpages_document *document = NULL;
    /* The length 5 leaves out the string's terminating zero. A failed open still has to hand back
       a document that repeats the error and holds the message, which is why it is closed like any
       other. The compound literal is a throwaway place for the count. */
    CHECK(pcxpages_open_memory(kText, 5, NULL, &document) == PCXPAGES_ERROR_NOT_IMAGE &&
              pcxpages_page_count(document, &(int){0}) == PCXPAGES_ERROR_NOT_IMAGE &&
              strstr(pcxpages_last_message(document), "not a PCX") != NULL,
          "text: %s", pcxpages_last_message(document));
    pcxpages_close(document);
    CHECK(pcxpages_open_path("/no/such/file.pcx", NULL, &document) == PCXPAGES_ERROR_IO, "missing file opened");
    pcxpages_close(document);
    pcxpages_options options;
    pcxpages_options_init(&options);
    options.module_path = "/no/such/module";
    char path[1024];
    /* A sample that does exist, so that the module is the one thing missing. */
    snprintf(path, sizeof path, "%s/rings.pcx", samplesFolder);
    CHECK(pcxpages_open_path(path, &options, &document) == PCXPAGES_ERROR_MODULE, "a missing module loaded");
    pcxpages_close(document);
}

/* Exits with 2 for wrong arguments, 1 if a check failed and 0 otherwise. */
int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: pages_test SAMPLES-FOLDER REFERENCE-FOLDER\n");
        return 2;
    }
    samplesFolder = argv[1];
    referenceFolder = argv[2];
    char path[1024];
    snprintf(path, sizeof path, "%s/grey.pcx", samplesFolder);
    Bytes grey = ReadWhole(path);
    /* Must come before the tests that use tallRowStart or the tall page; both blocks are kept
       until the last test has ended. */
    Bytes tall = TallPcx(&grey);
    TestSamples();
    TestRowsInAnyOrder(&tall);
    TestLimits(&tall);
    TestTruncatedRows(&tall);
    TestOpenFailures();
    TestOpensAgree();
    TestCutFiles(&tall);
    free(tall.data);
    free(grey.data);
    if (failures > 0)
        fprintf(stderr, "%d failures\n", failures);
    return failures > 0;
}
