#pragma once
// Large pixel blocks kept for reuse after their buffer is freed. The first
// write to new memory costs about 25 us per 4 KB page on the machines this
// runs on (half a second for a 200 MB image), and freeing a block and
// allocating one of the same size pays that again; handing a freed block of
// a megabyte or more to the next request of about its size saves it.
//
// The cache is bounded (at most 16 blocks and a quarter of physical memory,
// 2 GiB at most; the oldest go first) and trimmed when idle: a watcher
// thread frees the blocks nobody asked for within the idle delay. Blocks
// below a megabyte go straight to and from the heap.
//
// Threads: any. The watcher runs from the first kept block until
// stopBlockCache (the core plug-in's exit, before its code may be unloaded).

#include <cstdint>

namespace helioscribe::image {

// A block of at least `size` bytes, aligned as system::alignedAllocArray
// aligns: a kept block of that size (or up to an eighth larger) when there
// is one, else a new one. Null for size 0 or when memory runs out (after
// the kept blocks were freed and the request tried again).
void* allocateBlock(uint64_t size);
// Keeps a large block of allocateBlock for reuse, or frees it; any other
// block of system::alignedAlloc goes to system::alignedFree. Null is
// ignored.
void freeBlock(void* block);

// Frees every kept block.
void trimBlockCache();
// Bytes in kept blocks, which are free for use although the heap holds them.
uint64_t cachedBlockBytes();
// How long a kept block may go unasked before the watcher frees it (default
// 2000 ms).
void setBlockCacheIdleDelay(uint32_t milliseconds);
// Frees every kept block, ends the watcher and frees later blocks at once;
// startBlockCache keeps blocks again. Any thread.
void stopBlockCache();
void startBlockCache();

} // namespace helioscribe::image
