// The module's line decoding and conversions against plain one-byte,
// one-pixel versions of the same steps, over seeded random layouts, inputs
// cut short anywhere, tiny and short host reads, and output buffers
// pre-filled with a marker: the fast paths must leave every byte, every flag,
// every reader position and every host call exactly as the plain steps do.
// Internal test: calls the module's line decoding and conversions directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "decode/scan_line.h"
#include "decode/input.h"
#include "instance/filter_instance.h"
#include "testkit/memory_file.h"
#include "testkit/run_length.h"
#include "standins/hostcore/host_core.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- The plain versions -------------------------------------------------

// The module's byte read, which does not end: past the data it answers as
// the module's own decoding then reads.
struct ModuleInput {
    FilterInstance *instance;

    bool Next(uint8_t &byte) {
        byte = static_cast<uint8_t>(pcx::NextByte(instance));
        return true;
    }
};

void PlainRunLengthLine(FilterInstance *instance, uint8_t *line, uint32_t total) {
    ModuleInput input{instance};
    pcxtest::RunLengthLine(input, line, total);
}

void PlainRawLine(FilterInstance *instance, uint8_t *line, uint32_t total) {
    for (uint32_t j = 0; j < total; ++j)
        line[j] = static_cast<uint8_t>(pcx::NextByte(instance));
}

// Pixel x: each plane's field at bit x * bits of its row, read as an MSB-first
// bit stream (a field that would run past the row's end is not a pixel).
uint32_t PlainPixelCount(const FilterInstance *instance) {
    const pcx::ImageFields &image = instance->image;
    if (image.width <= 0 || image.bitsPerPlane == 0)
        return 0;
    return std::min<uint32_t>(uint32_t(image.width), 8u * uint32_t(image.bytesPerLine) / image.bitsPerPlane);
}

uint8_t PlainPixel(const FilterInstance *instance, uint32_t x) {
    uint32_t value = 0;
    for (int plane = instance->image.planeCount - 1; plane >= 0; --plane) {
        uint32_t field = 0;
        for (uint32_t bit = x * instance->image.bitsPerPlane; bit < (x + 1) * instance->image.bitsPerPlane; ++bit)
            field = field << 1 | (instance->planeRows[plane][bit / 8] >> (7 - bit % 8) & 1);
        value = value << instance->image.bitsPerPlane | field;
    }
    return static_cast<uint8_t>(value);
}

void PlainPack4(FilterInstance *instance) {
    for (uint32_t x = 0; x < PlainPixelCount(instance); ++x) {
        const uint8_t value = PlainPixel(instance, x);
        if (x % 2 == 0)
            instance->outputLine[x / 2] = static_cast<uint8_t>(value << 4);
        else
            instance->outputLine[x / 2] |= value;
    }
}

void PlainPack8(FilterInstance *instance) {
    for (uint32_t x = 0; x < PlainPixelCount(instance); ++x)
        instance->outputLine[x] = PlainPixel(instance, x);
}

void PlainWiden(FilterInstance *instance) {
    const uint8_t *row = instance->planeRows[0];
    for (uint32_t j = 0; j + 1 < uint32_t(instance->image.bytesPerLine); j += 2) {
        const uint32_t word = row[j] | row[j + 1] << 8;
        const uint32_t fields[3] = {word >> 10 & 31, word >> 5 & 31, word & 31};
        for (int c = 0; c < 3; ++c)
            instance->outputLine[3 * (j / 2) + c] = static_cast<uint8_t>(fields[c] << 3 | fields[c] >> 2);
    }
}

void PlainInterleave(FilterInstance *instance) {
    for (uint32_t j = 0; j < uint32_t(instance->image.bytesPerLine); ++j)
        for (int c = 0; c < 3; ++c)
            instance->outputLine[3 * j + c] = instance->planeRows[c][j];
}

// --- Line decoding ------------------------------------------------------

// Codes as a writer might produce them, with the odd ones no sound writer
// does: zero counts, runs longer than what is left of a line, runs of
// values below 0xC0.
Bytes RandomCodes(std::mt19937 &random, size_t count) {
    Bytes codes;
    while (codes.size() < count) {
        const uint32_t kind = random() % 8;
        if (kind < 4) {
            codes.push_back(static_cast<uint8_t>(random() % 0xC0));
        } else {
            codes.push_back(static_cast<uint8_t>(0xC0 | (kind == 4 ? 0 : kind == 5 ? 63 : random() % 64)));
            codes.push_back(static_cast<uint8_t>(random()));
        }
    }
    return codes;
}

// One instance over one MemoryFile, decoding with either version.
struct Decoder {
    pcxtest::MemoryFile file;
    FilterInstance instance{};
    LocalReader *reader = nullptr;
    Bytes span;

    Decoder(const Bytes &input, uint32_t readChunk, uint16_t planes, int16_t bytesPerLine, uint32_t raw)
        : file(input), span(size_t(planes) * size_t(bytesPerLine)) {
        file.SetReadChunk(readChunk);
        reader = pcx::CreateLocalReader(file.hostFile());
        pcx::AttachReader(&instance, reader);
        instance.image.planeCount = planes;
        instance.image.bytesPerLine = bytesPerLine;
        instance.image.rawData = raw;
        instance.planeBuffer = span.data();
    }
    ~Decoder() { pcx::DestroyLocalReader(reader); }
};

struct DecodeCase {
    uint32_t raw;
    uint32_t bufferKb;
    uint32_t readChunk;  // 0: whole reads
};

void PrintTo(const DecodeCase &c, std::ostream *out) {
    *out << (c.raw ? "raw" : "run-length") << ", " << c.bufferKb << " KB buffer, reads of "
         << (c.readChunk == 0 ? std::string("any size") : std::to_string(c.readChunk));
}

class FastDecodeLine : public testing::TestWithParam<DecodeCase> {};

TEST_P(FastDecodeLine, MatchesThePlainStepsLineByLine) {
    const DecodeCase c = GetParam();
    UTSetGlobalOption(OptionReadBufferKb, &c.bufferKb, sizeof c.bufferKb);
    std::mt19937 random(c.raw * 1000 + c.bufferKb * 10 + c.readChunk);
    for (int trial = 0; trial < 60; ++trial) {
        const uint16_t planes = static_cast<uint16_t>(1 + random() % 4);
        const int16_t bytesPerLine = static_cast<int16_t>(random() % 6 == 0 ? random() % 3 : 1 + random() % 700);
        const size_t length = random() % 9000;
        const Bytes input = RandomCodes(random, length);
        Decoder fast(input, c.readChunk, planes, bytesPerLine, c.raw);
        Decoder plain(input, c.readChunk, planes, bytesPerLine, c.raw);
        const uint32_t total = uint32_t(planes) * uint32_t(bytesPerLine);
        // Past the end as well: a line decoded with endOfInput set is 255s.
        int linesAtTheEnd = 0;
        for (int line = 0; line < 400 && linesAtTheEnd < 2; ++line) {
            std::fill(fast.span.begin(), fast.span.end(), uint8_t{0xA5});
            std::fill(plain.span.begin(), plain.span.end(), uint8_t{0x5A});
            pcx::DecodeLine(&fast.instance);
            (c.raw ? PlainRawLine : PlainRunLengthLine)(&plain.instance, plain.span.data(), total);
            ASSERT_EQ(fast.span, plain.span) << "trial " << trial << " line " << line;
            ASSERT_EQ(fast.instance.saveBlock.endOfInput, plain.instance.saveBlock.endOfInput)
                << "trial " << trial << " line " << line;
            ASSERT_EQ(pcx::ReaderPosition(fast.reader), pcx::ReaderPosition(plain.reader))
                << "trial " << trial << " line " << line;
            linesAtTheEnd += plain.instance.saveBlock.endOfInput != 0 ? 1 : 0;
        }
        ASSERT_EQ(fast.file.calls(), plain.file.calls()) << "trial " << trial;
    }
    UTClearGlobalOption(OptionReadBufferKb);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FastDecodeLine,
                         testing::Values(DecodeCase{0, 1, 0}, DecodeCase{0, 1, 1}, DecodeCase{0, 1, 7},
                                         DecodeCase{0, 64, 0}, DecodeCase{0, 2, 333}, DecodeCase{1, 1, 0},
                                         DecodeCase{1, 1, 1}, DecodeCase{1, 2, 333}, DecodeCase{1, 64, 0}),
                         [](const testing::TestParamInfo<DecodeCase> &info) {
                             const DecodeCase &c = info.param;
                             return std::string(c.raw ? "Raw" : "RunLength") + "_" + std::to_string(c.bufferKb) +
                                    "Kb_reads" + (c.readChunk == 0 ? std::string("Whole") : std::to_string(c.readChunk));
                         });

// --- Line conversions ---------------------------------------------------

// One line of a layout: plane rows of random bytes and a line buffer of the
// size the section gets, pre-filled with a marker so that a byte the plain
// version leaves alone must be left alone by the fast one too.
struct ConvertedLine {
    Bytes planes;
    Bytes output;
    FilterInstance instance{};

    ConvertedLine(const Bytes &rows, uint16_t planeCount, uint8_t bits, int16_t bytesPerLine, int16_t width,
                  size_t outputBytes)
        : planes(rows), output(outputBytes, 0xA5) {
        instance.image.planeCount = planeCount;
        instance.image.bitsPerPlane = bits;
        instance.image.bytesPerLine = bytesPerLine;
        instance.image.width = width;
        instance.planeBuffer = planes.data();
        for (int p = 0; p < planeCount; ++p)
            instance.planeRows[p] = planes.data() + size_t(p) * size_t(bytesPerLine);
        instance.outputLine = output.data();
    }
};

struct Layout {
    uint16_t planes;
    uint8_t bits;
    void (*fast)(FilterInstance *);
    void (*plain)(FilterInstance *);
    uint32_t bitsPerPixel;
    const char *name;
};

void PrintTo(const Layout &layout, std::ostream *out) { *out << layout.name; }

class FastConversion : public testing::TestWithParam<Layout> {};

TEST_P(FastConversion, WritesWhatThePlainStepsWrite) {
    const Layout layout = GetParam();
    std::mt19937 random(layout.planes * 100 + layout.bits);
    for (int trial = 0; trial < 300; ++trial) {
        const int16_t bytesPerLine = static_cast<int16_t>(random() % 5 == 0 ? random() % 4 : 1 + random() % 90);
        const uint32_t fit = 8u * uint32_t(bytesPerLine) / layout.bits;
        // Widths the rows hold, odd and even, more than they hold, and none.
        const uint32_t below = fit > 0 ? uint32_t(random() % fit) : 0;
        const uint32_t widths[] = {fit, fit + 1 + uint32_t(random() % 20), below, 0, fit - (fit > 0)};
        const int16_t width = static_cast<int16_t>(widths[random() % 5]);
        Bytes rows(size_t(layout.planes) * size_t(bytesPerLine));
        for (uint8_t &byte : rows)
            byte = static_cast<uint8_t>(random());
        const size_t outputBytes = layout.bitsPerPixel == 24 ? 3u * uint32_t(bytesPerLine) + 1
                                                            : uint32_t(width) * layout.bitsPerPixel / 8 + 1;
        ConvertedLine fast(rows, layout.planes, layout.bits, bytesPerLine, width, outputBytes);
        ConvertedLine plain(rows, layout.planes, layout.bits, bytesPerLine, width, outputBytes);
        layout.fast(&fast.instance);
        layout.plain(&plain.instance);
        ASSERT_EQ(fast.output, plain.output) << "bytesPerLine " << bytesPerLine << " width " << width;
        ASSERT_EQ(fast.planes, rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FastConversion,
                         testing::Values(Layout{4, 1, pcx::PackPlanes4, PlainPack4, 4, "PackPlanes4_4x1"},
                                         Layout{3, 1, pcx::PackPlanes4, PlainPack4, 4, "PackPlanes4_3x1"},
                                         Layout{2, 1, pcx::PackPlanes4, PlainPack4, 4, "PackPlanes4_2x1"},
                                         Layout{1, 2, pcx::PackPlanes4, PlainPack4, 4, "PackPlanes4_1x2"},
                                         Layout{2, 2, pcx::PackPlanes4, PlainPack4, 4, "PackPlanes4_2x2"},
                                         Layout{1, 3, pcx::PackPlanes4, PlainPack4, 4, "PackPlanes4_1x3"},
                                         Layout{2, 4, pcx::PackPlanes8, PlainPack8, 8, "PackPlanes8_2x4"},
                                         Layout{4, 2, pcx::PackPlanes8, PlainPack8, 8, "PackPlanes8_4x2"},
                                         Layout{3, 2, pcx::PackPlanes8, PlainPack8, 8, "PackPlanes8_3x2"},
                                         Layout{2, 3, pcx::PackPlanes8, PlainPack8, 8, "PackPlanes8_2x3"},
                                         Layout{1, 16, pcx::Widen16To24, PlainWiden, 24, "Widen16To24"},
                                         Layout{3, 8, pcx::InterleavePlanes, PlainInterleave, 24, "Interleave_3x8"},
                                         Layout{4, 8, pcx::InterleavePlanes, PlainInterleave, 24, "Interleave_4x8"},
                                         Layout{4, 4, pcx::InterleavePlanes, PlainInterleave, 24, "Interleave_4x4"},
                                         Layout{4, 6, pcx::InterleavePlanes, PlainInterleave, 24, "Interleave_4x6"}),
                         [](const testing::TestParamInfo<Layout> &info) { return std::string(info.param.name); });

}  // namespace
