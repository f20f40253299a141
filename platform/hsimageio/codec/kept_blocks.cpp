/*
 * Two lists under one mutex, malloc'd blocks and byte vectors, carry memory from one use to the
 * next. Taking removes an entry from its list and giving puts it back, so what is handed out
 * belongs to its holder alone. Sizes under keptMinimum bypass the block list both ways. KeptBuffer
 * pairs takeBlock with giveBlock and carries the true size between them, which the byte counts
 * depend on.
 */
#include "kept_blocks.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace hsimageio::codec {
namespace {

struct Kept {
    std::mutex mutex;
    std::vector<std::pair<void*, size_t>> blocks;
    size_t bytes = 0;
    std::vector<std::vector<uint8_t>> vectors;
    size_t vectorBytes = 0;
};

// Never destroyed: blocks may be given back while the process ends.
Kept& kept() {
    static Kept* all = new Kept;
    return *all;
}

} // namespace

void* takeBlock(size_t size, size_t& actual) {
    if (size >= keptMinimum) {
        Kept& k = kept();
        std::lock_guard<std::mutex> lock(k.mutex);
        // The smallest kept block that holds the size without wasting more
        // than a quarter of itself.
        size_t best = k.blocks.size();
        for (size_t i = 0; i < k.blocks.size(); ++i) {
            const size_t have = k.blocks[i].second;
            // Testing have >= size first keeps the unsigned difference from wrapping. A kept block
            // of 100 KiB serves requests down to 75 KiB, as 25 KiB is just a quarter of it.
            if (have >= size && have - size <= have / 4 && (best == k.blocks.size() || have < k.blocks[best].second))
                best = i;
        }
        if (best != k.blocks.size()) {
            void* block = k.blocks[best].first;
            actual = k.blocks[best].second;
            k.bytes -= actual;
            k.blocks.erase(k.blocks.begin() + std::ptrdiff_t(best));
            return block;
        }
    }
    actual = size;
    // malloc(0) may return null, which fit would take for a full heap.
    return std::malloc(size ? size : 1);
}

void giveBlock(void* block, size_t actual) {
    if (!block) return;
    if (actual >= keptMinimum) {
        Kept& k = kept();
        std::lock_guard<std::mutex> lock(k.mutex);
        // The newest blocks stay: the oldest make room.
        while (!k.blocks.empty() && k.bytes + actual > keptLimit) {
            std::free(k.blocks.front().first);
            k.bytes -= k.blocks.front().second;
            k.blocks.erase(k.blocks.begin());
        }
        // Still false for a block larger than keptLimit, even with the list emptied; it is freed
        // below.
        if (k.bytes + actual <= keptLimit) {
            try {
                k.blocks.emplace_back(block, actual);
                k.bytes += actual;
                return;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    std::free(block);
}

std::vector<uint8_t> takeVector() {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.vectors.empty()) return {};
    std::vector<uint8_t> bytes = std::move(k.vectors.back());
    k.vectors.pop_back();
    k.vectorBytes -= bytes.capacity();
    return bytes;
}

void giveVector(std::vector<uint8_t>&& bytes) {
    // Declared before the lock, so room that isn't kept is freed after the mutex is released.
    std::vector<uint8_t> given = std::move(bytes);
    const size_t room = given.capacity();
    if (room < keptMinimum) return;
    given.clear();
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    // Unlike giveBlock, a full list turns the newcomer away and evicts nothing.
    if (k.vectorBytes + room > keptVectorLimit) return;
    try {
        // Kept in order of room, so that the largest goes out first.
        auto at = k.vectors.begin();
        while (at != k.vectors.end() && at->capacity() <= room) ++at;
        k.vectors.insert(at, std::move(given));
        k.vectorBytes += room;
    } catch (const std::bad_alloc&) {
    }
}

void KeptBuffer::fit(size_t size) {
    if (size <= size_) return;
    // The old bytes are not carried over, and a failed take leaves the buffer empty.
    release();
    size_t actual = 0;
    void* block = takeBlock(size, actual);
    if (!block) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(block);
    size_ = actual;
}

void KeptBuffer::release() {
    giveBlock(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace hsimageio::codec
