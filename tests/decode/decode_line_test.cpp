// DecodeLine on byte-literal input: run-length codes and raw bytes into the
// plane buffer, one row of the table per behaviour.
// Internal test: calls DecodeLine directly.
#include <gtest/gtest.h>

#include "decode/scan_line.h"
#include "tests/decode/linked_module.h"

namespace {

using pcxtest::Bytes;

// One row of the table. `input` is handed to a fresh reader, and each entry of `lines` is what one
// DecodeLine call must leave in the plane buffer, planes x bytesPerLine bytes long. endOfInput and
// unread are checked once, after the last line.
struct DecodeCase {
    const char *name;
    Bytes input;
    int planes;
    int bytesPerLine;
    bool raw;
    std::vector<Bytes> lines;  // decoded one after another
    bool endOfInput;
    size_t unread = 0;  // input bytes the lines leave behind
};

void PrintTo(const DecodeCase &c, std::ostream *out) { *out << c.name; }

// Values wrap at 256: Sequence(5000, 3, 7) reaches 255 at index 36 and goes on with 6, so it also
// holds bytes that would be run codes if they were decoded.
Bytes Sequence(size_t count, uint8_t first, uint8_t step = 1) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + step * i);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Four planes of 30 bytes; a run of 20 starting at byte 25 of plane 0's row
// fills its last five bytes and the first fifteen of plane 1's row.
DecodeCase RunAcrossPlanes() {
    // 25 + 20 + 75 gives the 120 bytes of four 30-byte rows. The bytes after the run go from 0x30
    // to 0x7A, below 0xC0, so each stays a literal.
    const Bytes before = Sequence(25, 1);
    const Bytes after = Sequence(75, 0x30);
    return {"RunAcrossPlanes", Join({before, {0xC0 | 20, 0xAA}, after}), 4, 30, false,
            {Join({before, Bytes(20, 0xAA), after})}, false};
}

// Bytes below 0xC0, so each one is a literal code.
Bytes Literals(size_t count, uint8_t first = 1) {
    // The remainder keeps the values from 0x00 to 0xBF: with first = 1, index 190 gives 0xBF and
    // index 191 gives 0x00.
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((first + i) % 0xC0);
    return bytes;
}

// The reader's 2,048-byte buffer ends between a run byte and its value.
DecodeCase RunPairSplitByTheReadBuffer() {
    // 2,047 literals put 0xC5 at offset 2047, the buffer's last byte, and 0x33 at the start of the
    // next refill. The line is 2,047 + 5 + 100 = 2,152 bytes.
    const Bytes before = Literals(2047);
    const Bytes after = Literals(100, 7);
    return {"RunPairSplitByTheReadBuffer", Join({before, {0xC5, 0x33}, after}), 1, 2152, false,
            {Join({before, Bytes(5, 0x33), after})}, false};
}

DecodeCase RawAcrossReaderRefills() {
    // Two planes of 2,500 bytes take three fills of the 2,048-byte buffer: 2,048, 2,048 and 904.
    Bytes input = Sequence(5000, 3, 7);
    return {"RawLongerThanTheReadBuffer", input, 2, 2500, true, {input}, false};
}

DecodeCase RawCutAcrossReaderRefills() {
    const Bytes whole = Sequence(5000, 3, 7);
    // 4,097 is two full buffers and one byte, so the input ends inside the second plane's row. The
    // other 5,000 - 4,097 = 903 bytes are expected as 0xFF.
    const Bytes input(whole.begin(), whole.begin() + 4097);
    return {"RawCutAfterTwoReadBuffers", input, 2, 2500, true, {Join({input, Bytes(903, 0xFF)})}, true};
}

std::vector<DecodeCase> Cases() {
    // A run longer than the line is cut and its rest dropped: 0xC5 with two bytes left stores 0x77
    // twice, and the next line begins at 0x03. When the input ends, the rest of the line is 0xFF;
    // a run code without its value byte stores nothing of its own.
    return {
        {"Literals", {0x00, 0x3F, 0x80, 0xBF}, 1, 4, false, {{0x00, 0x3F, 0x80, 0xBF}}, false},
        {"Run", {0xC4, 0x55}, 1, 4, false, {{0x55, 0x55, 0x55, 0x55}}, false},
        {"RunOfOneStoresAHighValue", {0xC1, 0xC5}, 1, 1, false, {{0xC5}}, false},
        {"CountZeroTakesItsValueByte", {0xC0, 0x99, 0x11}, 1, 1, false, {{0x11}}, false},
        RunAcrossPlanes(),
        {"RunCutAtTheLineEndNextLineStartsFresh",
         {0x01, 0x02, 0xC5, 0x77, 0x03, 0x04, 0x05, 0x06},
         1,
         4,
         false,
         {{0x01, 0x02, 0x77, 0x77}, {0x03, 0x04, 0x05, 0x06}},
         false},
        {"RunOf63ClippedToAShortLine", {0xFF, 0x10, 0x20, 0xC2, 0x21}, 1, 3, false,
         {{0x10, 0x10, 0x10}, {0x20, 0x21, 0x21}}, false},
        {"InputEndsMidLine", {0x01, 0x02}, 1, 5, false, {{0x01, 0x02, 0xFF, 0xFF, 0xFF}}, true},
        {"InputEndsOnARunsValueByte", {0x01, 0xC3}, 1, 6, false, {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, true},
        {"InputEndsInTheSecondLine", {0x01, 0x02, 0x03, 0x04}, 1, 3, false, {{1, 2, 3}, {4, 0xFF, 0xFF}}, true},
        {"NoInputFillsAWholeLine", {}, 2, 100, false, {Bytes(200, 0xFF)}, true},
        {"EmptyLineReadsNothing", {0x42}, 3, 0, false, {{}}, false, 1},
        {"RawTakesCodesAsData", {0xC5, 0x00, 0xFF, 0x7F}, 2, 2, true, {{0xC5, 0x00, 0xFF, 0x7F}}, false},
        {"RawInputEndsMidLine", {0x09}, 1, 3, true, {{0x09, 0xFF, 0xFF}}, true},
        {"CountZeroInsideALongLine", Join({{0xC0, 0x99}, Literals(16)}), 1, 16, false, {Literals(16)}, false},
        {"LongRunNearTheLineEnd", Join({{0xFF, 0x44}, Literals(7)}), 1, 70, false,
         {Join({Bytes(63, 0x44), Literals(7)})}, false},
        {"ShortRunAtTheLineEnd", Join({Literals(14), {0xC6, 0x44}}), 2, 10, false,
         {Join({Literals(14), Bytes(6, 0x44)})}, false},
        {"LiteralsAcrossTheReadBuffer", Literals(3000), 3, 1000, false, {Literals(3000)}, false},
        RunPairSplitByTheReadBuffer(),
        RawAcrossReaderRefills(),
        RawCutAcrossReaderRefills(),
    };
}

class DecodeLineCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLineCases, FillsThePlaneBuffer) {
    const DecodeCase &c = GetParam();
    pcxtest::LinkedStream stream(c.input, FileIdPcx);
    FilterInstance &instance = stream.instance();
    const size_t span = size_t(c.planes) * size_t(c.bytesPerLine);
    // The extra byte also keeps the vector non-empty when bytesPerLine is 0, so planeBuffer still
    // gets a real address.
    Bytes planes(span + 1, 0xEE);  // one guard byte behind the line
    instance.image.planeCount = uint16_t(c.planes);
    instance.image.bytesPerLine = int16_t(c.bytesPerLine);
    instance.image.rawData = c.raw ? 1 : 0;
    instance.planeBuffer = planes.data();
    for (int plane = 0; plane < c.planes; ++plane)
        instance.planeRows[plane] = planes.data() + size_t(plane) * size_t(c.bytesPerLine);

    // The lines share one reader and one buffer, so each call has to start at the input byte where
    // the last one stopped and overwrite the whole span.
    for (size_t line = 0; line < c.lines.size(); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        pcx::DecodeLine(&instance);
        EXPECT_EQ(Bytes(planes.begin(), planes.begin() + long(span)), c.lines[line]);
        EXPECT_EQ(planes[span], 0xEE);
    }
    EXPECT_EQ(instance.saveBlock.endOfInput, c.endOfInput ? 1u : 0u);
    // Also holds for input that ran out: the position stops at the input's size and does not count
    // the 0xFF fill.
    EXPECT_EQ(pcx::ReaderPosition(instance.reader), c.input.size() - c.unread);

    // The buffer is the test's: the stream must not release it.
    instance.planeBuffer = nullptr;
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Table, DecodeLineCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DecodeCase> &info) { return info.param.name; });

}  // namespace
