// Writes the fuzzer's seed corpus: files of every layout the module reads,
// built with the test image writer, plus any sample files named on the
// command line, each followed by several tails that drive the host
// differently (see fuzz_input.h).
//
//   pcx_seed_corpus OUTPUT-FOLDER [SAMPLE-FILE...]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "pcxfilter/host_interface.h"
#include "testkit/image_writer.h"

namespace {

namespace fs = std::filesystem;
using pcxrobust::FuzzTail;
using pcxtest::Bytes;

constexpr uint8_t kPcx = 0, kDcx = 1, kSnapshot = 2;
constexpr uintmax_t kLargestSample = 64 * 1024;

struct Seed {
    std::string name;
    Bytes file;
    uint8_t fileChoice;
};

// A pattern that gives every pixel of a line and every line its own value.
std::vector<std::vector<uint32_t>> Pattern(int width, int height, int bitsPerPixel) {
    const uint64_t mask = bitsPerPixel >= 32 ? 0xFFFFFFFFu : (uint64_t{1} << bitsPerPixel) - 1;
    std::vector<std::vector<uint32_t>> pixels(height, std::vector<uint32_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y][x] = static_cast<uint32_t>((uint64_t(x) * 0x9E3779B1u + uint64_t(y) * 0x85EBCA77u) & mask);
    return pixels;
}

std::array<uint8_t, 768> Ramp() {
    std::array<uint8_t, 768> colours{};
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint8_t>(i * 5);
    return colours;
}

pcxtest::PcxImage Pcx(int width, int height, int planes, int bits) {
    pcxtest::PcxImage image = pcxtest::MakePcxImage(width, height, planes, bits, Pattern(width, height, planes * bits));
    for (size_t i = 0; i < image.fields.headerPalette.size(); ++i)
        image.fields.headerPalette[i] = static_cast<uint8_t>(255 - 5 * i);
    if (planes * bits == 8)
        image.trailer = Ramp();
    return image;
}

Bytes Snapshot(int width, int height, int planes, int bits) {
    return pcxtest::SnapshotFile(
        pcxtest::MakeSnapshotImage(width, height, planes, bits, Pattern(width, height, planes * bits)));
}

std::vector<Seed> BuiltSeeds() {
    std::vector<Seed> seeds;
    const int layouts[][2] = {{1, 1}, {1, 2}, {1, 4}, {1, 8}, {2, 1}, {3, 1}, {4, 1}, {1, 3}, {2, 2},
                              {2, 3}, {2, 4}, {4, 2}, {3, 8}, {4, 8}, {1, 16}, {2, 8}, {4, 4}, {1, 24}};
    for (const auto &[planes, bits] : layouts) {
        const std::string layout = std::to_string(planes) + "x" + std::to_string(bits);
        seeds.push_back({"pcx-" + layout, pcxtest::PcxFile(Pcx(9, 4, planes, bits)), kPcx});
        if (bits <= 8 && planes * bits <= 32)
            seeds.push_back({"snapshot-" + layout, Snapshot(9, 3, planes, bits), kSnapshot});
    }

    pcxtest::PcxImage version3 = Pcx(6, 3, 4, 1);
    version3.fields.version = 3;
    seeds.push_back({"pcx-version3-4x1", pcxtest::PcxFile(version3), kPcx});
    pcxtest::PcxImage grey = Pcx(6, 3, 1, 8);
    grey.fields.paletteInfo = 2;
    grey.trailer.reset();
    seeds.push_back({"pcx-grey", pcxtest::PcxFile(grey), kPcx});
    pcxtest::PcxImage tall = Pcx(3, 1, 1, 8);
    tall.fields.yMax = -1;  // 65,536 lines
    seeds.push_back({"pcx-height-0", pcxtest::PcxFile(tall), kPcx});
    pcxtest::PcxImage narrow = Pcx(40, 2, 1, 8);
    narrow.fields.bytesPerLine = 3;  // smaller than the width needs
    seeds.push_back({"pcx-short-rows", pcxtest::PcxFile(narrow), kPcx});
    const Bytes plain = pcxtest::PcxFile(Pcx(7, 3, 1, 8));
    seeds.push_back({"pcx-cut-in-header", pcxtest::Truncated(plain, 70), kPcx});
    seeds.push_back({"pcx-cut-in-lines", pcxtest::Truncated(plain, 135), kPcx});

    const std::vector<Bytes> pages = {pcxtest::PcxFile(Pcx(7, 3, 1, 8)), pcxtest::PcxFile(Pcx(10, 2, 4, 1)),
                                      pcxtest::PcxFile(Pcx(17, 3, 1, 1))};
    seeds.push_back({"dcx-three-pages", pcxtest::DcxFile(pages), kDcx});
    Bytes looping = pcxtest::DcxFile({pages[0], pages[1]});
    looping[8] = looping[4];  // page 1 is page 0 again
    looping[9] = looping[5];
    seeds.push_back({"dcx-repeated-page", looping, kDcx});
    return seeds;
}

// The tails each seed is written with: one plain read and variants that
// reach the save points, the break answers, the reader settings and the
// fault schedules.
std::vector<std::pair<std::string, FuzzTail>> Tails(uint8_t fileChoice) {
    std::vector<std::pair<std::string, FuzzTail>> tails;
    FuzzTail plain;
    plain.fileChoice = fileChoice;
    plain.sections = 7;
    tails.push_back({"plain", plain});

    FuzzTail same = plain;
    same.breakPolicy = 1;                    // stop after every line
    same.saveAtStep = 1;
    same.restore = 1 | (1 << 2);             // same stream, 4 steps later
    tails.push_back({"restore-same", same});

    FuzzTail fresh = plain;
    fresh.breakPolicy = 1;
    fresh.everyMinus1 = 1;                   // stop after every second line
    fresh.saveAtStep = 2;
    fresh.restore = 2 | (2 << 2);            // fresh stream, 8 steps later
    fresh.hostFile = 1 | (4 << 2);           // no 64-bit slots, 7-byte reads
    tails.push_back({"restore-fresh", fresh});

    FuzzTail linger = plain;
    linger.breakPolicy = 2;
    linger.everyMinus1 = 4;                  // five lines past the end
    linger.bufferChoice = 2;                 // 1 KB
    linger.hostFile = 2;                     // fileInfo refuses the 64-bit slots
    linger.flags = 1;
    tails.push_back({"linger", linger});

    FuzzTail readFault = plain;
    readFault.fileFault = 1;                 // fileRead
    readFault.fileFaultCall = 2;
    readFault.hostFile = 5 << 2;             // 64-byte reads
    tails.push_back({"read-fault", readFault});

    FuzzTail seekFault = plain;
    seekFault.fileFault = 2 | 0x80;          // fileSeek, from the first call on
    tails.push_back({"seek-faults", seekFault});

    FuzzTail heapFault = plain;
    heapFault.heapFault = 4 | 0x80;          // the section buffers and later
    tails.push_back({"heap-faults", heapFault});

    FuzzTail lingerRestore = linger;
    lingerRestore.saveAtStep = 1;            // saved while reading on past the end
    lingerRestore.restore = 1 | (1 << 2);
    tails.push_back({"linger-restore", lingerRestore});

    FuzzTail reloadFault = same;
    reloadFault.fileFault = 1 | 0x80;        // every fileRead from the fourth on,
    reloadFault.fileFaultCall = 3;           // the reload's too
    reloadFault.hostFile = 6 << 2;           // 511-byte reads
    reloadFault.flags = 0x40;
    tails.push_back({"reload-fault", reloadFault});

    FuzzTail lying = plain;
    lying.hostFile = 0x20 | (6 << 2);        // 511 bytes copied, the buffer claimed
    tails.push_back({"lying-reads", lying});

    FuzzTail closeInRead = plain;
    closeInRead.flags = 1 << 1;              // VwStreamClose from inside fileRead
    closeInRead.everyMinus1 = 1 << 5;        // at the second read
    closeInRead.hostFile = 4 << 2;           // 7-byte reads
    tails.push_back({"close-in-read", closeInRead});

    FuzzTail seekInBreak = plain;
    seekInBreak.flags = 2 << 1 | 2 << 4;     // VwSetData and VwStreamSeek from OutBreak
    tails.push_back({"seek-in-break", seekInBreak});
    return tails;
}

void Write(const fs::path &path, const Bytes &file, const FuzzTail &tail) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    const auto bytes = tail.Bytes();
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint8_t FileChoiceFor(const fs::path &sample) {
    std::string extension = sample.extension().string();
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".dcx")
        return kDcx;
    if (extension == ".pcx" || extension == ".pcc")
        return kPcx;
    return kSnapshot;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [SAMPLE-FILE...]\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    std::vector<Seed> seeds = BuiltSeeds();
    for (int i = 2; i < argc; ++i) {
        const fs::path sample = argv[i];
        if (fs::file_size(sample) > kLargestSample)
            continue;
        std::ifstream in(sample, std::ios::binary);
        seeds.push_back({"sample-" + sample.filename().string(),
                         Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                         FileChoiceFor(sample)});
    }
    for (const Seed &seed : seeds)
        for (const auto &[name, tail] : Tails(seed.fileChoice))
            Write(folder / (seed.name + "." + name), seed.file, tail);
    return 0;
}
