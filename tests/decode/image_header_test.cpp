// Reading a section's header: the instance fields and BitmapHeader it
// leaves, the kind and palette source, the buffers and every way it fails.
// Internal test: reads the instance fields a header leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "decode/image_header.h"
#include "standins/winapi/winapi_standin.h"
#include "tests/decode/decode_support.h"
#include "tests/decode/linked_module.h"

namespace {

// The statuses of a header reading, as numbers: the rows hold the values,
// not the module's names for them.
constexpr uint16_t kLoaded = 0;
// Given for a bad signature, an unknown file id, too many planes and a failed allocation alike.
// The tests tell these apart by what is left in the record.
constexpr uint16_t kRejected = 0xFFFF;
// Unlike a rejection, this status leaves the plane buffer and its rows in place; LineBufferLimit
// checks that.
constexpr uint16_t kLineTooLong = 14;

using pcxtest::EventKind;
using pcxtest::Bytes;
using pcxtest::LinkedStream;

// The loader takes its section number from the save block, so that is set first. Calling this
// again on the same stream reloads over the buffers of the section before, which the DCX tests
// depend on.
uint16_t LoadSection(LinkedStream &stream, int16_t section = 0) {
    stream.instance().saveBlock.sectionIndex = section;
    return pcx::LoadCurrentSection(&stream.instance());
}

// The order of the arguments differs from PcxGeometry's: here planes and bits come first and the
// height is last, with a default of one line.
pcxtest::PcxFields Fields(int planes, int bits, int width, int bytesPerLine, int height = 1) {
    return pcxtest::PcxGeometry(width, height, planes, bits, bytesPerLine);
}

// With the default of 0 the file is the header alone. That is enough for most cases, as a header
// reading does not decode any line.
Bytes PcxWithLines(const pcxtest::PcxFields &fields, size_t lineBytes = 0) {
    Bytes file = pcxtest::PcxHeader(fields);
    file.insert(file.end(), lineBytes, 0x11);
    return file;
}

// The height is fixed at 2, so the data is 2 x planes x bytesPerLine bytes.
Bytes SnapshotOf(int planes, int bits, int width, int bytesPerLine) {
    return pcxtest::SnapshotFile(pcxtest::SnapshotGeometry(width, 2, planes, bits, bytesPerLine), Bytes(size_t(2 * planes * bytesPerLine), 0x22));
}

// planeRows point into planeBuffer, and outputLine can point to lineBuffer. Checking the owners
// alone would miss a pointer left behind in one of the others.
void ExpectNoBuffers(const FilterInstance &instance) {
    EXPECT_EQ(instance.planeBuffer, nullptr);
    EXPECT_EQ(instance.lineBuffer, nullptr);
    EXPECT_EQ(instance.outputLine, nullptr);
    for (uint8_t *row : instance.planeRows)
        EXPECT_EQ(row, nullptr);
}

// Compares every byte of the record, so a single field filled in before the rejection is noticed.
bool HeaderIsZero(const BitmapHeader &header) {
    const BitmapHeader zero{};
    return std::memcmp(&header, &zero, sizeof header) == 0;
}

TEST(ImageHeader, EightBitImageFillsTheInstanceAndTheRecord) {
    pcxtest::PcxFields fields = Fields(1, 8, 640, 640, 480);
    fields.hDpi = 300;
    fields.vDpi = 150;
    LinkedStream stream(PcxWithLines(fields, 2000), FileIdPcx);
    ASSERT_EQ(LoadSection(stream), kLoaded);
    const FilterInstance &instance = stream.instance();
    // The numbers are little-endian: 0x80, 2 is 640 and 0xE0, 1 is 480. The 20 bytes not listed
    // are zero, so the resolutions set above must not turn up in the record; they are checked in
    // the instance below.
    const uint8_t expected[52] = {52, 0, 0, 0, 8, 0, 0, 0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0, 0x80, 2, 0, 0,
                                  1,  0, 0, 0, 8, 0, 0, 0, 1,    0, 0, 0};
    EXPECT_EQ(std::memcmp(&instance.header, expected, sizeof expected), 0);
    EXPECT_EQ(instance.image.width, 640);
    EXPECT_EQ(instance.image.height, 480);
    EXPECT_EQ(instance.image.pcxVersion, 5);
    EXPECT_EQ(instance.image.encoding, 1);
    EXPECT_EQ(instance.image.hDpi, 300);
    EXPECT_EQ(instance.image.vDpi, 150);
    EXPECT_EQ(instance.image.paletteInfo, 1);
    EXPECT_EQ(instance.image.rawData, 0u);
    EXPECT_EQ(instance.image.paletteSource, pcx::PaletteTrailer256);
    EXPECT_NE(instance.planeBuffer, nullptr);
    EXPECT_EQ(instance.planeRows[0], instance.planeBuffer);
    EXPECT_EQ(instance.planeRows[1], nullptr);
    // One plane of 8 bits needs no line buffer, and outputLine stays null once the header has been
    // read.
    EXPECT_EQ(instance.lineBuffer, nullptr);
    EXPECT_EQ(instance.outputLine, nullptr);
    // Only the 128 header bytes are consumed; the 2,000 data bytes are left for the decoder.
    EXPECT_EQ(pcx::ReaderPosition(instance.reader), 128u);
    EXPECT_TRUE(stream.host.events.empty());
}

// Four planes of 6 bytes lie in one buffer, so the rows begin at offsets 0, 6, 12 and 18. One-bit
// planes also need a line buffer, and outputLine must point to it.
TEST(ImageHeader, PlaneRowsFollowOneAnother) {
    LinkedStream stream(PcxWithLines(Fields(4, 1, 20, 6)), FileIdPcx);
    ASSERT_EQ(LoadSection(stream), kLoaded);
    const FilterInstance &instance = stream.instance();
    for (int plane = 0; plane < 4; ++plane)
        EXPECT_EQ(instance.planeRows[plane], instance.planeBuffer + 6 * plane);
    EXPECT_NE(instance.lineBuffer, nullptr);
    EXPECT_EQ(instance.outputLine, instance.lineBuffer);
}

// Input on the first line, expected result on the others. The snapshot table leaves version and
// paletteInfo at 0 and does not use them.
struct KindCase {
    int planes, bits, version, paletteInfo;
    uint32_t bitsPerPixel, kind;
    uint8_t source;
};

TEST(ImageHeader, PcxKindAndPaletteSource) {
    // The depth is planes x bits raised to the next of 1, 4, 8, 24 and 32: 1 x 2 gives 4, 2 x 3
    // gives 8 and 1 x 16 gives 24. Palette info 2 makes an image grey unless it is bilevel. Among
    // the other palette images, three one-bit planes take the eight colours whatever the version,
    // and version 3 takes the 16 default colours even at 8 bits, where version 5 looks for a
    // trailer.
    const KindCase cases[] = {
        {1, 1, 5, 1, 1, KindBilevel, pcx::PaletteNone},
        {1, 1, 5, 2, 1, KindBilevel, pcx::PaletteNone},
        {3, 8, 5, 1, 24, KindRgb24, pcx::PaletteNone},
        {1, 16, 5, 1, 24, KindRgb24, pcx::PaletteNone},
        {1, 8, 5, 2, 8, KindGrey, pcx::PaletteNone},
        {3, 1, 5, 1, 4, KindPalette, pcx::PaletteEightColour},
        {3, 1, 3, 1, 4, KindPalette, pcx::PaletteEightColour},
        {3, 1, 5, 2, 4, KindGrey, pcx::PaletteNone},
        {4, 1, 3, 1, 4, KindPalette, pcx::PaletteDefault16},
        {1, 8, 3, 1, 8, KindPalette, pcx::PaletteDefault16},
        {1, 8, 5, 1, 8, KindPalette, pcx::PaletteTrailer256},
        {2, 3, 5, 1, 8, KindPalette, pcx::PaletteTrailer256},
        {4, 1, 5, 1, 4, KindPalette, pcx::PaletteHeader16},
        {1, 2, 0, 1, 4, KindPalette, pcx::PaletteHeader16},
        {4, 8, 5, 1, 32, KindPalette, pcx::PaletteHeader16},
        {4, 8, 3, 1, 32, KindPalette, pcx::PaletteDefault16},
        {4, 8, 5, 2, 32, KindGrey, pcx::PaletteNone},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + "x" + std::to_string(c.bits) + " version " +
                     std::to_string(c.version) + " palette info " + std::to_string(c.paletteInfo));
        // Width 8 and 4 bytes per line keep every row far below the line buffer's limit, so only
        // the depth, version and palette info decide the outcome.
        pcxtest::PcxFields fields = Fields(c.planes, c.bits, 8, 4);
        fields.version = uint8_t(c.version);
        fields.paletteInfo = int16_t(c.paletteInfo);
        LinkedStream stream(PcxWithLines(fields), FileIdPcx);
        EXPECT_EQ(LoadSection(stream), kLoaded);
        EXPECT_EQ(stream.instance().header.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(stream.instance().header.kind, c.kind);
        EXPECT_EQ(stream.instance().image.paletteSource, c.source);
        // Only an image of more than 24 bits is reported from the header.
        EXPECT_EQ(stream.host.Count(EventKind::Abort), c.planes * c.bits > 24 ? 1 : 0);
    }
}

TEST(ImageHeader, SnapshotKindAndPaletteSource) {
    // Here the palette follows from the layout alone. 3 x 2 rounds up to 8 bits and takes the 256
    // default colours, while 2 x 2 and 4 x 8 are palette images with no palette source.
    const KindCase cases[] = {
        {1, 1, 0, 0, 1, KindBilevel, pcx::PaletteNone},
        {3, 8, 0, 0, 24, KindRgb24, pcx::PaletteNone},
        {1, 16, 0, 0, 24, KindRgb24, pcx::PaletteNone},
        {3, 1, 0, 0, 4, KindPalette, pcx::PaletteEightColour},
        {4, 1, 0, 0, 4, KindPalette, pcx::PaletteDefault16},
        {1, 8, 0, 0, 8, KindPalette, pcx::PaletteDefault256},
        {3, 2, 0, 0, 8, KindPalette, pcx::PaletteDefault256},
        {2, 2, 0, 0, 4, KindPalette, pcx::PaletteNone},
        {4, 8, 0, 0, 32, KindPalette, pcx::PaletteNone},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + "x" + std::to_string(c.bits));
        LinkedStream stream(SnapshotOf(c.planes, c.bits, 8, 4), FileIdSnapshot);
        EXPECT_EQ(LoadSection(stream), kLoaded);
        EXPECT_EQ(stream.instance().header.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(stream.instance().header.kind, c.kind);
        EXPECT_EQ(stream.instance().image.paletteSource, c.source);
        // Snapshot data is not run-length coded, so the flag that makes DecodeLine copy bytes as
        // they are must be set.
        EXPECT_EQ(stream.instance().image.rawData, 1u);
        // The snapshot header takes 18 bytes.
        EXPECT_EQ(pcx::ReaderPosition(stream.instance().reader), 18u);
        // Unlike a PCX image, one of 32 bits is not reported here: no abort is expected for the 4
        // x 8 row.
        EXPECT_TRUE(stream.host.events.empty());
    }
}

struct LimitCase {
    const char *name;
    int planes, bits, width, bytesPerLine;
    uint16_t status;
};

// The line buffer may hold at most 65,535 bytes: 3 x bytesPerLine + 1 at 24
// bits per pixel, width x bitsPerPixel / 8 + 1 otherwise.
TEST(ImageHeader, LineBufferLimit) {
    // 3 x 21,844 + 1 = 65,533 fits and one more byte per line gives 65,536, which does not. At 32
    // bits, 16,383 x 4 + 1 = 65,533 fits and 16,384 x 4 + 1 = 65,537 does not. A width of -4 at 4
    // bits gives -2 + 1 = -1 and is refused as too long. At 24 bits the width plays no part, so -4
    // loads with a buffer of 3 x 2 + 1 = 7 bytes.
    const LimitCase cases[] = {
        {"24 bits, 65,533 bytes", 3, 8, 100, 21844, kLoaded},
        {"24 bits, 65,536 bytes", 3, 8, 100, 21845, kLineTooLong},
        {"32 bits, 65,533 bytes", 4, 8, 16383, 16384, kLoaded},
        {"32 bits, 65,537 bytes", 4, 8, 16384, 16384, kLineTooLong},
        {"negative width", 4, 1, -4, 2, kLineTooLong},
        {"negative width at 24 bits", 3, 8, -4, 2, kLoaded},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        LinkedStream stream(PcxWithLines(Fields(c.planes, c.bits, c.width, c.bytesPerLine)), FileIdPcx);
        ASSERT_EQ(LoadSection(stream), c.status);
        const FilterInstance &instance = stream.instance();
        // The record is complete in both outcomes, so a host can still be told the size of an
        // image whose line is too long.
        EXPECT_EQ(instance.header.imageWidth, c.width);
        EXPECT_EQ(instance.header.widthRepeat, c.width);
        EXPECT_NE(instance.planeBuffer, nullptr);
        // The plane buffer and its rows stand whether or not the line buffer was refused.
        for (int plane = 0; plane < c.planes; ++plane)
            EXPECT_EQ(instance.planeRows[plane], instance.planeBuffer + plane * c.bytesPerLine);
        if (c.status == kLoaded) {
            EXPECT_NE(instance.lineBuffer, nullptr);
        } else {
            EXPECT_EQ(instance.lineBuffer, nullptr);
            EXPECT_EQ(instance.outputLine, nullptr);
        }
    }
}

// The width is xMax - xMin + 1 in 16 bits: 0xFFFF - 0 + 1 wraps to 0 and not to 65,536. A width of
// 0 still loads.
TEST(ImageHeader, WindowWrapsInSixteenBits) {
    pcxtest::PcxFields fields = Fields(1, 8, 1, 4);
    fields.xMin = 0;
    fields.xMax = -1;  // stored as 0xFFFF
    LinkedStream stream(PcxWithLines(fields), FileIdPcx);
    EXPECT_EQ(LoadSection(stream), kLoaded);
    EXPECT_EQ(stream.instance().image.width, 0);
    EXPECT_EQ(stream.instance().header.imageWidth, 0);
}

// Five one-bit planes round up to 8 bits, so the record and the palette source are those of an
// 8-bit image. The status is a rejection all the same, which means that a filled record does not
// prove a loaded section.
TEST(ImageHeader, MoreThanFourPlanesCompleteTheHeaderWithoutBuffers) {
    LinkedStream stream(PcxWithLines(Fields(5, 1, 30, 4, 7)), FileIdPcx);
    EXPECT_EQ(LoadSection(stream), kRejected);
    const BitmapHeader expected = pcxtest::MakeBitmapHeader(KindPalette, 30, 7, 8);
    EXPECT_EQ(std::memcmp(&stream.instance().header, &expected, sizeof expected), 0);
    EXPECT_EQ(stream.instance().image.paletteSource, pcx::PaletteTrailer256);
    ExpectNoBuffers(stream.instance());
}

// No planes give 0 bits per pixel and a plane buffer of no bytes. It must still be non-null, as
// null is how a failed allocation shows, and no row may point into it.
TEST(ImageHeader, NoPlanesMakeAnEmptyPlaneBuffer) {
    LinkedStream stream(PcxWithLines(Fields(0, 8, 10, 4)), FileIdPcx);
    EXPECT_EQ(LoadSection(stream), kLoaded);
    const FilterInstance &instance = stream.instance();
    EXPECT_EQ(instance.header.bitsPerPixel, 0u);
    EXPECT_NE(instance.planeBuffer, nullptr);
    for (uint8_t *row : instance.planeRows)
        EXPECT_EQ(row, nullptr);
    EXPECT_EQ(instance.lineBuffer, nullptr);
}

// Short inputs that begin with the manufacturer byte: the plane count at
// offset 65 lies past the end and reads as 65,535.
TEST(ImageHeader, PlaneCountReadPastTheEnd) {
    // A length of 65 keeps offsets 0 to 64 and so ends just before the plane count; a length of 1
    // keeps only the manufacturer byte.
    for (const size_t length : {1, 4, 20, 65}) {
        SCOPED_TRACE("length " + std::to_string(length));
        LinkedStream stream(pcxtest::Truncated(pcxtest::PcxHeader(Fields(1, 8, 8, 8)), length), FileIdPcx);
        EXPECT_EQ(LoadSection(stream), kRejected);
        EXPECT_EQ(stream.instance().image.planeCount, 65535);
        // The product of planes and bits exceeds 24: reported while reading.
        EXPECT_EQ(stream.host.Kinds(), std::vector<EventKind>{EventKind::Abort});
        ExpectNoBuffers(stream.instance());
    }
    // With 0 bits per plane the product 65,535 x 0 is 0 and not above 24. The section is rejected
    // for its plane count alone, and no abort is reported.
    pcxtest::PcxFields noBits = Fields(1, 0, 8, 8);
    LinkedStream stream(pcxtest::Truncated(pcxtest::PcxHeader(noBits), 65), FileIdPcx);
    EXPECT_EQ(LoadSection(stream), kRejected);
    EXPECT_TRUE(stream.host.events.empty());
}

TEST(ImageHeader, RejectedHeadersLeaveAZeroRecord) {
    pcxtest::PcxFields wrongMaker = Fields(1, 8, 8, 8);
    // A PCX file begins with the byte 10, so 11 fails on the very first byte.
    wrongMaker.manufacturer = 11;
    struct Rejected {
        const char *name;
        Bytes file;
        uint16_t fileId;
        uint32_t bytesRead;
    } cases[] = {
        {"manufacturer 11", PcxWithLines(wrongMaker, 16), FileIdPcx, 1},
        {"empty PCX", {}, FileIdPcx, 0},
        {"unknown file id", PcxWithLines(Fields(1, 8, 8, 8), 16), 1503, 0},
        {"snapshot, first signature byte", {0x52, 0x53, 8, 0, 2, 0, 8, 0, 8, 1}, FileIdSnapshot, 1},
        {"snapshot, second signature byte", {0x53, 0x73, 8, 0, 2, 0, 8, 0, 8, 1}, FileIdSnapshot, 2},
        {"empty snapshot", {}, FileIdSnapshot, 0},
    };
    for (const Rejected &c : cases) {
        SCOPED_TRACE(c.name);
        LinkedStream stream(c.file, c.fileId);
        // Values planted so that the zeros expected below can only come from the loader clearing
        // both offsets.
        stream.instance().stream.pageOffset = 77;
        stream.instance().stream.nextPageOffset = 99;
        EXPECT_EQ(LoadSection(stream), kRejected);
        EXPECT_TRUE(HeaderIsZero(stream.instance().header));
        EXPECT_EQ(stream.instance().image.paletteSource, pcx::PaletteNone);
        EXPECT_EQ(stream.instance().stream.pageOffset, 0);
        EXPECT_EQ(stream.instance().stream.nextPageOffset, 0);
        ExpectNoBuffers(stream.instance());
        EXPECT_EQ(pcx::ReaderPosition(stream.instance().reader), c.bytesRead);
        // An unknown file id must be turned down before the file is touched, so not even a read
        // call may be on record.
        if (c.fileId == 1503) {
            EXPECT_TRUE(stream.file.calls().empty());
        }
    }
}

// The encoding byte is stored but does not choose the decoding: rawData stays 0, so the lines are
// still taken as run-length codes.
TEST(ImageHeader, EncodingZeroIsAccepted) {
    pcxtest::PcxFields fields = Fields(1, 8, 8, 8);
    fields.encoding = 0;
    LinkedStream stream(PcxWithLines(fields, 8), FileIdPcx);
    EXPECT_EQ(LoadSection(stream), kLoaded);
    EXPECT_EQ(stream.instance().image.encoding, 0);
    EXPECT_EQ(stream.instance().image.rawData, 0u);
}

// A directory o0, o1, 0: the page before a non-zero entry makes the next
// page known before its own header is looked at.
TEST(ImageHeader, DcxPagesBecomeKnownThroughTheDirectory) {
    pcxtest::PcxFields bad = Fields(1, 8, 8, 8);
    bad.manufacturer = 11;
    // The second round shows that the directory is used even if the page itself is rejected: the
    // count and both offsets must be the same as for a good page.
    for (const bool badFirstPage : {false, true}) {
        SCOPED_TRACE(badFirstPage ? "bad first page" : "good pages");
        const std::vector<Bytes> pages = {PcxWithLines(badFirstPage ? bad : Fields(1, 8, 8, 8), 16),
                                          PcxWithLines(Fields(1, 1, 16, 2, 3), 16)};
        const std::vector<uint32_t> offsets = pcxtest::DcxPageOffsets(pages);
        LinkedStream stream(pcxtest::DcxFile(pages), FileIdDcx);
        FilterInstance &instance = stream.instance();

        EXPECT_EQ(LoadSection(stream, 0), badFirstPage ? kRejected : kLoaded);
        // Two sections are known after loading page 0, because the directory entry behind it is
        // not zero.
        EXPECT_EQ(instance.stream.sectionCount, 2);
        EXPECT_EQ(uint32_t(instance.stream.pageOffset), offsets[0]);
        EXPECT_EQ(uint32_t(instance.stream.nextPageOffset), offsets[1]);

        EXPECT_EQ(LoadSection(stream, 1), kLoaded);
        EXPECT_EQ(instance.stream.sectionCount, 2);
        EXPECT_EQ(uint32_t(instance.stream.pageOffset), offsets[1]);
        // The entry behind the last page is 0, so there is no next page, and the count stays at 2.
        EXPECT_EQ(instance.stream.nextPageOffset, 0);
        EXPECT_EQ(instance.header.kind, KindBilevel);
        // The position counts from the start of the DCX file, so the page's offset comes before
        // the 128 header bytes.
        EXPECT_EQ(pcx::ReaderPosition(instance.reader), offsets[1] + 128);
    }
}

// A later section that fails leaves nothing pointing into the buffers the
// section before it held.
TEST(ImageHeader, FailedReloadKeepsNoReferenceIntoReleasedBuffers) {
    pcxtest::PcxFields bad = Fields(4, 1, 8, 8);
    bad.manufacturer = 0;
    // Page 0 fills all four rows and a line buffer. Page 1 fails at its first byte and page 2 only
    // at its six planes, so the old buffers must be gone on both an early and a late way out.
    const std::vector<Bytes> pages = {PcxWithLines(Fields(4, 1, 8, 2), 16), PcxWithLines(bad, 16),
                                      PcxWithLines(Fields(6, 1, 8, 2), 16)};
    LinkedStream stream(pcxtest::DcxFile(pages), FileIdDcx);
    for (const int16_t failing : {1, 2}) {
        // Page 0 is loaded anew in each round; without it the second failure would find no buffers
        // to release.
        ASSERT_EQ(LoadSection(stream, 0), kLoaded);
        EXPECT_EQ(LoadSection(stream, failing), kRejected);
        ExpectNoBuffers(stream.instance());
    }
}

// One way for an allocation to fail while a section is loaded.
struct AllocationCase {
    const char *name;
    int planes, bits;
    uint64_t failing;  // counted from the first allocation of the header reading
};

TEST(ImageHeader, FailedAllocationsLeaveNothingBehind) {
    // The plane buffer is the first allocation and the line buffer the second. One plane of 8 bits
    // has no second one, so only the first can fail there.
    const AllocationCase cases[] = {
        {"plane buffer, no line buffer needed", 1, 8, 1},
        {"plane buffer of a packed layout", 4, 1, 1},
        {"line buffer", 4, 1, 2},
        {"line buffer at 24 bits", 3, 8, 2},
    };
    for (const AllocationCase &c : cases) {
        SCOPED_TRACE(c.name);
        pcxtest::PcxImage image = pcxtest::MakePcxImage(9, 2, c.planes, c.bits, {{1, 2, 3}, {4, 5, 6}});
        LinkedStream stream(pcxtest::PcxFile(image), FileIdPcx);
        // Counted after the stream is opened, so the stream's own blocks belong to the base and
        // only those of the header reading can make a difference.
        const int64_t liveBefore = ProcessHeapLiveBlocks();
        {
            // The fault is set up right before the call, so that the loader's first allocation is
            // number 1, and its scope ends before the heap is counted.
            pcxtest::HeapFault failing(c.failing);
            EXPECT_EQ(LoadSection(stream), kRejected);
        }
        // When the second allocation fails, the plane buffer already exists; the count is only
        // level again if the loader gives it back.
        EXPECT_EQ(ProcessHeapLiveBlocks(), liveBefore);
        ExpectNoBuffers(stream.instance());
        // The complete header still describes the section.
        EXPECT_EQ(stream.instance().header.imageWidth, 9);
    }
}

}  // namespace
