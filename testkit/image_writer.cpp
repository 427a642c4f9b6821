/*
 * Builds image files in two stages: pixel values become line spans, then a header and the spans
 * are joined into bytes. Between the stages a test holds a plain struct whose fields and spans it
 * can alter separately, as nothing here checks that they agree. PCX spans are run-length encoded,
 * Snapshot spans are stored raw, and a DCX file puts a directory of offsets before finished pages.
 */
#include "testkit/image_writer.h"

#include "pcxfilter/hostkit/file_signatures.h"

#include <algorithm>

namespace pcxtest {

namespace {

// Overwrites in place, low byte first, so out must already reach past at + 1.
void PutWord(Bytes &out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The bytes `width` fields of `bitsPerPlane` bits fill, rounded up to an
// even number for a PCX line.
int SmallestLine(int width, int bitsPerPlane, bool even) {
    // 17 one-bit pixels need (17 + 7) / 8 = 3 bytes, or 4 when the length must be even.
    const int bytes = (width * bitsPerPlane + 7) / 8;
    return even ? bytes + (bytes & 1) : bytes;
}

// Reads pixels[0] to pixels[height - 1], so there must be at least height rows.
std::vector<Bytes> PlanarLines(const std::vector<std::vector<uint32_t>> &pixels, int height, int planes,
                               int bitsPerPlane, int bytesPerLine) {
    std::vector<Bytes> spans;
    for (int y = 0; y < height; ++y)
        spans.push_back(PlanarLine(pixels[y], planes, bitsPerPlane, bytesPerLine));
    return spans;
}

}  // namespace

void AppendDwordLe(Bytes &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes PcxHeader(const PcxFields &f) {
    Bytes out(128, 0);
    out[0] = f.manufacturer;
    out[1] = f.version;
    out[2] = f.encoding;
    out[3] = f.bitsPerPlane;
    const int16_t words[] = {f.xMin, f.yMin, f.xMax, f.yMax, f.hDpi, f.vDpi};
    // Six words fill bytes 4 to 15. The cast keeps the bit pattern of negative values: -1 is
    // written as FF FF.
    for (size_t i = 0; i < 6; ++i)
        PutWord(out, 4 + 2 * i, static_cast<uint16_t>(words[i]));
    std::copy(f.headerPalette.begin(), f.headerPalette.end(), out.begin() + 16);
    out[65] = f.planes;
    PutWord(out, 66, static_cast<uint16_t>(f.bytesPerLine));
    PutWord(out, 68, static_cast<uint16_t>(f.paletteInfo));
    return out;
}

Bytes RunLengthEncode(const Bytes &bytes) {
    Bytes out;
    for (size_t i = 0; i < bytes.size();) {
        size_t run = 1;
        // The count shares its byte with the two marker bits, leaving six bits and a limit of 63.
        // A run of 100 equal bytes becomes a pair for 63 (0xFF) and a pair for 37 (0xE5).
        while (i + run < bytes.size() && bytes[i + run] == bytes[i] && run < 63)
            ++run;
        // A single byte with both top bits set would read as a count, so it is written as a run of
        // one: 0xC5 becomes C1 C5.
        if (run > 1 || (bytes[i] & 0xC0) == 0xC0) {
            out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(bytes[i]);
        } else {
            out.push_back(bytes[i]);
        }
        i += run;
    }
    return out;
}

Bytes PlanarLine(const std::vector<uint32_t> &pixels, int planes, int bitsPerPlane, int bytesPerLine) {
    Bytes span(size_t(planes) * bytesPerLine, 0);
    const uint32_t mask = (1u << bitsPerPlane) - 1;
    for (int plane = 0; plane < planes; ++plane) {
        uint8_t *row = span.data() + size_t(plane) * bytesPerLine;
        for (size_t x = 0; x < pixels.size(); ++x) {
            // With three planes of one bit, the value 5 (binary 101) sets the pixel's bit in
            // planes 0 and 2 and leaves it clear in plane 1.
            const uint32_t field = (pixels[x] >> (plane * bitsPerPlane)) & mask;
            for (int bit = 0; bit < bitsPerPlane; ++bit) {
                const size_t position = x * bitsPerPlane + bit;  // MSB first
                // Fields beyond the row are dropped, so a bytesPerLine too short for the pixels
                // cuts the line and does not spill into the next plane.
                if (position / 8 >= size_t(bytesPerLine))
                    break;
                // The field's highest bit goes leftmost. With two bits per plane, value 2 at x = 1
                // sets position 2, which is 0x20 in byte 0.
                if (field >> (bitsPerPlane - 1 - bit) & 1)
                    row[position / 8] |= static_cast<uint8_t>(0x80 >> (position % 8));
            }
        }
    }
    return span;
}

Bytes WordLine(const std::vector<uint32_t> &pixels, int bytesPerLine) {
    Bytes row(size_t(bytesPerLine), 0);
    for (size_t x = 0; x < pixels.size(); ++x) {
        // 0x1234 is stored as 34 12. In a row of odd length the last word keeps only its low byte.
        for (size_t half = 0; half < 2; ++half)
            if (2 * x + half < row.size())
                row[2 * x + half] = static_cast<uint8_t>(pixels[x] >> (8 * half));
    }
    return row;
}

void FillRowPadding(Bytes &span, int planes, int bitsPerPlane, int bytesPerLine, int width) {
    // Ten one-bit pixels in a two-byte row leave bits 10 to 15, so the second byte is ORed with 3F
    // in all and its two pixel bits stay as they were.
    const size_t usedBits = size_t(width) * bitsPerPlane;
    for (int plane = 0; plane < planes; ++plane) {
        uint8_t *row = span.data() + size_t(plane) * bytesPerLine;
        for (size_t bit = usedBits; bit < size_t(bytesPerLine) * 8; ++bit)
            row[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
}

Bytes PcxFile(const PcxImage &image) {
    Bytes out = PcxHeader(image.fields);
    // Two lines of four bytes 07 give C8 07 as one stream, but C4 07 C4 07 when encoded apart.
    if (image.runsAcrossLines) {
        Bytes all;
        for (const Bytes &span : image.lineSpans)
            all.insert(all.end(), span.begin(), span.end());
        const Bytes encoded = RunLengthEncode(all);
        out.insert(out.end(), encoded.begin(), encoded.end());
    } else {
        for (const Bytes &span : image.lineSpans) {
            const Bytes encoded = RunLengthEncode(span);
            out.insert(out.end(), encoded.begin(), encoded.end());
        }
    }
    if (image.trailer) {
        // The marker byte stands directly before the 768 palette bytes, so the trailer takes up
        // the last 769 bytes of the file.
        out.push_back(12);
        out.insert(out.end(), image.trailer->begin(), image.trailer->end());
    }
    return out;
}

PcxFields PcxGeometry(int width, int height, int planes, int bitsPerPlane, std::optional<int> bytesPerLine) {
    PcxFields fields;
    fields.bitsPerPlane = static_cast<uint8_t>(bitsPerPlane);
    fields.planes = static_cast<uint8_t>(planes);
    // The window's corners are inclusive: a width of 1 gives xMax 0.
    fields.xMax = static_cast<int16_t>(width - 1);
    fields.yMax = static_cast<int16_t>(height - 1);
    fields.bytesPerLine = static_cast<int16_t>(bytesPerLine.value_or(SmallestLine(width, bitsPerPlane, true)));
    return fields;
}

PcxImage MakePcxImage(int width, int height, int planes, int bitsPerPlane,
                      const std::vector<std::vector<uint32_t>> &pixels, std::optional<int> bytesPerLine) {
    PcxImage image;
    // The spans as long as asked for, even where the header's 16-bit field
    // cannot say so.
    const int lineBytes = bytesPerLine.value_or(SmallestLine(width, bitsPerPlane, true));
    image.fields = PcxGeometry(width, height, planes, bitsPerPlane, lineBytes);
    image.lineSpans = PlanarLines(pixels, height, planes, bitsPerPlane, lineBytes);
    return image;
}

std::vector<uint32_t> DcxPageOffsets(const std::vector<Bytes> &pages) {
    std::vector<uint32_t> offsets;
    // Pages start behind the identifier, one offset per page and the closing zero. For three pages
    // that is 4 + 4 * 4 = 20.
    uint32_t offset = static_cast<uint32_t>(4 + 4 * (pages.size() + 1));
    for (const Bytes &page : pages) {
        offsets.push_back(offset);
        offset += static_cast<uint32_t>(page.size());
    }
    return offsets;
}

Bytes DcxFile(const std::vector<Bytes> &pages) {
    Bytes out;
    AppendDwordLe(out, pcxhost::kDcxIdentifier);
    for (const uint32_t offset : DcxPageOffsets(pages))
        AppendDwordLe(out, offset);
    // Ends the directory; DcxPageOffsets has already counted these four bytes.
    AppendDwordLe(out, 0);
    for (const Bytes &page : pages)
        out.insert(out.end(), page.begin(), page.end());
    return out;
}

Bytes SnapshotFile(const SnapshotFields &f, const Bytes &data) {
    // Bytes 10 to 17 of the header are not set below and stay 0.
    Bytes out(18 + data.size(), 0);
    out[0] = 'S';
    out[1] = f.secondSignature;
    PutWord(out, 2, f.width);
    PutWord(out, 4, f.height);
    PutWord(out, 6, f.bytesPerLine);
    out[8] = f.bitsPerPlane;
    out[9] = f.planes;
    std::copy(data.begin(), data.end(), out.begin() + 18);
    return out;
}

SnapshotFields SnapshotGeometry(int width, int height, int planes, int bitsPerPlane,
                                std::optional<int> bytesPerLine) {
    SnapshotFields fields;
    fields.width = static_cast<uint16_t>(width);
    fields.height = static_cast<uint16_t>(height);
    fields.bytesPerLine = static_cast<uint16_t>(bytesPerLine.value_or(SmallestLine(width, bitsPerPlane, false)));
    fields.bitsPerPlane = static_cast<uint8_t>(bitsPerPlane);
    fields.planes = static_cast<uint8_t>(planes);
    return fields;
}

Bytes SnapshotFile(const SnapshotImage &image) {
    Bytes data;
    for (const Bytes &span : image.lineSpans)
        data.insert(data.end(), span.begin(), span.end());
    return SnapshotFile(image.fields, data);
}

SnapshotImage MakeSnapshotImage(int width, int height, int planes, int bitsPerPlane,
                                const std::vector<std::vector<uint32_t>> &pixels, std::optional<int> bytesPerLine) {
    const SnapshotFields fields = SnapshotGeometry(width, height, planes, bitsPerPlane, bytesPerLine);
    // The spans take their length from the 16-bit field, so header and spans agree even if a large
    // bytesPerLine was cut to fit. MakePcxImage keeps the full length instead.
    return {fields, PlanarLines(pixels, height, planes, bitsPerPlane, fields.bytesPerLine)};
}

Bytes Truncated(const Bytes &bytes, size_t length) {
    // A length beyond the end gives back the whole input.
    return Bytes(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
}

}  // namespace pcxtest
