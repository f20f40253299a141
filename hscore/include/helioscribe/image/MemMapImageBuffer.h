#pragma once
// Images kept in a spill file in the temporary directory, mapped tile by
// tile (at most 512 x 256 pixels) only while a region, read or write uses a
// tile, so the memory footprint stays at a few tiles whatever the size.
//
// The buffer owns its spill file: it creates it exclusively (a name that is
// taken, by this or any other process, is skipped) and deletes it when
// destroyed. A per-buffer mutex guards the tile mappings; a process-wide one
// serialises the choice of spill names. Pixel contents are not protected.

#include <cstdint>
#include <string>
#include <vector>

#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/TileGrid.h"
#include "helioscribe/system/MemoryMappedFile.h"
#include "helioscribe/system/Mutex.h"

namespace helioscribe::image {

class MemMapImageBuffer : public BaseImageBuffer {
public:
    // std::bad_alloc when the size is out of range or the spill file cannot
    // be made, sized or mapped (a file it created is deleted first).
    MemMapImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                      uint64_t sampleFormat, uint64_t photometric, const char* name);
    ~MemMapImageBuffer() override;

    LockedRegion* lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) override;
    bool unlock() override;
    bool write(int32_t x, int32_t y, int32_t width, int32_t height, const void* source, int64_t sourceSkip) override;
    bool read(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
              int64_t destinationSkip) override;
    int32_t getBlockWidth() const override { return blockWidth; }
    int32_t getBlockHeight() const override { return blockHeight; }
    const char* getTypeName() const override { return "memmapped"; }

    // The spill file's name; "" when there is none.
    const char* getFileName() const { return file ? file->getName().c_str() : ""; }

    struct Tile {
        int64_t useCount;
        uint64_t offset;  // of the tile's slot in the spill file
        uint64_t size;    // of the slot
        int32_t width;
        int32_t height;
        void* data;       // while mapped
        system::MemoryMappedView* view;
    };
    const std::vector<Tile>& getTiles() const { return tiles; }
    // Tiles mapped now (for tests and diagnostics).
    int32_t mappedTiles();

private:
    void* mapTile(Tile& tile);
    void unmapTile(Tile& tile);
    template <bool toBuffer>
    bool copy(int32_t x, int32_t y, int32_t width, int32_t height, char* memory, int64_t skip);

    std::vector<Tile> tiles;
    system::MemoryMappedFile* file = nullptr;
    system::Mutex mutex;
    TileGrid grid;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
};

} // namespace helioscribe::image
