#pragma once
// The system-wide allocator as the SDK sees it: the two-entry table
// "hssdk::Allocator" that the core plug-in publishes, and the static facade
// over it. A service that hands a block of memory to another deliverable
// allocates it here, and the receiver gives it back here, so the block is
// always freed by the heap that made it.
//
// Threads: both entries may be called from any thread once bound.

#include <cstdint>

namespace hssdk {

struct AllocatorServices {
    // A new block of size bytes; null when size is 0 or memory is exhausted.
    void* (*allocate)(uint64_t size);
    // Frees a block from allocate; null is ignored.
    void (*free)(void* block);
};

// Bound by bindWindowServices; null while the table is not registered.
extern const AllocatorServices* allocatorServices;

// Forwards to the bound table; the table must be bound.
class Allocator {
public:
    static void* allocate(uint64_t size) { return allocatorServices->allocate(size); }
    static void free(void* block) { allocatorServices->free(block); }
};

} // namespace hssdk
