/*
 * Holds image pixels in one of two layouts behind the same lock, unlock, read and write calls. One
 * keeps a single block with rows at a fixed stride, so a locked region is a pointer straight into
 * it. The other splits the image into separately allocated tiles and lends out a direct pointer
 * only when the region lies within one tile; otherwise lock hands out a temporary packed copy and
 * unlock stores it back. Both record the current region through acquireRegion and releaseRegion,
 * so each successful lock needs its unlock before the next one.
 */
#include "helioscribe/image/StandardImageBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "helioscribe/image/BlockCache.h"
#include "helioscribe/system/Memory.h"

namespace helioscribe::image {

namespace {

std::atomic<PixelAllocator> pixelAllocator{nullptr};

} // namespace

// Passing null brings back the built-in allocation path.
void setPixelAllocator(PixelAllocator allocator) { pixelAllocator.store(allocator); }

// An installed allocator receives count and size unchecked; the zero and overflow tests guard only
// the built-in path. Whichever path is taken, the block is later given to freePixels, so an
// installed allocator must return memory that freeBlock can release.
void* allocatePixels(uint64_t count, uint64_t size) {
    // Loaded once, so the test and the call use the same pointer even if another thread swaps the
    // allocator in between.
    PixelAllocator allocator = pixelAllocator.load();
    if (allocator) return allocator(count, size);
    if (count == 0 || size == 0 || count > UINT64_MAX / size) return nullptr;
    return allocateBlock(count * size);
}

void freePixels(void* pixels) { freeBlock(pixels); }

// Divides with truncation: 256 stays 256, 300 gives 150, 512 gives 256 and 1024 gives 256.
int32_t tiledBlockSize(int32_t tile) {
    if (tile <= 256) return tile;
    if (tile <= 512) return tile / 2;
    return tile / 4;
}

// --- Standard ---------------------------------------------------------------

StandardImageBuffer::StandardImageBuffer(void* pixels, int32_t width, int32_t height, uint64_t channels,
                                         uint64_t bitsPerSample, uint64_t sampleFormat, uint64_t photometric,
                                         const char* name, uint8_t flag, uint8_t owns, uint64_t rowPadding)
    : BaseImageBuffer(width, height, channels, bitsPerSample, sampleFormat, photometric, name, rowPadding, flag),
      pixels(pixels), owns(owns) {}

// With owns zero the pixels stay with whoever supplied them and must outlive this buffer.
StandardImageBuffer::~StandardImageBuffer() {
    if (owns) freePixels(pixels);
}

LockedRegion* StandardImageBuffer::lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) {
    if (!pixels || !clip(x, y, width, height)) return nullptr;
    RegionRecord* record = acquireRegion();
    // Data already set means an earlier lock is still open; its record is left untouched for its
    // own unlock.
    if (!record || record->region.data) return nullptr;
    LockedRegion& region = record->region;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    // Bytes from the end of one region row to the start of the next. Locking 40 pixels of a
    // 100-pixel row at 4 bytes each with 8 bytes of padding gives 60 * 4 + 8 = 248.
    region.rowSkip = (int64_t(descriptor.width) - width) * int64_t(descriptor.bytesPerPixel) +
                     int64_t(descriptor.rowPadding);
    region.descriptor = &descriptor;
    record->mode = mode;
    region.data = static_cast<char*>(pixels) + static_cast<uint64_t>(y) * descriptor.bytesPerRow +
                  static_cast<uint64_t>(x) * descriptor.bytesPerPixel;
    return &region;
}

bool StandardImageBuffer::unlock() {
    releaseRegion();
    return true;
}

bool StandardImageBuffer::write(int32_t x, int32_t y, int32_t width, int32_t height, const void* source,
                                int64_t sourceSkip) {
    if (!clip(x, y, width, height)) return false;
    // An empty rectangle or absent pixels count as success with nothing copied, whereas lock
    // returns null without pixels.
    if (width < 1 || height < 1 || !pixels) return true;
    size_t rowBytes = static_cast<size_t>(width) * descriptor.bytesPerPixel;
    const char* from = static_cast<const char*>(source);
    char* to = static_cast<char*>(pixels) + static_cast<uint64_t>(y) * descriptor.bytesPerRow +
               static_cast<uint64_t>(x) * descriptor.bytesPerPixel;
    for (int32_t i = 0; i < height; ++i) {
        std::memcpy(to, from, rowBytes);
        to += descriptor.bytesPerRow;
        // The skip is signed, so the caller's rows may run backwards: with 160-byte rows, a skip
        // of -320 moves 160 bytes up each time.
        from += static_cast<int64_t>(rowBytes) + sourceSkip;
    }
    return true;
}

bool StandardImageBuffer::read(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                               int64_t destinationSkip) {
    if (!clip(x, y, width, height)) return false;
    if (width < 1 || height < 1 || !pixels) return true;
    size_t rowBytes = static_cast<size_t>(width) * descriptor.bytesPerPixel;
    char* to = static_cast<char*>(destination);
    const char* from = static_cast<const char*>(pixels) + static_cast<uint64_t>(y) * descriptor.bytesPerRow +
                       static_cast<uint64_t>(x) * descriptor.bytesPerPixel;
    for (int32_t i = 0; i < height; ++i) {
        std::memcpy(to, from, rowBytes);
        from += descriptor.bytesPerRow;
        to += static_cast<int64_t>(rowBytes) + destinationSkip;
    }
    return true;
}

// --- Tiled --------------------------------------------------------------------

TiledImageBuffer::TiledImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                                   uint64_t sampleFormat, uint64_t photometric, const char* name)
    : BaseImageBuffer(width, height, channels, bitsPerSample, sampleFormat, photometric, name, 0,
                      rowOrderTopDown) {
    uint64_t total;
    // Bad dimensions raise the same exception as a failed allocation. Only the verdict of
    // checkedImageBytes matters; total is not read afterwards.
    if (width < 1 || height < 1 || descriptor.bytesPerPixel == 0 ||
        !checkedImageBytes(width, height, descriptor.bytesPerPixel, 0, total))
        throw std::bad_alloc();
    grid.layout(width, height, 1024, 1024);
    blockWidth = tiledBlockSize(grid.tileWidth);
    blockHeight = tiledBlockSize(grid.tileHeight);
    tiles.resize(grid.tileCount());
    for (int32_t r = 0; r < grid.tilesDown; ++r) {
        for (int32_t c = 0; c < grid.tilesAcross; ++c) {
            // Tiles are stored row by row: with 3 across, row 2 column 1 is index 7.
            Tile& tile = tiles[static_cast<size_t>(r) * grid.tilesAcross + c];
            tile.width = grid.widthOfColumn(c);
            tile.height = grid.heightOfRow(r);
            tile.pixels = allocatePixels(
                1, static_cast<uint64_t>(tile.width) * tile.height * descriptor.bytesPerPixel + 32);
            if (!tile.pixels) {
                // The destructor does not run when a constructor throws, so the tiles allocated so
                // far are released here.
                freeTiles();
                throw std::bad_alloc();
            }
        }
    }
}

TiledImageBuffer::~TiledImageBuffer() { freeTiles(); }

void TiledImageBuffer::freeTiles() {
    for (Tile& tile : tiles) {
        freePixels(tile.pixels);
        tile.pixels = nullptr;
    }
}

LockedRegion* TiledImageBuffer::lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) {
    if (!clip(x, y, width, height)) return nullptr;
    RegionRecord* record = acquireRegion();
    if (!record || record->region.data) return nullptr;
    record->mode = mode;
    LockedRegion& region = record->region;
    void* data;
    if (grid.inOneTile(x, y, width, height)) {
        const Tile& tile = tiles[grid.tileAt(x, y)];
        data = static_cast<char*>(tile.pixels) + grid.offsetInTile(x, y, tile.width, descriptor.bytesPerPixel);
        // The region's rows are a tile row apart, not an image row: 100 pixels in a 1024-pixel
        // tile at 4 bytes leave a skip of 3696.
        region.rowSkip = static_cast<int64_t>(descriptor.bytesPerPixel * (tile.width - width));
    } else {
        data = allocatePixels(1, static_cast<uint64_t>(width) * height * descriptor.bytesPerPixel + 32);
        if (!data) {
            // The record was taken above but no region will be handed out, so it is given back.
            releaseRegion();
            return nullptr;
        }
        // The write flag skips loading the old pixels and the read flag skips storing them in
        // unlock; with neither, both copies happen. A caller locking for writing must therefore
        // fill the whole rectangle, because all of it is copied back. Within one tile the mode
        // changes nothing, since edits land in the tile directly.
        if (!(mode & lockModeWrite)) read(x, y, width, height, data, 0);
        region.rowSkip = 0;
    }
    return fillRegion(region, x, y, width, height, data);
}

bool TiledImageBuffer::unlock() {
    RegionRecord* record = acquireRegion();
    if (!record) return false;
    LockedRegion& region = record->region;
    if (!region.data) {
        releaseRegion();
        return false;
    }
    // Repeats the test lock made, on the stored rectangle, to tell a temporary copy from a pointer
    // into a tile. The region's position and size must not change while locked, or tile memory
    // could be freed here or a copy leaked.
    if (!grid.inOneTile(region.x, region.y, region.width, region.height)) {
        if (!(record->mode & lockModeRead))
            write(region.x, region.y, region.width, region.height, region.data, 0);
        // Comes after the write-back, which reads this block, and before releaseRegion, as the
        // record still holds the pointer.
        freePixels(region.data);
    }
    releaseRegion();
    return true;
}

template <bool toBuffer>
void TiledImageBuffer::copy(int32_t x, int32_t y, int32_t width, int32_t height, char* memory, int64_t skip) {
    const uint64_t bpp = descriptor.bytesPerPixel;
    // Distance between rows in the caller's memory: 300 pixels at 4 bytes with a skip of 16 give
    // 1216.
    const int64_t memoryStride = static_cast<int64_t>(width * bpp) + skip;
    grid.forEachPiece(x, y, width, height, [&](const TilePiece& piece) {
        const Tile& tile = tiles[piece.tile];
        copyTilePiece<toBuffer>(static_cast<char*>(tile.pixels), tile.width, piece, memory, memoryStride, bpp);
        return true;
    });
}

bool TiledImageBuffer::write(int32_t x, int32_t y, int32_t width, int32_t height, const void* source,
                             int64_t sourceSkip) {
    if (!clip(x, y, width, height)) return false;
    if (width < 1 || height < 1) return true;
    // The cast lets both directions share one parameter type.
    copy<true>(x, y, width, height, static_cast<char*>(const_cast<void*>(source)), sourceSkip);
    return true;
}

bool TiledImageBuffer::read(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                            int64_t destinationSkip) {
    if (!clip(x, y, width, height)) return false;
    if (width < 1 || height < 1) return true;
    copy<false>(x, y, width, height, static_cast<char*>(destination), destinationSkip);
    return true;
}

} // namespace helioscribe::image
