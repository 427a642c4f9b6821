/*
 * Numbers heap allocations from the last arming and picks the ones that fail, while a separate
 * balance of live blocks runs on across armings.
 */
#include "standins/winapi/heap_faults.h"

#include <atomic>

namespace {

// One process heap, shared by every thread, as on Windows.
std::atomic<uint64_t> allocationCount{0};
std::atomic<uint64_t> failingAllocation{0};
std::atomic<bool> failLaterAllocations{false};
std::atomic<int64_t> liveBlocks{0};

bool ShouldFail(uint64_t n) {
    const uint64_t failing = failingAllocation.load();
    if (failing == 0)
        return false;
    // With 3 armed, allocation 3 fails; 4 and up fail only if later ones were asked for.
    return n == failing || (failLaterAllocations.load() && n > failing);
}

}  // namespace

namespace pcxheapfaults {

bool CountAllocation() { return ShouldFail(++allocationCount); }

void BlockTaken() { ++liveBlocks; }

void BlockReleased() { --liveBlocks; }

}  // namespace pcxheapfaults

extern "C" {

void ProcessHeapFailAllocation(uint64_t n, int failAfter) {
    // These are three separate stores, so arm while no other thread allocates.
    allocationCount = 0;
    failLaterAllocations = failAfter != 0;
    failingAllocation = n;
}

uint64_t ProcessHeapAllocationCount(void) { return allocationCount.load(); }

int64_t ProcessHeapLiveBlocks(void) { return liveBlocks.load(); }

}  // extern "C"
