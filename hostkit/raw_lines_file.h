// A view of an input in which a PCX body stored raw reads as run-length
// data, which is how the module reads every body.  A page counts as stored
// raw where its header says so (encoding 0) and its body has exactly the
// size of its lines (a 256-colour palette may follow); StoredPage's
// rawLinesBytes marks it.  In the view each such byte below 0xC0 stands for
// itself and one of 0xC0 or more becomes a run of one (0xC1 and the byte);
// the header, the palette behind the lines and everything else are as
// stored, and a DCX directory points at the pages where the view has them.
// An input without such a page is passed through unchanged.
//
// Bytes are read from the input as the module asks for them; what the view
// keeps is, per expanded body, where each 64 KiB of it begins in the view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/host_file.h"
#include "pcxfilter/hostkit/stored_headers.h"

namespace pcxhost {

class RawLinesFile : public HostFileAdapter {
public:
    // Over `source`, which must outlive the view; `fileId` names its kind
    // as the module is told it.
    RawLinesFile(HostFileAdapter &source, uint16_t fileId);
    // Owns `source`.
    RawLinesFile(std::unique_ptr<HostFileAdapter> source, uint16_t fileId);

    // The input as stored, for reading its headers (ReadStoredFile).
    HostFile *storedFile() { return source_->hostFile(); }
    // Some body reads expanded.
    bool expands() const { return !pieces_.empty(); }

    const std::string &readError() const override { return source_->readError(); }

private:
    // A stretch of the view: stored bytes as they are, a body expanded, or
    // bytes of the view's own (the directory's entries).
    struct Piece {
        enum class Kind { Stored, Expanded, Own } kind;
        uint64_t viewStart, viewBytes;
        uint64_t storedStart, storedBytes;
        std::vector<uint8_t> own;
        // Expanded: where in the view, from viewStart, every kIndexStride-th
        // stored byte begins.
        std::vector<uint64_t> index;
    };
    // A place in an expanded body: the stored byte, and whether its run's
    // count has been read already.
    struct Cursor {
        const Piece *piece = nullptr;
        uint64_t position = 0;  // in the view
        uint64_t stored = 0;    // from storedStart
        bool countRead = false;
    };

    void Lay(uint16_t fileId);
    std::vector<Piece> Bodies(const StoredFile &file, uint64_t from);
    std::vector<Piece> Pieces(uint16_t fileId, const StoredFile &file);
    bool IndexBody(Piece &piece);
    uint64_t ViewOffset(uint64_t stored) const;
    const Piece *PieceAt(uint64_t position) const;
    bool SourceAt(uint64_t position, uint32_t want, uint8_t *dst, uint32_t *got);
    int ByteAt(uint64_t position);
    bool Locate(const Piece &piece, uint64_t position);
    int32_t ReadExpanded(const Piece &piece, uint8_t *dst, uint32_t want, uint32_t *got);
    int32_t ReadPiece(const Piece &piece, uint8_t *dst, uint32_t want, uint32_t *got);
    int32_t MoveTo(int64_t position);

    int32_t Read(void *dst, uint32_t want, uint32_t *got) override;
    int32_t Seek(uint32_t origin, int32_t offset) override;
    int32_t Tell(uint32_t *pos) override;
    int32_t Info(uint32_t request, uintptr_t zero) override;
    int32_t Seek64(uint32_t origin, int64_t offset) override;
    int32_t Tell64(int64_t *pos) override;

    std::unique_ptr<HostFileAdapter> owned_;
    HostFileAdapter *source_;
    std::vector<Piece> pieces_;  // the whole view, in order; empty: passed through
    uint64_t size_ = 0;          // of the view
    uint64_t position_ = 0;
    Cursor cursor_;  // where in an expanded body the last read ended
    std::vector<uint8_t> buffer_;     // stored bytes of a body, from bufferStart_
    uint64_t bufferStart_ = 0;
};

}  // namespace pcxhost
