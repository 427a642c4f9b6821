// The view in which lines stored raw read as run-length data: what it shows
// at every position a reader can seek to, how it moves a DCX directory, and
// what it leaves as stored.
#include <gtest/gtest.h>

#include <array>

#include "pcxfilter/hostkit/bytes_file.h"
#include "pcxfilter/hostkit/file_signatures.h"
#include "pcxfilter/hostkit/raw_lines_file.h"
#include "testkit/image_writer.h"

namespace {

using pcxtest::Bytes;

// Bytes of every value, 0xC0 and above among them, in no simple order.
Bytes Lines(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return bytes;
}

struct RawPcx {
    Bytes header, lines, trailer;
    Bytes File() const {
        Bytes file = header;
        file.insert(file.end(), lines.begin(), lines.end());
        file.insert(file.end(), trailer.begin(), trailer.end());
        return file;
    }
    // What the module is to read: every byte of 0xC0 or more a run of one.
    Bytes View() const {
        Bytes view = header;
        for (const uint8_t byte : lines) {
            if (byte >= 0xC0)
                view.push_back(0xC1);
            view.push_back(byte);
        }
        view.insert(view.end(), trailer.begin(), trailer.end());
        return view;
    }
};

RawPcx MakeRawPcx(int width, int height, int planes, bool trailer, uint8_t encoding = 0) {
    pcxtest::PcxFields fields = pcxtest::PcxGeometry(width, height, planes, 8);
    fields.encoding = encoding;
    RawPcx pcx{pcxtest::PcxHeader(fields), Lines(size_t(height) * planes * fields.bytesPerLine), {}};
    if (trailer) {
        pcx.trailer = Lines(769);
        pcx.trailer[0] = 0x0C;
    }
    return pcx;
}

bool SeekTo(HostFile *file, uint64_t position) { return file->fileSeek64(file, FileSeekStart, int64_t(position)) == 0; }

Bytes ReadAt(HostFile *file, uint64_t position, uint32_t want) {
    Bytes bytes(want);
    uint32_t got = 0;
    EXPECT_TRUE(SeekTo(file, position));
    EXPECT_EQ(file->fileRead(file, bytes.data(), want, &got), 0);
    bytes.resize(got);
    return bytes;
}

// The whole file, in reads of `chunk` bytes.
Bytes ReadAll(HostFile *file, uint32_t chunk) {
    Bytes all;
    EXPECT_TRUE(SeekTo(file, 0));
    for (;;) {
        Bytes part(chunk);
        uint32_t got = 0;
        EXPECT_EQ(file->fileRead(file, part.data(), chunk, &got), 0);
        if (got == 0)
            return all;
        all.insert(all.end(), part.begin(), part.begin() + got);
    }
}

uint32_t SizeOf(HostFile *file) {
    uint32_t end = 0;
    EXPECT_EQ(file->fileSeek(file, FileSeekEnd, 0), 0);
    EXPECT_EQ(file->fileTell(file, &end), 0);
    return end;
}

// Bodies small and larger than the view's index steps, with and without the
// 256-colour palette; read whole in odd chunks and from positions that fall
// on a run's count, on its byte, and around the index's steps.
TEST(HostKitRawLines, ShowsTheLinesAsRunsOfOneAtEveryPosition) {
    const RawPcx cases[] = {MakeRawPcx(37, 13, 1, true), MakeRawPcx(37, 13, 3, false),
                            MakeRawPcx(401, 300, 3, false), MakeRawPcx(1000, 70, 1, true)};
    for (const RawPcx &pcx : cases) {
        const Bytes stored = pcx.File();
        const Bytes expected = pcx.View();
        pcxhost::BytesFile source(stored.data(), stored.size());
        pcxhost::RawLinesFile view(source, FileIdPcx);
        HostFile *file = view.hostFile();
        SCOPED_TRACE(stored.size());
        ASSERT_TRUE(view.expands());
        EXPECT_EQ(SizeOf(file), expected.size());
        EXPECT_EQ(ReadAll(file, 7), expected);
        EXPECT_EQ(ReadAll(file, 100000), expected);
        EXPECT_EQ(file->fileInfo(file, FileInfo64, 0), 0);
        for (uint64_t position = 0; position < expected.size() + 3; position += position < 300 ? 1 : 4093) {
            const uint64_t end = std::min<uint64_t>(position + 5, expected.size());
            const Bytes want = position < end ? Bytes(expected.begin() + position, expected.begin() + end) : Bytes{};
            ASSERT_EQ(ReadAt(file, position, 5), want) << position;
        }
        if (!pcx.trailer.empty()) {
            EXPECT_EQ(ReadAt(file, SizeOf(file) - 769, 769), pcx.trailer);
        }
        EXPECT_EQ(file->fileSeek(file, FileSeekEnd, -int32_t(expected.size()) - 1), -1);
    }
}

// Each page where the moved directory points: a raw page with its palette,
// a run-length page behind it moved by the first's runs, and a raw page
// without one.
TEST(HostKitRawLines, MovesTheDirectoryOfADcxFileToThePagesInTheView) {
    const RawPcx first = MakeRawPcx(37, 13, 1, true);
    const RawPcx third = MakeRawPcx(20, 7, 3, false);
    const Bytes second = pcxtest::PcxFile(pcxtest::MakePcxImage(9, 2, 1, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}));
    const Bytes stored = pcxtest::DcxFile({first.File(), second, third.File()});
    pcxhost::BytesFile source(stored.data(), stored.size());
    pcxhost::RawLinesFile view(source, FileIdDcx);
    HostFile *file = view.hostFile();
    const std::vector<Bytes> pages = {first.View(), second, third.View()};
    const Bytes directory = ReadAt(file, 0, 4 * 5);
    EXPECT_EQ(Bytes(directory.begin(), directory.begin() + 4), Bytes(stored.begin(), stored.begin() + 4));
    uint32_t expectedOffset = 4 * 5;
    for (size_t page = 0; page < pages.size(); ++page) {
        const size_t at = 4 + 4 * page;
        const uint32_t offset = directory[at] | directory[at + 1] << 8 | directory[at + 2] << 16 |
                                uint32_t(directory[at + 3]) << 24;
        EXPECT_EQ(offset, expectedOffset) << page;
        EXPECT_EQ(ReadAt(file, offset, uint32_t(pages[page].size())), pages[page]) << page;
        expectedOffset += uint32_t(pages[page].size());
    }
    EXPECT_EQ(Bytes(directory.end() - 4, directory.end()), Bytes(4, 0));
    EXPECT_EQ(SizeOf(file), expectedOffset);
}

// Where the body's size does not show raw lines, or the header does not
// say so, every byte is read as stored.
TEST(HostKitRawLines, PassesThroughWhatIsNotShownToBeRawLines) {
    RawPcx short_ = MakeRawPcx(37, 13, 1, false);
    short_.lines.pop_back();
    RawPcx long_ = MakeRawPcx(37, 13, 3, false);
    long_.lines.push_back(0xC5);
    RawPcx unmarked = MakeRawPcx(37, 13, 1, true);
    unmarked.trailer[0] = 0x0B;
    const RawPcx encoded = MakeRawPcx(37, 13, 1, false, 1);
    const Bytes inDcxShort = pcxtest::DcxFile({short_.File(), encoded.File()});
    // A raw page that ends where the next entry points, but a third entry
    // points into its lines.
    const Bytes raw = MakeRawPcx(37, 13, 1, false).File();
    Bytes overlapping;
    for (const uint32_t dword : {pcxhost::kDcxIdentifier, 20u, 20u + uint32_t(raw.size()), 220u, 0u})
        pcxtest::AppendDwordLe(overlapping, dword);
    overlapping.insert(overlapping.end(), raw.begin(), raw.end());
    const Bytes encodedFile = encoded.File();
    overlapping.insert(overlapping.end(), encodedFile.begin(), encodedFile.end());
    const struct {
        Bytes file;
        uint16_t fileId;
    } cases[] = {{short_.File(), FileIdPcx}, {long_.File(), FileIdPcx}, {unmarked.File(), FileIdPcx},
                 {encoded.File(), FileIdPcx}, {inDcxShort, FileIdDcx}, {overlapping, FileIdDcx},
                 {MakeRawPcx(37, 13, 1, false).File(), FileIdSnapshot}};
    for (const auto &c : cases) {
        pcxhost::BytesFile source(c.file.data(), c.file.size());
        pcxhost::RawLinesFile view(source, c.fileId);
        SCOPED_TRACE(&c - cases);
        EXPECT_FALSE(view.expands());
        EXPECT_EQ(ReadAll(view.hostFile(), 1000), c.file);
        EXPECT_EQ(SizeOf(view.hostFile()), c.file.size());
    }
}

}  // namespace
