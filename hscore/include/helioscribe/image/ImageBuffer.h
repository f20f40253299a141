#pragma once
// The image buffer interface and its common base.
//
// ImageBuffer is what all image code works against; BaseImageBuffer holds the
// descriptor and the name and implements the getters, leaving lock, unlock,
// read and write to the storage kinds (standard, tiled, memory-mapped and
// display buffers). Whoever creates a buffer owns it and deletes it through
// the virtual destructor.
//
// Threads: any thread may use a buffer. A locked region belongs to the thread
// that locked it until that thread unlocks the same buffer; each thread keeps
// its own pool of region records, so locking takes no mutex and, for up to
// nine buffers locked at once, allocates nothing. Pixel contents are not
// protected: overlapping writes from several threads race.

#include <cstdint>
#include <string>

#include "helioscribe/image/BufferDescriptor.h"

namespace helioscribe::image {

class BaseImageBuffer;

// The per-thread record behind a LockedRegion.
struct RegionRecord {
    const BaseImageBuffer* owner;  // null while free
    LockedRegion region;
    uint32_t mode;
};

class ImageBuffer {
public:
    virtual ~ImageBuffer() = default;

    // A region of the clipped rectangle for the calling thread, or null
    // (x or y outside the buffer, a region already held by this thread, or
    // no pixels to give). Valid until this thread unlocks the buffer.
    virtual LockedRegion* lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) = 0;
    // Ends the calling thread's region, writing a copy back unless it was
    // locked with lockModeRead.
    virtual bool unlock() = 0;
    // Copies the clipped rectangle from caller rows spaced width x
    // bytesPerPixel + sourceSkip apart; false when x or y is outside.
    virtual bool write(int32_t x, int32_t y, int32_t width, int32_t height, const void* source,
                       int64_t sourceSkip) = 0;
    virtual bool read(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                      int64_t destinationSkip) = 0;
    virtual uint8_t getFlag() const = 0;
    // The block size in which callers should walk the buffer; a block-aligned
    // block never crosses a tile.
    virtual int32_t getBlockWidth() const = 0;
    virtual int32_t getBlockHeight() const = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual uint64_t getPhotometric() const = 0;
    virtual uint64_t getSampleFormat() const = 0;
    virtual uint64_t getBytesPerRow() const = 0;
    virtual uint64_t getBytesPerPixel() const = 0;
    virtual uint64_t getChannels() const = 0;
    virtual uint64_t getBitsPerSample() const = 0;
    virtual const char* getName() const = 0;
    // A static text naming the storage kind.
    virtual const char* getTypeName() const = 0;
};

class BaseImageBuffer : public ImageBuffer {
public:
    // Fills the descriptor; bytesPerPixel is 0 for a bit count no buffer
    // stores. The name is copied (null reads back as "").
    BaseImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                    uint64_t sampleFormat, uint64_t photometric, const char* name, uint64_t rowPadding,
                    uint8_t flag);
    ~BaseImageBuffer() override = default;

    uint8_t getFlag() const override { return descriptor.flag; }
    int32_t getBlockWidth() const override;
    int32_t getBlockHeight() const override;
    int32_t getWidth() const override { return descriptor.width; }
    int32_t getHeight() const override { return descriptor.height; }
    uint64_t getPhotometric() const override { return descriptor.photometric; }
    uint64_t getSampleFormat() const override { return descriptor.sampleFormat; }
    uint64_t getBytesPerRow() const override { return descriptor.bytesPerRow; }
    uint64_t getBytesPerPixel() const override { return descriptor.bytesPerPixel; }
    uint64_t getChannels() const override { return descriptor.channels; }
    uint64_t getBitsPerSample() const override { return descriptor.bitsPerSample; }
    const char* getName() const override { return descriptor.name; }
    const char* getTypeName() const override { return "base"; }

    const BufferDescriptor& getDescriptor() const { return descriptor; }

    BaseImageBuffer(const BaseImageBuffer&) = delete;
    BaseImageBuffer& operator=(const BaseImageBuffer&) = delete;

protected:
    // The calling thread's record for this buffer, made on first use; a
    // record with non-null region.data means the thread holds a region.
    // Null only when the thread's pool cannot be had.
    RegionRecord* acquireRegion() const;
    // Gives the calling thread's record for this buffer back to its pool.
    void releaseRegion() const;
    // Bounds check and right/bottom clipping shared by every storage kind.
    bool clip(int32_t x, int32_t y, int32_t& width, int32_t& height) const;
    // Completes the calling thread's region for the rectangle at data (with
    // its rowSkip already set) and returns it.
    LockedRegion* fillRegion(LockedRegion& region, int32_t x, int32_t y, int32_t width, int32_t height,
                             void* data) const;

    BufferDescriptor descriptor;

private:
    std::string nameText;
};

// Heap region records of the calling thread's pool (in use plus kept for
// reuse); shows that repeated locking allocates nothing new.
size_t regionPoolHeapRecords();

// Bytes in `height` rows of `rowBytes`, plus `extra`; false when a value is
// negative or the product overflows. Every allocation of pixels is sized
// through this.
bool checkedImageBytes(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t extra,
                       uint64_t& bytes);

} // namespace helioscribe::image
