/*
 * host.c: the smallest host of the filter module, in C.  It loads the
 * module, looks up VwGetRtns, reads the first section of a PCX file through
 * the routine table and prints what it received.
 *
 *   cc -std=c11 $(pkg-config --cflags pcxfilter) host.c -ldl -o host
 *   ./host ./libpcxfilter.so image.pcx
 */
#include <dlfcn.h>
#include <stdio.h>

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

/* The output routines; the first user value is the host's line counter. */
static void VW_CALL OnHeader(const BitmapHeader *header, void *user1, void *user2) {
    (void)user1, (void)user2;
    printf("%d x %d, %u bits per pixel, kind %u\n", (int)header->imageWidth, (int)header->imageHeight,
           (unsigned)header->bitsPerPixel, (unsigned)header->kind);
}
static void VW_CALL OnScanLine(const uint8_t *line, void *user1, void *user2) {
    (void)line, (void)user2;
    ++*(int *)user1;
}
/* Go on after each line; stop when the section (or the file) ends. */
static uint32_t VW_CALL OnBreak(uint32_t code, uint32_t zero, void *user1, void *user2) {
    (void)zero, (void)user1, (void)user2;
    return code == BreakLine ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODULE FILE.pcx\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW);
    VwGetRtnsFn getRtns = NULL;
    if (module != NULL)
        *(void **)&getRtns = dlsym(module, "VwGetRtns"); /* the POSIX way to a routine */
    StdioFile input = {{0}, fopen(argv[2], "rb")};
    if (getRtns == NULL || input.file == NULL) {
        fprintf(stderr, "cannot load %s or open %s\n", argv[1], argv[2]);
        return 1;
    }
    input.routines.fileRead = FileRead;
    input.routines.fileSeek = FileSeek;
    input.routines.fileTell = FileTell;
    input.routines.fileInfo = FileInfo;

    VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {0};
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

    int lines = 0;
    FilterInstance *instance = allocProc();
    LocalReader *reader = NULL;
    localUp(&input.routines, &reader, instance);
    setSoRtn(OutBitmapHeader, (VwRoutine)OnHeader, instance);
    setSoRtn(OutScanLine, (VwRoutine)OnScanLine, instance);
    setSoRtn(OutBreak, (VwRoutine)OnBreak, instance);
    setUser(&lines, NULL, instance);

    OpenInfo info = {0};
    streamOpen(reader, FileIdPcx, NULL, &info, instance);
    printf("%s: ", info.formatName);
    streamSection(reader, instance);
    streamRead(reader, instance);
    printf("%d lines\n", lines);

    HostFile *file = NULL;
    streamClose(reader, instance);
    localDown(reader, &file);
    freeProc(instance);
    fclose(input.file);
    dlclose(module);
    return 0;
}
