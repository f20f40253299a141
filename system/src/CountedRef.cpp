#include "helioscribe/system/CountedRef.h"

#include <atomic>
#include <memory>
#include <new>

namespace helioscribe::system {
namespace {

std::atomic_ref<int32_t> countOf(CountedRefBlock* block) { return std::atomic_ref<int32_t>(block->count); }

} // namespace

CountedRefBlock* createCountedHandle(void* object, CountedRefDeleter deleter) {
    return new (std::nothrow) CountedRefBlock{object, deleter, 0};
}

CountedRefBlock* addRefCountedHandle(CountedRefBlock* handle) {
    if (handle) countOf(handle).fetch_add(1, std::memory_order_relaxed);
    return handle;
}

bool releaseCountedHandle(CountedRefBlock* handle) {
    if (!handle) return false;
    // Only the releaser that takes the count from 1 to 0 goes on; it is then
    // the only one that can still reach the block, so it reads and frees it
    // without further atomics. The acquire half orders every other holder's
    // use of the object before the deleter.
    if (countOf(handle).fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    // A deleter may let an exception pass (an interrupted join of a queue,
    // pipeline or batch): the block is freed all the same.
    std::unique_ptr<CountedRefBlock> block(handle);
    if (block->object && block->deleter) block->deleter(block->object);
    return true;
}

int32_t countedHandleCount(const CountedRefBlock* handle) {
    if (!handle) return 0;
    return std::atomic_ref<int32_t>(const_cast<CountedRefBlock*>(handle)->count).load(std::memory_order_acquire);
}

int32_t closeFileStream(void* stream) {
    if (stream) std::fclose(static_cast<std::FILE*>(stream));
    return 0;
}

} // namespace helioscribe::system
