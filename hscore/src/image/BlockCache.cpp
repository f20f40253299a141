// The cache of large pixel blocks: the blocks handed out (by address, with
// their size) and the kept ones, oldest first, under one mutex. The watcher
// thread sleeps on an event while nothing is kept, else wakes every half
// idle delay and frees what has stayed unasked for a whole delay.

#include "helioscribe/image/BlockCache.h"

#include "helioscribe/system/Memory.h"
#include "helioscribe/system/Mutex.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>
#include <vector>

namespace helioscribe::image {

namespace {

constexpr uint64_t largeBlock = 1ull << 20;
constexpr size_t keptBlockLimit = 16;

struct KeptBlock {
    void* address;
    uint64_t size;
    uint64_t keptAt;  // GetTickCount64
};

uint64_t keptByteLimit() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    const uint64_t physical = GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
    return std::min<uint64_t>(physical / 4, 2ull << 30);
}

class BlockCache {
public:
    void* allocate(uint64_t size) {
        if (size < largeBlock) return system::alignedAllocArray(1, size);
        {
            system::Lock lock(mutex_);
            // The smallest kept block that fits without wasting more than an
            // eighth of the request.
            size_t best = kept_.size();
            for (size_t i = 0; i < kept_.size(); ++i)
                if (kept_[i].size >= size && kept_[i].size - size <= size / 8 &&
                    (best == kept_.size() || kept_[i].size < kept_[best].size))
                    best = i;
            if (best < kept_.size()) {
                const KeptBlock block = kept_[best];
                kept_.erase(kept_.begin() + ptrdiff_t(best));
                keptBytes_ -= block.size;
                lent_[block.address] = block.size;
                return block.address;
            }
        }
        void* block = system::alignedAllocArray(1, size);
        if (!block) {
            trim(0);
            block = system::alignedAllocArray(1, size);
            if (!block) return nullptr;
        }
        try {
            system::Lock lock(mutex_);
            lent_[block] = size;
        } catch (const std::bad_alloc&) {
            system::alignedFree(block);
            return nullptr;
        }
        return block;
    }

    void free(void* block) {
        if (!block) return;
        std::vector<void*> freed;
        {
            system::Lock lock(mutex_);
            auto lent = lent_.find(block);
            if (lent == lent_.end()) {
                lock.unlock();
                system::alignedFree(block);
                return;
            }
            const uint64_t size = lent->second;
            lent_.erase(lent);
            if (!keeping_ || size > byteLimit_) {
                lock.unlock();
                system::alignedFree(block);
                return;
            }
            // Room for it: the oldest kept blocks go first.
            while (!kept_.empty() && (kept_.size() >= keptBlockLimit || keptBytes_ + size > byteLimit_)) {
                freed.push_back(kept_.front().address);
                keptBytes_ -= kept_.front().size;
                kept_.erase(kept_.begin());
            }
            try {
                kept_.push_back({block, size, GetTickCount64()});
                keptBytes_ += size;
            } catch (const std::bad_alloc&) {
                freed.push_back(block);
            }
            startWatcher();
        }
        for (void* address : freed) system::alignedFree(address);
    }

    // Frees the blocks kept for at least `age` milliseconds.
    void trim(uint64_t age) {
        std::vector<void*> freed;
        {
            system::Lock lock(mutex_);
            const uint64_t now = GetTickCount64();
            for (auto block = kept_.begin(); block != kept_.end();) {
                if (now - block->keptAt >= age) {
                    freed.push_back(block->address);
                    keptBytes_ -= block->size;
                    block = kept_.erase(block);
                } else {
                    ++block;
                }
            }
        }
        for (void* address : freed) system::alignedFree(address);
    }

    uint64_t keptBytes() {
        system::Lock lock(mutex_);
        return keptBytes_;
    }

    void setIdleDelay(uint32_t milliseconds) {
        idleDelay_.store(std::max<uint32_t>(milliseconds, 2));
        system::Lock lock(mutex_);
        if (wake_) SetEvent(wake_);
    }

    void stop() {
        HANDLE watcher;
        {
            system::Lock lock(mutex_);
            keeping_ = false;
            watcher = watcher_;
            watcher_ = nullptr;
            stopping_ = true;
        }
        if (watcher) {
            SetEvent(wake_);
            WaitForSingleObject(watcher, INFINITE);
            CloseHandle(watcher);
        }
        {
            system::Lock lock(mutex_);
            stopping_ = false;
        }
        trim(0);
    }

    void start() {
        system::Lock lock(mutex_);
        keeping_ = true;
    }

private:
    // With the mutex held, after a block was kept: starts the watcher, or
    // wakes it from its sleep without kept blocks. Without a watcher the
    // blocks are kept all the same; the next kept block tries again.
    void startWatcher() {
        if (stopping_) return;
        if (watcher_) {
            if (kept_.size() == 1) SetEvent(wake_);
            return;
        }
        if (!wake_) wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake_) return;
        watcher_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
    }

    static DWORD WINAPI watch(void* cache) {
        static_cast<BlockCache*>(cache)->watchLoop();
        return 0;
    }

    void watchLoop() {
        for (;;) {
            DWORD wait;
            {
                system::Lock lock(mutex_);
                if (stopping_) return;
                wait = kept_.empty() ? INFINITE : std::max<DWORD>(idleDelay_.load() / 2, 1);
            }
            WaitForSingleObject(wake_, wait);
            trim(idleDelay_.load());
        }
    }

    system::Mutex mutex_;
    std::unordered_map<void*, uint64_t> lent_;
    std::vector<KeptBlock> kept_;
    uint64_t keptBytes_ = 0;
    const uint64_t byteLimit_ = keptByteLimit();
    bool keeping_ = true;
    bool stopping_ = false;
    std::atomic<uint32_t> idleDelay_{2000};
    HANDLE wake_ = nullptr;
    HANDLE watcher_ = nullptr;
};

// Never destroyed: blocks may be freed during static destruction, and at
// process exit the heap goes with the process.
BlockCache& cache() {
    static BlockCache* instance = new BlockCache();
    return *instance;
}

} // namespace

void* allocateBlock(uint64_t size) { return size ? cache().allocate(size) : nullptr; }

void freeBlock(void* block) { cache().free(block); }

void trimBlockCache() { cache().trim(0); }

uint64_t cachedBlockBytes() { return cache().keptBytes(); }

void setBlockCacheIdleDelay(uint32_t milliseconds) { cache().setIdleDelay(milliseconds); }

void stopBlockCache() { cache().stop(); }

void startBlockCache() { cache().start(); }

} // namespace helioscribe::image
