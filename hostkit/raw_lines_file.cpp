/*
 * Serves an input as a sequence of pieces laid end to end, so that a body stored raw can be read
 * as if it were run-length data. The constructors call Lay, which reads the stored headers,
 * indexes each body to expand and fixes pieces_ and size_; these do not change afterwards. Read
 * then finds the piece under position_, lets ReadPiece fill from it and moves on to the next,
 * while seeks in an expanded view only set position_. With no pieces, each call goes straight to
 * the stored file, whose own position then counts.
 */
#include "pcxfilter/hostkit/raw_lines_file.h"

#include <algorithm>
#include <cstring>

#include "pcxfilter/hostkit/stored_headers.h"

namespace pcxhost {

namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kFailure = -1;

// The pages the module can name: it counts sections in 16 bits.
constexpr size_t kMostPages = 32768;

// The smallest byte a run-length decoder takes for a count, and the count
// of one.
constexpr uint8_t kRunMark = 0xC0;
constexpr uint8_t kRunOfOne = 0xC1;

// IndexBody reads in chunks of this size and Locate multiplies by it, so index entry k must belong
// to stored byte k * kIndexStride.
constexpr uint32_t kIndexStride = 64 * 1024;
constexpr uint32_t kBufferBytes = 64 * 1024;

// IndexBody, Locate and ReadExpanded all take a byte's width in the view from this test; if they
// differed, sizes, index and delivered bytes would no longer agree.
bool IsRunMark(uint8_t byte) { return byte >= kRunMark; }

}  // namespace

RawLinesFile::RawLinesFile(HostFileAdapter &source, uint16_t fileId) : source_(&source) { Lay(fileId); }

// owned_ is declared before source_ in the class, so it already holds the adapter when source_
// takes the pointer from it.
RawLinesFile::RawLinesFile(std::unique_ptr<HostFileAdapter> source, uint16_t fileId)
    : owned_(std::move(source)), source_(owned_.get()) {
    Lay(fileId);
}

// The pieces of the view: the directory's entries of a DCX file moved by
// the bodies before them, the stored stretches between the bodies, and the
// bodies expanded.  Where a body cannot be read through, the input is
// passed through as it is and the module finds what it finds.
void RawLinesFile::Lay(uint16_t fileId) {
    HostFile *stored = storedFile();
    pieces_ = Pieces(fileId, ReadStoredFile(stored, fileId, kMostPages));
    // Pieces come without a place in the view; the running sum gives it. Pieces of 128 and 300
    // bytes start at 0 and 128, and size_ ends at 428.
    for (Piece &piece : pieces_) {
        piece.viewStart = size_;
        size_ += piece.viewBytes;
    }
    // An expanded view answers 64-bit calls from position_ alone. A passed-through one forwards
    // them to the source's pointers without a test, so they are offered only where the source has
    // both.
    Offer64BitRoutines(expands() || (stored->fileSeek64 != nullptr && stored->fileTell64 != nullptr));
}

// The bodies to expand, in order and apart, each behind the directory.
std::vector<RawLinesFile::Piece> RawLinesFile::Bodies(const StoredFile &file, uint64_t from) {
    std::vector<Piece> bodies;
    for (const StoredPage &page : file.pages)
        if (page.rawLinesBytes > 0)
            bodies.push_back(Piece{Piece::Kind::Expanded, 0, 0, page.offset + kPcxHeaderBytes, page.rawLinesBytes, {}, {}});
    // Sorted by place, so that one comparison with the end of the last body kept is enough to find
    // an overlap.
    std::sort(bodies.begin(), bodies.end(), [](const Piece &a, const Piece &b) { return a.storedStart < b.storedStart; });
    std::vector<Piece> apart;
    for (Piece &body : bodies) {
        // Leaves out a body that starts inside the directory or inside one already kept, as when
        // two directory entries name the same page; each stored byte is thus laid into the view
        // once.
        if (body.storedStart < from)
            continue;
        if (!IndexBody(body))
            return {};
        from = body.storedStart + body.storedBytes;
        apart.push_back(std::move(body));
    }
    return apart;
}

std::vector<RawLinesFile::Piece> RawLinesFile::Pieces(uint16_t fileId, const StoredFile &file) {
    const bool dcx = fileId == FileIdDcx;
    // Only the entries of the pages found are replaced: three pages take 12 bytes, and what
    // follows them stays stored. For other kinds the end is 0 and no body is skipped.
    const uint64_t directoryEnd = dcx ? kDcxDirectoryStart + 4 * uint64_t{file.pages.size()} : 0;
    std::vector<Piece> bodies = Bodies(file, directoryEnd);
    if (bodies.empty())
        return {};
    std::vector<Piece> pieces;
    uint64_t at = 0;
    // Covers the input from `at` to `end` unchanged. An empty stretch makes no piece, and `at`
    // never moves back.
    const auto storedUpTo = [&](uint64_t end) {
        if (end > at)
            pieces.push_back(Piece{Piece::Kind::Stored, 0, end - at, at, end - at, {}, {}});
        at = std::max(at, end);
    };
    if (dcx) {
        storedUpTo(kDcxDirectoryStart);
        Piece directory{Piece::Kind::Own, 0, 0, at, 0, {}, {}};
        for (const StoredPage &page : file.pages) {
            uint64_t entry = page.offset;
            // A page moves by the growth of the bodies that end at or before it, so not by its
            // own. Behind a body of 1000 bytes, 200 of them run marks, a page at 5000 is found at
            // 5200.
            for (const Piece &body : bodies)
                if (body.storedStart + body.storedBytes <= page.offset)
                    entry += body.viewBytes - body.storedBytes;
            if (entry > UINT32_MAX)
                return {};  // the view's page lies beyond what an entry holds
            // Low byte first: 5200 (0x1450) is laid down as 50 14 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                directory.own.push_back(static_cast<uint8_t>(entry >> shift));
        }
        // The new entries take as many bytes as the stored ones, so the directory itself shifts
        // nothing behind it.
        directory.storedBytes = directory.viewBytes = directory.own.size();
        at += directory.storedBytes;
        pieces.push_back(std::move(directory));
    }
    for (Piece &body : bodies) {
        storedUpTo(body.storedStart);
        at += body.storedBytes;
        pieces.push_back(std::move(body));
    }
    storedUpTo(file.size);
    return pieces;
}

// Reads the body through once, for its size in the view and its index.
bool RawLinesFile::IndexBody(Piece &piece) {
    std::vector<uint8_t> chunk(kIndexStride);
    uint64_t view = 0;
    for (uint64_t done = 0; done < piece.storedBytes;) {
        // The last chunk may be shorter; counting stops at `want`, as the bytes behind it are left
        // from the chunk before.
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kIndexStride, piece.storedBytes - done));
        uint32_t got = 0;
        if (!SourceAt(piece.storedStart + done, want, chunk.data(), &got) || got != want)
            return false;
        // Pushed before the chunk is counted, so the first entry is 0. With 100 run marks in the
        // first 65536 bytes, the second is 65636.
        piece.index.push_back(view);
        view += want + static_cast<uint64_t>(std::count_if(chunk.begin(), chunk.begin() + want, IsRunMark));
        done += want;
    }
    piece.viewBytes = view;
    return true;
}

const RawLinesFile::Piece *RawLinesFile::PieceAt(uint64_t position) const {
    // Finds the first piece that starts beyond `position` and steps back one; the size check then
    // turns away positions at or past the end of the view.
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                        [](uint64_t at, const Piece &piece) { return at < piece.viewStart; });
    if (after == pieces_.begin())
        return nullptr;
    const Piece &piece = *(after - 1);
    return position < piece.viewStart + piece.viewBytes ? &piece : nullptr;
}

bool RawLinesFile::SourceAt(uint64_t position, uint32_t want, uint8_t *dst, uint32_t *got) {
    HostFile *file = storedFile();
    // Each read seeks first, so callers need not care where the source stands. Without a 64-bit
    // seek, positions from 2 to 4 GiB pass as negative numbers with the same bits, and higher ones
    // fail.
    const bool moved = file->fileSeek64 != nullptr
                           ? file->fileSeek64(file, FileSeekStart, static_cast<int64_t>(position)) == kSuccess
                           : position <= UINT32_MAX &&
                                 file->fileSeek(file, FileSeekStart, static_cast<int32_t>(position)) == kSuccess;
    *got = 0;
    return moved && file->fileRead(file, dst, want, got) == kSuccess;
}

// The stored byte at `position`, or -1 where it cannot be read.
int RawLinesFile::ByteAt(uint64_t position) {
    // A miss refills the buffer from `position` on, so a walk forward costs one source read per
    // bufferful. The buffer may reach past the body; callers stop at storedBytes.
    if (position < bufferStart_ || position - bufferStart_ >= buffer_.size()) {
        buffer_.resize(kBufferBytes);
        uint32_t got = 0;
        const bool ok = SourceAt(position, kBufferBytes, buffer_.data(), &got);
        buffer_.resize(ok ? got : 0);
        bufferStart_ = position;
        if (buffer_.empty())
            return -1;
    }
    return buffer_[position - bufferStart_];
}

// Sets the cursor at `position` of an expanded body, from the index entry
// before it on.
bool RawLinesFile::Locate(const Piece &piece, uint64_t position) {
    const uint64_t wanted = position - piece.viewStart;
    // The last entry not beyond `wanted`; the first is 0, so there is one. With entries 0 and
    // 65636, 70000 starts the walk at stored byte 65536, and no walk needs to pass more than one
    // stride.
    const size_t entry = static_cast<size_t>(std::upper_bound(piece.index.begin(), piece.index.end(), wanted) -
                                             piece.index.begin() - 1);
    uint64_t view = piece.index[entry];
    for (uint64_t stored = uint64_t{entry} * kIndexStride; stored < piece.storedBytes; ++stored) {
        const int byte = ByteAt(piece.storedStart + stored);
        if (byte < 0)
            return false;
        const uint64_t width = IsRunMark(static_cast<uint8_t>(byte)) ? 2 : 1;
        // A run mark at view offset 10 covers 10 and 11. If 11 is wanted, its count lies before
        // the position, so countRead is set and the next read delivers the byte itself.
        if (view + width > wanted) {
            cursor_ = Cursor{&piece, position, stored, view + 1 == wanted};
            return true;
        }
        view += width;
    }
    return false;
}

int32_t RawLinesFile::ReadExpanded(const Piece &piece, uint8_t *dst, uint32_t want, uint32_t *got) {
    *got = 0;
    // A read that goes on where the last one ended keeps the cursor; after a seek elsewhere it has
    // to be located anew.
    if (!(cursor_.piece == &piece && cursor_.position == position_) && !Locate(piece, position_))
        return kFailure;
    uint32_t count = 0;
    while (count < want && cursor_.stored < piece.storedBytes) {
        const int byte = ByteAt(piece.storedStart + cursor_.stored);
        if (byte < 0)
            return kFailure;
        // The count goes out without leaving the stored byte, which follows on the next turn. If
        // `dst` is full between the two, countRead carries the half-read pair over to the next
        // call.
        if (IsRunMark(static_cast<uint8_t>(byte)) && !cursor_.countRead) {
            dst[count++] = kRunOfOne;
            cursor_.countRead = true;
            continue;
        }
        dst[count++] = static_cast<uint8_t>(byte);
        cursor_.countRead = false;
        ++cursor_.stored;
    }
    cursor_.position += count;
    *got = count;
    return kSuccess;
}

int32_t RawLinesFile::ReadPiece(const Piece &piece, uint8_t *dst, uint32_t want, uint32_t *got) {
    const uint64_t within = position_ - piece.viewStart;
    switch (piece.kind) {
    case Piece::Kind::Stored: return SourceAt(piece.storedStart + within, want, dst, got) ? kSuccess : kFailure;
    case Piece::Kind::Own:
        // Relies on Read having cut `want` to what is left of the piece.
        std::memcpy(dst, piece.own.data() + within, want);
        *got = want;
        return kSuccess;
    case Piece::Kind::Expanded: return ReadExpanded(piece, dst, want, got);
    }
    return kFailure;
}

// A read at or past the end delivers nothing and is no failure, as for a
// file on disk.
int32_t RawLinesFile::Read(void *dst, uint32_t want, uint32_t *got) {
    HostFile *file = storedFile();
    if (!expands())
        return file->fileRead(file, dst, want, got);
    uint8_t *bytes = static_cast<uint8_t *>(dst);
    uint32_t total = 0;
    while (total < want) {
        const Piece *piece = PieceAt(position_);
        if (piece == nullptr)
            break;
        const uint32_t part =
            static_cast<uint32_t>(std::min<uint64_t>(want - total, piece->viewStart + piece->viewBytes - position_));
        uint32_t count = 0;
        const int32_t result = ReadPiece(*piece, bytes + total, part, &count);
        // Bytes delivered before a failure still count, both in the position and in `got`.
        position_ += count;
        total += count;
        if (result != kSuccess) {
            *got = total;
            return result;
        }
        // The source gave less than the piece holds; going on would ask for the same place again,
        // so the read ends short but successful.
        if (count < part)
            break;
    }
    *got = total;
    return kSuccess;
}

// Positions past the end are allowed, as lseek allows them; only a target
// before the start fails.
int32_t RawLinesFile::MoveTo(int64_t position) {
    if (position < 0)
        return kFailure;
    position_ = static_cast<uint64_t>(position);
    return kSuccess;
}

int32_t RawLinesFile::Seek(uint32_t origin, int32_t offset) {
    HostFile *file = storedFile();
    if (!expands())
        return file->fileSeek(file, origin, offset);
    // The offset from the start is taken as unsigned, to reach 4 GiB; from the end it stays
    // signed, so -128 in a view of 5000 bytes gives 4872.
    if (origin == FileSeekStart)
        return MoveTo(static_cast<uint32_t>(offset));
    if (origin == FileSeekEnd)
        return MoveTo(static_cast<int64_t>(size_) + offset);
    return kFailure;
}

int32_t RawLinesFile::Tell(uint32_t *pos) {
    HostFile *file = storedFile();
    if (!expands())
        return file->fileTell(file, pos);
    // A position that 32 bits cannot hold fails rather than being cut short.
    if (position_ > UINT32_MAX)
        return kFailure;
    *pos = static_cast<uint32_t>(position_);
    return kSuccess;
}

int32_t RawLinesFile::Info(uint32_t request, uintptr_t zero) {
    HostFile *file = storedFile();
    if (!expands())
        return file->fileInfo(file, request, zero);
    return request == FileInfo64 ? kSuccess : kFailure;
}

int32_t RawLinesFile::Seek64(uint32_t origin, int64_t offset) {
    HostFile *file = storedFile();
    if (!expands())
        return file->fileSeek64(file, origin, offset);
    return origin == FileSeekStart ? MoveTo(offset) : kFailure;
}

int32_t RawLinesFile::Tell64(int64_t *pos) {
    HostFile *file = storedFile();
    if (!expands())
        return file->fileTell64(file, pos);
    *pos = static_cast<int64_t>(position_);
    return kSuccess;
}

}  // namespace pcxhost
