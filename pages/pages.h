/*
 * pages.h - the page reader: the pages of a PCX, DCX or Ami Pro Snapshot
 * file, any page and any rows of it, in the pixel layout the caller names.
 *
 * The reader is a host of the filter module: it loads the module, drives it
 * through its entry table and keeps what it learns per page.  A caller needs
 * nothing of the module's own interface.
 *
 * A caller's life with a document:
 *
 *   pcxpages_options_init     optional; a null options pointer means the same
 *   pcxpages_open_path / _memory / _io
 *                             a document, also when the open fails
 *   pcxpages_page_count       the pages (a DCX directory is read when first
 *                             asked for)
 *   pcxpages_get_page_info    one page's size, layout, resolution, stored
 *                             header, problem and warnings
 *   pcxpages_palette          the colours of an indexed page's values
 *   pcxpages_read_rows        rows [y0, y1) of a page into the caller's
 *                             buffer, in any order, any page in any order
 *   pcxpages_close
 *
 * Results.  Every routine that can fail answers a pcxpages_status;
 * pcxpages_error_text names each code and pcxpages_last_message says, for
 * the document's latest call that failed, what failed in detail.  Nothing
 * is thrown or longjmp'd across this interface, and nothing is printed.
 *
 * Ownership.  The document belongs to the caller from the open until
 * pcxpages_close.  Strings the reader hands out belong to the document and
 * stay valid as each routine says.  Buffers the caller hands in stay the
 * caller's; the reader writes only the bytes a routine names.
 *
 * Threads.  Documents are independent: different documents may be used on
 * different threads at once, even over the same file or memory.  One
 * document is used by one thread at a time (the caller serialises its
 * calls).  The module is loaded once per document.
 *
 * Calls back into the caller.  None, except the read, seek and size
 * callbacks of a document opened with pcxpages_open_io, which are called
 * on the calling thread from inside the document's routines, never after
 * pcxpages_close has returned.
 *
 * This header is plain C (C11 and later) and C++.
 */
#ifndef PCXFILTER_PAGES_H
#define PCXFILTER_PAGES_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(PCXPAGES_BUILD)
#define PCXPAGES_API __declspec(dllexport)
#else
#define PCXPAGES_API
#endif
#elif defined(PCXPAGES_BUILD)
#define PCXPAGES_API __attribute__((visibility("default")))
#else
#define PCXPAGES_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: major * 10000 + minor * 100 + patch. */
#define PCXPAGES_VERSION 10000

/* ------------------------------------------------------------------------ */
/* Results                                                                   */

typedef enum pcxpages_status {
    PCXPAGES_OK = 0,
    /* Rows were written, but some of them are not in the file: it ends, or
     * a read failed, before them.  The missing rows are filled (see
     * pcxpages_read_rows); the page's info says how many rows are whole. */
    PCXPAGES_TRUNCATED = 1,

    /* A null pointer where a record is needed, a size field smaller than
     * the record's first version, rows outside the page, a stride shorter
     * than a row, an unknown format or kind. */
    PCXPAGES_ERROR_ARGUMENT = -1,
    /* Memory could not be had. */
    PCXPAGES_ERROR_MEMORY = -2,
    /* The filter module could not be loaded, is not a filter module, or
     * gave no instance. */
    PCXPAGES_ERROR_MODULE = -3,
    /* The file could not be opened or read, or a callback failed. */
    PCXPAGES_ERROR_IO = -4,
    /* The input is empty or is not a PCX, DCX or Ami Pro Snapshot file. */
    PCXPAGES_ERROR_NOT_IMAGE = -5,
    /* No page of that index: below 0 or not below the page count. */
    PCXPAGES_ERROR_NO_PAGE = -6,
    /* The page holds no picture; its info's problem says why. */
    PCXPAGES_ERROR_UNREADABLE = -7,
    /* A limit of the options: the file has more pages than the page limit,
     * or the page more pixels than the pixel limit. */
    PCXPAGES_ERROR_LIMIT = -8,
    /* The page cannot be given in the format asked for (packed 1-bit of a
     * page that is not bilevel, say); see pcxpages_format. */
    PCXPAGES_ERROR_FORMAT = -9,
    /* A fault of the reader itself; the message says what. */
    PCXPAGES_ERROR_INTERNAL = -10
} pcxpages_status;

/* [any time] The code in words ("the page holds no picture"); a static
 * string, also for a value that is no code. */
PCXPAGES_API const char *pcxpages_error_text(pcxpages_status status);

/* ------------------------------------------------------------------------ */
/* Opening                                                                   */

typedef struct pcxpages_document pcxpages_document;

/* The kind of file; PCXPAGES_KIND_AUTO tells it from the first bytes (a
 * DCX identifier 0x3ADE68B1, a PCX manufacturer byte 10, an Ami Pro
 * Snapshot's "SS") and, where they tell nothing, from a path's extension
 * (.pcx, .dcx, .snap). */
typedef enum pcxpages_kind {
    PCXPAGES_KIND_AUTO = 0,
    PCXPAGES_KIND_PCX = 1,
    PCXPAGES_KIND_DCX = 2,
    PCXPAGES_KIND_SNAPSHOT = 3
} pcxpages_kind;

/* A limit field's value that lifts the limit. */
#define PCXPAGES_NO_LIMIT UINT64_MAX
/* The default pixel limit per page: a picture of 89,478,485 pixels (a
 * quarter gigabyte at 24 bits per pixel) and more is refused. */
#define PCXPAGES_DEFAULT_PAGE_PIXELS 89478485u
/* The default page limit. */
#define PCXPAGES_DEFAULT_PAGES 4096u

/*
 * The options of an open.  `size` comes first and is sizeof the caller's
 * record, so that the record can grow: fields behind `size` take their
 * defaults.  Every field that is 0 (or null) takes its default, so a record
 * zero-filled but for `size` is the defaults, as is a null pointer.  The
 * open reads the record and keeps nothing of it.
 */
typedef struct pcxpages_options {
    size_t size;
    /* The filter module's file.  Null: $PCXFILTER_MODULE when set; else
     * the module file beside the page reader's own library; else the
     * module's name through the system's search (libpcxfilter.so,
     * pcxfilter.dll). */
    const char *module_path;
    /* A pcxpages_kind; PCXPAGES_KIND_AUTO (0) tells it from the content. */
    int kind;
    /* Pixels (width x height) a page may have; 0 for
     * PCXPAGES_DEFAULT_PAGE_PIXELS, PCXPAGES_NO_LIMIT for none.  A page
     * beyond it has its info but no rows. */
    uint64_t page_pixels;
    /* Pages a file may have; 0 for PCXPAGES_DEFAULT_PAGES,
     * PCXPAGES_NO_LIMIT for none (a DCX directory holds at most 32,767). */
    uint64_t pages;
} pcxpages_options;

/* [any time] Fills `options` with the defaults and its size. */
PCXPAGES_API void pcxpages_options_init(pcxpages_options *options);

/*
 * The opens.  Each stores a document in *document (null only when no
 * memory could be had, or `document` is null) and answers PCXPAGES_OK or
 * why the document cannot be read (PCXPAGES_ERROR_MODULE, _IO, _NOT_IMAGE,
 * _MEMORY, _ARGUMENT).  Whatever the answer, a non-null document is closed
 * with pcxpages_close; a document whose open failed answers every call with
 * the open's status, and pcxpages_last_message says why.
 *
 * An open reads the first bytes of the input to tell its kind; the pages
 * are read when asked for.
 */

/* The file at `path` (on Windows in the system's ANSI code page), opened
 * for reading until pcxpages_close; a pipe or FIFO is read to its end
 * first. */
PCXPAGES_API pcxpages_status pcxpages_open_path(const char *path, const pcxpages_options *options,
                                                pcxpages_document **document);

/* `size` bytes at `bytes`, borrowed, not copied: the caller keeps them
 * alive and unchanged until pcxpages_close. */
PCXPAGES_API pcxpages_status pcxpages_open_memory(const void *bytes, size_t size, const pcxpages_options *options,
                                                  pcxpages_document **document);

/*
 * An input the caller reads.  `size` comes first, as in pcxpages_options.
 * Each callback answers 0 for success and anything else for a failure,
 * after which the document answers PCXPAGES_ERROR_IO to every call that
 * reads (what was read around it cannot be trusted).  The reader asks
 * for whole buffers at a time, some kilobytes, and seeks where the file's
 * layout makes it (a 256-colour palette lies behind the lines, a DCX
 * page is found through the directory).
 */
typedef struct pcxpages_io {
    size_t size;
    /* Read up to `want` bytes at the current position into `buffer` and
     * store the count read in *got; fewer than asked (0 at the end) is no
     * failure. */
    int (*read)(void *user, void *buffer, size_t want, size_t *got);
    /* Move to byte `offset` from the start (at most the input's size). */
    int (*seek)(void *user, uint64_t offset);
    /* Store the input's size in bytes in *size. */
    int (*get_size)(void *user, uint64_t *size);
    /* Handed to every callback first; the reader never looks at it. */
    void *user;
} pcxpages_io;

/* An input read through `io`, whose callbacks and user pointer the document
 * copies; they and what `user` points to stay valid until pcxpages_close.
 * The input's position is the reader's: the caller moves it no more. */
PCXPAGES_API pcxpages_status pcxpages_open_io(const pcxpages_io *io, const pcxpages_options *options,
                                              pcxpages_document **document);

/* [a document or null] Releases the document, its module and, for
 * pcxpages_open_path, its file.  Strings it handed out become invalid. */
PCXPAGES_API void pcxpages_close(pcxpages_document *document);

/* [a document or null] The message of the document's latest call that
 * answered an error, or of the open: the code's text and the detail
 * ("the filter module could not be loaded: libpcxfilter.so: cannot open
 * shared object file"); "" while none failed.  Valid until the document's
 * next call or pcxpages_close.  For a null document, a static text. */
PCXPAGES_API const char *pcxpages_last_message(const pcxpages_document *document);

/* [a document] The kind of the file (PCXPAGES_KIND_PCX, _DCX or _SNAPSHOT),
 * or PCXPAGES_KIND_AUTO for a document whose open failed. */
PCXPAGES_API pcxpages_kind pcxpages_document_kind(const pcxpages_document *document);

/* ------------------------------------------------------------------------ */
/* Pages                                                                     */

/*
 * [a document] The pages in *count: 1 for a PCX or Snapshot file; for a
 * DCX file the entries of its directory up to the first 0, read on the
 * first call (later calls read nothing).  More entries than the page limit:
 * *count is the limit, pages below it can be read, and the answer is
 * PCXPAGES_ERROR_LIMIT.  A DCX file too short for its directory has the
 * pages it lists.
 */
PCXPAGES_API pcxpages_status pcxpages_page_count(pcxpages_document *document, int *count);

/* How a page's pixels are delivered. */
typedef enum pcxpages_layout {
    PCXPAGES_LAYOUT_NONE = 0,    /* the page holds no picture */
    PCXPAGES_LAYOUT_BILEVEL = 1, /* 1 bit per pixel, black and white */
    PCXPAGES_LAYOUT_GREY = 2,    /* 1, 4 or 8 bits per pixel, 0 black */
    PCXPAGES_LAYOUT_PALETTE = 3, /* 1, 4 or 8 bits per pixel, indexes */
    PCXPAGES_LAYOUT_RGB = 4      /* 24 bits per pixel */
} pcxpages_layout;

/* Where a page's resolution comes from. */
typedef enum pcxpages_resolution_source {
    /* The stored header's words, which are believable. */
    PCXPAGES_RESOLUTION_STORED = 1,
    /* The header gives none believable: 200 dpi for a bilevel page, as
     * faxes are scanned, 96 for the others, as screens show them. */
    PCXPAGES_RESOLUTION_ASSUMED = 2
} pcxpages_resolution_source;

/* How much of a page's rows the file holds. */
typedef enum pcxpages_truncation {
    /* None found: the rows read so far were whole, and the file is long
     * enough for the rest. */
    PCXPAGES_WHOLE = 0,
    /* The file is shorter than the least the page's lines need (raw lines:
     * all their bytes; run-length lines: two bytes for each run of 63), so
     * at most `whole_rows` rows can be whole; found from the headers, before
     * the rows are read. */
    PCXPAGES_SHORT_DATA = 1,
    /* Reading met the end of the input: `whole_rows` rows are whole, the
     * rest is filled. */
    PCXPAGES_TRUNCATED_AT = 2
} pcxpages_truncation;

/*
 * What is known of one page.  `size` is set by the caller to sizeof its
 * record; the reader fills the fields that fit and leaves the rest.
 */
typedef struct pcxpages_page_info {
    size_t size;

    /* As delivered. */
    uint32_t width, height; /* pixels; 0 for PCXPAGES_LAYOUT_NONE */
    int layout;             /* a pcxpages_layout */
    /* 1, 4, 8 or 24 as the module delivers them (a 2-bit or 3-plane page
     * comes as 4 bits); stored_planes x stored_bits_per_plane is the depth
     * as stored.  0 for PCXPAGES_LAYOUT_NONE. */
    uint32_t bits_per_pixel;
    /* Entries of the page's own palette (palette pages; 0 for the others).
     * Indexes beyond them are shown black. */
    uint32_t palette_entries;

    /* Dots per inch, as hostkit's resolution rule gives them. */
    uint32_t dpi_x, dpi_y;
    int resolution_source; /* a pcxpages_resolution_source */

    /* The header as stored.  stored_header is 0 when the file holds none
     * for the page (a DCX entry beyond the end, a header cut short); the
     * fields below are then 0. */
    int stored_header;
    uint32_t stored_version;  /* PCX: 0 to 5; Snapshot: 0 */
    uint32_t stored_encoding; /* PCX: 1 run-length, 0 raw; Snapshot: 0 */
    uint32_t stored_planes;
    uint32_t stored_bits_per_plane;
    uint32_t stored_bytes_per_line;     /* of one plane */
    int32_t stored_dpi_x, stored_dpi_y; /* the words as stored, signed */
    uint64_t stored_offset;             /* where the header starts in the file */

    /* Problems, in the words of the pcxconv tool; the strings belong to the
     * document and stay valid until pcxpages_get_page_info is asked again for
     * this page, or pcxpages_close.  `problem` is "" or one sentence: why
     * the page holds no picture ("the image cannot be read: its header is
     * cut short after 4 of 128 bytes"), its truncation ("truncated: 27 of
     * 61 lines whole", "truncated: the file holds at most 1 of its 61
     * lines") or a limit ("stopped: page 1 has 40000 x 40000 pixels, ...").
     * `warnings` is "" or sentences separated by "\n" (lines stored raw
     * decoded as run-length data, a palette shorter than its pixels). */
    const char *problem;
    const char *warnings;

    int truncation;      /* a pcxpages_truncation */
    uint32_t whole_rows; /* rows whole so far known: `height` for PCXPAGES_WHOLE */
} pcxpages_page_info;

/*
 * [a document] Page `page` (from 0) into *info, from its headers, without
 * decoding a row; a page's rows read since tell more about its truncation
 * and its palette.  Answers PCXPAGES_OK; PCXPAGES_ERROR_UNREADABLE or
 * PCXPAGES_ERROR_LIMIT with *info filled (layout NONE for the one, the
 * page's size and layout for the other) and the reason in `problem`;
 * PCXPAGES_ERROR_NO_PAGE, PCXPAGES_ERROR_ARGUMENT (a null or too small
 * record) and the errors of the open without filling anything.
 */
PCXPAGES_API pcxpages_status pcxpages_get_page_info(pcxpages_document *document, int page, pcxpages_page_info *info);

/*
 * [a document] The colours the values of PCXPAGES_FORMAT_INDEXED8 stand
 * for: up to `capacity` entries of three bytes (red, green, blue) at `rgb`,
 * their count in *entries.  A palette page has 1 << bits_per_pixel of them,
 * those its palette gives first, then black; a grey page its levels from
 * black to white; a bilevel page black and white.  An RGB page has none
 * (*entries 0, PCXPAGES_ERROR_FORMAT).  `rgb` may be null with capacity 0
 * to learn the count.
 */
PCXPAGES_API pcxpages_status pcxpages_palette(pcxpages_document *document, int page, uint8_t *rgb, size_t capacity,
                                              uint32_t *entries);

/* ------------------------------------------------------------------------ */
/* Rows                                                                      */

/* The layouts rows are written in.  Every format serves every page layout
 * but where said. */
typedef enum pcxpages_format {
    /* 1 bit per pixel, most significant bit first, 1 = white, 0 = black,
     * as the file stores bilevel pixels; the bits behind a row's last pixel
     * are 0.  Bilevel pages only. */
    PCXPAGES_FORMAT_BITS1 = 1,
    /* One byte per pixel, 0 black to 255 white.  Bilevel and grey pages
     * only (a colour page has no one grey a caller would agree with). */
    PCXPAGES_FORMAT_GREY8 = 2,
    /* One byte per pixel, an index into pcxpages_palette's colours.  Not
     * for RGB pages. */
    PCXPAGES_FORMAT_INDEXED8 = 3,
    /* Red, green, blue. */
    PCXPAGES_FORMAT_RGB24 = 4,
    /* Red, green, blue, alpha 255. */
    PCXPAGES_FORMAT_RGBA32 = 5,
    /* Blue, green, red, alpha 255. */
    PCXPAGES_FORMAT_BGRA32 = 6
} pcxpages_format;

/* [any time] The bytes of one row of `width` pixels in `format`; 0 for an
 * unknown format. */
PCXPAGES_API size_t pcxpages_row_bytes(uint32_t width, pcxpages_format format);

/*
 * [a document] Rows y0 to y1 - 1 of page `page`, top to bottom: row y0 at
 * `buffer`, each next row `stride` bytes on (stride at least
 * pcxpages_row_bytes(width, format)); only each row's row bytes are
 * written.  0 <= y0 < y1 <= height.
 *
 * Any rows of any page in any order: rows read in order cost one pass of
 * decoding; a later page is found through the DCX directory, without
 * decoding the pages before it; an earlier row of the page goes back to
 * the nearest position the reader saved (at the page's start and every 64
 * rows of it), so a row costs at most 64 rows of decoding.
 *
 * Answers PCXPAGES_OK; PCXPAGES_TRUNCATED when some of the rows are not in
 * the file: from the first row that is not whole on, every row is filled
 * with 0 bytes in the file's own layout (black for bilevel, grey and RGB
 * pages, the palette's first colour for palette pages), as pcxconv writes
 * them; the row during which the input ended holds what was decoded of it.
 * PCXPAGES_ERROR_UNREADABLE, _LIMIT, _FORMAT, _NO_PAGE, _ARGUMENT and the
 * errors of the open write nothing.
 */
PCXPAGES_API pcxpages_status pcxpages_read_rows(pcxpages_document *document, int page, uint32_t y0, uint32_t y1,
                                                pcxpages_format format, void *buffer, size_t stride);

#ifdef __cplusplus
}
#endif

#endif /* PCXFILTER_PAGES_H */
