#pragma once
// The in-memory storage kinds.
//
// StandardImageBuffer keeps the image in one block, its own (freed with
// alignedFree when owned) or the caller's, which must outlive the buffer;
// every region is direct. TiledImageBuffer keeps separately allocated tiles
// of at most 1024 x 1024 pixels, which it owns; a region inside one tile is
// direct, a region crossing tiles is a copy written back at unlock.
// Neither takes a lock; see ImageBuffer.h for the threading rules.

#include <cstdint>
#include <vector>

#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/TileGrid.h"

namespace helioscribe::image {

class StandardImageBuffer : public BaseImageBuffer {
public:
    // `pixels` holds height rows of bytesPerRow (padding included).
    StandardImageBuffer(void* pixels, int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                        uint64_t sampleFormat, uint64_t photometric, const char* name, uint8_t flag, uint8_t owns,
                        uint64_t rowPadding);
    ~StandardImageBuffer() override;

    LockedRegion* lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) override;
    // Always true.
    bool unlock() override;
    bool write(int32_t x, int32_t y, int32_t width, int32_t height, const void* source, int64_t sourceSkip) override;
    bool read(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
              int64_t destinationSkip) override;
    const char* getTypeName() const override { return "standard"; }

    void* getPixels() const { return pixels; }

protected:
    void* pixels;  // row 0; null for a display buffer without its bitmap
    uint8_t owns;
};

class TiledImageBuffer : public BaseImageBuffer {
public:
    // Allocates every tile; std::bad_alloc, with nothing left allocated,
    // when one cannot be had or the size is out of range.
    TiledImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                     uint64_t sampleFormat, uint64_t photometric, const char* name);
    ~TiledImageBuffer() override;

    LockedRegion* lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) override;
    // False when the calling thread holds no region here.
    bool unlock() override;
    bool write(int32_t x, int32_t y, int32_t width, int32_t height, const void* source, int64_t sourceSkip) override;
    bool read(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
              int64_t destinationSkip) override;
    int32_t getBlockWidth() const override { return blockWidth; }
    int32_t getBlockHeight() const override { return blockHeight; }
    const char* getTypeName() const override { return "tiled"; }

    struct Tile {
        int32_t width;
        int32_t height;
        void* pixels;
    };
    const std::vector<Tile>& getTiles() const { return tiles; }

private:
    template <bool toBuffer>
    void copy(int32_t x, int32_t y, int32_t width, int32_t height, char* memory, int64_t skip);
    void freeTiles();

    std::vector<Tile> tiles;
    TileGrid grid;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
};

// Block size for a nominal tile size of a tiled buffer: t up to 256, t / 2
// up to 512, t / 4 above.
int32_t tiledBlockSize(int32_t tile);

// The allocator of pixel blocks (tiles, whole images, copies); count x size
// bytes aligned as system::alignedAllocArray, large ones through the block
// cache (BlockCache.h). Tests replace it to reach the fallbacks of the
// allocation policy (their blocks must come from system::alignedAlloc);
// null restores the default. freePixels releases a block of either.
using PixelAllocator = void* (*)(uint64_t count, uint64_t size);
void setPixelAllocator(PixelAllocator allocator);
void* allocatePixels(uint64_t count, uint64_t size);
void freePixels(void* pixels);

} // namespace helioscribe::image
