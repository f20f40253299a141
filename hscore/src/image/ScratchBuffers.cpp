// Per-thread scratch buffers: one list per thread, kept as a thread-local
// value, of {owner, buffer} nodes in request order. Only the owning thread
// touches its list, so nothing is locked.

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/system/Thread.h"

#include <new>

namespace helioscribe::image {

namespace {

struct ScratchNode {
    const void* owner;
    ImageBuffer* buffer;
    ScratchNode* next;
};

struct ScratchCell {
    ScratchNode* head = nullptr;
};

const char scratchKey = 0;

// The main thread is not started by the system library: its list goes at
// process exit.
struct MainThreadRelease {
    ~MainThreadRelease() { system::releaseThreadLocal(&scratchKey); }
} mainThreadRelease;

} // namespace

void freeScratchList(void* value) {
    auto cell = static_cast<ScratchCell*>(value);
    if (!cell) return;
    for (ScratchNode* node = cell->head; node;) {
        ScratchNode* next = node->next;
        delete node->buffer;
        delete node;
        node = next;
    }
    delete cell;
}

ImageBuffer* getScratchBuffer(const void* owner, int32_t width, int32_t height, uint64_t channels,
                              uint64_t bitsPerSample, uint64_t sampleFormat, uint64_t photometric,
                              const char* name) {
    auto cell = static_cast<ScratchCell*>(system::getThreadLocal(&scratchKey));
    if (!cell) {
        cell = new ScratchCell();
        system::setThreadLocal(&scratchKey, cell, freeScratchList, true);
    }
    ScratchNode** tail = &cell->head;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->owner == owner) return (*tail)->buffer;
    ImageBuffer* buffer =
        allocateImageBuffer(width, height, channels, bitsPerSample, sampleFormat, photometric, name, nullptr, 0);
    if (!buffer) return nullptr;
    try {
        *tail = new ScratchNode{owner, buffer, nullptr};
    } catch (...) {
        delete buffer;
        throw;
    }
    return buffer;
}

} // namespace helioscribe::image
