// A HostFile over bytes in memory, the test instrument of the tests and the
// fuzzer.  It logs every call with its arguments, can fail any routine on its n-th
// call, deliver short reads, lack the 64-bit routines, and pretend to be
// larger than the bytes it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/host_file.h"

namespace pcxtest {

enum class FileRoutine { Read, Seek, Tell, Info, Seek64, Tell64 };
inline constexpr int kFileRoutineCount = 6;

struct FileCall {
    FileRoutine routine;
    int64_t first = 0;   // Read: bytes wanted; Seek: origin; Info: request
    int64_t second = 0;  // Read: bytes delivered; Seek: offset
    int32_t result = 0;

    bool operator==(const FileCall &) const = default;
};

std::string Describe(const FileCall &call);
// Names the call in GoogleTest's failure messages.
inline void PrintTo(const FileCall &call, std::ostream *out) { *out << Describe(call); }

class MemoryFile : public pcxhost::HostFileAdapter {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes = {});

    // Leave slots 7 and 8 null (true) or offer them.
    void SetWithout64BitRoutines(bool without) { Offer64BitRoutines(!without); }
    // What fileInfo answers to FileInfo64 (0 allows the 64-bit routines).
    void SetInfoAnswer(int32_t answer) { infoAnswer_ = answer; }
    // At most this many bytes per read (0: as many as asked).
    void SetReadChunk(uint32_t chunk) { readChunk_ = chunk; }
    // The n-th call (from 1) of `routine` fails; 0 fails none.  With
    // `andLater`, every later call fails as well.
    void FailCall(FileRoutine routine, uint64_t n, bool andLater = false);
    // A size beyond the bytes held; bytes there read as the low byte of
    // their position.
    void SetVirtualSize(uint64_t size) { size_ = size; }
    // Every read that succeeds claims all the bytes it was asked for, as a
    // lying file object does, whatever it copied.
    void SetClaimFullReads(bool claim) { claimFullReads_ = claim; }
    // Whether a read claimed bytes it did not copy: the reader then took
    // whatever its buffer held before as the file's.
    bool ClaimedUncopiedBytes() const { return claimedUncopied_; }
    // Called at the start of every read, before anything is copied: a host
    // that calls back into the module from its file routine.
    void SetReadHook(std::function<void()> hook) { readHook_ = std::move(hook); }

    const std::vector<FileCall> &calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    uint64_t CallCount(FileRoutine routine) const { return counts_[static_cast<int>(routine)]; }
    uint64_t position() const { return position_; }
    uint64_t size() const { return size_; }

private:
    bool Fails(FileRoutine routine);
    int32_t Log(FileRoutine routine, int64_t first, int64_t second, int32_t result);

    int32_t Read(void *dst, uint32_t want, uint32_t *got) override;
    int32_t Seek(uint32_t origin, int32_t offset) override;
    int32_t Tell(uint32_t *pos) override;
    int32_t Info(uint32_t request, uintptr_t zero) override;
    int32_t Seek64(uint32_t origin, int64_t offset) override;
    int32_t Tell64(int64_t *pos) override;

    std::vector<uint8_t> bytes_;
    uint64_t size_;
    uint64_t position_ = 0;
    int32_t infoAnswer_ = 0;
    uint32_t readChunk_ = 0;
    bool claimFullReads_ = false;
    bool claimedUncopied_ = false;
    std::function<void()> readHook_;
    uint64_t counts_[kFileRoutineCount] = {};
    uint64_t failAt_[kFileRoutineCount] = {};
    bool failLater_[kFileRoutineCount] = {};
    std::vector<FileCall> calls_;
};

}  // namespace pcxtest
