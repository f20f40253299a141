#pragma once
// The one reference-counting scheme of the core libraries: a separately
// allocated count block that knows the object and the function that destroys
// it.
//
// - CountedRefBlock: {object, deleter, signed 32-bit count}, in this order;
//   its address is the counted handle that service tables hand to plug-ins.
// - Counted handles: createCountedHandle gives a block with count 0; every
//   holder takes a reference with addRefCountedHandle and gives it back with
//   releaseCountedHandle. Both are atomic and null-safe.
// - AtomicCountedRef<T>: a counted pointer over the same block with atomic
//   counts; references on different threads may be released concurrently.
// - CountedRef<T>: the same with plain counts; every copy and release of
//   references to one block must happen under the lock of their owner.
//
// The release rule (one function, releaseCountedHandle, serves every counted
// handle and every AtomicCountedRef): the releaser whose atomic decrement
// takes the count from 1 to 0 runs the deleter (unless the object is null)
// and frees the block; no other releaser touches the block again. The
// deleter thus runs exactly once, on the thread of the last release.
//
// Once released, a CountedRef or AtomicCountedRef is empty (both fields
// null), whether or not its release was the last, so a later release or the
// destructor never gives the same reference back twice.
//
// A reference made from a null object is empty and has no block; its deleter
// is never called. The window framework (tyx220) and the console programs
// use this same header: CountedRef<T> with a default deleter chosen by T
// (DefaultCountedDeleter) is the framework's shared-ownership pointer.

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace helioscribe::system {

// Destroys the object of a block when its last reference goes; the result is
// ignored (the library's deleters return 0).
using CountedRefDeleter = int32_t (*)(void* object);

struct CountedRefBlock {
    void* object;
    CountedRefDeleter deleter;
    int32_t count;
};

static_assert(offsetof(CountedRefBlock, object) == 0);
static_assert(offsetof(CountedRefBlock, deleter) == sizeof(void*));
static_assert(offsetof(CountedRefBlock, count) == 2 * sizeof(void*));
static_assert(alignof(int32_t) >= std::atomic_ref<int32_t>::required_alignment);

// --- Counted handles ------------------------------------------------------

// A new block {object, deleter, count 0}; null when it cannot be allocated
// (the object is left to the caller then).
CountedRefBlock* createCountedHandle(void* object, CountedRefDeleter deleter);
// Atomic count + 1; returns the handle; null gives null.
CountedRefBlock* addRefCountedHandle(CountedRefBlock* handle);
// Atomic count - 1; the release that takes the count from 1 to 0 calls the
// deleter with the object (unless null) and frees the block, and only that
// one returns true. Null does nothing (false).
bool releaseCountedHandle(CountedRefBlock* handle);
// The count as read now (for tests and diagnostics); 0 for null.
int32_t countedHandleCount(const CountedRefBlock* handle);

// The untyped forms the service tables store.
inline void* addRefCountedHandle(void* handle) {
    return addRefCountedHandle(static_cast<CountedRefBlock*>(handle));
}
inline bool releaseCountedHandle(void* handle) {
    return releaseCountedHandle(static_cast<CountedRefBlock*>(handle));
}

// --- Deleters ---------------------------------------------------------------

// Deletes an object through T's virtual deleting destructor (T should be the
// polymorphic base the object was stored as); null is skipped. Returns 0.
template <typename T>
int32_t deleteObject(void* object) {
    delete static_cast<T*>(object);
    return 0;
}

// Closes a run-time file stream (the fclose deleter of spill and curve files).
int32_t closeFileStream(void* stream);

// Deletes an array made with new T[] (null is skipped). Returns 0.
template <typename T>
int32_t deleteArray(void* object) {
    delete[] static_cast<T*>(object);
    return 0;
}

// Frees storage without running a destructor (std::free; null skipped).
inline int32_t freeStorage(void* object) {
    std::free(object);
    return 0;
}

// The deleter a CountedRef<T> made from a bare pointer uses: T's (virtual)
// destructor and delete, or std::free for untyped storage.
template <typename T>
struct DefaultCountedDeleter {
    static constexpr CountedRefDeleter value = deleteObject<T>;
};
template <>
struct DefaultCountedDeleter<void> {
    static constexpr CountedRefDeleter value = freeStorage;
};

// Allocates the count block of every counted pointer built in this module;
// throws std::bad_alloc on failure. Replaceable only so that tests can make
// the allocation fail; restore the previous function afterwards.
using CountedRefBlockAllocator = CountedRefBlock* (*)(void* object, CountedRefDeleter deleter);
inline CountedRefBlock* newCountedRefBlock(void* object, CountedRefDeleter deleter) {
    return new CountedRefBlock{object, deleter, 1};
}
inline CountedRefBlockAllocator countedRefBlockAllocator = newCountedRefBlock;

// --- Counted pointers -------------------------------------------------------

namespace detail {

template <typename T, bool Atomic>
class BasicCountedRef {
public:
    using element_type = T;

    BasicCountedRef() noexcept = default;

    // Takes ownership of a new object: a block {object, deleter, count 1};
    // null gives an empty reference without a block. When the block cannot
    // be allocated the deleter is called with the object, the reference
    // stays empty and the allocation failure leaves the constructor.
    BasicCountedRef(T* object, CountedRefDeleter deleter) {
        if (!object) return;
        try {
            block_ = countedRefBlockAllocator(static_cast<void*>(const_cast<std::remove_cv_t<T>*>(object)), deleter);
        } catch (...) {
            if (deleter) deleter(static_cast<void*>(const_cast<std::remove_cv_t<T>*>(object)));
            throw;
        }
        object_ = object;
    }
    // The same with T's default deleter (DefaultCountedDeleter).
    explicit BasicCountedRef(T* object) : BasicCountedRef(object, DefaultCountedDeleter<std::remove_cv_t<T>>::value) {}

    // Takes one more reference to a block (null gives an empty reference);
    // the object is the block's, seen as a T.
    static BasicCountedRef fromBlock(CountedRefBlock* block) {
        BasicCountedRef ref;
        if (block) {
            addRef(block);
            ref.block_ = block;
            ref.object_ = static_cast<T*>(block->object);
        }
        return ref;
    }

    BasicCountedRef(const BasicCountedRef& other) noexcept : object_(other.object_), block_(other.block_) {
        if (block_) addRef(block_);
    }
    template <typename U>
    BasicCountedRef(const BasicCountedRef<U, Atomic>& other) noexcept
        : object_(other.get()), block_(other.block()) {
        if (block_) addRef(block_);
    }
    BasicCountedRef(BasicCountedRef&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), block_(std::exchange(other.block_, nullptr)) {}

    BasicCountedRef& operator=(const BasicCountedRef& other) {
        if (this != &other) BasicCountedRef(other).swap(*this);
        return *this;
    }
    BasicCountedRef& operator=(BasicCountedRef&& other) {
        if (this != &other) BasicCountedRef(std::move(other)).swap(*this);
        return *this;
    }

    ~BasicCountedRef() { release(); }

    // Gives this reference back (see the rules at the top); afterwards the
    // reference is empty. Nothing happens for an empty reference.
    void release() {
        CountedRefBlock* block = std::exchange(block_, nullptr);
        object_ = nullptr;
        if (!block) return;
        if constexpr (Atomic) {
            releaseCountedHandle(block);
        } else {
            if (--block->count == 0) {
                // A deleter may have taken a reference again; then the block
                // stays. It is freed also when the deleter throws.
                struct BlockGuard {
                    CountedRefBlock* block;
                    ~BlockGuard() {
                        if (block->count == 0) delete block;
                    }
                } guard{block};
                if (block->object && block->deleter) block->deleter(block->object);
            }
        }
    }

    void swap(BasicCountedRef& other) noexcept {
        std::swap(object_, other.object_);
        std::swap(block_, other.block_);
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    template <typename U = T>  // a template, so CountedRef<void> has no void&
    U& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    CountedRefBlock* block() const noexcept { return block_; }
    // The block's count as read now; 0 for an empty reference.
    int32_t count() const noexcept {
        if (!block_) return 0;
        if constexpr (Atomic)
            return countedHandleCount(block_);
        else
            return block_->count;
    }

    friend bool operator==(const BasicCountedRef& a, const BasicCountedRef& b) noexcept {
        return a.block_ == b.block_;
    }

private:
    static void addRef(CountedRefBlock* block) {
        if constexpr (Atomic)
            addRefCountedHandle(block);
        else
            ++block->count;
    }

    T* object_ = nullptr;
    CountedRefBlock* block_ = nullptr;
};

} // namespace detail

// Plain counts: guard every copy and release of one block with the owner's lock.
template <typename T>
using CountedRef = detail::BasicCountedRef<T, false>;

// Atomic counts: copies and releases may run on any threads.
template <typename T>
using AtomicCountedRef = detail::BasicCountedRef<T, true>;

} // namespace helioscribe::system
