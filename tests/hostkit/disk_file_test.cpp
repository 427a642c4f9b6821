// The HostFile over a real file: what each routine answers, failing seeks
// and reads, and files larger than 32-bit positions reach.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pcxfilter/hostkit/disk_file.h"
#include "testkit/event_recorder.h"
#include "pcxfilter/hostkit/session.h"
#include "testkit/image_writer.h"
#include "testkit/module_loader.h"
#include "testkit/scratch_folder.h"

namespace {

using pcxtest::Bytes;
namespace fs = std::filesystem;

fs::path TempPath(const std::string &name) { return pcxtest::ScratchFolder() / ("disk_file_" + name); }

// The stream is closed when the function returns, so the bytes have reached the file before a
// caller opens it.
fs::path WriteFile(const std::string &name, const Bytes &bytes) {
    const fs::path path = TempPath(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file of `size` bytes holding `bytes` at `offset` and nothing (a hole,
// where the file system allows) elsewhere; false when it cannot be had.
bool WriteSparseFile(const fs::path &path, uint64_t size, uint64_t offset, const Bytes &bytes) {
    std::error_code error;
    // A file left from an earlier run would bring its old contents along. The error is ignored, as
    // usually there is nothing to remove.
    fs::remove(path, error);
    {
        // resize_file needs an existing file, so an empty one is made here and closed again before
        // it is stretched.
        std::ofstream out(path, std::ios::binary);
        if (!out)
            return false;
    }
    fs::resize_file(path, size, error);
    if (error)
        return false;
    // Opening for reading as well as writing keeps the contents; with out alone the file would be
    // cut back to nothing.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct Opened {
    // Owns the file that the pointer below leads into, so that pointer may be used only as long as
    // this is held.
    std::unique_ptr<pcxhost::DiskFile> disk;
    HostFile *file = nullptr;
};

Opened Open(const fs::path &path) {
    std::string error;
    Opened opened{pcxhost::DiskFile::Open(path.string(), &error)};
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The test
    // goes on after a failure, hence the check for null below.
    EXPECT_NE(opened.disk, nullptr) << error;
    if (opened.disk)
        opened.file = opened.disk->hostFile();
    return opened;
}

uint32_t Tell(HostFile *file) {
    // A start value no test here expects, so a tell that reports success but writes nothing is
    // still noticed by the caller.
    uint32_t position = 0xDEAD;
    EXPECT_EQ(file->fileTell(file, &position), 0);
    return position;
}

TEST(DiskFile, ReadsSeeksAndTellsLikeTheModuleExpects) {
    const Opened f = Open(WriteFile("ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    HostFile *file = f.file;
    uint8_t buffer[16] = {};
    uint32_t got = 0;
    EXPECT_EQ(file->fileRead(file, buffer, 4, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(Tell(file), 4u);
    EXPECT_EQ(file->fileRead(file, buffer, 16, &got), 0) << "a short read at the end is no failure";
    // Ten bytes less the four already read. The next read starts at the very end and gives 0
    // bytes, again as a success, so a caller recognises the end by the count and not by the
    // result.
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(file->fileRead(file, buffer, 16, &got), 0);
    EXPECT_EQ(got, 0u);

    EXPECT_EQ(file->fileSeek(file, FileSeekEnd, -3), 0);
    // Three back from a length of ten. Eleven back would be position -1, which is refused.
    EXPECT_EQ(Tell(file), 7u);
    EXPECT_NE(file->fileSeek(file, FileSeekEnd, -11), 0) << "before the start";
    EXPECT_EQ(Tell(file), 7u) << "a failed seek leaves the position";
    EXPECT_NE(file->fileSeek(file, 1, 0), 0) << "an origin the module never passes";
    // From the start the offset is an unsigned position, here past the end.
    EXPECT_EQ(file->fileSeek(file, FileSeekStart, static_cast<int32_t>(0xFFFFFF00u)), 0);
    // Passed as an int32_t this offset is -256. Read as unsigned it is 4294967040, far past the
    // end, where seeking is allowed and a read gives nothing.
    EXPECT_EQ(Tell(file), 0xFFFFFF00u);
    EXPECT_EQ(file->fileRead(file, buffer, 16, &got), 0);
    EXPECT_EQ(got, 0u);

    EXPECT_EQ(file->fileInfo(file, FileInfo64, 0), 0) << "the 64-bit routines are offered";
    EXPECT_NE(file->fileInfo(file, 23, 0), 0);
    EXPECT_EQ(file->fileSeek64(file, FileSeekStart, 2), 0);
    int64_t position = -1;
    EXPECT_EQ(file->fileTell64(file, &position), 0);
    EXPECT_EQ(position, 2);
    // The 64-bit offset is signed, so unlike in the 32-bit seek a negative one from the start is
    // an error. The seek after it shows that the 64-bit routine does not take the end as an
    // origin, even with offset 0.
    EXPECT_NE(file->fileSeek64(file, FileSeekStart, -1), 0);
    EXPECT_NE(file->fileSeek64(file, FileSeekEnd, 0), 0);
    // Refused seeks and short reads are not read errors, so no message has been kept.
    EXPECT_TRUE(f.disk->readError().empty());
}

TEST(DiskFile, NamesTheReasonAFileCannotBeOpened) {
    std::string error;
    EXPECT_EQ(pcxhost::DiskFile::Open(TempPath("missing").string(), &error), nullptr);
    EXPECT_EQ(error, std::strerror(ENOENT));
    // A folder exists but is no file to read from, so it has to be turned down at opening with its
    // own message.
    EXPECT_EQ(pcxhost::DiskFile::Open(testing::TempDir(), &error), nullptr);
    EXPECT_EQ(error, std::strerror(EISDIR));
}

#if defined(__linux__)
TEST(DiskFile, KeepsTheSystemsMessageForAFailedRead) {
    // Reading a process's memory at address 0 fails with an I/O error.
    const Opened f = Open("/proc/self/mem");
    uint8_t buffer[4];
    // Starts at a value other than zero, so the 0 expected below must have been written by the
    // failing read.
    uint32_t got = 99;
    EXPECT_NE(f.file->fileRead(f.file, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f.disk->readError(), std::strerror(EIO));
}
#endif

TEST(DiskFile, ReachesPositionsBeyondFourGigabytes) {
    // 4831838213, whose low 32 bits are 536870917. A position cut to 32 bits would therefore land
    // inside the hole and read zeros in place of 0xAB and 0xCD.
    const uint64_t at = (uint64_t{9} << 29) + 5;  // 4.5 GiB and a bit
    const fs::path path = TempPath("beyond_4_gib");
    if (!WriteSparseFile(path, at + 16, at, {0xAB, 0xCD}))
        GTEST_SKIP() << "no room for a sparse file of 4.5 GiB";
    Opened f = Open(path);
    HostFile *file = f.file;
    ASSERT_EQ(file->fileSeek64(file, FileSeekStart, static_cast<int64_t>(at)), 0);
    int64_t position = 0;
    file->fileTell64(file, &position);
    EXPECT_EQ(position, static_cast<int64_t>(at));
    uint32_t narrow = 0;
    EXPECT_NE(file->fileTell(file, &narrow), 0) << "the 32-bit tell cannot carry the position";
    uint8_t buffer[2] = {};
    uint32_t got = 0;
    EXPECT_EQ(file->fileRead(file, buffer, 2, &got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(buffer[1], 0xCD);
    f.disk.reset();  // (Windows removes no open file.)
    fs::remove(path);
}

// A 256-colour image whose palette lies 3 GiB into the file, behind a hole:
// the module finds it through this file's seeks and tells.
TEST(DiskFile, CarriesTheModuleThroughAFileOfThreeGigabytes) {
    pcxtest::PcxImage image = pcxtest::MakePcxImage(4, 2, 1, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    const Bytes start = pcxtest::PcxFile(image);
    // One marker byte and 256 colours of three bytes each.
    Bytes trailer(769);
    trailer[0] = 12;
    // Byte i holds i modulo 256, so colour n starts with 3n + 1: colour 0 is 1, 2, 3, and colour
    // 255 comes from bytes 766 to 768, which wrap to 254, 255, 0.
    for (size_t i = 1; i < trailer.size(); ++i)
        trailer[i] = static_cast<uint8_t>(i);
    // 3221225472 fits into 32 bits unsigned but not signed, so a position treated as signed
    // anywhere on the way to the palette would turn negative.
    const uint64_t size = uint64_t{3} << 30;
    const fs::path path = TempPath("three_gib.pcx");
    if (!WriteSparseFile(path, size, size - trailer.size(), trailer))
        GTEST_SKIP() << "no room for a sparse file of 3 GiB";
    {
        // The palette is already in place at the far end. Opening for reading and writing lets the
        // image go in at the start without losing it.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char *>(start.data()), static_cast<std::streamsize>(start.size()));
    }
    Opened f = Open(path);
    pcxtest::EventRecorder host;
    {
        // Lives in an inner block so that the session is gone before the file it reads from is
        // closed below.
        pcxhost::Session session(pcxtest::Routines(), f.file, &host);
        ASSERT_TRUE(session.ok());
        session.Open(FileIdPcx);
        session.Section();
        session.Read();
    }
    const auto palette = host.PaletteEntries();
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[0], (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(palette[255], (std::array<uint8_t, 3>{766 % 256, 767 % 256, 768 % 256}));
    EXPECT_EQ(host.Lines(), (std::vector<std::vector<uint8_t>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    f.disk.reset();
    fs::remove(path);
}

}  // namespace
