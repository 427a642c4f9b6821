/*
 * Makes the inputs the plug-in tests share, as pairs of a name and bytes in memory. HostileFiles()
 * starts with a table put together by the small builders, then adds one file with a trailer cut at
 * chosen places, the fuzz fixtures, and cut and damaged copies of what SampleFiles() reads.
 * Nothing is random, so a name in a failure message leads back to the same bytes as long as the
 * folders stay the same.
 */
#include "hostile_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pcxfilter/hostkit/file_signatures.h"

namespace pcxplugtest {

namespace {

using pcxtest::Bytes;

// Takes sizes, but stores inclusive maxima in 16 bits, and values out of range wrap: a width of
// 65535 becomes an xMax of -2, a height of 0 a yMax of -1. The table below relies on that.
Bytes Header(int planes, int bits, int width, int height, int bytesPerLine) {
    pcxtest::PcxFields f;
    f.planes = static_cast<uint8_t>(planes);
    f.bitsPerPlane = static_cast<uint8_t>(bits);
    f.xMax = static_cast<int16_t>(width - 1);
    f.yMax = static_cast<int16_t>(height - 1);
    f.bytesPerLine = static_cast<int16_t>(bytesPerLine);
    return pcxtest::PcxHeader(f);
}

// span is the decoded length of one line over all its planes, such as 4 * 16384 for four planes.
// Each line is encoded by itself, so no run crosses a line end. The count of lines need not match
// the header; 0 leaves the header alone.
Bytes WithZeroLines(Bytes header, size_t span, int lines) {
    const Bytes encoded = pcxtest::RunLengthEncode(Bytes(span, 0));
    for (int i = 0; i < lines; ++i)
        header.insert(header.end(), encoded.begin(), encoded.end());
    return header;
}

// Writes the offsets just as given, so a caller who wants the closing 0 passes it. With n offsets
// rest starts at byte 4 + 4 * n: at 12 for two, at 16 for three.
Bytes Dcx(const std::vector<uint32_t> &offsets, const Bytes &rest) {
    Bytes out;
    pcxtest::AppendDwordLe(out, pcxhost::kDcxIdentifier);
    for (uint32_t offset : offsets)
        pcxtest::AppendDwordLe(out, offset);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Neither the fields nor the length of data are checked against each other here, so callers can
// ask for a size the data does not fill.
Bytes Snapshot(int planes, int bits, int width, int height, int bytesPerLine, const Bytes &data,
               uint8_t second = 'S') {
    pcxtest::SnapshotFields f;
    f.planes = static_cast<uint8_t>(planes);
    f.bitsPerPlane = static_cast<uint8_t>(bits);
    f.width = static_cast<uint16_t>(width);
    f.height = static_cast<uint16_t>(height);
    f.bytesPerLine = static_cast<uint16_t>(bytesPerLine);
    f.secondSignature = second;
    return pcxtest::SnapshotFile(f, data);
}

Bytes TrailerFile() {
    pcxtest::PcxImage image = pcxtest::MakePcxImage(6, 3, 1, 8, {{1, 2, 3, 4, 5, 6}, {7, 7, 7, 7, 7, 7}, {9, 9, 9, 9, 9, 9}});
    // The image has no trailer until this call. Its bytes then count up from 0 and start again
    // after 255.
    image.trailer.emplace();
    for (size_t i = 0; i < image.trailer->size(); ++i)
        (*image.trailer)[i] = static_cast<uint8_t>(i);
    return pcxtest::PcxFile(image);
}

}  // namespace

Bytes ReadBytes(const std::string &path) {
    // A file that cannot be opened gives empty bytes and no error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestNameOf(const testing::TestParamInfo<NamedFile> &info) {
    std::string name = info.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::vector<NamedFile> SampleFiles() {
    std::vector<NamedFile> files;
    for (const auto &entry : std::filesystem::directory_iterator(PCXPLUG_SAMPLES_DIR)) {
        // The comparison minds case, so a file ending in ".PCX" is passed over.
        const std::string extension = entry.path().extension().string();
        if (extension == ".pcx" || extension == ".dcx" || extension == ".snap")
            files.push_back({entry.path().filename().string(), ReadBytes(entry.path().string())});
    }
    // A directory is listed in no particular order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(files.begin(), files.end(), [](const NamedFile &a, const NamedFile &b) { return a.name < b.name; });
    return files;
}

std::vector<NamedFile> HostileFiles() {
    // A sound page of 4 x 1 pixels, so that in the DCX entries below the directory is what is
    // wrong.
    const Bytes smallPage = WithZeroLines(Header(1, 8, 4, 1, 4), 4, 1);
    // Some entries by their numbers: "line-buffer-over-the-limit" has lines of 3 * 21845 = 65535
    // bytes, "dcx-page-at-0" points at the file's own identifier, "dcx-page-inside-the-directory"
    // at the first offset (byte 4), and "dcx-directory-without-end" has 64 offsets and no closing
    // 0.
    std::vector<NamedFile> files = {
        {"empty", {}},
        {"manufacturer-only", {10}},
        {"header-only-largest", Header(1, 8, 65535, 65535, 65535)},
        {"wide-and-short-of-lines", WithZeroLines(Header(4, 8, 16383, 1, 16384), 4 * 16384, 0)},
        {"height-wraps", WithZeroLines(Header(1, 8, 4, 0, 4), 4, 2)},
        {"planes-0", WithZeroLines(Header(0, 8, 8, 2, 8), 8, 2)},
        {"planes-5", WithZeroLines(Header(5, 1, 8, 2, 2), 10, 2)},
        {"planes-255", Header(255, 1, 8, 2, 2)},
        {"bits-0", WithZeroLines(Header(1, 0, 8, 2, 8), 8, 2)},
        {"bits-16", WithZeroLines(Header(1, 16, 2, 2, 4), 4, 2)},
        {"bits-32", WithZeroLines(Header(1, 32, 8, 2, 32), 32, 2)},
        {"bytes-per-line-0", Header(1, 8, 8, 2, 0)},
        {"bytes-per-line-negative", Header(1, 8, 8, 2, -2)},
        {"bytes-per-line-short", WithZeroLines(Header(1, 8, 40, 2, 3), 3, 2)},
        {"line-buffer-over-the-limit", WithZeroLines(Header(3, 8, 8, 1, 21845), 3 * 21845, 1)},
        {"runs-only", [] {
             Bytes file = Header(1, 8, 300, 300, 300);
             // In PCX coding 0xFF is a run of 63, and the byte after it, here 0xFF again, is the
             // value. The 4000 bytes thus make 2000 runs, or 126000 bytes for an image of 300 *
             // 300 = 90000, and the runs cross line ends, as 300 is no multiple of 63.
             file.resize(file.size() + 4000, 0xFF);
             return file;
         }()},
        {"dcx-identifier-only", Dcx({}, {})},
        {"dcx-page-beyond-the-end", Dcx({100000, 0}, smallPage)},
        {"dcx-page-at-0", Dcx({0, 0}, smallPage)},
        {"dcx-page-inside-the-directory", Dcx({4, 0}, smallPage)},
        {"dcx-pages-at-one-offset", Dcx({16, 16, 0}, smallPage)},
        {"dcx-page-at-2-gib", Dcx({0x80000000u, 0}, smallPage)},
        {"dcx-page-at-4-gib-minus-1", Dcx({0xFFFFFFFFu, 0}, smallPage)},
        {"dcx-cut-in-the-directory", pcxtest::Truncated(pcxtest::DcxFile({smallPage, smallPage}), 6)},
        {"dcx-second-page-missing", pcxtest::Truncated(pcxtest::DcxFile({smallPage, smallPage}), 16 + smallPage.size())},
        {"dcx-directory-without-end", Dcx(std::vector<uint32_t>(64, 8), {})},
        {"snapshot-second-signature", Snapshot(1, 8, 4, 2, 4, Bytes(8, 1), 'T')},
        {"snapshot-32-bits", Snapshot(4, 8, 2, 2, 2, Bytes(16, 1))},
        {"snapshot-2x2-bits", Snapshot(2, 2, 4, 1, 1, {0x1B, 0xE4})},
        {"snapshot-largest-without-data", Snapshot(1, 8, 65535, 65535, 65535, {})},
        {"snapshot-header-cut", pcxtest::Truncated(Snapshot(1, 8, 4, 2, 4, Bytes(8, 1)), 9)},
    };
    const Bytes trailer = TrailerFile();
    // The PCX header has 128 bytes: cuts up to 67 end inside it, 128 leaves it without any data,
    // and the larger ones reach into what follows.
    for (size_t cut : {0, 1, 12, 66, 67, 128, 131, 134, 140, 141, 908})
        files.push_back({"trailer-cut-at-" + std::to_string(cut), pcxtest::Truncated(trailer, cut)});
    // These stay in directory order; the name tells which fixture it was. A missing folder throws.
    for (const auto &entry : std::filesystem::directory_iterator(PCXPLUG_FUZZ_FIXTURES_DIR))
        files.push_back({"fuzz-" + entry.path().filename().string(), ReadBytes(entry.path().string())});
    // Each sample cut at a dozen places, and with bytes overwritten past its
    // first ones at a fixed stride, deterministically.
    for (const NamedFile &sample : SampleFiles()) {
        const size_t size = sample.bytes.size();
        // Part 12 would be the whole file, so there are eleven cuts: 1000 bytes are cut at 83, 166
        // and so on up to 916.
        for (size_t part = 1; part < 12; ++part)
            files.push_back({sample.name + "-cut-" + std::to_string(part), pcxtest::Truncated(sample.bytes, size * part / 12)});
        for (uint8_t seed = 1; seed <= 4; ++seed) {
            Bytes damaged = sample.bytes;
            // Seed 1 changes bytes 5, 42, 79 and on, seed 4 bytes 8, 156, 304 and on; the first
            // five bytes stay as they were in each copy. The new value wraps at 256: a 10 with
            // seed 1 gives 1381, stored as 101.
            for (size_t at = 4 + seed; at < size; at += 37u * seed)
                damaged[at] = static_cast<uint8_t>(damaged[at] * 131u + seed * 71u);
            files.push_back({sample.name + "-damaged-" + std::to_string(seed), damaged});
        }
    }
    return files;
}

}  // namespace pcxplugtest
