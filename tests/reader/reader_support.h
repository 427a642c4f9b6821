// What the reader tests share: an instance of the module's own objects with
// a reader over a MemoryFile, the host calls the reader is expected to make,
// and inputs whose bytes tell their positions.
// Internal test: drives the module's reader on its own instance.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "decode/input.h"
#include "instance/filter_instance.h"
#include "testkit/memory_file.h"
#include "standins/hostcore/host_core.h"
#include "standins/winapi/winapi_standin.h"

namespace readertest {

using pcxtest::FileCall;
using pcxtest::FileRoutine;
using Calls = std::vector<FileCall>;

constexpr uint16_t kEnd = pcx::kEndOfInput;
constexpr uint32_t kDefaultBuffer = 2048;

// The calls as the MemoryFile logs them: Read(wanted, delivered),
// Tell(position told), Seek(origin, offset).
inline FileCall Info() { return {FileRoutine::Info, FileInfo64, 0, 0}; }
inline FileCall Read(int64_t want, int64_t delivered) { return {FileRoutine::Read, want, delivered, 0}; }
inline FileCall Tell(int64_t position) { return {FileRoutine::Tell, position, 0, 0}; }
inline FileCall Tell64(int64_t position) { return {FileRoutine::Tell64, position, 0, 0}; }
inline FileCall Seek(uint32_t origin, int32_t offset) { return {FileRoutine::Seek, origin, offset, 0}; }
inline FileCall Seek64(int64_t offset) { return {FileRoutine::Seek64, FileSeekStart, offset, 0}; }
// The same call failing, as the MemoryFile logs it: a failed read
// delivered nothing, a failed tell told nothing.
inline FileCall Failed(FileCall call) {
    if (call.routine == FileRoutine::Read)
        call.second = 0;
    if (call.routine == FileRoutine::Tell || call.routine == FileRoutine::Tell64)
        call.first = 0;
    call.result = -1;
    return call;
}

// `size` bytes, each the low byte of its position.
inline std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// An instance with a reader over `file`, attached as a stream routine
// attaches it; released when the object goes.
class Reader {
public:
    explicit Reader(HostFile *file) {
        instance = VwAllocProc();
        VwLocalUp(file, &reader, instance);
        pcx::AttachReader(instance, reader);
    }
    explicit Reader(pcxtest::MemoryFile &file) : Reader(file.hostFile()) {}
    ~Reader() {
        HostFile *handedBack = nullptr;
        VwLocalDown(reader, &handedBack);
        VwFreeProc(instance);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    uint16_t Next() { return pcx::NextByte(instance); }
    std::vector<uint16_t> Next(int count) {
        std::vector<uint16_t> values;
        for (int i = 0; i < count; ++i)
            values.push_back(Next());
        return values;
    }
    uint32_t Position() const { return pcx::ReaderPosition(instance->reader); }
    int32_t SeekAbsolute(uint32_t position) { return pcx::SeekAbsolute(instance, position); }
    int32_t SeekFrom(int32_t offset, pcx::SeekOrigin origin) { return pcx::SeekFrom(instance->reader, offset, origin); }
    bool AtEnd() const { return instance->saveBlock.endOfInput != 0; }

    FilterInstance *instance = nullptr;
    LocalReader *reader = nullptr;
};

// Every test starts without option 112 and with a heap that does not fail.
class ReaderTest : public testing::Test {
protected:
    void SetUp() override { UTClearGlobalOption(OptionReadBufferKb); }
    void TearDown() override {
        UTClearGlobalOption(OptionReadBufferKb);
        ProcessHeapFailAllocation(0, 0);
    }
    static void SetReadBufferKb(uint32_t kilobytes) {
        UTSetGlobalOption(OptionReadBufferKb, &kilobytes, sizeof kilobytes);
    }
};

}  // namespace readertest
