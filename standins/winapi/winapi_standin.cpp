/*
 * Serves heap requests with malloc and free, asks the fault counter before each allocation, and
 * turns a raised exception into a message and the end of the process.
 */
#include "standins/winapi/winapi_standin.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

int processHeapToken;

}  // namespace

extern "C" {

void *GetProcessHeap(void) { return &processHeapToken; }

void *HeapAlloc(void * /*heap*/, uint32_t /*flags*/, size_t bytes) {
    // Asked before malloc runs, so a refused request still uses up a number but never enters the
    // live balance.
    if (pcxheapfaults::CountAllocation())
        return nullptr;
    // A zero-byte request is a valid allocation on Windows.
    void *block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr)
        pcxheapfaults::BlockTaken();
    return block;
}

int HeapFree(void * /*heap*/, uint32_t /*flags*/, void *block) {
    if (block == nullptr)
        return 0;
    std::free(block);
    pcxheapfaults::BlockReleased();
    return 1;
}

void RaiseException(uint32_t code, uint32_t flags, uint32_t argumentCount,
                    const uintptr_t * /*arguments*/) {
    std::fprintf(stderr, "RaiseException: code 0x%08" PRIX32 " flags 0x%" PRIX32 " arguments %" PRIu32 "%s\n",
                 code, flags, argumentCount, (flags & 1u) ? " (non-continuable)" : "");
    // _Exit runs no destructors or exit handlers and need not flush streams.
    std::fflush(stderr);
    std::_Exit(3);
}

}  // extern "C"
