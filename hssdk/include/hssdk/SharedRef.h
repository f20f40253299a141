#pragma once
// The SDK's shared reference: a pointer to a small block {object, signed
// 32-bit count} next to a typed pointer to the object. A count n above 0
// means n references to an object the block owns (the last release destroys
// it through SharedRefDeleter<T>); a count -(n + 1) means n references to an object someone
// else owns (the last release frees only the block). Format records and
// image-file proxies are held this way, and their layout is shared by every
// deliverable that links the SDK.
//
// Threads: the count changes atomically, so copies may be released on
// different threads; one SharedRef object is used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <utility>

namespace hssdk {

// How the last owning release destroys the object: delete, unless a type
// names its own way (a block of another deliverable's heap, say) with a
// specialisation declared next to the type.
template <typename T>
struct SharedRefDeleter {
    static void destroy(T* object) noexcept { delete object; }
};

struct SharedRefBlock {
    void* object;
    int32_t count;
};

template <typename T>
class SharedRef {
public:
    SharedRef() = default;
    // One reference to the object; owning makes the last release destroy it
    // (SharedRefDeleter). A null object gives an empty reference. Throws what
    // allocation throws (an owned object is destroyed first).
    explicit SharedRef(T* object, bool owning = true) {
        if (!object) return;
        try {
            block_ = new SharedRefBlock{object, owning ? 1 : -2};
        } catch (...) {
            if (owning) SharedRefDeleter<T>::destroy(object);
            throw;
        }
        object_ = object;
    }
    SharedRef(const SharedRef& other) : block_(other.block_), object_(other.object_) { addRef(); }
    SharedRef(SharedRef&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), object_(std::exchange(other.object_, nullptr)) {}
    SharedRef& operator=(const SharedRef& other) {
        if (this != &other) {
            SharedRef copy(other);
            swap(copy);
        }
        return *this;
    }
    SharedRef& operator=(SharedRef&& other) noexcept {
        if (this != &other) {
            SharedRef taken(std::move(other));
            swap(taken);
        }
        return *this;
    }
    ~SharedRef() { release(); }

    void reset() {
        release();
        block_ = nullptr;
        object_ = nullptr;
    }
    void swap(SharedRef& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(object_, other.object_);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // The references held on the object, 0 for an empty reference.
    int32_t useCount() const {
        if (!block_) return 0;
        const int32_t count = std::atomic_ref<int32_t>(block_->count).load();
        return count > 0 ? count : -count - 1;
    }

private:
    void addRef() {
        if (!block_) return;
        std::atomic_ref<int32_t> count(block_->count);
        if (count.load() > 0)
            ++count;
        else
            --count;
    }
    void release() noexcept {
        if (!block_) return;
        std::atomic_ref<int32_t> count(block_->count);
        if (count.load() > 0) {
            if (--count == 0) {
                SharedRefDeleter<T>::destroy(object_);
                delete block_;
            }
        } else if (++count == -1) {
            delete block_;
        }
    }

    SharedRefBlock* block_ = nullptr;
    T* object_ = nullptr;
};

} // namespace hssdk
