/*
 * Writes one page as a PNG whose rows are cut into strips, each filtered and deflated as a
 * separate task of a work pool. Begin fixes the format and writes the chunks before the image
 * data, WriteLine fills and submits strips, and Finish waits for the rest and closes the file. A
 * strip takes along copies of the rows before it, so that it can rebuild the deflate window
 * without waiting for its predecessor's output. The finished pieces go out strictly in row order
 * and join into a single zlib stream with one header and one combined checksum. Each strip's
 * estimated memory is reserved from the pool before it is allocated and given back once it is
 * written or dropped.
 */
#include "pcxfilter/hostkit/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

namespace pcxhost {

namespace {

constexpr const char *kOutOfMemory = "out of memory";
constexpr size_t kWindow = 32 * 1024;  // deflate's window: what a dictionary can give
// zlib's own state at memLevel 8 and a 32 KB window, counted against the budget.
constexpr size_t kDeflateState = 272 * 1024;
// A chunk's length is below 2^31; a strip of huge rows goes in several.
constexpr size_t kLongestChunk = size_t{1} << 30;

// The allocator used when the options name none; it needs no context.
void *MallocBlock(void *, size_t bytes) { return std::malloc(bytes); }
void FreeBlock(void *, void *block) { std::free(block); }
constexpr PngAllocator kMalloc{&MallocBlock, &FreeBlock, nullptr};

// A block from the writer's allocator, given back when it goes.
class Block {
public:
    Block() = default;
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    ~Block() { Reset(); }

    // Frees any block held before, and keeps a pointer to the allocator, which must therefore
    // outlive the block. At least one byte is requested, because malloc may answer null for zero
    // bytes and an empty dictionary would then look like a lack of memory.
    bool Allocate(const PngAllocator &allocator, size_t bytes) {
        Reset();
        allocator_ = &allocator;
        data_ = static_cast<uint8_t *>(allocator.allocate(allocator.context, std::max<size_t>(bytes, 1)));
        return data_ != nullptr;
    }
    uint8_t *data() const { return data_; }

private:
    void Reset() {
        if (data_ != nullptr)
            allocator_->release(allocator_->context, data_);
        data_ = nullptr;
    }
    const PngAllocator *allocator_ = nullptr;
    uint8_t *data_ = nullptr;
};

voidpf ZlibAllocate(voidpf opaque, uInt items, uInt size) {
    const auto *allocator = static_cast<const PngAllocator *>(opaque);
    // Keeps the product below from wrapping where size_t is no wider than uInt.
    if (size != 0 && items > SIZE_MAX / size)
        return Z_NULL;
    return allocator->allocate(allocator->context, size_t{items} * size);
}
void ZlibRelease(voidpf opaque, voidpf block) {
    const auto *allocator = static_cast<const PngAllocator *>(opaque);
    allocator->release(allocator->context, block);
}

// What libpng's heuristic weighs a filtered row by: its bytes as signed
// values, summed by magnitude.
size_t SignedSum(const uint8_t *bytes, size_t n) {
    size_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned v = bytes[i];
        // 255 stands for -1 and weighs 1, while 128 weighs the most, 128.
        sum += v < 128 ? v : 256 - v;
    }
    return sum;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c, ties going in
// that order as PNG decoders expect. With a = 10, b = 20, c = 12 the distances are 8, 2 and 6, so
// b is taken.
uint8_t Paeth(int a, int b, int c) {
    const int p = b - c, q = a - c;
    const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

void ApplyFilter(int type, const uint8_t *row, const uint8_t *prev, size_t n, size_t bpp, uint8_t *out) {
    out[0] = static_cast<uint8_t>(type);
    uint8_t *d = out + 1;
    // The first pixel has no left neighbour; PNG counts the missing bytes as zero, so each filter
    // that looks left treats these bytes apart.
    const size_t head = std::min(bpp, n);
    switch (type) {
    case 1:
        std::memcpy(d, row, head);
        for (size_t i = head; i < n; ++i)
            d[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(row[i] - prev[i]);
        break;
    case 3:
        for (size_t i = 0; i < head; ++i)
            d[i] = static_cast<uint8_t>(row[i] - (prev[i] >> 1));
        // The sum is formed as an int, so its carry survives the halving: 200 and 100 give 150.
        for (size_t i = head; i < n; ++i)
            d[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prev[i]) >> 1));
        break;
    case 4:
        // With left and upper left both zero the Paeth choice is always the byte above.
        for (size_t i = 0; i < head; ++i)
            d[i] = static_cast<uint8_t>(row[i] - prev[i]);
        for (size_t i = head; i < n; ++i)
            d[i] = static_cast<uint8_t>(row[i] - Paeth(row[i - bpp], prev[i], prev[i - bpp]));
        break;
    default:
        std::memcpy(d, row, n);
        break;
    }
}

// The filtered row, its type byte first, in *best; *spare is scratch of the
// same size.  Adaptive as libpng's default: the smallest signed sum, the
// earlier filter on a tie.
void FilterRow(const uint8_t *row, const uint8_t *prev, size_t n, size_t bpp, bool adaptive, uint8_t **best,
               uint8_t **spare) {
    ApplyFilter(0, row, prev, n, bpp, *best);
    if (!adaptive)
        return;
    // The type byte is left out of the weighing.
    size_t least = SignedSum(*best + 1, n);
    for (int type = 1; type <= 4; ++type) {
        ApplyFilter(type, row, prev, n, bpp, *spare);
        const size_t sum = SignedSum(*spare + 1, n);
        if (sum < least) {
            least = sum;
            // Swaps the pointers instead of copying the row, so the caller must read the result
            // through its own best pointer after the call.
            std::swap(*best, *spare);
        }
    }
}

// What every strip of one page shares.
struct Shape {
    // Bytes of a row as stored in the PNG, without the filter type byte.
    size_t rowBytes;
    size_t bpp;          // bytes per complete pixel, at least 1, for the filters
    bool adaptive;
    int level, strategy;
    size_t dictionaryRows;  // filtered rows that cover the window
    const PngAllocator *allocator;
};

// One strip: the raw rows before it that make its dictionary (and the one
// before those, which they are filtered against), then its own rows.
class Strip : public WorkPool::Task {
public:
    // Only a reference to the shape is kept, so the shape must stay unchanged in place until the
    // strip is gone.
    Strip(const Shape &shape, size_t contextRows, bool contextStartsImage, size_t rows, bool last)
        : shape_(shape), contextRows_(contextRows), contextStartsImage_(contextStartsImage), rows_(rows),
          last_(last) {}

    // An estimate made before anything is allocated: the raw rows, the dictionary and output at
    // filtered size, three more rows for the two filter buffers and the zero row, a 64th for data
    // that does not shrink, and zlib's state.
    static size_t Cost(const Shape &shape, size_t contextRows, size_t rows) {
        const size_t filtered = (shape.rowBytes + 1) * (rows + contextRows + 3);
        return shape.rowBytes * (contextRows + rows) + filtered + filtered / 64 + kDeflateState;
    }

    bool AllocateRows() { return raw_.Allocate(*shape_.allocator, shape_.rowBytes * (contextRows_ + rows_)); }
    uint8_t *Row(size_t index) const { return raw_.data() + index * shape_.rowBytes; }
    size_t contextRows() const { return contextRows_; }
    size_t rows() const { return rows_; }
    bool last() const { return last_; }

    // Leaves its outcome in error_, out_, outBytes_ and adler_, which the writer reads only after
    // waiting for the task.
    void Run() override {
        z_stream z{};
        z.zalloc = &ZlibAllocate;
        z.zfree = &ZlibRelease;
        z.opaque = const_cast<PngAllocator *>(shape_.allocator);
        // Negative window bits ask for raw deflate, without zlib header or checksum. Strips could
        // not be joined otherwise; WriteStrip adds both once for the whole image.
        const int started = deflateInit2(&z, shape_.level, Z_DEFLATED, -15, 8, shape_.strategy);
        if (started != Z_OK) {
            error_ = started == Z_MEM_ERROR ? kOutOfMemory : "zlib could not start";
            return;
        }
        Compress(z);
        // Runs after a failed Compress too, so zlib's state always goes back to the allocator.
        deflateEnd(&z);
    }

    const std::string &error() const { return error_; }
    const uint8_t *output() const { return out_.data(); }
    size_t outputBytes() const { return outBytes_; }
    uLong adler() const { return adler_; }
    size_t filteredBytes() const { return (shape_.rowBytes + 1) * rows_; }

private:
    void Compress(z_stream &z) {
        const size_t n = shape_.rowBytes;
        const size_t width = n + 1;
        // If the context begins with the image's first row, that row can be filtered against
        // zeros. Otherwise row 0 only serves as the row above row 1, since its own predecessor is
        // not here.
        const size_t first = contextStartsImage_ ? 0 : 1;  // the first row filtered here
        // The minimum keeps the unsigned subtraction from wrapping when there is no context. Of 34
        // context rows from mid-image, 33 go into the dictionary.
        const size_t dictionaryRows = contextRows_ - std::min(first, contextRows_);
        // deflateBound reckons with a stream ended by Z_FINISH; the margin leaves room for the
        // empty block a sync flush appends.
        const uLong bound = deflateBound(&z, static_cast<uLong>(filteredBytes())) + 64;
        Block zeros, a, b, dictionary;
        if (!a.Allocate(*shape_.allocator, width) || !b.Allocate(*shape_.allocator, width) ||
            !dictionary.Allocate(*shape_.allocator, width * dictionaryRows) ||
            !out_.Allocate(*shape_.allocator, bound) ||
            (first == 0 && !zeros.Allocate(*shape_.allocator, n))) {
            error_ = kOutOfMemory;
            return;
        }
        if (first == 0)
            std::memset(zeros.data(), 0, n);
        uint8_t *best = a.data(), *spare = b.data();
        // Takes an index into all raw rows, context included, and leaves the filtered row in best.
        // The zero row is read for index 0 only, and exists only when filtering starts there.
        const auto filter = [&](size_t index) {
            const uint8_t *prev = index == 0 ? zeros.data() : Row(index - 1);
            FilterRow(Row(index), prev, n, shape_.bpp, shape_.adaptive, &best, &spare);
        };
        // The filter choice depends on nothing but the row and the one above it, so this repeats
        // exactly the bytes the earlier strips compressed. A decoder has those same bytes in its
        // window, which is what makes references into the dictionary valid.
        for (size_t i = 0; i < dictionaryRows; ++i) {
            filter(first + i);
            std::memcpy(dictionary.data() + i * width, best, width);
        }
        // zlib keeps the window's worth at the end of what it is given.
        const size_t dictionaryBytes = width * dictionaryRows;
        const size_t kept = std::min(dictionaryBytes, kWindow);
        // The first strip has no context and goes without a dictionary.
        if (kept > 0 &&
            deflateSetDictionary(&z, dictionary.data() + dictionaryBytes - kept, static_cast<uInt>(kept)) != Z_OK) {
            error_ = "zlib refused the dictionary";
            return;
        }
        z.next_out = out_.data();
        // The whole bound is offered at once, so deflate never has to stop for lack of room.
        z.avail_out = static_cast<uInt>(bound);
        // Starts afresh for each strip and covers its own rows only, not the dictionary;
        // WriteStrip combines the parts.
        adler_ = adler32(0, nullptr, 0);
        for (size_t i = 0; i < rows_; ++i) {
            filter(contextRows_ + i);
            adler_ = adler32(adler_, best, static_cast<uInt>(width));
            z.next_in = best;
            z.avail_in = static_cast<uInt>(width);
            // The row must be consumed completely, because the next one is filtered into the same
            // buffers.
            if (deflate(&z, Z_NO_FLUSH) != Z_OK || z.avail_in != 0) {
                error_ = "zlib could not compress the rows";
                return;
            }
        }
        // A sync flush ends on a byte boundary without marking a final block, so the next strip's
        // bytes can follow directly. Only the last strip may end the stream, or decoders would
        // stop early.
        const int ended = deflate(&z, last_ ? Z_FINISH : Z_SYNC_FLUSH);
        if (ended != (last_ ? Z_STREAM_END : Z_OK)) {
            error_ = "zlib could not compress the rows";
            return;
        }
        outBytes_ = bound - z.avail_out;
    }

    const Shape &shape_;
    const size_t contextRows_;
    const bool contextStartsImage_;
    const size_t rows_;
    const bool last_;
    Block raw_, out_;
    size_t outBytes_ = 0;
    uLong adler_ = 0;
    std::string error_;
};

// PNG stores its integers with the high byte first: 300 becomes 00 00 01 2C.
void PutBigEndian(uint8_t *out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// Handles a single image. Submitted strips are owned through the raw pointers in pending_, with
// their reservations in costs_ in the same order, while the strip being filled is owned by
// current_ and its reservation is in currentCost_.
class PngWriter : public PageWriter {
public:
    // The options are copied, but a pool or allocator they point to is used directly and must
    // outlive the writer.
    PngWriter(std::FILE *out, const PngOptions &options)
        : out_(out), options_(options), ownPool_(0, kPngBudgetBytes),
          pool_(options.pool != nullptr ? *options.pool : ownPool_) {}

    // Strips still in flight read the shape and their own blocks only.
    ~PngWriter() override {
        for (Strip *strip : pending_)
            pool_.Wait(strip);
        while (!pending_.empty())
            Drop();
        // A strip never submitted has its reservation here and not in costs_, so nothing is
        // released twice.
        if (current_ != nullptr)
            pool_.Release(currentCost_);
    }

    bool Begin(const PageFormat &format) override {
        format_ = format;
        const PixelLayout &layout = format.layout;
        uint8_t colourType = 0, depth = 8;
        size_t rowBytes = layout.width;
        switch (layout.kind) {
        case PixelKind::Bilevel:
            depth = 1;
            rowBytes = layout.LineBytes();
            break;
        case PixelKind::Grey:
            // Grey is stored at 8 bits whatever its depth, as GreyLevels widens each pixel to a
            // byte.
            break;
        case PixelKind::Palette:
            colourType = 3;
            depth = static_cast<uint8_t>(layout.bitsPerPixel);
            rowBytes = layout.LineBytes();
            break;
        case PixelKind::Rgb:
            colourType = 2;
            rowBytes = size_t{layout.width} * 3;
            break;
        }
        // libpng's default: no filter for palette images and depths below 8.
        const bool adaptive = colourType != 3 && depth == 8;
        // The row count is the window divided by the filtered row length, rounded up. Rows of 1000
        // bytes filter to 1001, and 33 of them make 33033 bytes, enough for 32768.
        shape_ = Shape{rowBytes,
                       colourType == 2 ? size_t{3} : size_t{1},
                       adaptive,
                       std::clamp(options_.level, 0, 9),
                       adaptive ? Z_FILTERED : Z_DEFAULT_STRATEGY,
                       (kWindow + rowBytes) / (rowBytes + 1),
                       options_.allocator != nullptr ? options_.allocator : &kMalloc};
        // At least one row, even when a row is longer than the wanted strip.
        rowsPerStrip_ = std::max<size_t>(1, options_.stripBytes / rowBytes);
        // One row more than the dictionary needs, for its first row to be filtered against.
        contextRows_ = shape_.dictionaryRows + 1;
        if (!tail_.Allocate(*shape_.allocator, rowBytes * contextRows_))
            return Fail(kOutOfMemory);

        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The last three bytes stay zero: deflate compression, the standard filter set, no
        // interlacing.
        uint8_t header[13] = {};
        PutBigEndian(header, layout.width);
        PutBigEndian(header + 4, format.height);
        header[8] = depth;
        header[9] = colourType;
        if (!Put(kSignature, sizeof kSignature) || !Chunk("IHDR", header, sizeof header) || !PutResolution())
            return false;
        if (layout.kind == PixelKind::Palette) {
            uint8_t entries[3 * 256];
            // Writes an entry for every value the depth allows, not just the delivered ones, so
            // that each index a pixel can hold has a colour.
            for (uint32_t i = 0; i < layout.Levels(); ++i) {
                entries[3 * i] = format.palette.entries[i].red;
                entries[3 * i + 1] = format.palette.entries[i].green;
                entries[3 * i + 2] = format.palette.entries[i].blue;
            }
            if (!Chunk("PLTE", entries, 3 * layout.Levels()))
                return false;
        }
        // The checksum of no data, 1, which each strip's part is then combined with.
        adler_ = adler32(0, nullptr, 0);
        return true;
    }

    // pHYs, in dots per metre, when the page has a resolution.
    bool PutResolution() {
        if (!format_.resolution)
            return true;
        uint8_t physical[9] = {};
        PutBigEndian(physical, DotsPerMetre(format_.resolution->horizontal));
        PutBigEndian(physical + 4, DotsPerMetre(format_.resolution->vertical));
        physical[8] = 1;  // the unit is the metre
        return Chunk("pHYs", physical, sizeof physical);
    }

    // Copies or converts the line into the current strip, so the caller may reuse its buffer
    // afterwards. Once an error is set, further lines are refused.
    bool WriteLine(const uint8_t *line) override {
        if (!error().empty())
            return false;
        if (rowsWritten_ == format_.height)
            return Fail("more lines than the page's height");
        if (current_ == nullptr && !StartStrip())
            return false;
        // The strip's own rows lie behind its context rows in the same block.
        uint8_t *row = current_->Row(current_->contextRows() + currentRows_);
        const PixelLayout &layout = format_.layout;
        switch (layout.kind) {
        case PixelKind::Bilevel:
        case PixelKind::Palette:
            CopyPackedLine(layout, line, row);
            break;
        case PixelKind::Grey:
            GreyLevels(layout, line, row);
            break;
        case PixelKind::Rgb:
            std::memcpy(row, line, shape_.rowBytes);
            break;
        }
        ++rowsWritten_;
        // The last strip is sized to the rows that remain, so the page's last line fills it and
        // Finish finds no partly filled strip.
        if (++currentRows_ == current_->rows())
            SubmitStrip();
        // Writes what is ready without waiting, which returns budget early.
        return WriteFinished(false);
    }

    bool Finish() override {
        if (!error().empty())
            return false;
        if (rowsWritten_ != format_.height)
            return Fail("fewer lines than the page's height");
        // Every strip must be out before IEND, so this call waits for those still running.
        if (!WriteFinished(true) || !Chunk("IEND", nullptr, 0))
            return false;
        // Brings out write errors that stdio's buffering has held back until now.
        if (std::fflush(out_) != 0)
            return Fail(std::strerror(errno));
        return true;
    }

private:
    // The next strip's rows, with the rows before it copied in; waits for
    // earlier strips while the pool's budget is spent.
    bool StartStrip() {
        // With 64 rows per strip and a height of 1000, the last strip gets the 40 rows left over.
        const size_t rows = std::min<size_t>(rowsPerStrip_, format_.height - rowsWritten_);
        const size_t cost = Strip::Cost(shape_, tailRows_, rows);
        // Writing the oldest strip gives its reservation back before the next attempt. The second
        // argument says that this writer has no strip left to retire; the loop relies on Reserve
        // succeeding then, since WriteOldest needs a non-empty queue.
        while (!pool_.Reserve(cost, pending_.empty()))
            if (!WriteOldest())
                return false;
        currentCost_ = cost;
        // The tail reaches back to the image's first row just when it holds as many rows as were
        // written. With 34 context rows and strips of 20, that is true after 20 rows, but after 40
        // the tail holds only 34.
        current_ = std::make_unique<Strip>(shape_, tailRows_, rowsWritten_ == tailRows_, rows,
                                           rowsWritten_ + rows == format_.height);
        currentRows_ = 0;
        if (!current_->AllocateRows()) {
            // Cleared together with the release, so the destructor does not return the same
            // reservation again.
            current_.reset();
            pool_.Release(cost);
            return Fail(kOutOfMemory);
        }
        std::memcpy(current_->Row(0), tail_.data(), tailRows_ * shape_.rowBytes);
        return true;
    }

    void SubmitStrip() {
        const size_t held = current_->contextRows() + current_->rows();
        // Counts the context rows too, so that strips shorter than the context still hand on
        // enough rows between them.
        tailRows_ = std::min(contextRows_, held);
        std::memcpy(tail_.data(), current_->Row(held - tailRows_), tailRows_ * shape_.rowBytes);
        // Ownership passes to pending_, and Drop deletes the strip later. The tail has to be
        // copied before this, while current_ still points to the rows.
        Strip *strip = current_.release();
        pending_.push_back(strip);
        costs_.push_back(currentCost_);
        pool_.Submit(strip);
    }

    // The strips done at the front, or with `all` every one, each as soon
    // as it is done.
    bool WriteFinished(bool all) {
        // Only the front is tested: a later strip that is done early must wait, because the
        // deflate data has to follow row order.
        while (!pending_.empty() && (all || pool_.Done(pending_.front())))
            if (!WriteOldest())
                return false;
        return true;
    }

    bool WriteOldest() {
        Strip *strip = pending_.front();
        pool_.Wait(strip);
        // The strip's results may be read only after the wait. Drop follows even on failure, so
        // its memory and reservation are returned either way.
        const bool written = strip->error().empty() ? WriteStrip(*strip) : Fail(strip->error());
        Drop();
        return written;
    }

    // Callers wait for the front strip first, as the task must not be running when it is deleted.
    void Drop() {
        delete pending_.front();
        pending_.pop_front();
        pool_.Release(costs_.front());
        costs_.pop_front();
    }

    // The strip's deflate stream as IDAT, the zlib header before the first
    // and the combined checksum after the last.
    bool WriteStrip(const Strip &strip) {
        // Combining needs the length of the later part, counted as checksummed, filter type bytes
        // included.
        adler_ = adler32_combine(adler_, strip.adler(), static_cast<z_off_t>(strip.filteredBytes()));
        uint8_t head[2] = {0x78, 0};
        const int level = shape_.level;
        head[1] = static_cast<uint8_t>((level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3) << 6);
        // Makes the two header bytes, read as one big-endian number, a multiple of 31 as zlib
        // requires. At level 6 they start as 0x7880, which leaves 3, so 28 is added and the pair
        // becomes 78 9C.
        head[1] = static_cast<uint8_t>(head[1] + 31 - (head[0] * 256 + head[1]) % 31);
        uint8_t trailer[4];
        // Meaningful once the last strip is combined, and written only then.
        PutBigEndian(trailer, static_cast<uint32_t>(adler_));
        const bool first = !headerWritten_;
        headerWritten_ = true;
        const uint8_t *data = strip.output();
        size_t left = strip.outputBytes();
        // Cuts output above the chunk limit: 2^30 + 5 bytes become two chunks, the zlib header
        // going only with the image's first chunk and the checksum only with its last.
        do {
            const size_t part = std::min(left, kLongestChunk);
            const bool ends = part == left && strip.last();
            if (!ChunkOf({{first && data == strip.output() ? head : nullptr, 2}, {data, part},
                          {ends ? trailer : nullptr, 4}}))
                return false;
            data += part;
            left -= part;
        } while (left > 0);
        return true;
    }

    bool Put(const void *data, size_t bytes) {
        // Zero bytes count as written, since fwrite's result is not examined for them.
        if (bytes > 0 && std::fwrite(data, 1, bytes, out_) != bytes)
            return Fail(std::strerror(errno));
        return true;
    }

    struct Piece {
        const uint8_t *data;  // null: left out
        size_t bytes;
    };

    bool Chunk(const char *type, const uint8_t *data, size_t bytes) {
        return ChunkOf({{data, bytes}, {nullptr, 0}, {nullptr, 0}}, type);
    }

    // Writes the pieces as the data of one chunk. The length comes first in the file, so it is
    // summed before anything is written and the output never has to seek back.
    bool ChunkOf(std::initializer_list<Piece> pieces, const char *type = "IDAT") {
        size_t length = 0;
        for (const Piece &piece : pieces)
            length += piece.data != nullptr ? piece.bytes : 0;
        uint8_t head[8];
        PutBigEndian(head, static_cast<uint32_t>(length));
        std::memcpy(head + 4, type, 4);
        // PNG's CRC covers the type and the data but not the length.
        uLong crc = crc32(0, head + 4, 4);
        if (!Put(head, sizeof head))
            return false;
        for (const Piece &piece : pieces)
            if (piece.data != nullptr) {
                // The variant taking a size_t, so a long piece needs no narrowing.
                crc = crc32_z(crc, piece.data, piece.bytes);
                if (!Put(piece.data, piece.bytes))
                    return false;
            }
        uint8_t tail[4];
        PutBigEndian(tail, static_cast<uint32_t>(crc));
        return Put(tail, sizeof tail);
    }

    std::FILE *out_;
    const PngOptions options_;
    WorkPool ownPool_;
    WorkPool &pool_;
    PageFormat format_{};
    Shape shape_{};
    size_t rowsPerStrip_ = 1, contextRows_ = 1;
    Block tail_;  // the last rows given, for the next strip's context
    // Rows valid in tail_: zero before the first strip is submitted, contextRows_ at most.
    size_t tailRows_ = 0;
    std::unique_ptr<Strip> current_;
    size_t currentRows_ = 0, currentCost_ = 0;
    // Oldest first, which is also the order in the file.
    std::deque<Strip *> pending_;
    std::deque<size_t> costs_;
    uint32_t rowsWritten_ = 0;
    uLong adler_ = 0;
    bool headerWritten_ = false;
};

}  // namespace

std::unique_ptr<PageWriter> MakePngWriter(std::FILE *out) { return MakePngWriterWith(out, PngOptions{}); }

// The stream is used directly and never closed here, so it must stay open as long as the writer is
// in use.
std::unique_ptr<PageWriter> MakePngWriterWith(std::FILE *out, const PngOptions &options) {
    return std::make_unique<PngWriter>(out, options);
}

}  // namespace pcxhost
