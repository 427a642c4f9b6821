/*
 * Serves a byte vector through the file routines of a HostFile, with calls that are counted,
 * logged and can be made to fail. Each static routine gets its object back from the HostFile
 * pointer, asks Fails about this call, works on the position that the 32-bit and 64-bit routines
 * share, and returns through Log. The size is held apart from the bytes, so a file can be longer
 * than its vector.
 */
#include "pcxfilter/hostkit/memory_file.h"

#include <algorithm>
#include <cstring>

namespace pcxhost {

namespace {

// Indexed by FileRoutine's value, so the order here has to follow the enumerators.
constexpr const char *kRoutineNames[kFileRoutineCount] = {"read", "seek", "tell", "info", "seek64", "tell64"};

}  // namespace

// A read of 512 bytes that found 100 gives "read(512, 100) -> 0".
std::string Describe(const FileCall &call) {
    return std::string(kRoutineNames[static_cast<int>(call.routine)]) + "(" + std::to_string(call.first) + ", " +
           std::to_string(call.second) + ") -> " + std::to_string(call.result);
}

// size_ is taken from bytes_ after the move, so bytes_ has to be initialised first.
MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {
    record_.file = HostFile{};
    record_.owner = this;
    record_.file.fileRead = &Read;
    record_.file.fileSeek = &Seek;
    record_.file.fileTell = &Tell;
    record_.file.fileInfo = &Info;
    SetWithout64BitRoutines(false);
}

void MemoryFile::SetWithout64BitRoutines(bool without) {
    record_.file.fileSeek64 = without ? nullptr : &Seek64;
    record_.file.fileTell64 = without ? nullptr : &Tell64;
}

// n counts from 1, and 0 switches the failure off. With n = 3 the third call fails, and with
// andLater the fourth and later ones too. Calls already counted stay counted.
void MemoryFile::FailCall(FileRoutine routine, uint64_t n, bool andLater) {
    failAt_[static_cast<int>(routine)] = n;
    failLater_[static_cast<int>(routine)] = andLater;
}

// Counts the call as well as judging it, so a routine must ask exactly once per call.
bool MemoryFile::Fails(FileRoutine routine) {
    const int index = static_cast<int>(routine);
    const uint64_t n = ++counts_[index];
    return failAt_[index] != 0 && (n == failAt_[index] || (failLater_[index] && n > failAt_[index]));
}

int32_t MemoryFile::Log(FileRoutine routine, int64_t first, int64_t second, int32_t result) {
    calls_.push_back({routine, first, second, result});
    return result;
}

int32_t VW_CALL MemoryFile::Read(HostFile *file, void *dst, uint32_t want, uint32_t *got) {
    MemoryFile &self = Of(file);
    if (self.readHook_)
        self.readHook_();
    // A failed read leaves the position and *got untouched.
    if (self.Fails(FileRoutine::Read))
        return self.Log(FileRoutine::Read, want, 0, -1);
    // At or past the end the count is 0 and the read still succeeds; testing first keeps the
    // subtraction from wrapping.
    uint64_t count = self.position_ < self.size_ ? std::min<uint64_t>(want, self.size_ - self.position_) : 0;
    if (self.readChunk_ != 0)
        count = std::min<uint64_t>(count, self.readChunk_);
    auto *out = static_cast<uint8_t *>(dst);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = self.position_ + i;
        // Beyond the vector each byte is the low byte of its own position: 300 gives 44.
        out[i] = at < self.bytes_.size() ? self.bytes_[at] : static_cast<uint8_t>(at);
    }
    // The position moves by the bytes really copied, and the log records them, even when *got
    // claims the full request.
    self.position_ += count;
    *got = self.claimFullReads_ ? want : static_cast<uint32_t>(count);
    return self.Log(FileRoutine::Read, want, static_cast<int64_t>(count), 0);
}

int32_t VW_CALL MemoryFile::Seek(HostFile *file, uint32_t origin, int32_t offset) {
    MemoryFile &self = Of(file);
    if (self.Fails(FileRoutine::Seek))
        return self.Log(FileRoutine::Seek, origin, offset, -1);
    // From the start the 32-bit offset is an unsigned position.
    int64_t target = -1;
    if (origin == FileSeekStart)
        target = static_cast<uint32_t>(offset);
    else if (origin == FileSeekEnd)
        target = static_cast<int64_t>(self.size_) + offset;
    // Still -1 for an origin not handled above. From the end of a 100-byte file, -10 gives 90 and
    // -101 fails; a target past the end is accepted.
    if (target < 0)
        return self.Log(FileRoutine::Seek, origin, offset, -1);
    self.position_ = static_cast<uint64_t>(target);
    return self.Log(FileRoutine::Seek, origin, offset, 0);
}

int32_t VW_CALL MemoryFile::Tell(HostFile *file, uint32_t *pos) {
    MemoryFile &self = Of(file);
    // Fails comes first so that the call is counted even when the position does not fit 32 bits.
    if (self.Fails(FileRoutine::Tell) || self.position_ > UINT32_MAX)
        return self.Log(FileRoutine::Tell, 0, 0, -1);
    *pos = static_cast<uint32_t>(self.position_);
    return self.Log(FileRoutine::Tell, static_cast<int64_t>(self.position_), 0, 0);
}

int32_t VW_CALL MemoryFile::Info(HostFile *file, uint32_t request, uintptr_t zero) {
    MemoryFile &self = Of(file);
    const int32_t answer = self.Fails(FileRoutine::Info) ? -1 : request == FileInfo64 ? self.infoAnswer_ : -1;
    return self.Log(FileRoutine::Info, request, static_cast<int64_t>(zero), answer);
}

int32_t VW_CALL MemoryFile::Seek64(HostFile *file, uint32_t origin, int64_t offset) {
    MemoryFile &self = Of(file);
    // Unlike Seek, this takes no origin but the start.
    if (self.Fails(FileRoutine::Seek64) || origin != FileSeekStart || offset < 0)
        return self.Log(FileRoutine::Seek64, origin, offset, -1);
    self.position_ = static_cast<uint64_t>(offset);
    return self.Log(FileRoutine::Seek64, origin, offset, 0);
}

int32_t VW_CALL MemoryFile::Tell64(HostFile *file, int64_t *pos) {
    MemoryFile &self = Of(file);
    if (self.Fails(FileRoutine::Tell64))
        return self.Log(FileRoutine::Tell64, 0, 0, -1);
    *pos = static_cast<int64_t>(self.position_);
    return self.Log(FileRoutine::Tell64, *pos, 0, 0);
}

}  // namespace pcxhost
