#pragma once
// Large blocks of memory kept from one use to the next. Memory the process
// takes afresh costs a page fault at the first write of each page, far more
// than the coding of its bytes when a picture is saved band by band; blocks
// given back here are handed out again for the next request of about their
// size (a save after a save of the same picture takes them all again). Up
// to keptLimit bytes are kept; the rest goes back to the heap.
//
// Threads: any thread may take and give back blocks.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace hsimageio::codec {

constexpr size_t keptMinimum = size_t(1) << 14;
constexpr size_t keptLimit = size_t(96) << 20;

// A block of at least size bytes (its true size in `actual`), a kept one
// when there is one of about that size; null when the heap has none.
void* takeBlock(size_t size, size_t& actual);
// Gives back a block takeBlock handed out, of its true size.
void giveBlock(void* block, size_t actual);

// Byte vectors kept the same way, for output that grows as it is coded:
// takeVector hands out an empty one with the most room kept (none kept: a
// new one), giveVector keeps its room (up to keptVectorLimit bytes of room
// in all; the rest goes back to the heap).
constexpr size_t keptVectorLimit = size_t(64) << 20;
std::vector<uint8_t> takeVector();
void giveVector(std::vector<uint8_t>&& bytes);

// A buffer of bytes over such a block, given back at destruction.
class KeptBuffer {
public:
    KeptBuffer() = default;
    ~KeptBuffer() { release(); }
    KeptBuffer(const KeptBuffer&) = delete;
    KeptBuffer& operator=(const KeptBuffer&) = delete;
    KeptBuffer(KeptBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    KeptBuffer& operator=(KeptBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    // At least size bytes, their content undefined; throws std::bad_alloc.
    void fit(size_t size);
    void release();
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace hsimageio::codec
