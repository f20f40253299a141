#pragma once
// Aligned heap blocks for pixel data and other hot buffers. Failures are
// reported as null, never thrown. The default alignment is per deliverable
// and meant to be set, if at all, before any thread allocates.

#include <cstddef>
#include <cstdint>

namespace helioscribe::system {

// A block of `size` bytes aligned to `alignment` (a power of two, at least 8);
// null for size 0, a bad alignment, a size too large to add the header to,
// or an exhausted heap. Release with alignedFree only.
void* alignedAlloc(uint64_t size, uint64_t alignment);
// Releases a block of alignedAlloc or alignedAllocArray; null is ignored.
void alignedFree(void* address);
// count x size bytes, rounded up to a whole multiple of the default
// alignment and aligned to it; null when the product is 0 or overflows.
void* alignedAllocArray(uint64_t count, uint64_t size);
uint64_t getDefaultAlignment();
// A value below 8 or not a power of two is ignored.
void setDefaultAlignment(uint64_t alignment);

// The machine's physical memory in bytes: the most a picture or a buffer
// can take without the machine paging it. 0 when the system does not say.
uint64_t physicalMemory();

} // namespace helioscribe::system
