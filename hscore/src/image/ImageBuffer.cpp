/*
 * Gives pixel buffers their common base: a descriptor with derived pixel and row sizes, clipping
 * of requests, block sizes of at most 256, and the records for locked regions. acquireRegion takes
 * a record from a pool that belongs to the calling thread, fillRegion writes the locked area into
 * a region, and releaseRegion puts the record back. Because the pool is thread-local, a record has
 * to be released on the thread that acquired it. checkedImageBytes stands apart and works out byte
 * sizes with overflow checks.
 */
#include "helioscribe/image/ImageBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "helioscribe/system/Thread.h"

namespace helioscribe::image {

namespace {

constexpr int fixedRecords = 9;

struct RegionPool {
    RegionRecord fixed[fixedRecords];
    int freeSlots[fixedRecords];  // the top is the most recently freed
    // Entries 0 to freeCount - 1 of freeSlots are valid, and each is the index of a fixed record
    // whose owner is null.
    int freeCount = fixedRecords;
    // A heap record sits in one of these two lists at a time, so the destructor deletes it once.
    std::vector<RegionRecord*> inUse;
    std::vector<RegionRecord*> reusable;

    RegionPool() {
        std::memset(fixed, 0, sizeof(fixed));
        // Filled downwards so that record 0 is taken first: freeSlots[8] is 0 and freeSlots[0] is
        // 8.
        for (int i = 0; i < fixedRecords; ++i) freeSlots[i] = fixedRecords - 1 - i;
        inUse.reserve(20);
        reusable.reserve(20);
    }
    ~RegionPool() {
        for (RegionRecord* r : inUse) delete r;
        for (RegionRecord* r : reusable) delete r;
    }
};

// Only the address of this constant matters: it is the key of the thread-local slot.
const char poolKey = 0;

void destroyPool(void* pool) { delete static_cast<RegionPool*>(pool); }

RegionPool* callingThreadPool() {
    auto* pool = static_cast<RegionPool*>(system::getThreadLocal(&poolKey));
    if (pool) return pool;
    pool = new RegionPool;
    system::setThreadLocal(&poolKey, pool, destroyPool, true);
    return pool;
}

} // namespace

BaseImageBuffer::BaseImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                                 uint64_t sampleFormat, uint64_t photometric, const char* name,
                                 uint64_t rowPadding, uint8_t flag)
    : descriptor{}, nameText(name ? name : "") {
    descriptor.flag = flag;
    descriptor.rowPadding = rowPadding;
    // Points into nameText, so it stays valid only while that string is alive and unchanged.
    descriptor.name = nameText.c_str();
    descriptor.bytesPerPixel = channels * bytesPerSample(bitsPerSample);
    // With 6 bytes per pixel, a width of 100 and a rowPadding of 8, a row takes 608 bytes.
    descriptor.bytesPerRow =
        rowPadding + static_cast<uint64_t>(static_cast<int64_t>(descriptor.bytesPerPixel) * width);
    descriptor.width = width;
    descriptor.height = height;
    descriptor.photometric = photometric;
    descriptor.channels = channels;
    descriptor.bitsPerSample = bitsPerSample;
    descriptor.sampleFormat = sampleFormat;
}

int32_t BaseImageBuffer::getBlockWidth() const { return std::min(descriptor.width, 256); }
int32_t BaseImageBuffer::getBlockHeight() const { return std::min(descriptor.height, 256); }

// The origin must lie inside the buffer; otherwise the sizes stay untouched. Only the far edges
// are cut: at x = 250 in a buffer 300 wide, a width of 100 becomes 50.
bool BaseImageBuffer::clip(int32_t x, int32_t y, int32_t& width, int32_t& height) const {
    if (x < 0 || y < 0 || x >= descriptor.width || y >= descriptor.height) return false;
    width = std::min(width, descriptor.width - x);
    height = std::min(height, descriptor.height - y);
    return true;
}

RegionRecord* BaseImageBuffer::acquireRegion() const {
    RegionPool* pool;
    try {
        pool = callingThreadPool();
    } catch (const std::exception&) {
        return nullptr;
    }
    // The owner search comes first, so a second acquire of this buffer on the same thread returns
    // the record it already holds instead of using up another.
    for (RegionRecord& r : pool->fixed)
        if (r.owner == this) return &r;
    for (RegionRecord* r : pool->inUse)
        if (r->owner == this) return r;
    RegionRecord* record;
    if (pool->freeCount > 0) {
        record = &pool->fixed[pool->freeSlots[--pool->freeCount]];
    } else if (!pool->reusable.empty()) {
        record = pool->reusable.back();
        pool->reusable.pop_back();
        pool->inUse.push_back(record);  // capacity kept from earlier use
    } else {
        try {
            record = new RegionRecord{};
            pool->inUse.push_back(record);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    record->region.data = nullptr;
    record->owner = this;
    return record;
}

// Does nothing when the thread has no pool or holds no record for this buffer. Heap records move
// to reusable rather than being deleted, so a later acquire can do without an allocation.
void BaseImageBuffer::releaseRegion() const {
    auto* pool = static_cast<RegionPool*>(system::getThreadLocal(&poolKey));
    if (!pool) return;
    for (int i = 0; i < fixedRecords; ++i) {
        if (pool->fixed[i].owner == this) {
            pool->fixed[i].owner = nullptr;
            pool->fixed[i].region.data = nullptr;
            pool->freeSlots[pool->freeCount++] = i;
            return;
        }
    }
    auto found = std::find_if(pool->inUse.begin(), pool->inUse.end(),
                              [this](RegionRecord* r) { return r->owner == this; });
    if (found == pool->inUse.end()) return;
    RegionRecord* record = *found;
    pool->inUse.erase(found);
    record->owner = nullptr;
    record->region.data = nullptr;
    pool->reusable.push_back(record);
}

size_t regionPoolHeapRecords() {
    auto* pool = static_cast<RegionPool*>(system::getThreadLocal(&poolKey));
    return pool ? pool->inUse.size() + pool->reusable.size() : 0;
}

bool checkedImageBytes(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t extra,
                       uint64_t& bytes) {
    // Must precede the casts: -1 as an unsigned value would be huge. For 1000 by 500 pixels of 4
    // bytes and 64 extra, bytes becomes 2000064. It is meaningful only when the result is true.
    if (width < 0 || height < 0) return false;
    uint64_t row;
    uint64_t all;
    if (__builtin_mul_overflow(static_cast<uint64_t>(width), bytesPerPixel, &row)) return false;
    if (__builtin_mul_overflow(row, static_cast<uint64_t>(height), &all)) return false;
    if (__builtin_add_overflow(all, extra, &bytes)) return false;
    // Leave room for the allocators' own headers and rounding.
    return bytes <= (UINT64_MAX >> 2);
}

LockedRegion* BaseImageBuffer::fillRegion(LockedRegion& region, int32_t x, int32_t y, int32_t width,
                                          int32_t height, void* data) const {
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    region.descriptor = &descriptor;
    region.data = data;
    return &region;
}

} // namespace helioscribe::image
