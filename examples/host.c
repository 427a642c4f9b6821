/*
 * host.c: a whole host of the filter module, in C.  It loads the module,
 * looks up VwGetRtns, tells the file's kind from its first bytes, reads
 * every section (a DCX file's pages) through the routine table and prints
 * what it received:
 *
 *   DCX
 *   page 1: 61 x 33, 4 bits per pixel, kind 8, 33 lines delivered, 33 whole
 *   page 2: ...
 *
 * A line is delivered when the module calls OutScanLine for it.  The line
 * during which the input ran out is delivered (its missing bytes filled)
 * but not whole, so a cut file has one whole line fewer than delivered;
 * pcxconv counts alike.  The exit status is 0 when every page was read
 * whole, 1 when the module or the file cannot be had, the file is of no kind
 * the module reads, or a page cannot be read or is cut short, 2 for a usage
 * error.
 *
 *   cc -std=c11 $(pkg-config --cflags pcxfilter) host.c -o host $(pkg-config --libs pcxfilter)
 *   ./host "$(pkg-config --variable=module pcxfilter)" image.dcx
 */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <pcxfilter/host_interface.h>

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

/* What the output routines learn of one section; the first user value. */
typedef struct {
    BitmapHeader header; /* all zero until OutBitmapHeader */
    unsigned aborts;     /* OutAbort: the image cannot be read */
    unsigned delivered;  /* OutScanLine calls */
    uint32_t lastBreak;  /* the code of the newest OutBreak */
} Page;

static void VW_CALL OnAbort(uint32_t code, void *user1, void *user2) {
    (void)code, (void)user2;
    ++((Page *)user1)->aborts;
}
static void VW_CALL OnHeader(const BitmapHeader *header, void *user1, void *user2) {
    (void)user2;
    ((Page *)user1)->header = *header; /* valid during the call only */
}
static void VW_CALL OnScanLine(const uint8_t *line, void *user1, void *user2) {
    (void)line, (void)user2;
    ++((Page *)user1)->delivered;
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

/* Reads one section and prints it; 0 when it was read whole, else 1 with
 * the reason on standard error. */
static int ReadSection(const Routines *r, LocalReader *reader, FilterInstance *instance, Page *page,
                       const char *path, int number) {
    SaveBlock block;
    r->streamSection(reader, instance); /* header, palette */
    do
        r->streamRead(reader, instance); /* lines and breaks */
    while (page->lastBreak == BreakLine);
    r->getData(&block, instance);

    const BitmapHeader *header = &page->header;
    if (page->aborts > 0 || header->kind == 0 || header->imageWidth < 1 || header->imageHeight < 1) {
        printf("page %d: unreadable\n", number);
        fprintf(stderr, "host: %s: page %d: the image cannot be read\n", path, number);
        return 1;
    }
    /* The line during which the input ran out is not whole. */
    unsigned whole = page->delivered - (block.endOfInput && page->delivered > 0 ? 1 : 0);
    printf("page %d: %d x %d, %u bits per pixel, kind %u, %u lines delivered, %u whole\n", number,
           (int)header->imageWidth, (int)header->imageHeight, (unsigned)header->bitsPerPixel,
           (unsigned)header->kind, page->delivered, whole);
    if (whole < (unsigned)header->imageHeight) {
        fprintf(stderr, "host: %s: page %d: truncated: %u of %d lines whole\n", path, number, whole,
                (int)header->imageHeight);
        return 1;
    }
    return 0;
}

/* Reads every section of the file; 0 when each was read whole. */
static int ReadFile(const Routines *r, StdioFile *input, uint16_t fileId, const char *path) {
    FilterInstance *instance = r->allocProc();
    LocalReader *reader = NULL;
    if (instance != NULL)
        r->localUp(&input->routines, &reader, instance);
    if (reader == NULL) {
        fprintf(stderr, "host: %s: no memory for the module's instance\n", path);
        r->freeProc(instance);
        return 1;
    }
    Page page;
    r->setSoRtn(OutAbort, (VwRoutine)OnAbort, instance); /* after VwLocalUp, which resets them */
    r->setSoRtn(OutBitmapHeader, (VwRoutine)OnHeader, instance);
    r->setSoRtn(OutScanLine, (VwRoutine)OnScanLine, instance);
    r->setSoRtn(OutBreak, (VwRoutine)OnBreak, instance);
    r->setUser(&page, NULL, instance);

    OpenInfo info = {0};
    r->streamOpen(reader, fileId, NULL, &info, instance);
    printf("%s\n", info.formatName);
    int failed = 0, number = 0;
    do {
        memset(&page, 0, sizeof page);
        failed |= ReadSection(r, reader, instance, &page, path, ++number);
    } while (page.lastBreak == BreakSection); /* a further section is known */

    HostFile *file = NULL;
    r->streamClose(reader, instance);
    r->localDown(reader, &file);
    r->freeProc(instance);
    return failed;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODULE FILE\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW); /* LoadLibrary on Windows */
    VwGetRtnsFn getRtns = NULL;
    if (module != NULL)
        *(void **)&getRtns = dlsym(module, "VwGetRtns"); /* the POSIX way to a routine */
    if (getRtns == NULL) {
        fprintf(stderr, "host: cannot load the module %s: %s\n", argv[1], dlerror());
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
        failed = ReadFile(&routines, &input, fileId, argv[2]);
    }
    fclose(input.file);
    dlclose(module);
    return failed;
}
