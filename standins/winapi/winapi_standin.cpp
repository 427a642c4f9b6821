/*
 * Backs the process heap with malloc and free while counting in shared atomics, so that a test can
 * make a chosen allocation fail and see how many blocks are still out. HeapAlloc gives each
 * request the next number and puts it to ShouldFail before malloc is tried, and HeapFree takes a
 * block off the live count again. RaiseException does not return: it prints its code, flags and
 * argument count and ends the process.
 */
#include "winapi_standin.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// One process heap, shared by every thread, as on Windows.
std::atomic<uint64_t> allocationCount{0};
std::atomic<uint64_t> failingAllocation{0};
std::atomic<bool> failLaterAllocations{false};
std::atomic<int64_t> liveBlocks{0};
int processHeapToken;

bool ShouldFail(uint64_t n) {
    const uint64_t failing = failingAllocation.load();
    if (failing == 0)
        return false;
    // With failing at 3, request 3 alone is refused; with failLaterAllocations set as well, so are
    // 4, 5 and onwards.
    return n == failing || (failLaterAllocations.load() && n > failing);
}

}  // namespace

extern "C" {

void *GetProcessHeap(void) { return &processHeapToken; }

void *HeapAlloc(void * /*heap*/, uint32_t /*flags*/, size_t bytes) {
    // The number is taken before the outcome is known, so refused requests count too.
    if (ShouldFail(++allocationCount))
        return nullptr;
    // A zero-byte request is a valid allocation on Windows.
    void *block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr)
        ++liveBlocks;
    return block;
}

int HeapFree(void * /*heap*/, uint32_t /*flags*/, void *block) {
    if (block == nullptr)
        return 0;
    std::free(block);
    --liveBlocks;
    return 1;
}

void RaiseException(uint32_t code, uint32_t flags, uint32_t argumentCount,
                    const uintptr_t * /*arguments*/) {
    std::fprintf(stderr, "RaiseException: code 0x%08" PRIX32 " flags 0x%" PRIX32 " arguments %" PRIu32 "%s\n",
                 code, flags, argumentCount, (flags & 1u) ? " (non-continuable)" : "");
    std::fflush(stderr);
    std::_Exit(3);
}

void ProcessHeapFailAllocation(uint64_t n, int failAfter) {
    // Numbering restarts here, but liveBlocks is left alone: blocks handed out earlier may still
    // be freed.
    allocationCount = 0;
    failLaterAllocations = failAfter != 0;
    failingAllocation = n;
}

uint64_t ProcessHeapAllocationCount(void) { return allocationCount.load(); }

int64_t ProcessHeapLiveBlocks(void) { return liveBlocks.load(); }

}  // extern "C"
