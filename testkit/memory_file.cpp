/*
 * Serves file calls from a byte vector and writes down what each call did. A routine asks Fails,
 * which counts the call and applies any planned failure, then works on the shared position_ and
 * ends in Log, which stores the call and hands its result back. Failures are thus counted and
 * logged like successes, and a failed call leaves position_ where it was.
 */
#include "testkit/memory_file.h"

#include <algorithm>
#include <cstring>

namespace pcxtest {

namespace {

// In the order of FileRoutine's enumerators, since Describe indexes by their value.
constexpr const char *kRoutineNames[kFileRoutineCount] = {"read", "seek", "tell", "info", "seek64", "tell64"};

}  // namespace

std::string Describe(const FileCall &call) {
    return std::string(kRoutineNames[static_cast<int>(call.routine)]) + "(" + std::to_string(call.first) + ", " +
           std::to_string(call.second) + ") -> " + std::to_string(call.result);
}

// size_ is declared after bytes_, so it is taken from the vector already moved in.
MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}

void MemoryFile::FailCall(FileRoutine routine, uint64_t n, bool andLater) {
    failAt_[static_cast<int>(routine)] = n;
    failLater_[static_cast<int>(routine)] = andLater;
}

bool MemoryFile::Fails(FileRoutine routine) {
    const int index = static_cast<int>(routine);
    // Counted before the comparison, so the first call is 1. ClearCalls does not reset this count:
    // after three reads, n = 4 fails the next one.
    const uint64_t n = ++counts_[index];
    return failAt_[index] != 0 && (n == failAt_[index] || (failLater_[index] && n > failAt_[index]));
}

int32_t MemoryFile::Log(FileRoutine routine, int64_t first, int64_t second, int32_t result) {
    calls_.push_back({routine, first, second, result});
    return result;
}

int32_t MemoryFile::Read(void *dst, uint32_t want, uint32_t *got) {
    if (readHook_)
        readHook_();
    if (Fails(FileRoutine::Read))
        return Log(FileRoutine::Read, want, 0, -1);
    // At or past the end this is a successful read of 0 bytes, and the test keeps the subtraction
    // from wrapping. With size 10, position 8 and 5 wanted, count is 2.
    uint64_t count = position_ < size_ ? std::min<uint64_t>(want, size_ - position_) : 0;
    if (readChunk_ != 0)
        count = std::min<uint64_t>(count, readChunk_);
    auto *out = static_cast<uint8_t *>(dst);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = position_ + i;
        out[i] = at < bytes_.size() ? bytes_[at] : static_cast<uint8_t>(at);
    }
    position_ += count;
    *got = claimFullReads_ ? want : static_cast<uint32_t>(count);
    claimedUncopied_ = claimedUncopied_ || *got > count;
    return Log(FileRoutine::Read, want, static_cast<int64_t>(count), 0);
}

int32_t MemoryFile::Seek(uint32_t origin, int32_t offset) {
    if (Fails(FileRoutine::Seek))
        return Log(FileRoutine::Seek, origin, offset, -1);
    // From the start the 32-bit offset is an unsigned position.
    int64_t target = -1;
    if (origin == FileSeekStart)
        target = static_cast<uint32_t>(offset);
    else if (origin == FileSeekEnd)
        target = static_cast<int64_t>(size_) + offset;
    // Also catches an origin that is neither start nor end, which leaves the -1. From the end,
    // size 100 with offset -128 gives -28.
    if (target < 0)
        return Log(FileRoutine::Seek, origin, offset, -1);
    position_ = static_cast<uint64_t>(target);
    return Log(FileRoutine::Seek, origin, offset, 0);
}

int32_t MemoryFile::Tell(uint32_t *pos) {
    if (Fails(FileRoutine::Tell) || position_ > UINT32_MAX)
        return Log(FileRoutine::Tell, 0, 0, -1);
    *pos = static_cast<uint32_t>(position_);
    return Log(FileRoutine::Tell, static_cast<int64_t>(position_), 0, 0);
}

int32_t MemoryFile::Info(uint32_t request, uintptr_t zero) {
    const int32_t answer = Fails(FileRoutine::Info) ? -1 : request == FileInfo64 ? infoAnswer_ : -1;
    return Log(FileRoutine::Info, request, static_cast<int64_t>(zero), answer);
}

int32_t MemoryFile::Seek64(uint32_t origin, int64_t offset) {
    if (Fails(FileRoutine::Seek64) || origin != FileSeekStart || offset < 0)
        return Log(FileRoutine::Seek64, origin, offset, -1);
    position_ = static_cast<uint64_t>(offset);
    return Log(FileRoutine::Seek64, origin, offset, 0);
}

int32_t MemoryFile::Tell64(int64_t *pos) {
    if (Fails(FileRoutine::Tell64))
        return Log(FileRoutine::Tell64, 0, 0, -1);
    *pos = static_cast<int64_t>(position_);
    return Log(FileRoutine::Tell64, *pos, 0, 0);
}

}  // namespace pcxtest
