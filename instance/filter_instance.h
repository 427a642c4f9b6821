// The per-filter state record.  All state of one filter lives here; the
// module has no other mutable state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "host/host_interface.h"
#include "reader/local_reader.h"

namespace pcx {

// What a host needs to know to read a section's lines.
struct SectionLayout {
    int32_t width;
    int32_t height;
    uint32_t bitsPerPixel;
    uint32_t kind;

    bool operator==(const SectionLayout &) const = default;
};

// One slot per number from 0 to VW_OUTPUT_ROUTINE_LAST; 0, 119 and 120 are
// not settable and stay empty.
inline constexpr int kOutputRoutineSlots = VW_OUTPUT_ROUTINE_LAST + 1;
inline constexpr int kMaxPlanes = 4;

// Where the stream stands: its file kind, the loaded section and its page.
struct StreamState {
    int16_t loadedSection;  // section whose header is loaded, -1 for none
    int16_t sectionCount;   // sections known so far
    uint16_t fileId;
    int32_t pageOffset;      // file offset of the current image's header
    int32_t nextPageOffset;  // DCX next page, or the input's size once known
    // 1 when every byte of the loaded header came from the input, with no
    // failed read and without meeting its end.
    uint32_t headerComplete;
};

// The loaded section's image fields, as read from its header.
struct ImageFields {
    uint8_t pcxVersion;
    uint8_t encoding;
    uint8_t bitsPerPlane;
    int16_t xMin, yMin, xMax, yMax;
    int16_t hDpi, vDpi;
    uint16_t planeCount;
    int16_t bytesPerLine;
    int16_t paletteInfo;
    int16_t width;
    int16_t height;
    uint8_t paletteSource;
    uint32_t rawData;  // 1: lines stored raw; 0: run-length encoded
};

// What VwStreamSection told the host on this stream: the last section it
// reported and that section's layout, which the host reads lines by.
struct ToldHost {
    uint32_t toldAny;
    // 1 once a header that was not read whole was reported: what the host
    // holds for that section may be another layout than the file's.
    uint32_t toldIncomplete;
    int16_t toldSection;
    SectionLayout toldLayout;
};

}  // namespace pcx

struct FilterInstance {
    // What VwGetData and VwSetData copy; first, as hosts are told the
    // instance begins with it.
    SaveBlock saveBlock;
    pcx::StreamState stream;
    pcx::ImageFields image;

    LocalReader *reader;  // the reader of the current call, not owned

    // Section buffers, owned; see ReleaseSectionBuffers.
    uint8_t *planeBuffer;
    uint8_t *lineBuffer;
    uint8_t *planeRows[pcx::kMaxPlanes];
    uint8_t *outputLine;

    BitmapHeader header;
    pcx::ToldHost told;

    VwRoutine outputRoutines[pcx::kOutputRoutineSlots];
    void *user1;
    void *user2;
    void *selfAllocation;

    // Non-zero while a header is being read: a host that calls back into the
    // instance from OutAbort there must not release or replace the section
    // the reading goes on with.
    uint32_t readingHeader;
    // Non-zero while a stream routine that calls the host runs on this
    // instance: the instance must outlive it.
    uint32_t activeCalls;
    // Advanced whenever the section buffers are released, so that a step
    // that called the host can tell whether its buffers are still the ones
    // it was working with.
    uint32_t sectionGeneration;

    // Stands in for a reader the host could not get (VwLocalUp answered
    // null): it holds no data and reaches no file, so every read through it
    // meets the end of the input.
    LocalReader detachedReader;
};

static_assert(std::is_standard_layout_v<FilterInstance>);
static_assert(offsetof(FilterInstance, saveBlock) == 0);

namespace pcx {

// Every stream routine begins here: the host may hand in the reader anew on
// each call, and a null one is replaced by the instance's detached reader.
inline void AttachReader(FilterInstance *instance, LocalReader *reader) {
    instance->reader = reader != nullptr ? reader : &instance->detachedReader;
}

// Runs a stream routine's work with its reader marked in use, so that
// VwLocalDown from one of the host's routines called meanwhile leaves it in
// place.  (A plain pair of steps, not a guard object: the module has no
// unwinding support to run destructors with.)
template <typename Work>
void ReadThrough(FilterInstance *instance, Work work) {
    LocalReader *const reader = instance->reader;
    ++reader->inUse;
    ++instance->activeCalls;
    work();
    --instance->activeCalls;
    --reader->inUse;
}

// Whether an entry routine may release or replace the instance's section or
// its position: not from inside a host file routine or a header reading,
// which go on with them.  The reader is asked only while a stream routine
// runs; outside one, the reader the instance last saw may be gone.
inline bool MayChangeStream(const FilterInstance *instance) {
    return instance->readingHeader == 0 && (instance->activeCalls == 0 || !InHostCall(instance->reader));
}

// Whether the instance may be released: not while one of its own stream
// routines, which goes on with it, has called the host.
inline bool MayRelease(const FilterInstance *instance) {
    return MayChangeStream(instance) && instance->activeCalls == 0;
}

// A new zero-filled instance from the process heap, or null.
FilterInstance *CreateInstance();

// Releases what the instance still holds, then the record itself.
void DestroyInstance(FilterInstance *instance);

// Puts the stream fields into their starting state for `fileId`: no section
// loaded, section 0 next, the input not ended, nothing reported.
void StartStream(FilterInstance *instance, uint16_t fileId);

// Returns the loaded section's plane and line buffers to the heap.
void ReleaseSectionBuffers(FilterInstance *instance);

}  // namespace pcx
