#pragma once
// A growable ring: an ordered sequence kept in one aligned block used
// circularly. It starts with no storage, takes 256 places on the first
// append and doubles when full, moving the elements oldest first to the
// start of the new block; it never shrinks. A failed allocation stores
// nothing and leaves the ring as it was. Not thread-safe: its owner locks.

#include <cstdint>
#include <new>
#include <utility>

#include "helioscribe/system/Memory.h"

namespace helioscribe::system {

template <class T>
class RingBuffer {
public:
    RingBuffer() = default;
    ~RingBuffer() {
        clear();
        alignedFree(data_);
    }

    // False when storage could not be obtained; nothing is stored then.
    bool pushBack(const T& value) {
        if (capacity_ == 0) {
            T* block = static_cast<T*>(alignedAllocArray(256, sizeof(T)));
            if (!block) return false;
            data_ = block;
            capacity_ = 256;
            new (data_) T(value);
            head_ = tail_ = 0;
        } else if (count_ == capacity_) {
            T* block = static_cast<T*>(alignedAllocArray(capacity_ * 2, sizeof(T)));
            if (!block) return false;
            for (uint64_t i = 0; i < count_; ++i) {
                T& old = data_[(head_ + i) % capacity_];
                new (block + i) T(std::move(old));
                old.~T();
            }
            new (block + count_) T(value);
            alignedFree(data_);
            data_ = block;
            head_ = 0;
            tail_ = count_;
            capacity_ *= 2;
        } else {
            if (count_ != 0) tail_ = (tail_ + 1) % capacity_;
            new (data_ + tail_) T(value);
        }
        ++count_;
        return true;
    }

    // The oldest element; the ring must not be empty.
    T& front() { return data_[head_]; }
    // The i-th element counted from the oldest.
    T& at(uint64_t i) { return data_[(head_ + i) % capacity_]; }

    // Removes the oldest element; the ring must not be empty.
    void popFront() {
        data_[head_].~T();
        head_ = (head_ + 1) % capacity_;
        if (--count_ == 0) head_ = tail_ = 0;
    }

    // Removes every element and keeps the storage.
    void clear() {
        while (count_ != 0) popFront();
        head_ = tail_ = 0;
    }

    uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    uint64_t capacity() const { return capacity_; }
    uint64_t head() const { return head_; }
    uint64_t tail() const { return tail_; }

    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

private:
    T* data_ = nullptr;
    uint64_t head_ = 0;
    uint64_t tail_ = 0;
    uint64_t capacity_ = 0;
    uint64_t count_ = 0;
};

} // namespace helioscribe::system
