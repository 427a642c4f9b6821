/*
 * host_interface.h - the records, numbers and call forms shared between the
 * PCX filter module and the host that loads it.
 *
 * The module reads PCX images, DCX multi-page files and "Ami Pro Snapshot"
 * images.  It owns no file and produces no output of its own: it reads through
 * a HostFile that the host hands in and reports everything through output
 * routines that the host registers by number.
 *
 * This header is plain C (C99 and later) and C++.  Every record has a fixed
 * little-endian layout, pinned below with static assertions.
 *
 * A host's life with the module, in the order the module relies on:
 *
 *   VwGetRtns        fill the host's routine table (the only name a host
 *                    needs to look up in the module)
 *   VwAllocProc      create a FilterInstance
 *   VwLocalUp        wrap the host's HostFile in a LocalReader; resets every
 *                    output routine to SODummy
 *   VwSetSoRtn ...   register output routines; VwSetUser stores user values
 *   VwStreamOpen     start a stream of one file kind; names the format
 *   per section:     VwStreamSection, then VwStreamRead as often as wanted;
 *                    VwStreamTell + VwGetData save a position, VwSetData +
 *                    VwStreamSeek return to it
 *   VwStreamClose, VwLocalDown, VwFreeProc
 *
 * State tags used below:
 *   [any time]           no precondition
 *   [after VwAllocProc]  needs an instance
 *   [after VwLocalUp]    needs the instance's output routines reset
 *   [after VwStreamOpen] needs an opened stream
 *
 * One instance is driven by one thread at a time; different instances are
 * independent and may be used on different threads at once.  Output routines
 * are called synchronously on the thread that called the entry routine.
 * Nothing is thrown across this boundary.
 *
 * Calling back into the module from the host's own routines:
 *   - From an output routine, any entry routine may be called on the same
 *     instance (VwStreamTell and VwGetData inside OutBreak give the position
 *     of the next line; VwStreamClose there ends the delivery of lines).
 *   - From a HostFile routine, and from OutAbort while a header is being
 *     read, the module is in the middle of work it goes on with when the
 *     routine returns.  There VwStreamOpen, VwStreamSection, VwStreamRead,
 *     VwStreamSeek, VwStreamClose, VwSetData and VwFreeProc on that instance
 *     do nothing and return 0; call them once the entry routine has returned.
 *   - VwLocalDown on a reader that a VwStreamSection, VwStreamRead or
 *     VwStreamSeek in progress reads through does nothing and returns 0.
 *
 * A routine given a null pointer where it needs a record (the table, the
 * instance, the OpenInfo, the save block's area, the answer area, the place
 * for the reader or the file) does nothing and answers 0.
 */
#ifndef PCXFILTER_HOST_INTERFACE_H
#define PCXFILTER_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VW_CALL __cdecl
#else
#define VW_CALL
#endif

/* The module marks its exported routines; to a host the mark is empty. */
#if defined(PCXFILTER_BUILD) && !defined(_WIN32)
#define VW_ENTRY __attribute__((visibility("default")))
#else
#define VW_ENTRY
#endif

#ifdef __cplusplus
#define VW_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define VW_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ------------------------------------------------------------------------ */
/* Handles                                                                   */

/* All state of one filter.  Created by VwAllocProc, released by VwFreeProc;
 * owned by the host in between.  Opaque except for its leading SaveBlock,
 * which the host reaches only through VwGetData and VwSetData. */
typedef struct FilterInstance FilterInstance;

/* The module's buffered reader over one HostFile.  Created by VwLocalUp,
 * destroyed by VwLocalDown; the host keeps the address and hands it back as
 * the first argument of every stream routine. */
typedef struct LocalReader LocalReader;

/* The generic routine pointer of the two routine tables.  Each slot is
 * called through its own call form, given below. */
typedef void(VW_CALL *VwRoutine)(void);

/* ------------------------------------------------------------------------ */
/* Numbers                                                                   */

/* The interface version a host of this header passes to VwGetRtns. */
#define VW_INTERFACE_VERSION 30u

/* File ids: the host has identified the file and names its kind. */
enum VwFileId {
    FileIdPcx = 1502,
    FileIdDcx = 1539,
    FileIdSnapshot = 5002
};

/* Break codes, passed to OutBreak after every line step. */
enum VwBreakCode {
    BreakEnd = 2,     /* the section's last line; no further section known */
    BreakSection = 3, /* the section's last line; a further section is known */
    BreakLine = 8     /* a line step; the section has further lines */
};

/* The section kind passed to OutSectionKind: always a bitmap. */
enum { SectionKindBitmap = 4 };

/* The abort code passed to OutAbort: the image cannot be read. */
enum { AbortBadImage = 9 };

/* BitmapHeader.kind: exactly one of these for a loaded section, 0 for a
 * rejected header. */
enum VwImageKind {
    KindGrey = 2,
    KindBilevel = 4,
    KindPalette = 8,
    KindRgb24 = 16
};

/* HostFile request numbers and seek origins used by the module. */
enum { FileInfo64 = 24 };
enum { FileSeekStart = 0, FileSeekEnd = 2 };

/* Host-wide option read once per reader: the read buffer's size in
 * kilobytes (2 when the host has no answer). */
enum { OptionReadBufferKb = 112 };

/* ------------------------------------------------------------------------ */
/* The host's file object                                                    */

/*
 * HostFile: a record of routine pointers, slot n at byte 8n, each routine
 * taking the record's own address first.  The host may append fields of its
 * own behind slot 8 (the module never looks there).  The module never owns
 * the record: it borrows it from VwLocalUp to VwLocalDown.
 *
 * Positions are byte offsets from the start of the input.  The module keeps
 * 32-bit positions unsigned, so for FileSeekStart the 32-bit offset is a
 * position from 0 to 4 GiB - 1 and the host reads it as unsigned.
 */
typedef struct HostFile HostFile;
struct HostFile {
    VwRoutine slot0; /* not used by the module */

    /* Slot 1.  Read up to `want` bytes at the current position into `dst`
     * (valid for `want` bytes during the call) and store the count read in
     * *got.  A short count is not a failure.  Result 0 for success. */
    int32_t(VW_CALL *fileRead)(HostFile *file, void *dst, uint32_t want, uint32_t *got);

    VwRoutine slot2; /* not used by the module */

    /* Slot 3.  Move to `offset` from `origin` (FileSeekStart or FileSeekEnd;
     * the module passes no other).  Result 0 for success. */
    int32_t(VW_CALL *fileSeek)(HostFile *file, uint32_t origin, int32_t offset);

    /* Slot 4.  Store the current position in *pos.  Result 0 for success. */
    int32_t(VW_CALL *fileTell)(HostFile *file, uint32_t *pos);

    /* Slot 5.  Answer an information request.  The module asks only
     * FileInfo64, with `zero` 0; the answer 0 allows slots 7 and 8. */
    int32_t(VW_CALL *fileInfo)(HostFile *file, uint32_t request, uintptr_t zero);

    VwRoutine slot6; /* not used by the module */

    /* Slot 7, may be null.  Move to the 64-bit `offset` from FileSeekStart
     * (the only origin the module passes).  Result 0 for success. */
    int32_t(VW_CALL *fileSeek64)(HostFile *file, uint32_t origin, int64_t offset);

    /* Slot 8, may be null.  Store the current position in *pos.  The module
     * sets *pos to 0 first and does not examine the result. */
    int32_t(VW_CALL *fileTell64)(HostFile *file, int64_t *pos);
};

/* ------------------------------------------------------------------------ */
/* Records                                                                   */

/*
 * SaveBlock: the 12 leading bytes of a FilterInstance.  VwStreamTell then
 * VwGetData save a line's position; VwSetData then VwStreamSeek return to it.
 *
 * The seek reports no header: the host reads on by the one it holds for the
 * block's section (while reading on past a section's end, still that one's).
 * A section the seek loads again hands lines over only if its header was
 * read whole and, where this stream reported it, has the layout reported
 * (width, height, bits per pixel, kind); another section, only while no
 * header this stream reported was cut short.  Otherwise its lines are only
 * counted and the next VwStreamSection reports it afresh.  That a block
 * restored on a fresh stream comes from this file, unchanged, is the host's
 * to ensure.
 */
typedef struct SaveBlock {
    uint32_t savedPosition; /* input position recorded by VwStreamTell */
    uint16_t lineIndex;     /* lines of the current section counted so far */
    int16_t sectionIndex;   /* the current section (DCX page), from 0 */
    uint32_t endOfInput;    /* 1 once a read met the end of the input */
} SaveBlock;

/*
 * BitmapHeader: describes one section.  Handed to OutBitmapHeader by
 * address; valid during that call only (the module reuses the storage for the
 * next section).  A scan line of the section holds at least
 * ceil(imageWidth * bitsPerPixel / 8) bytes, laid out as follows:
 *   KindBilevel  1 bit per pixel, most significant bit first, 1 = white
 *   KindGrey     bitsPerPixel grey levels per pixel
 *   KindPalette  indexes into the delivered palette; 4-bit pixels take the
 *                high nibble first
 *   KindRgb24    three bytes per pixel: red, green, blue
 */
typedef struct BitmapHeader {
    uint32_t recordSize;   /* 52 */
    uint32_t kind;         /* a VwImageKind, 0 for a rejected header */
    int32_t imageWidth;    /* pixels per line */
    int32_t imageHeight;   /* lines */
    int32_t widthRepeat;   /* imageWidth again */
    uint32_t constOneA;    /* 1 */
    uint32_t bitsPerPixel; /* 1, 4, 8 or 24 for a readable image */
    uint32_t constOneB;    /* 1 */
    uint8_t zeroBlock[8];  /* 0 */
    uint8_t zeroTail[12];  /* 0 */
} BitmapHeader;

/*
 * OpenInfo: the host's record, filled in part by VwStreamOpen.  The module
 * writes openKind, openVersion and, for a known file id, the format's name
 * with its zero byte (at most VW_FORMAT_NAME_MAX bytes).  It leaves hostArea
 * and every byte behind the name alone.
 */
#define VW_FORMAT_NAME_MAX 17
typedef struct OpenInfo {
    uint32_t openKind;    /* 4 */
    uint32_t openVersion; /* 0x30100 */
    uint8_t hostArea[16]; /* the host's, untouched */
    char formatName[40];  /* "PCX", "DCX" or "Ami Pro Snapshot" */
} OpenInfo;

VW_STATIC_ASSERT(sizeof(VwRoutine) == 8, "routine pointers are 8 bytes");
VW_STATIC_ASSERT(offsetof(HostFile, fileRead) == 8, "HostFile slot 1");
VW_STATIC_ASSERT(offsetof(HostFile, fileSeek) == 24, "HostFile slot 3");
VW_STATIC_ASSERT(offsetof(HostFile, fileTell) == 32, "HostFile slot 4");
VW_STATIC_ASSERT(offsetof(HostFile, fileInfo) == 40, "HostFile slot 5");
VW_STATIC_ASSERT(offsetof(HostFile, fileSeek64) == 56, "HostFile slot 7");
VW_STATIC_ASSERT(offsetof(HostFile, fileTell64) == 64, "HostFile slot 8");
VW_STATIC_ASSERT(sizeof(SaveBlock) == 12, "SaveBlock is 12 bytes");
VW_STATIC_ASSERT(offsetof(SaveBlock, lineIndex) == 4, "SaveBlock.lineIndex");
VW_STATIC_ASSERT(offsetof(SaveBlock, sectionIndex) == 6, "SaveBlock.sectionIndex");
VW_STATIC_ASSERT(offsetof(SaveBlock, endOfInput) == 8, "SaveBlock.endOfInput");
VW_STATIC_ASSERT(sizeof(BitmapHeader) == 52, "BitmapHeader is 52 bytes");
VW_STATIC_ASSERT(offsetof(BitmapHeader, kind) == 4, "BitmapHeader.kind");
VW_STATIC_ASSERT(offsetof(BitmapHeader, imageWidth) == 8, "BitmapHeader.imageWidth");
VW_STATIC_ASSERT(offsetof(BitmapHeader, imageHeight) == 12, "BitmapHeader.imageHeight");
VW_STATIC_ASSERT(offsetof(BitmapHeader, widthRepeat) == 16, "BitmapHeader.widthRepeat");
VW_STATIC_ASSERT(offsetof(BitmapHeader, constOneA) == 20, "BitmapHeader.constOneA");
VW_STATIC_ASSERT(offsetof(BitmapHeader, bitsPerPixel) == 24, "BitmapHeader.bitsPerPixel");
VW_STATIC_ASSERT(offsetof(BitmapHeader, constOneB) == 28, "BitmapHeader.constOneB");
VW_STATIC_ASSERT(offsetof(BitmapHeader, zeroBlock) == 32, "BitmapHeader.zeroBlock");
VW_STATIC_ASSERT(offsetof(BitmapHeader, zeroTail) == 40, "BitmapHeader.zeroTail");
VW_STATIC_ASSERT(offsetof(OpenInfo, openVersion) == 4, "OpenInfo.openVersion");
VW_STATIC_ASSERT(offsetof(OpenInfo, hostArea) == 8, "OpenInfo.hostArea");
VW_STATIC_ASSERT(offsetof(OpenInfo, formatName) == 24, "OpenInfo.formatName");

/* ------------------------------------------------------------------------ */
/* Output routines: registered by number with VwSetSoRtn                     */

/*
 * Settable numbers are 1 to 148 except 119 and 120; the module calls the
 * eight below.  Every call passes the instance's two user values last, as
 * VwSetUser stored them.  Until the host registers a number its slot holds
 * SODummy, which does nothing.  A number may be registered again at any time,
 * also from inside an output routine; the next call uses the newest routine.
 */
enum VwOutputRoutine {
    OutBreak = 5,
    OutSectionKind = 18,
    OutAbort = 20,
    OutBitmapHeader = 26,
    OutPaletteBegin = 27,
    OutPaletteEntry = 28,
    OutPaletteEnd = 29,
    OutScanLine = 30
};
#define VW_OUTPUT_ROUTINE_FIRST 1
#define VW_OUTPUT_ROUTINE_LAST 148

/* 5: after every line step, delivered or not.  `code` is a VwBreakCode,
 * `zero` is 0.  The low 16 bits of the answer decide: 0 reads on, anything
 * else makes VwStreamRead return.  A host that never registers OutBreak gets
 * one line step per VwStreamRead call. */
typedef uint32_t(VW_CALL *OutBreakFn)(uint32_t code, uint32_t zero, void *user1, void *user2);

/* 18: once per VwStreamSection, with SectionKindBitmap, 0, 0. */
typedef void(VW_CALL *OutSectionKindFn)(uint32_t kind, uint32_t zero1, uint32_t zero2,
                                        void *user1, void *user2);

/* 20: the image cannot be read (AbortBadImage).  The module carries on with
 * its ordinary steps when the routine returns; stopping is the host's affair. */
typedef void(VW_CALL *OutAbortFn)(uint32_t code, void *user1, void *user2);

/* 26: the section's header; `header` is valid during the call only. */
typedef void(VW_CALL *OutBitmapHeaderFn)(const BitmapHeader *header, void *user1, void *user2);

/* 27 and 29: bracket the palette of a KindPalette section; every begin is
 * followed by one end, also when no entry lies between them. */
typedef void(VW_CALL *OutPaletteBeginFn)(void *user1, void *user2);
typedef void(VW_CALL *OutPaletteEndFn)(void *user1, void *user2);

/* 28: one palette entry, in index order from 0; at most 256 per palette.
 * Only the low 8 bits of each component are defined. */
typedef void(VW_CALL *OutPaletteEntryFn)(uint32_t red, uint32_t green, uint32_t blue,
                                         void *user1, void *user2);

/* 30: one scan line, top to bottom; `line` is valid during the call only and
 * holds at least the bytes the section's BitmapHeader implies. */
typedef void(VW_CALL *OutScanLineFn)(const uint8_t *line, void *user1, void *user2);

/* ------------------------------------------------------------------------ */
/* The routine table filled by VwGetRtns                                     */

#define VW_ROUTINE_TABLE_SLOTS 36
enum VwRoutineSlot {
    VwSlotStreamOpen = 0,
    VwSlotStreamSection = 1,
    VwSlotStreamRead = 2,
    VwSlotStreamTell = 3,
    VwSlotStreamSeek = 4,
    VwSlotGetInfo = 5,
    VwSlotGetData = 6,
    VwSlotSetData = 7,
    VwSlotLocalUp = 8,
    VwSlotLocalDown = 9,
    VwSlotAllocProc = 10,
    VwSlotFreeProc = 11,
    VwSlotSetUser = 12,
    VwSlotSetSoRtn = 13,
    VwSlotStreamClose = 14,
    VwSlotDummy = 17,    /* SODummy */
    VwSlotDoSpecial = 18 /* version 19 and later */
};

/* ------------------------------------------------------------------------ */
/* Entry routines: call forms                                                */

/* [any time] Fill the host's table of VW_ROUTINE_TABLE_SLOTS pointers
 * according to `version`: slots 34 and 35 become null always; for a version
 * other than 0, slots 0 to 14 and 17 get the routines above and 15, 16 null;
 * from 19 slot 18 gets VwDoSpecial; from 23 slots 19 to 22 become null; from
 * 30 slots 23 to 33.  Slots whose condition does not hold keep the host's
 * values. */
typedef void(VW_CALL *VwGetRtnsFn)(VwRoutine *table, uint16_t version);

/* [any time] A new zero-filled instance, or null without memory.  The host
 * owns it until VwFreeProc. */
typedef FilterInstance *(VW_CALL *VwAllocProcFn)(void);

/* [after VwAllocProc] Release the instance record; call VwStreamClose and
 * VwLocalDown first, which release what the instance and reader hold. */
typedef void(VW_CALL *VwFreeProcFn)(FilterInstance *instance);

/* [after VwAllocProc] Store the two values passed last to every output
 * routine.  The module never looks at what they point to. */
typedef void(VW_CALL *VwSetUserFn)(void *user1, void *user2, FilterInstance *instance);

/* [any time] Write information item `item` (1 to 13) into `answer` and
 * return 1; return 0 and write nothing for any other item.  Items: 1 the
 * SaveBlock size (u16 12); 2 to 5 u16 184, 0, 400, 440; 6 the number of file
 * kinds (u16 3); 7 their ids (3 x u16: 1502, 5002, 1539); 8 the build date
 * ("Mmm dd yyyy" and a zero byte, 12 bytes); 9 the build time ("hh:mm:ss"
 * and a zero byte, 9 bytes); 10, 11 u16 0; 12 u32 0x12345678; 13 u32 0. */
typedef int32_t(VW_CALL *VwGetInfoFn)(void *answer, uint16_t item);

/* [after VwAllocProc] Copy the instance's SaveBlock into / out of the host's
 * 12-byte area. */
typedef void(VW_CALL *VwGetDataFn)(void *area, FilterInstance *instance);
typedef void(VW_CALL *VwSetDataFn)(const void *area, FilterInstance *instance);

/* [any time] Answers every special request with 0 and reads no argument. */
typedef int32_t(VW_CALL *VwDoSpecialFn)(void);

/* [after VwAllocProc] Register `routine` for output routine `number`; a
 * null routine means SODummy, a number that is not settable is ignored. */
typedef void(VW_CALL *VwSetSoRtnFn)(int16_t number, VwRoutine routine, FilterInstance *instance);

/* [after VwAllocProc] Create a LocalReader over `file` (borrowed until
 * VwLocalDown) and store it in *reader, or null when no memory could be had.
 * Resets every output routine to SODummy either way.  The read buffer holds
 * OptionReadBufferKb kilobytes (2 when the host gives no usable answer). */
typedef void(VW_CALL *VwLocalUpFn)(HostFile *file, LocalReader **reader, FilterInstance *instance);

/* [after VwLocalUp] Destroy `reader` and store its HostFile in *file (null
 * for a null reader).  Non-zero when the record was released. */
typedef int32_t(VW_CALL *VwLocalDownFn)(LocalReader *reader, HostFile **file);

/* [after VwLocalUp] Start a stream of kind `fileId` and name the format in
 * *info.  Neither moves the reader nor calls the HostFile; an unknown id is
 * accepted and fails at the first section.  `unused` is not read.  Returns 0.
 * Every stream routine takes the reader of this call first; it may differ
 * from call to call. */
typedef int32_t(VW_CALL *VwStreamOpenFn)(LocalReader *reader, uint16_t fileId, void *unused,
                                         OpenInfo *info, FilterInstance *instance);

/* [after VwStreamOpen] The stream routines, each returning 0:
 *  VwStreamSection  report the current section: OutAbort when its header
 *                   cannot be read, OutSectionKind, OutBitmapHeader and, for
 *                   KindPalette, OutPaletteBegin, entries, OutPaletteEnd;
 *  VwStreamRead     hand over lines with OutScanLine, each followed by
 *                   OutBreak, until OutBreak answers non-zero;
 *  VwStreamTell     record the position of the next line;
 *  VwStreamSeek     return to the position of the SaveBlock, loading its
 *                   section first when another one is loaded;
 *  VwStreamClose    release the section's buffers. */
typedef int32_t(VW_CALL *VwStreamFn)(LocalReader *reader, FilterInstance *instance);

/* The routines as the module exports them.  A host normally looks up only
 * VwGetRtns and calls the rest through the table. */
VW_ENTRY void VW_CALL VwGetRtns(VwRoutine *table, uint16_t version);
VW_ENTRY FilterInstance *VW_CALL VwAllocProc(void);
VW_ENTRY void VW_CALL VwFreeProc(FilterInstance *instance);
VW_ENTRY void VW_CALL VwSetUser(void *user1, void *user2, FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwGetInfo(void *answer, uint16_t item);
VW_ENTRY void VW_CALL VwGetData(void *area, FilterInstance *instance);
VW_ENTRY void VW_CALL VwSetData(const void *area, FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwDoSpecial(void);
VW_ENTRY void VW_CALL SODummy(void);
VW_ENTRY void VW_CALL VwSetSoRtn(int16_t number, VwRoutine routine, FilterInstance *instance);
VW_ENTRY void VW_CALL VwLocalUp(HostFile *file, LocalReader **reader, FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwLocalDown(LocalReader *reader, HostFile **file);
VW_ENTRY int32_t VW_CALL VwStreamOpen(LocalReader *reader, uint16_t fileId, void *unused, OpenInfo *info,
                             FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwStreamSection(LocalReader *reader, FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwStreamRead(LocalReader *reader, FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwStreamTell(LocalReader *reader, FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwStreamSeek(LocalReader *reader, FilterInstance *instance);
VW_ENTRY int32_t VW_CALL VwStreamClose(LocalReader *reader, FilterInstance *instance);

#ifdef __cplusplus
}
#endif

#endif /* PCXFILTER_HOST_INTERFACE_H */
