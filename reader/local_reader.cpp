#include "reader/local_reader.h"

#include <cstring>

#include "platform/process_heap.h"
#include "platform/host_core_imports.h"

namespace pcx {

namespace {

constexpr uint32_t kOptionAreaSize = 16;
// The largest buffer whose byte count the signed `remaining` can hold; a
// larger answer would wrap.
constexpr uint32_t kMaxReadBufferKb = 0x7FFFFFFFu >> 10;

// The host's read buffer option in bytes; the default when the host has no
// answer, or one that would give an empty or wrapped buffer.
uint32_t ReadBufferSize() {
    uint8_t area[kOptionAreaSize] = {};
    uint32_t size = kOptionAreaSize;
    uint32_t kilobytes = kDefaultReadBufferKb;
    if (UTGetGlobalOption(OptionReadBufferKb, area, &size) == 0) {
        const uint32_t answer = area[0] | area[1] << 8 | area[2] << 16 | uint32_t{area[3]} << 24;
        if (answer != 0 && answer <= kMaxReadBufferKb)
            kilobytes = answer;
    }
    return kilobytes << 10;
}

bool LiesInBuffer(const LocalReader *reader, uint32_t position) {
    return position >= reader->bufferPos && position < reader->bufferPos + reader->filled;
}

int32_t MoveTo(LocalReader *reader, uint32_t position) {
    if (LiesInBuffer(reader, position)) {
        const uint32_t offset = static_cast<uint32_t>(position - reader->bufferPos);
        reader->remaining = static_cast<int32_t>(reader->filled - offset);
        reader->cursor = reader->buffer + offset;
        return 0;
    }
    reader->remaining = 0;
    reader->filled = 0;
    reader->bufferPos = position;
    HostFile *file = reader->hostFile;
    if (file == nullptr)
        return -1;
    ++reader->inHostCall;
    const int32_t status = file->fileSeek(file, FileSeekStart, static_cast<int32_t>(position));
    --reader->inHostCall;
    return status == 0 ? 0 : -1;
}

// Puts the host's file at the buffer's end unless it already stands there.
int32_t PositionHostFile(LocalReader *reader) {
    HostFile *file = reader->hostFile;
    const bool offers64 = file->fileInfo(file, FileInfo64, 0) == 0 && file->fileSeek64 != nullptr &&
                          file->fileTell64 != nullptr;
    reader->bufferPos += reader->filled;
    if (offers64) {
        int64_t position = 0;
        file->fileTell64(file, &position);
        if (reader->bufferPos == position)
            return 0;
        return file->fileSeek64(file, FileSeekStart, reader->bufferPos);
    }
    uint32_t position = 0;
    file->fileTell(file, &position);
    if (reader->bufferPos == int64_t{position})
        return 0;
    return file->fileSeek(file, FileSeekStart, static_cast<int32_t>(static_cast<uint32_t>(reader->bufferPos)));
}

}  // namespace

LocalReader *CreateLocalReader(HostFile *file) {
    const uint32_t bufferSize = ReadBufferSize();
    auto *reader = static_cast<LocalReader *>(HeapAllocate(sizeof(LocalReader)));
    if (reader == nullptr)
        return nullptr;
    *reader = LocalReader{};
    reader->selfAllocation = reader;
    reader->buffer = static_cast<uint8_t *>(HeapAllocate(bufferSize));
    if (reader->buffer == nullptr) {
        HeapRelease(reader);
        return nullptr;
    }
    // A host file that reports more bytes than it copied leaves the rest of
    // the buffer as it was: zeros, never what the heap last held (another
    // document's bytes, perhaps).
    std::memset(reader->buffer, 0, bufferSize);
    reader->hostFile = file;
    reader->bufferSize = bufferSize;
    reader->cursor = reader->buffer;
    return reader;
}

bool DestroyLocalReader(LocalReader *reader) {
    if (reader->buffer != nullptr)
        HeapRelease(reader->buffer);
    return HeapRelease(reader->selfAllocation);
}

uint16_t RefillBuffer(LocalReader *reader) {
    HostFile *file = reader->hostFile;
    int32_t status = -1;
    if (file != nullptr) {
        ++reader->inHostCall;
        status = PositionHostFile(reader);
        if (status == 0)
            status = file->fileRead(file, reader->buffer, reader->bufferSize, &reader->filled);
        --reader->inHostCall;
    }
    // A failing host looks like the end of the input; a host claiming more
    // bytes than it was asked for is taken at the buffer's size.
    if (status != 0)
        reader->filled = 0;
    else if (reader->filled > reader->bufferSize)
        reader->filled = reader->bufferSize;
    if (reader->filled == 0) {
        reader->remaining = 0;
        if (reader->buffer != nullptr)  // a detached reader has none to point into
            reader->cursor = reader->buffer + 1;
        return kEndOfInput;
    }
    reader->remaining = static_cast<int32_t>(reader->filled - 1);
    reader->cursor = reader->buffer + 1;
    return reader->buffer[0];
}

uint32_t ReaderPosition(const LocalReader *reader) {
    return static_cast<uint32_t>(reader->bufferPos) + reader->filled - static_cast<uint32_t>(reader->remaining);
}

int32_t SeekReader(LocalReader *reader, uint32_t position) { return MoveTo(reader, position); }

int32_t SeekFrom(LocalReader *reader, int32_t offset, SeekOrigin origin) {
    uint32_t target = static_cast<uint32_t>(offset);
    if (origin == SeekOrigin::Current) {
        target = ReaderPosition(reader) + static_cast<uint32_t>(offset);
    } else if (origin == SeekOrigin::End) {
        HostFile *file = reader->hostFile;
        if (file == nullptr)
            return -1;
        ++reader->inHostCall;
        const bool found = file->fileSeek(file, FileSeekEnd, offset) == 0 && file->fileTell(file, &target) == 0;
        --reader->inHostCall;
        if (!found)
            return -1;
    }
    return MoveTo(reader, target);
}

}  // namespace pcx
