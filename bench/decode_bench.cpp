// Microbenchmarks of the module's per-byte and per-line paths: the reader's
// NextByte, run-length and raw line decoding, each line conversion, palette
// delivery and whole images through VwStreamRead, beside the tight loop that
// is their floor.  Bytes/s count input bytes taken; items/s count pixels.
// Internal benchmark: times the reader, DecodeLine and the conversions directly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testkit/run_length.h"
#include "decode/image_header.h"
#include "decode/scan_line.h"
#include "decode/input.h"
#include "instance/filter_instance.h"
#include "pcxfilter/hostkit/bytes_file.h"
#include "pcxfilter/hostkit/disk_file.h"
#include "standins/hostcore/host_core.h"
#include "testkit/image_writer.h"

namespace {

using pcxtest::Bytes;

// Times the decoding module on synthetic images built in memory or, for the disk benchmark,
// written to a temporary file. SyntheticImage makes the pixels, PcxFile or SnapshotFile turns them
// into a file, and LoadedSection opens it, so that the timed loops start with the header already
// read. The read-buffer option is global: it is set before a reader is made and cleared at
// teardown, so one benchmark's size doesn't reach the next. Loops that take input go back to the
// start before it runs out, and a set endOfInput turns the result into an error.
constexpr uint32_t kDefaultBufferKb = 64;

// What one line of a synthetic image looks like when encoded.
enum class Content {
    Photo,  // a slow gradient under noise: mostly literals, short runs
    Flat,   // areas of one value hundreds of bytes wide
    Text,   // white with sparse dark marks, as scanned 1-bit text
    Noise,  // every byte random: the worst case, a run pair for 3 bytes in 4
};

// One line's bytes for all planes, end to end. The caller's generator runs on from line to line,
// so lines differ while the whole image stays repeatable.
Bytes SyntheticSpan(Content content, uint32_t bytes, uint32_t y, std::mt19937 &random) {
    Bytes span(bytes);
    // Drawn for each line whatever the content, so a Flat line starts with a fresh value and
    // dropping the draw would change the other contents' bytes too.
    uint32_t flatValue = random() & 0xFF;
    for (uint32_t x = 0; x < bytes; ++x) {
        switch (content) {
        case Content::Photo:
            // At x = 640, y = 64 this is (10 + 2) * 3 = 36 plus 0 to 3. Far along a wide line the
            // sum passes 255 and the cast wraps it.
            span[x] = static_cast<uint8_t>((x / 64 + y / 32) * 3 + (random() & 3));
            break;
        case Content::Flat:
            // A change at 1 byte in 400 gives areas of about 400 bytes on average.
            if (random() % 400 == 0)
                flatValue = random() & 0xFF;
            span[x] = static_cast<uint8_t>(flatValue);
            break;
        case Content::Text:
            // Of every 24 lines, 16 carry marks on about 1 byte in 5 and 8 are blank. A blank line
            // draws nothing here, since the line test comes first.
            span[x] = (y % 24 < 16 && random() % 5 == 0) ? static_cast<uint8_t>(random()) : 0xFF;
            break;
        case Content::Noise:
            span[x] = static_cast<uint8_t>(random());
            break;
        }
    }
    return span;
}

pcxtest::PcxImage SyntheticImage(Content content, int width, int height, int planes, int bitsPerPlane) {
    pcxtest::PcxImage image;
    image.fields = pcxtest::PcxGeometry(width, height, planes, bitsPerPlane);
    const int bytesPerLine = image.fields.bytesPerLine;
    // The fixed seed gives equal arguments equal bytes, which lets BM_TightLoop decode the same
    // lines as BM_DecodeRunLength.
    std::mt19937 random(1);
    for (int y = 0; y < height; ++y)
        image.lineSpans.push_back(SyntheticSpan(content, uint32_t(planes * bytesPerLine), uint32_t(y), random));
    return image;
}

// The do-nothing host: takes every line, goes on after each line step.
void VW_CALL DiscardLine(const uint8_t *, void *, void *) {}
// Answers 0 to a line break and 1 to any other code.
uint32_t VW_CALL GoOnWithinSection(uint32_t code, uint32_t, void *, void *) { return code == BreakLine ? 0 : 1; }
void VW_CALL DiscardEntry(uint32_t, uint32_t, uint32_t, void *, void *) {}

// One instance with its section loaded, driven by direct calls as a host
// would make them through the entry table.
class LoadedSection {
public:
    // bytes_ is declared before file_ and so is filled first; file_ then points into the moved
    // vector. Swapping the two members would hand file_ the pointer of a vector not yet built.
    explicit LoadedSection(Bytes bytes, uint32_t bufferKb = kDefaultBufferKb)
        : bytes_(std::move(bytes)), file_(bytes_.data(), bytes_.size()) {
        // Set ahead of VwLocalUp, which supplies the reader, so that the size is in place when the
        // reader is made.
        UTSetGlobalOption(OptionReadBufferKb, &bufferKb, sizeof bufferKb);
        instance_ = VwAllocProc();
        VwLocalUp(file_.hostFile(), &reader_, instance_);
        VwSetSoRtn(OutScanLine, reinterpret_cast<VwRoutine>(&DiscardLine), instance_);
        VwSetSoRtn(OutBreak, reinterpret_cast<VwRoutine>(&GoOnWithinSection), instance_);
        VwSetSoRtn(OutPaletteEntry, reinterpret_cast<VwRoutine>(&DiscardEntry), instance_);
        Open();
        // Taken after the header has been read, when the reader stands at the first line: 128 for
        // a PCX file, 18 for a Snapshot one.
        dataStart_ = pcx::ReaderPosition(reader_);
    }
    // Undoes the constructor in reverse. The instance goes last because closing the stream still
    // needs it, and file_ outlives the reader because members are destroyed after this body.
    ~LoadedSection() {
        VwStreamClose(reader_, instance_);
        HostFile *file = nullptr;
        VwLocalDown(reader_, &file);
        VwFreeProc(instance_);
        UTClearGlobalOption(OptionReadBufferKb);
    }

    // A header is read where the reader stands, so each opening starts at 0
    // (VwStreamOpen clears endOfInput).
    void Open() {
        pcx::SeekReader(reader_, 0);
        OpenInfo info{};
        VwStreamOpen(reader_, fileId(), nullptr, &info, instance_);
        VwStreamSection(reader_, instance_);
    }
    // Goes back to the first line without reading the header again, so the section's buffers and
    // fields stay as they are.
    void Rewind() { pcx::SeekAbsolute(instance_, dataStart_); }
    FilterInstance *instance() const { return instance_; }
    LocalReader *reader() const { return reader_; }
    // ReadPcxHeader accepts only 10 as the first byte; any other start is taken for a Snapshot
    // file. A DCX file can't be driven through this class.
    uint16_t fileId() const { return bytes_[0] == 10 ? uint16_t{FileIdPcx} : uint16_t{FileIdSnapshot}; }
    uint32_t lineBytes() const {
        return uint32_t{instance_->image.planeCount} * uint32_t(instance_->image.bytesPerLine);
    }
    // Everything behind the header, still encoded; a palette trailer would count as well.
    size_t inputBytes() const { return bytes_.size() - dataStart_; }

private:
    Bytes bytes_;
    pcxhost::BytesFile file_;
    FilterInstance *instance_ = nullptr;
    LocalReader *reader_ = nullptr;
    uint32_t dataStart_ = 0;
};

// --- The reader ---------------------------------------------------------

void BM_NextByte(benchmark::State &state) {
    const uint32_t bufferKb = static_cast<uint32_t>(state.range(0));
    std::mt19937 random(2);
    Bytes bytes(4u << 20);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(random());
    pcxhost::BytesFile file(bytes.data(), bytes.size());
    UTSetGlobalOption(OptionReadBufferKb, &bufferKb, sizeof bufferKb);
    // A bare zeroed instance with a reader attached is enough here: no stream is opened and no
    // header is read.
    FilterInstance instance{};
    LocalReader *reader = pcx::CreateLocalReader(file.hostFile());
    pcx::AttachReader(&instance, reader);
    constexpr uint32_t kChunk = 4096;
    // 4 MiB in chunks of 4096 bytes makes 1024 chunks with nothing left over.
    const uint32_t chunks = static_cast<uint32_t>(bytes.size() / kChunk);
    uint32_t chunk = 0;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kChunk; ++i)
            sum += pcx::NextByte(&instance);
        // Keeps the compiler from dropping the sum, and with it the reads.
        benchmark::DoNotOptimize(sum);
        // Goes back right after the last whole chunk, before a read could pass the end.
        if (++chunk == chunks) {
            pcx::SeekAbsolute(&instance, 0);
            chunk = 0;
        }
    }
    if (instance.saveBlock.endOfInput != 0)
        state.SkipWithError("met the end of the input");
    state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
    pcx::DestroyLocalReader(reader);
    UTClearGlobalOption(OptionReadBufferKb);
}
BENCHMARK(BM_NextByte)->ArgName("bufferKb")->Arg(2)->Arg(64);

// --- Line decoding ------------------------------------------------------

constexpr int kDecodeHeight = 256;

// One iteration is one line. The rewind falls inside the timed loop, but only once per image
// height.
void RunDecodeLines(benchmark::State &state, LoadedSection &section, int width) {
    FilterInstance *instance = section.instance();
    const int height = instance->image.height;
    int line = 0;
    for (auto _ : state) {
        pcx::DecodeLine(instance);
        if (++line == height) {
            section.Rewind();
            line = 0;
        }
    }
    if (instance->saveBlock.endOfInput != 0)
        state.SkipWithError("met the end of the input");
    const double linesDone = double(state.iterations());
    // Encoded lines differ in length, so each counts as the average. For the raw image that is
    // 2,048,000 / 256 = 8000 bytes.
    state.SetBytesProcessed(int64_t(linesDone * double(section.inputBytes()) / height));
    state.SetItemsProcessed(int64_t(state.iterations()) * width);
}

void BM_DecodeRunLength(benchmark::State &state, Content content, int width, int planes, int bitsPerPlane) {
    LoadedSection section(pcxtest::PcxFile(SyntheticImage(content, width, kDecodeHeight, planes, bitsPerPlane)));
    RunDecodeLines(state, section, width);
}
BENCHMARK_CAPTURE(BM_DecodeRunLength, photo_8bit, Content::Photo, 8000, 1, 8);
BENCHMARK_CAPTURE(BM_DecodeRunLength, flat_8bit, Content::Flat, 8000, 1, 8);
BENCHMARK_CAPTURE(BM_DecodeRunLength, noise_8bit, Content::Noise, 8000, 1, 8);
BENCHMARK_CAPTURE(BM_DecodeRunLength, photo_rgb, Content::Photo, 6000, 3, 8);
// 16,000 pixels of 1 bit fill only 2000 bytes, so pixels per second aren't comparable with the
// 8-bit cases; bytes per second are the closer measure.
BENCHMARK_CAPTURE(BM_DecodeRunLength, text_1bit, Content::Text, 16000, 1, 1);
BENCHMARK_CAPTURE(BM_DecodeRunLength, noise_4x1bit, Content::Noise, 8000, 4, 1);

// The same lines through the tight loop, from memory: the floor.
void BM_TightLoop(benchmark::State &state, Content content, int width, int planes, int bitsPerPlane) {
    const pcxtest::PcxImage image = SyntheticImage(content, width, kDecodeHeight, planes, bitsPerPlane);
    const Bytes file = pcxtest::PcxFile(image);
    // A line is decoded as one span over all its planes, so the total takes in every plane.
    const uint32_t total = uint32_t(planes) * uint32_t(image.fields.bytesPerLine);
    std::vector<uint8_t> line(total);
    pcxtest::SpanInput input{file.data() + pcx::kPcxHeaderSize, file.data() + file.size()};
    int y = 0;
    for (auto _ : state) {
        if (!pcxtest::RunLengthLine(input, line.data(), total))
            state.SkipWithError("met the end of the input");
        benchmark::DoNotOptimize(line.data());
        if (++y == kDecodeHeight) {
            // Only the cursor goes back; the end of the input stays where it was.
            input.cursor = file.data() + pcx::kPcxHeaderSize;
            y = 0;
        }
    }
    state.SetBytesProcessed(int64_t(double(state.iterations()) * double(file.size() - pcx::kPcxHeaderSize) /
                                    kDecodeHeight));
    state.SetItemsProcessed(int64_t(state.iterations()) * width);
}
BENCHMARK_CAPTURE(BM_TightLoop, photo_8bit, Content::Photo, 8000, 1, 8);
BENCHMARK_CAPTURE(BM_TightLoop, flat_8bit, Content::Flat, 8000, 1, 8);
BENCHMARK_CAPTURE(BM_TightLoop, noise_8bit, Content::Noise, 8000, 1, 8);
BENCHMARK_CAPTURE(BM_TightLoop, photo_rgb, Content::Photo, 6000, 3, 8);
BENCHMARK_CAPTURE(BM_TightLoop, text_1bit, Content::Text, 16000, 1, 1);
BENCHMARK_CAPTURE(BM_TightLoop, noise_4x1bit, Content::Noise, 8000, 4, 1);

Bytes SnapshotOf(int width, int height, int bytesPerLine, std::mt19937 &random) {
    const pcxtest::SnapshotFields fields = pcxtest::SnapshotGeometry(width, height, 1, 8, bytesPerLine);
    // Snapshot data is stored raw, so the file holds exactly bytesPerLine * height bytes behind
    // its header.
    Bytes data(size_t(bytesPerLine) * height);
    for (uint8_t &byte : data)
        byte = static_cast<uint8_t>(random());
    return pcxtest::SnapshotFile(fields, data);
}

void BM_DecodeRaw(benchmark::State &state) {
    std::mt19937 random(3);
    LoadedSection section(SnapshotOf(8000, kDecodeHeight, 8000, random));
    RunDecodeLines(state, section, 8000);
}
BENCHMARK(BM_DecodeRaw);

// --- Line conversions ---------------------------------------------------

// A section of one line of the layout, its plane rows filled with random
// bytes; the conversion runs on the same rows again and again.
void RunConversion(benchmark::State &state, int width, int planes, int bitsPerPlane, void (*convert)(FilterInstance *)) {
    pcxtest::PcxImage image = SyntheticImage(Content::Noise, width, 1, planes, bitsPerPlane);
    LoadedSection section(pcxtest::PcxFile(image));
    FilterInstance *instance = section.instance();
    // Fills the plane rows once, outside the timing.
    pcx::DecodeLine(instance);
    for (auto _ : state) {
        convert(instance);
        // Each layout used here needs a line buffer by NeedsLineBuffer, so outputLine points at
        // one once the section is loaded.
        benchmark::DoNotOptimize(instance->outputLine[0]);
    }
    // Counts decoded plane bytes, the conversion's input, not the encoded bytes that the line
    // benchmarks count.
    state.SetBytesProcessed(int64_t(state.iterations()) * section.lineBytes());
    state.SetItemsProcessed(int64_t(state.iterations()) * width);
}

void BM_PackPlanes4(benchmark::State &state, int planes, int bitsPerPlane) {
    RunConversion(state, 8000, planes, bitsPerPlane, &pcx::PackPlanes4);
}
// These layouts all come out at 4 bits per pixel: products of 2 and 3 are raised to 4 by
// DeriveBitsPerPixel.
BENCHMARK_CAPTURE(BM_PackPlanes4, 4x1bit, 4, 1);
BENCHMARK_CAPTURE(BM_PackPlanes4, 3x1bit, 3, 1);
BENCHMARK_CAPTURE(BM_PackPlanes4, 2x1bit, 2, 1);
BENCHMARK_CAPTURE(BM_PackPlanes4, 1x2bit, 1, 2);
BENCHMARK_CAPTURE(BM_PackPlanes4, 2x2bit, 2, 2);
BENCHMARK_CAPTURE(BM_PackPlanes4, 1x3bit, 1, 3);

void BM_PackPlanes8(benchmark::State &state, int planes, int bitsPerPlane) {
    RunConversion(state, 8000, planes, bitsPerPlane, &pcx::PackPlanes8);
}
// Products of 6, as in 3 planes of 2 bits, are delivered as 8 bits like the products of 8.
BENCHMARK_CAPTURE(BM_PackPlanes8, 2x4bit, 2, 4);
BENCHMARK_CAPTURE(BM_PackPlanes8, 4x2bit, 4, 2);
BENCHMARK_CAPTURE(BM_PackPlanes8, 3x2bit, 3, 2);
BENCHMARK_CAPTURE(BM_PackPlanes8, 2x3bit, 2, 3);

void BM_Widen16To24(benchmark::State &state) { RunConversion(state, 8000, 1, 16, &pcx::Widen16To24); }
BENCHMARK(BM_Widen16To24);

void BM_InterleavePlanes(benchmark::State &state, int planes) {
    RunConversion(state, 6000, planes, 8, &pcx::InterleavePlanes);
}
BENCHMARK_CAPTURE(BM_InterleavePlanes, 3x8bit, 3);
// 4 * 8 = 32 is above 24, so ReadPcxHeader calls CallOutAbort while loading, then still completes
// the section.
BENCHMARK_CAPTURE(BM_InterleavePlanes, 4x8bit, 4);

// --- Palette delivery ---------------------------------------------------

// Opening the stream and starting the section of a 256-colour image: the
// header, 256 OutPaletteEntry calls and the seeks to the trailer and back.
void BM_PaletteDelivery(benchmark::State &state) {
    pcxtest::PcxImage image = SyntheticImage(Content::Photo, 64, 1, 1, 8);
    std::array<uint8_t, 768> trailer{};
    for (size_t i = 0; i < trailer.size(); ++i)
        trailer[i] = static_cast<uint8_t>(i * 7);
    // 768 bytes are 256 entries of 3 bytes each.
    image.trailer = trailer;
    LoadedSection section(pcxtest::PcxFile(image));
    for (auto _ : state)
        section.Open();
    // Items are palette entries here, not pixels.
    state.SetItemsProcessed(int64_t(state.iterations()) * 256);
}
BENCHMARK(BM_PaletteDelivery);

// --- Whole images through VwStreamRead ------------------------------------

// Every line decoded, converted and handed to the host, with a break after
// each: what the read loop adds to DecodeLine and ConvertLine.
void BM_StreamRead(benchmark::State &state, Content content, int width, int planes, int bitsPerPlane) {
    const uint32_t bufferKb = static_cast<uint32_t>(state.range(0));
    LoadedSection section(pcxtest::PcxFile(SyntheticImage(content, width, kDecodeHeight, planes, bitsPerPlane)),
                          bufferKb);
    for (auto _ : state) {
        // The read before left the reader behind the last line, so each pass opens the stream
        // anew, and the header's cost is part of the time.
        section.Open();
        VwStreamRead(section.reader(), section.instance());
    }
    // Each opening clears endOfInput, so this sees the last pass only; every pass reads the same
    // bytes.
    if (section.instance()->saveBlock.endOfInput != 0)
        state.SkipWithError("met the end of the input");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(section.inputBytes()));
    state.SetItemsProcessed(int64_t(state.iterations()) * width * kDecodeHeight);
}
BENCHMARK_CAPTURE(BM_StreamRead, photo_8bit, Content::Photo, 8000, 1, 8)->ArgName("bufferKb")->Arg(2)->Arg(64);
BENCHMARK_CAPTURE(BM_StreamRead, flat_8bit, Content::Flat, 8000, 1, 8)->ArgName("bufferKb")->Arg(2)->Arg(64);
BENCHMARK_CAPTURE(BM_StreamRead, photo_rgb, Content::Photo, 6000, 3, 8)->ArgName("bufferKb")->Arg(2)->Arg(64);
BENCHMARK_CAPTURE(BM_StreamRead, text_1bit, Content::Text, 16000, 1, 1)->ArgName("bufferKb")->Arg(2)->Arg(64);
BENCHMARK_CAPTURE(BM_StreamRead, noise_4x1bit, Content::Noise, 8000, 4, 1)->ArgName("bufferKb")->Arg(2)->Arg(64);

// The same through a file on disk, as a host reads real inputs: what each
// refill's host calls (a tell and a read, each a system call) cost at each
// size of the read buffer.
void BM_DiskStreamRead(benchmark::State &state) {
    const uint32_t bufferKb = static_cast<uint32_t>(state.range(0));
    const Bytes bytes = pcxtest::PcxFile(SyntheticImage(Content::Noise, 8000, kDecodeHeight, 1, 8));
    // mkstemp writes the final name over the Xs, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/decode_bench_XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0 || write(descriptor, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    close(descriptor);
    std::string error;
    const auto file = pcxhost::DiskFile::Open(path, &error);
    UTSetGlobalOption(OptionReadBufferKb, &bufferKb, sizeof bufferKb);
    FilterInstance *instance = VwAllocProc();
    LocalReader *reader = nullptr;
    VwLocalUp(file->hostFile(), &reader, instance);
    VwSetSoRtn(OutScanLine, reinterpret_cast<VwRoutine>(&DiscardLine), instance);
    VwSetSoRtn(OutBreak, reinterpret_cast<VwRoutine>(&GoOnWithinSection), instance);
    for (auto _ : state) {
        // The same steps as LoadedSection::Open, written out because that class is tied to a file
        // in memory.
        pcx::SeekReader(reader, 0);
        OpenInfo info{};
        VwStreamOpen(reader, FileIdPcx, nullptr, &info, instance);
        VwStreamSection(reader, instance);
        VwStreamRead(reader, instance);
    }
    if (instance->saveBlock.endOfInput != 0)
        state.SkipWithError("met the end of the input");
    // Counts the whole file, header included, whereas BM_StreamRead leaves the header out.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    VwStreamClose(reader, instance);
    HostFile *returned = nullptr;
    VwLocalDown(reader, &returned);
    VwFreeProc(instance);
    UTClearGlobalOption(OptionReadBufferKb);
    std::remove(path);
}
// The image decodes to 2,048,000 bytes and noise hardly shrinks, so a 2 KiB buffer means refills
// in the order of a thousand and 1024 KiB only a few.
BENCHMARK(BM_DiskStreamRead)->ArgName("bufferKb")->Arg(2)->Arg(8)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
