#pragma once
// "hssdk::Allocator": the one allocator through which services hand memory
// to callers in other deliverables (text and list results of the file and
// string services, ...). The caller gives every block back through the same
// table, so it is released by the heap that made it.
//
// Blocks are aligned blocks of this library (alignedAllocArray), aligned to
// the default alignment. Any thread; no lock beyond the heap's.

#include <cstdint>

namespace helioscribe::system {

struct AllocatorServices {
    // A block of `size` bytes; null for size 0 or an exhausted heap.
    static void* allocate(uint64_t size);
    // Releases a block of allocate; null does nothing.
    static void free(void* block);
};

// The registered table, in slot order: allocate, free.
extern void* allocatorServiceTable[2];

} // namespace helioscribe::system
