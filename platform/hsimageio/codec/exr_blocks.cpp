// The core library's blocks: from the pool of the decoding job on the
// calling thread (PoolScope), else from the kept blocks of kept_blocks.h.

#include "exr_core.h"

#include "kept_blocks.h"

#include <cstddef>
#include <limits>
#include <memory_resource>
#include <new>

namespace hsimageio::codec::exr {
namespace {

struct BlockHeader {
    std::pmr::memory_resource* pool;
    size_t size;
};
static_assert(sizeof(BlockHeader) % alignof(std::max_align_t) == 0);
thread_local std::pmr::memory_resource* jobPool = nullptr;

} // namespace

void* allocateBlock(size_t bytes) {
    std::pmr::memory_resource* pool = jobPool;
    // Whole units of the alignment: a pool keeps blocks of one size side by
    // side, so only a size that is a multiple of it keeps each block aligned.
    constexpr size_t unit = alignof(std::max_align_t);
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(BlockHeader) - unit) return nullptr;
    const size_t total = (bytes + sizeof(BlockHeader) + unit - 1) / unit * unit;
    void* raw = nullptr;
    size_t actual = 0;
    try {
        raw = pool ? pool->allocate(total, alignof(std::max_align_t)) : takeBlock(total, actual);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!raw) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->pool = pool;
    header->size = pool ? total : actual;
    return header + 1;
}

void freeBlock(void* block) {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->pool)
        header->pool->deallocate(header, header->size, alignof(std::max_align_t));
    else
        giveBlock(header, header->size);
}

void useOwnBlocks() {
    static const bool set = (exr_set_default_memory_routines(allocateBlock, freeBlock), true);
    (void)set;
}

PoolScope::PoolScope(std::pmr::memory_resource* pool) : before_(jobPool) { jobPool = pool; }

PoolScope::~PoolScope() { jobPool = before_; }

} // namespace hsimageio::codec::exr
