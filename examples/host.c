/*
 * host.c: a whole host of the filter module, in C.  It loads the module,
 * looks up VwGetRtns, tells the file's kind from its first bytes, reads
 * every section (a DCX file's pages) through the routine table and prints
 * what it received:
 *
 *   DCX
 *   page 1: 61 x 33, 4 bits per pixel, kind 8, 33 lines delivered, 33 whole
 *   page 2: 1728 x 2200, 1 bit per pixel, kind 4, 2200 lines delivered, 2200 whole
 *
 * Given a third argument OUT, it writes the pixels of page N to OUT-N.pbm
 * (a bilevel page), OUT-N.pgm (grey) or OUT-N.ppm (palette and RGB pages),
 * the files `pcxconv convert --format pnm` writes.
 *
 * A line is delivered when the module calls OutScanLine for it.  The line
 * during which the input ran out is delivered (its missing bytes filled)
 * but not whole, so a cut file has one whole line fewer than delivered;
 * pcxconv counts alike, and fills the lines never delivered as this host
 * does: white on bilevel and grey pages.  The exit status is 0 when every page was read whole, 1 when
 * the module or the file cannot be had, the file is of no kind the module
 * reads, a page cannot be read or is cut short, or an output cannot be
 * written, 2 for a usage error.
 *
 *   cc -std=c11 $(pkg-config --cflags pcxfilter) host.c -o host $(pkg-config --libs pcxfilter)
 *   ./host "$(pkg-config --variable=module pcxfilter)" image.dcx [OUT]
 *
 * On Windows, from the archive's folder (no library to link: the module is
 * loaded with LoadLibrary):
 *
 *   x86_64-w64-mingw32-gcc -std=c11 -Iinclude share/doc/pcxfilter/examples/host.c -o host.exe
 *   host.exe bin\pcxfilter.dll image.dcx
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <pcxfilter/host_interface.h>

/* Loading the module and finding VwGetRtns in it, the one name a host looks up. */
#if defined(_WIN32)
static void *OpenModule(const char *path) { return (void *)LoadLibraryA(path); }
static VwGetRtnsFn GetRtnsOf(void *module) {
    /* Through void (*)(void), the cast that stands for any routine. */
    return (VwGetRtnsFn)(void (*)(void))GetProcAddress((HMODULE)module, "VwGetRtns");
}
static void CloseModule(void *module) { FreeLibrary((HMODULE)module); }
static const char *ModuleError(void) {
    static char text[32];
    snprintf(text, sizeof text, "error %lu", (unsigned long)GetLastError());
    return text;
}
#else
static void *OpenModule(const char *path) { return dlopen(path, RTLD_NOW); }
static VwGetRtnsFn GetRtnsOf(void *module) {
    VwGetRtnsFn getRtns = NULL;
    *(void **)&getRtns = dlsym(module, "VwGetRtns"); /* the POSIX way to a routine */
    return getRtns;
}
static void CloseModule(void *module) { dlclose(module); }
static const char *ModuleError(void) { return dlerror(); }
#endif

/* The host's file object: a HostFile with a FILE * behind it. */
typedef struct {
    HostFile routines;
    FILE *file;
} StdioFile;

static int32_t VW_CALL FileRead(HostFile *self, void *dst, uint32_t want, uint32_t *got) {
    *got = (uint32_t)fread(dst, 1, want, ((StdioFile *)self)->file);
    return ferror(((StdioFile *)self)->file) ? -1 : 0;
}
static int32_t VW_CALL FileSeek(HostFile *self, uint32_t origin, int32_t offset) {
    /* From the start the offset is an unsigned position. */
    long target = origin == FileSeekStart ? (long)(uint32_t)offset : (long)offset;
    return fseek(((StdioFile *)self)->file, target, origin == FileSeekStart ? SEEK_SET : SEEK_END) == 0 ? 0 : -1;
}
static int32_t VW_CALL FileTell(HostFile *self, uint32_t *pos) {
    long position = ftell(((StdioFile *)self)->file);
    *pos = (uint32_t)position;
    return position < 0 ? -1 : 0;
}
/* Not 0 to FileInfo64: this file offers only the 32-bit routines. */
static int32_t VW_CALL FileInfo(HostFile *self, uint32_t request, uintptr_t zero) {
    (void)self, (void)request, (void)zero;
    return -1;
}

/* The file id the first bytes tell, 0 for none: a DCX file starts with
 * 0x3ADE68B1 (little-endian), a PCX header with the byte 10, an Ami Pro
 * Snapshot with "SS".  The C++ host kit tells them alike
 * (pcxhost::KindFromContent in <pcxfilter/hostkit/file_kind.h>). */
static uint16_t FileIdOfContent(const unsigned char *bytes, size_t count) {
    if (count >= 4 && bytes[0] == 0xB1 && bytes[1] == 0x68 && bytes[2] == 0xDE && bytes[3] == 0x3A)
        return FileIdDcx;
    if (count >= 1 && bytes[0] == 10)
        return FileIdPcx;
    if (count >= 2 && bytes[0] == 'S' && bytes[1] == 'S')
        return FileIdSnapshot;
    return 0;
}

/* A page's pixels going into a binary PBM, PGM or PPM file. */
typedef struct {
    FILE *file;          /* NULL when the page is not written */
    unsigned char *row;  /* one row of the file */
    size_t rowBytes;
    uint32_t rows;       /* written so far */
    int failed;          /* a write failed */
} Image;

/* What the output routines learn of one section; the first user value. */
typedef struct {
    BitmapHeader header; /* all zero until OutBitmapHeader */
    unsigned char palette[256][3];
    unsigned paletteEntries;
    unsigned aborts;     /* OutAbort: the image cannot be read */
    unsigned delivered;  /* OutScanLine calls */
    uint32_t lastBreak;  /* the code of the newest OutBreak */
    Image image;
} Page;

/* Whether the header announces pixels a host can show. */
static int Showable(const BitmapHeader *h) {
    if (h->imageWidth < 1 || h->imageHeight < 1)
        return 0;
    switch (h->kind) {
    case KindBilevel:
        return h->bitsPerPixel == 1;
    case KindGrey:
    case KindPalette:
        return h->bitsPerPixel == 1 || h->bitsPerPixel == 4 || h->bitsPerPixel == 8;
    case KindRgb24:
        return h->bitsPerPixel == 24;
    default:
        return 0;
    }
}

static unsigned PixelValue(const BitmapHeader *h, const uint8_t *line, uint32_t x) {
    if (h->bitsPerPixel == 1)
        return (line[x >> 3] >> (7 - (x & 7))) & 1u;
    if (h->bitsPerPixel == 4)
        return (x & 1) == 0 ? line[x >> 1] >> 4 : line[x >> 1] & 0x0Fu;
    return line[x];
}

/* One of the module's lines as a row of the file: a bilevel line's bits
 * inverted (PBM's 1 is black, the module's white) and those behind the last
 * pixel cleared; grey levels scaled to 0..255; palette entries (black for an
 * index the file gives no colour) or RGB as three bytes. */
static void RowOf(const Page *page, const uint8_t *line, unsigned char *row) {
    const BitmapHeader *h = &page->header;
    const uint32_t width = (uint32_t)h->imageWidth;
    if (h->kind == KindBilevel) {
        size_t bytes = (width + 7) / 8;
        for (size_t i = 0; i < bytes; ++i)
            row[i] = (unsigned char)~line[i];
        if (width % 8 != 0)
            row[bytes - 1] &= (unsigned char)(0xFF << (8 - width % 8));
    } else if (h->kind == KindGrey) {
        unsigned scale = 255 / ((1u << h->bitsPerPixel) - 1);
        for (uint32_t x = 0; x < width; ++x)
            row[x] = (unsigned char)(PixelValue(h, line, x) * scale);
    } else if (h->kind == KindPalette) {
        for (uint32_t x = 0; x < width; ++x) {
            unsigned index = PixelValue(h, line, x);
            memcpy(row + 3 * (size_t)x, page->palette[index], 3);
        }
    } else {
        memcpy(row, line, 3 * (size_t)width);
    }
}

static void WriteRow(Page *page, const uint8_t *line) {
    Image *image = &page->image;
    if (image->file == NULL || image->rows >= (uint32_t)page->header.imageHeight)
        return;
    RowOf(page, line, image->row);
    if (fwrite(image->row, 1, image->rowBytes, image->file) != image->rowBytes)
        image->failed = 1;
    ++image->rows;
}

/* A row for a line never delivered: paper (white) on bilevel and grey
 * pages, zero bytes on the others (black, or a palette's first colour). */
static void WriteBlankRow(Page *page) {
    static uint8_t row[3 * 32768];
    const uint32_t kind = page->header.kind;
    memset(row, kind == KindBilevel || kind == KindGrey ? 0xFF : 0x00, sizeof row);
    WriteRow(page, row);
}

static void VW_CALL OnAbort(uint32_t code, void *user1, void *user2) {
    (void)code, (void)user2;
    ++((Page *)user1)->aborts;
}
static void VW_CALL OnHeader(const BitmapHeader *header, void *user1, void *user2) {
    (void)user2;
    ((Page *)user1)->header = *header; /* valid during the call only */
}
static void VW_CALL OnPaletteEntry(uint32_t red, uint32_t green, uint32_t blue, void *user1, void *user2) {
    Page *page = (Page *)user1;
    (void)user2;
    if (page->paletteEntries < 256) {
        unsigned char *entry = page->palette[page->paletteEntries++];
        entry[0] = (unsigned char)red, entry[1] = (unsigned char)green, entry[2] = (unsigned char)blue;
    }
}
static void VW_CALL OnScanLine(const uint8_t *line, void *user1, void *user2) {
    Page *page = (Page *)user1;
    (void)user2;
    ++page->delivered;
    WriteRow(page, line); /* the line is valid during the call only */
}
/* Go on after each line; stop when the section (or the file) ends. */
static uint32_t VW_CALL OnBreak(uint32_t code, uint32_t zero, void *user1, void *user2) {
    (void)zero, (void)user2;
    ((Page *)user1)->lastBreak = code;
    return code == BreakLine ? 0 : 1;
}

/* The module's routines, taken from the table VwGetRtns filled. */
typedef struct {
    VwAllocProcFn allocProc;
    VwFreeProcFn freeProc;
    VwLocalUpFn localUp;
    VwLocalDownFn localDown;
    VwSetSoRtnFn setSoRtn;
    VwSetUserFn setUser;
    VwGetDataFn getData;
    VwStreamOpenFn streamOpen;
    VwStreamFn streamSection, streamRead, streamClose;
} Routines;

static Routines RoutinesOf(VwGetRtnsFn getRtns) {
    VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {0};
    getRtns(table, VW_INTERFACE_VERSION);
    Routines r;
    r.allocProc = (VwAllocProcFn)table[VwSlotAllocProc];
    r.freeProc = (VwFreeProcFn)table[VwSlotFreeProc];
    r.localUp = (VwLocalUpFn)table[VwSlotLocalUp];
    r.localDown = (VwLocalDownFn)table[VwSlotLocalDown];
    r.setSoRtn = (VwSetSoRtnFn)table[VwSlotSetSoRtn];
    r.setUser = (VwSetUserFn)table[VwSlotSetUser];
    r.getData = (VwGetDataFn)table[VwSlotGetData];
    r.streamOpen = (VwStreamOpenFn)table[VwSlotStreamOpen];
    r.streamSection = (VwStreamFn)table[VwSlotStreamSection];
    r.streamRead = (VwStreamFn)table[VwSlotStreamRead];
    r.streamClose = (VwStreamFn)table[VwSlotStreamClose];
    return r;
}

/* Opens OUT-N.pbm, .pgm or .ppm for a showable page and writes its header;
 * 0 when it cannot, with the reason on standard error. */
static int BeginImage(Page *page, const char *out, int number, char *name, size_t nameSize) {
    const BitmapHeader *h = &page->header;
    const uint32_t width = (uint32_t)h->imageWidth;
    const char *magic = h->kind == KindBilevel ? "P4" : h->kind == KindGrey ? "P5" : "P6";
    const char *extension = h->kind == KindBilevel ? "pbm" : h->kind == KindGrey ? "pgm" : "ppm";
    Image *image = &page->image;
    image->rowBytes = h->kind == KindBilevel ? (width + 7) / 8 : h->kind == KindGrey ? width : 3 * (size_t)width;
    snprintf(name, nameSize, "%s-%d.%s", out, number, extension);
    image->row = malloc(image->rowBytes);
    image->file = image->row != NULL ? fopen(name, "wb") : NULL;
    if (image->file == NULL) {
        fprintf(stderr, "host: %s: %s\n", name, image->row != NULL ? strerror(errno) : "no memory");
        free(image->row);
        image->row = NULL;
        return 0;
    }
    fprintf(image->file, "%s\n%u %u\n%s", magic, (unsigned)width, (unsigned)h->imageHeight,
            h->kind == KindBilevel ? "" : "255\n");
    return 1;
}

/* Closes the page's file, every row in it: 0 when it could not be written. */
static int FinishImage(Page *page, const char *name) {
    Image *image = &page->image;
    if (image->file == NULL)
        return 1;
    while (image->rows < (uint32_t)page->header.imageHeight && !image->failed)
        WriteBlankRow(page); /* the lines after the input ran out */
    int written = !image->failed && fclose(image->file) == 0;
    if (!written)
        fprintf(stderr, "host: %s: %s\n", name, strerror(errno));
    free(image->row);
    image->file = NULL;
    image->row = NULL;
    return written;
}

/* Reads one section and prints it, writing its pixels when `out` is given;
 * 0 when it was read whole, else 1 with the reason on standard error. */
static int ReadSection(const Routines *r, LocalReader *reader, FilterInstance *instance, Page *page,
                       const char *path, const char *out, int number) {
    SaveBlock block;
    char name[4096] = "";
    r->streamSection(reader, instance); /* header, palette */
    const BitmapHeader *header = &page->header;
    int writeFailed = 0;
    if (out != NULL && page->aborts == 0 && Showable(header))
        writeFailed = !BeginImage(page, out, number, name, sizeof name);
    do
        r->streamRead(reader, instance); /* lines and breaks */
    while (page->lastBreak == BreakLine);
    r->getData(&block, instance);

    if (page->aborts > 0 || !Showable(header)) {
        if (page->image.file != NULL) {
            fclose(page->image.file); /* an image that cannot be read is shown nowhere */
            remove(name);
            free(page->image.row);
        }
        printf("page %d: unreadable\n", number);
        fprintf(stderr, "host: %s: page %d: the image cannot be read\n", path, number);
        return 1;
    }
    writeFailed |= !FinishImage(page, name);
    /* The line during which the input ran out is not whole. */
    unsigned whole = page->delivered - (block.endOfInput && page->delivered > 0 ? 1 : 0);
    printf("page %d: %d x %d, %u bit%s per pixel, kind %u, %u lines delivered, %u whole\n", number,
           (int)header->imageWidth, (int)header->imageHeight, (unsigned)header->bitsPerPixel,
           header->bitsPerPixel == 1 ? "" : "s", (unsigned)header->kind, page->delivered, whole);
    if (whole < (unsigned)header->imageHeight) {
        fprintf(stderr, "host: %s: page %d: truncated: %u of %d lines whole\n", path, number, whole,
                (int)header->imageHeight);
        return 1;
    }
    return writeFailed;
}

/* Reads every section of the file; 0 when each was read whole. */
static int ReadAllSections(const Routines *r, StdioFile *input, uint16_t fileId, const char *path,
                           const char *out) {
    FilterInstance *instance = r->allocProc();
    LocalReader *reader = NULL;
    if (instance != NULL)
        r->localUp(&input->routines, &reader, instance);
    if (reader == NULL) {
        fprintf(stderr, "host: %s: no memory for the module's instance\n", path);
        r->freeProc(instance);
        return 1;
    }
    static Page page; /* a palette of 256 entries: not on the stack */
    r->setSoRtn(OutAbort, (VwRoutine)OnAbort, instance); /* after VwLocalUp, which resets them */
    r->setSoRtn(OutBitmapHeader, (VwRoutine)OnHeader, instance);
    r->setSoRtn(OutPaletteEntry, (VwRoutine)OnPaletteEntry, instance);
    r->setSoRtn(OutScanLine, (VwRoutine)OnScanLine, instance);
    r->setSoRtn(OutBreak, (VwRoutine)OnBreak, instance);
    r->setUser(&page, NULL, instance);

    OpenInfo info = {0};
    r->streamOpen(reader, fileId, NULL, &info, instance);
    printf("%s\n", info.formatName);
    int failed = 0, number = 0;
    do {
        memset(&page, 0, sizeof page);
        failed |= ReadSection(r, reader, instance, &page, path, out, ++number);
    } while (page.lastBreak == BreakSection); /* a further section is known */

    HostFile *file = NULL;
    r->streamClose(reader, instance);
    r->localDown(reader, &file);
    r->freeProc(instance);
    return failed;
}

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s MODULE FILE [OUT]\n", argv[0]);
        return 2;
    }
    void *module = OpenModule(argv[1]);
    VwGetRtnsFn getRtns = module != NULL ? GetRtnsOf(module) : NULL;
    if (getRtns == NULL) {
        fprintf(stderr, "host: cannot load the module %s: %s\n", argv[1], ModuleError());
        return 1;
    }
    StdioFile input = {{0}, fopen(argv[2], "rb")};
    unsigned char first[4];
    size_t count = input.file != NULL ? fread(first, 1, sizeof first, input.file) : 0;
    if (input.file == NULL || ferror(input.file) || fseek(input.file, 0, SEEK_SET) != 0) {
        fprintf(stderr, "host: %s: %s\n", argv[2], strerror(errno));
        return 1;
    }
    input.routines.fileRead = FileRead;
    input.routines.fileSeek = FileSeek;
    input.routines.fileTell = FileTell;
    input.routines.fileInfo = FileInfo;

    int failed = 1;
    uint16_t fileId = FileIdOfContent(first, count);
    if (fileId == 0) {
        fprintf(stderr, "host: %s: not a PCX, DCX or Ami Pro Snapshot file\n", argv[2]);
    } else {
        Routines routines = RoutinesOf(getRtns);
        failed = ReadAllSections(&routines, &input, fileId, argv[2], argc == 4 ? argv[3] : NULL);
    }
    fclose(input.file);
    CloseModule(module);
    return failed;
}
