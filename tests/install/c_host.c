/*
 * A C host built against an installed pcxfilter: loads the module with
 * dlopen, finds VwGetRtns, reads one image through a HostFile over a stdio
 * stream and prints each page's size and line count.
 *
 *   c_host IMAGE FILE_ID
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "host/host_interface.h"

/* The HostFile routines find their stream behind the record. */
typedef struct StdioFile {
    /* Must stay the first member: a pointer to the record is then also a pointer to the whole
       StdioFile, which the cast in StreamOf relies on. */
    HostFile base;
    FILE *stream;
} StdioFile;

static FILE *StreamOf(HostFile *file) { return ((StdioFile *)file)->stream; }

/* A short read at the end of the file is no error: it returns 0 and got holds the smaller count.
   Only a stream error gives -1. */
static int32_t FileRead(HostFile *file, void *dst, uint32_t want, uint32_t *got) {
    *got = (uint32_t)fread(dst, 1, want, StreamOf(file));
    return ferror(StreamOf(file)) ? -1 : 0;
}

static int32_t FileSeek(HostFile *file, uint32_t origin, int32_t offset) {
    /* From the start the offset is an unsigned position. */
    long position = origin == FileSeekStart ? (long)(uint32_t)offset : (long)offset;
    return fseek(StreamOf(file), position, origin == FileSeekStart ? SEEK_SET : SEEK_END) == 0 ? 0 : -1;
}

static int32_t FileTell(HostFile *file, uint32_t *pos) {
    /* On failure pos receives the cast of -1, so only the return value tells whether the position
       is valid. */
    long position = ftell(StreamOf(file));
    *pos = (uint32_t)position;
    return position < 0 ? -1 : 0;
}

/* No 64-bit routines: every request is refused. */
static int32_t FileInfo(HostFile *file, uint32_t request, uintptr_t zero) {
    (void)file, (void)request, (void)zero;
    return -1;
}

/* What the callbacks gather for main, reached through user1. OnHeader renews the header and the
   line count but leaves lastBreak alone. */
typedef struct Page {
    BitmapHeader header;
    uint32_t lines;
    uint32_t lastBreak;
} Page;

/* Copies the header because main prints it after this call has returned, and restarts the count so
   that one Page serves each page in turn. */
static void VW_CALL OnHeader(const BitmapHeader *header, void *user1, void *user2) {
    (void)user2;
    ((Page *)user1)->header = *header;
    ((Page *)user1)->lines = 0;
}

static void VW_CALL OnScanLine(const uint8_t *line, void *user1, void *user2) {
    (void)line, (void)user2;
    ((Page *)user1)->lines++;
}

static uint32_t VW_CALL OnBreak(uint32_t code, uint32_t zero, void *user1, void *user2) {
    (void)zero, (void)user2;
    ((Page *)user1)->lastBreak = code;
    /* Only the end of a line returns 0. The code itself is kept for main, whose loop depends on
       it. */
    return code == BreakLine ? 0 : 1;
}

/* The table has one function type for all callbacks. C allows this cast as long as the function is
   called through its real type again. */
#define ROUTINE(f) ((VwRoutine)(f))

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: c_host IMAGE FILE_ID\n");
        return 2;
    }
    /* RTLD_NOW resolves the module's functions at once, so a missing one is reported here and not
       in the middle of a page. */
    void *library = dlopen(PCXFILTER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "c_host: %s\n", dlerror());
        return 1;
    }
    /* ISO C has no conversion from an object pointer to a function pointer, so the result of dlsym
       is stored through a void pointer, the usual POSIX idiom. */
    VwGetRtnsFn getRtns;
    *(void **)&getRtns = dlsym(library, "VwGetRtns");
    StdioFile file = {{0}, fopen(argv[1], "rb")};
    if (getRtns == NULL || file.stream == NULL) {
        fprintf(stderr, "c_host: cannot use %s with %s\n", PCXFILTER_MODULE_PATH, argv[1]);
        return 1;
    }
    file.base.fileRead = FileRead;
    file.base.fileSeek = FileSeek;
    file.base.fileTell = FileTell;
    file.base.fileInfo = FileInfo;

    VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {0};
    /* Fills the table, so it has to run before the slots are read below. */
    getRtns(table, VW_INTERFACE_VERSION);
    VwAllocProcFn allocProc = (VwAllocProcFn)table[VwSlotAllocProc];
    VwLocalUpFn localUp = (VwLocalUpFn)table[VwSlotLocalUp];
    VwSetSoRtnFn setSoRtn = (VwSetSoRtnFn)table[VwSlotSetSoRtn];
    VwSetUserFn setUser = (VwSetUserFn)table[VwSlotSetUser];
    VwStreamOpenFn streamOpen = (VwStreamOpenFn)table[VwSlotStreamOpen];
    VwStreamFn streamSection = (VwStreamFn)table[VwSlotStreamSection];
    VwStreamFn streamRead = (VwStreamFn)table[VwSlotStreamRead];
    VwStreamFn streamClose = (VwStreamFn)table[VwSlotStreamClose];
    VwLocalDownFn localDown = (VwLocalDownFn)table[VwSlotLocalDown];
    VwFreeProcFn freeProc = (VwFreeProcFn)table[VwSlotFreeProc];

    FilterInstance *instance = allocProc();
    LocalReader *reader = NULL;
    if (instance == NULL)
        return 1;
    localUp(&file.base, &reader, instance);
    Page page = {{0}, 0, 0};
    /* The module hands this address back as user1 in each callback, so page must outlive the
       reading. It is set, like the callbacks, before the stream is opened. */
    setUser(&page, NULL, instance);
    setSoRtn(OutBitmapHeader, ROUTINE(OnHeader), instance);
    setSoRtn(OutScanLine, ROUTINE(OnScanLine), instance);
    setSoRtn(OutBreak, ROUTINE(OnBreak), instance);

    OpenInfo info = {0};
    streamOpen(reader, (uint16_t)atoi(argv[2]), NULL, &info, instance);
    printf("%s\n", info.formatName);
    int number = 1;
    /* Reads at least one section. OnBreak leaves the last code in page, and BreakSection there
       means that another page follows. */
    do {
        streamSection(reader, instance);
        streamRead(reader, instance);
        printf("page %d: %dx%d, %u bits per pixel, %u lines\n", number++, (int)page.header.imageWidth,
               (int)page.header.imageHeight, (unsigned)page.header.bitsPerPixel, (unsigned)page.lines);
    } while (page.lastBreak == BreakSection);

    HostFile *returned = NULL;
    /* Takes things down in reverse order: the stream, the reader, then the instance. The stdio
       stream closes only after them, since the module reads through it, and the library goes last
       because these function pointers lead into it. */
    streamClose(reader, instance);
    localDown(reader, &returned);
    freeProc(instance);
    fclose(file.stream);
    dlclose(library);
    return 0;
}
