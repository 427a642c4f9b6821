// bench_limit FILE: the tight-loop reference of scripts/bench.  Reads a PCX
// or DCX file with read() in 64 KiB blocks and run-length decodes every line
// of every page into one line buffer, converting and handing over nothing.
// Not part of the product: it knows only the header fields it needs and
// trusts them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pcxfilter/hostkit/file_kind.h"
#include "pcxfilter/hostkit/stored_headers.h"
#include "testkit/run_length.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kDcxMaxPages = 1023;
constexpr size_t kDcxDirectoryBytes = 4 + 4 * kDcxMaxPages;

class BlockInput {
public:
    explicit BlockInput(int fd) : fd_(fd) {}

    bool Next(uint8_t &byte) {
        if (cursor_ == end_ && !Refill())
            return false;
        byte = *cursor_++;
        return true;
    }

    bool SeekTo(off_t position) {
        cursor_ = end_ = block_;
        return lseek(fd_, position, SEEK_SET) == position;
    }

    bool Read(uint8_t *out, size_t count) { return ReadUpTo(out, count) == count; }

    // The bytes read, fewer where the file ends.
    size_t ReadUpTo(uint8_t *out, size_t count) {
        size_t got = 0;
        while (got < count && Next(out[got]))
            ++got;
        return got;
    }

private:
    bool Refill() {
        const ssize_t got = read(fd_, block_, kBlockSize);
        if (got <= 0)
            return false;
        cursor_ = block_;
        end_ = block_ + got;
        return true;
    }

    int fd_;
    uint8_t block_[kBlockSize];
    const uint8_t *cursor_ = block_;
    const uint8_t *end_ = block_;
};

uint32_t Word(const uint8_t *at) { return at[0] | uint32_t{at[1]} << 8; }

// Decodes the image whose header starts where the input stands; the number
// of lines decoded, and a checksum of the lines' first bytes.
uint64_t DecodeImage(BlockInput &input, std::vector<uint8_t> &line, uint32_t &checksum) {
    uint8_t header[128];
    if (!input.Read(header, sizeof header))
        return 0;
    const uint32_t height = static_cast<uint16_t>(Word(header + 10) - Word(header + 6) + 1);
    const uint32_t total = uint32_t{header[65]} * Word(header + 66);
    line.resize(total + 1);
    uint64_t lines = 0;
    for (; lines < height; ++lines) {
        if (!pcxtest::RunLengthLine(input, line.data(), total))
            break;
        checksum = checksum * 31 + line[0];
    }
    return lines;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_limit FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    static BlockInput input(fd);
    std::vector<uint8_t> line;
    uint32_t checksum = 0;
    uint64_t lines = 0;
    std::vector<uint8_t> directory(kDcxDirectoryBytes);
    const size_t got = input.ReadUpTo(directory.data(), directory.size());
    if (pcxhost::KindFromContent(directory.data(), got) == pcxhost::FileKind::Dcx) {
        for (const uint64_t page : pcxhost::DcxPageOffsets(directory.data(), got, kDcxMaxPages))
            if (input.SeekTo(static_cast<off_t>(page)))
                lines += DecodeImage(input, line, checksum);
    } else if (input.SeekTo(0)) {
        lines = DecodeImage(input, line, checksum);
    }
    close(fd);
    std::printf("%llu lines, checksum %08x\n", static_cast<unsigned long long>(lines), checksum);
    return 0;
}
