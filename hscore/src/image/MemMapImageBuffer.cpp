/*
 * Keeps an image in a scratch file on disk and maps it into memory tile by tile, only while a tile
 * is in use. The constructor gives each tile its own stretch of the file; read and write then copy
 * through the tiles a rectangle touches. A lock inside one tile hands out the mapped memory
 * itself, while a lock across tiles works on a heap copy that unlock writes back unless it was
 * locked for reading. Use counts under the buffer's mutex let several users share one view. The
 * destructor unmaps the views and deletes the file.
 */
#include "helioscribe/image/MemMapImageBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFiles.h"
#include "helioscribe/system/ScratchNames.h"

namespace helioscribe::image {

namespace {

// Guards the spill-name counter and the creation of spill files.
system::Mutex& spillMutex() {
    // A local static is built at its first use, so buffers created during static initialization
    // find it ready.
    static system::Mutex mutex;
    return mutex;
}
int32_t spillCounter = 0;

// Names already taken are skipped; this many in a row means something is
// wrong with the directory rather than busy.
constexpr int maxNameAttempts = 100000;

// Windows error codes that createSpillFile recovers from: the first by remaking the folder, the
// other two by going on to the next number.
constexpr uint32_t errorPathNotFound = 3;
constexpr uint32_t errorFileExists = 80;
constexpr uint32_t errorAlreadyExists = 183;

system::MemoryMappedFile* createSpillFile(uint64_t size) {
    std::string directory = system::tempPath();
    if (directory.empty()) throw std::bad_alloc();
    // Held over the whole search, so threads of this process cannot draw the same number. Other
    // processes are kept out by CreateNew, not by the existence check, which merely saves a failed
    // create.
    system::Lock lock(spillMutex());
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        std::string name = system::joinPath(directory, system::numberedScratchName("mmap", ++spillCounter));
        if (system::fileExists(name)) continue;
        try {
            return new system::MemoryMappedFile(name.c_str(), system::mappingReadWrite, size,
                                                system::MemoryMappedFile::CreateNew{});
        } catch (const system::IoException& e) {
            // A session folder that a cleaner removed is made again, and the
            // name tried once more.
            if (e.code == errorPathNotFound && system::remakeSessionFolder(directory)) {
                // Cancels the loop's increment, so remaking the folder uses up no attempt. The
                // next pass still draws a new number.
                --attempt;
                continue;
            }
            // Another process took the name between the check and the create.
            if (e.code != errorFileExists && e.code != errorAlreadyExists) throw;
        }
    }
    throw std::bad_alloc();
}

} // namespace

MemMapImageBuffer::MemMapImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                                     uint64_t sampleFormat, uint64_t photometric, const char* name)
    : BaseImageBuffer(width, height, channels, bitsPerSample, sampleFormat, photometric, name, 0,
                      rowOrderTopDown) {
    // Filled by the overflow check and not used further; the file size is summed from the tiles
    // below, padding included.
    uint64_t total;
    if (width < 1 || height < 1 || descriptor.bytesPerPixel == 0 ||
        !checkedImageBytes(width, height, descriptor.bytesPerPixel, 0, total))
        throw std::bad_alloc();
    grid.layout(width, height, 512, 256);
    // A block is at most a tile wide, so one can lie inside a single tile, where lock needs no
    // copy. Tile widths of 512, 300 and 200 give blocks of 256, 150 and 200.
    blockWidth = grid.tileWidth == 512 ? 256 : grid.tileWidth <= 256 ? grid.tileWidth : grid.tileWidth / 2;
    blockHeight = grid.tileHeight;
    try {
        // Windows maps a file view only at an offset that is a multiple of this granularity, so
        // each tile has to start on one.
        const uint64_t granularity = system::allocationGranularity();
        tiles.resize(grid.tileCount());
        uint64_t offset = 0;
        for (int32_t r = 0; r < grid.tilesDown; ++r) {
            for (int32_t c = 0; c < grid.tilesAcross; ++c) {
                Tile& tile = tiles[static_cast<size_t>(r) * grid.tilesAcross + c];
                tile = Tile{};
                tile.width = grid.widthOfColumn(c);
                tile.height = grid.heightOfRow(r);
                // Widened before multiplying, so the product is not formed in 32 bits.
                uint64_t bytes = static_cast<uint64_t>(tile.width) * tile.height * descriptor.bytesPerPixel;
                // Rounds up to the next multiple above bytes + 64, leaving at least 65 spare bytes
                // behind the pixels. With a granularity of 65536, 40000 bytes take 65536, and
                // 524288 bytes take 589824.
                tile.size = (bytes + 64 + granularity) / granularity * granularity;
                tile.offset = offset;
                offset += tile.size;
            }
        }
        // Created last, so a failure earlier in the layout leaves no file behind; the destructor
        // does not run when a constructor throws.
        file = createSpillFile(offset);
    } catch (const std::exception&) {
        throw std::bad_alloc();
    }
}

MemMapImageBuffer::~MemMapImageBuffer() {
    // Views go first: a file with a mapped view cannot be deleted.
    for (Tile& tile : tiles) {
        // Pointers from a lock still open die here, so regions must be unlocked first.
        delete tile.view;
        tile.view = nullptr;
        tile.data = nullptr;
    }
    if (file) {
        // The name is copied out because the file object has to be gone before the file can be
        // removed. A failed removal is swallowed, as a destructor must not throw.
        std::string name = file->getName();
        delete file;
        file = nullptr;
        try {
            system::removeFile(name);
        } catch (const std::exception&) {
        }
    }
}

void* MemMapImageBuffer::mapTile(Tile& tile) {
    system::Lock lock(mutex);
    // The tile is mapped already, so the view is shared and only the count rises.
    if (tile.useCount > 0) {
        ++tile.useCount;
        return tile.data;
    }
    try {
        tile.view = new system::MemoryMappedView;
        tile.data = tile.view->map(*file, system::mappingReadWrite, tile.offset, tile.size);
    } catch (const std::exception&) {
        tile.data = nullptr;
    }
    // An exception and a null result from map end up here alike. The count stays 0, so a failed
    // mapTile must not be paired with an unmapTile.
    if (!tile.data) {
        delete tile.view;
        tile.view = nullptr;
        return nullptr;
    }
    tile.useCount = 1;
    return tile.data;
}

// Must be called once for each successful mapTile; an extra call would take the count below zero.
// The last user drops the view, and pointers into it become invalid.
void MemMapImageBuffer::unmapTile(Tile& tile) {
    system::Lock lock(mutex);
    if (--tile.useCount == 0) {
        delete tile.view;
        tile.view = nullptr;
        tile.data = nullptr;
    }
}

int32_t MemMapImageBuffer::mappedTiles() {
    system::Lock lock(mutex);
    return static_cast<int32_t>(std::count_if(tiles.begin(), tiles.end(), [](const Tile& t) { return t.data; }));
}

LockedRegion* MemMapImageBuffer::lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) {
    if (!clip(x, y, width, height)) return nullptr;
    RegionRecord* record = acquireRegion();
    // A record with data already holds a locked region, so a second lock is refused and the record
    // is left to the first.
    if (!record || record->region.data) return nullptr;
    record->mode = mode;
    LockedRegion& region = record->region;
    void* data;
    if (grid.inOneTile(x, y, width, height)) {
        Tile& tile = tiles[grid.tileAt(x, y)];
        char* pixels = static_cast<char*>(mapTile(tile));
        if (!pixels) {
            releaseRegion();
            return nullptr;
        }
        data = pixels + grid.offsetInTile(x, y, tile.width, descriptor.bytesPerPixel);
        // Bytes from the end of a region row to its start in the next tile row: 100 pixels of 4
        // bytes in a tile 512 wide skip 412 * 4 = 1648.
        region.rowSkip = static_cast<int64_t>(descriptor.bytesPerPixel * (tile.width - width));
    } else {
        // With lockModeWrite set the copy is not filled from the image, so the caller has to write
        // every pixel; unlock stores the whole rectangle.
        data = new (std::nothrow) char[static_cast<size_t>(width) * height * descriptor.bytesPerPixel + 32];
        if (!data) {
            releaseRegion();
            return nullptr;
        }
        // A tile that cannot be mapped would leave the copy partly unread,
        // and unlock would write that garbage back over the image.
        if (!(mode & lockModeWrite) && !read(x, y, width, height, data, 0)) {
            delete[] static_cast<char*>(data);
            releaseRegion();
            return nullptr;
        }
        region.rowSkip = 0;
    }
    return fillRegion(region, x, y, width, height, data);
}

bool MemMapImageBuffer::unlock() {
    RegionRecord* record = acquireRegion();
    if (!record) return false;
    LockedRegion& region = record->region;
    if (!region.data) {
        releaseRegion();
        return false;
    }
    bool written = true;
    // Has to repeat the test made in lock, on the stored rectangle, since it tells mapped memory
    // from a heap copy.
    if (grid.inOneTile(region.x, region.y, region.width, region.height)) {
        unmapTile(tiles[grid.tileAt(region.x, region.y)]);
    } else {
        if (!(record->mode & lockModeRead))
            written = write(region.x, region.y, region.width, region.height, region.data, 0);
        delete[] static_cast<char*>(region.data);
    }
    // Cleared even after a failed write, because lock takes non-null data for a region still open.
    // The failure shows only in the return value, and the copy is gone by then.
    region.data = nullptr;
    releaseRegion();
    return written;
}

template <bool toBuffer>
bool MemMapImageBuffer::copy(int32_t x, int32_t y, int32_t width, int32_t height, char* memory, int64_t skip) {
    const uint64_t bpp = descriptor.bytesPerPixel;
    // Bytes between row starts on the caller's side: 100 pixels of 4 bytes with a skip of 16 make
    // 416.
    const int64_t memoryStride = static_cast<int64_t>(width * bpp) + skip;
    return grid.forEachPiece(x, y, width, height, [&](const TilePiece& piece) {
        Tile& tile = tiles[piece.tile];
        char* pixels = static_cast<char*>(mapTile(tile));
        // Pieces copied before a tile fails to map stay copied, so false can mean a partly
        // finished transfer.
        if (!pixels) return false;
        copyTilePiece<toBuffer>(pixels, tile.width, piece, memory, memoryStride, bpp);
        unmapTile(tile);
        return true;
    });
}

bool MemMapImageBuffer::write(int32_t x, int32_t y, int32_t width, int32_t height, const void* source,
                              int64_t sourceSkip) {
    if (!clip(x, y, width, height)) return false;
    // A rectangle that clip accepts but that holds no pixels is a success; one it rejects is a
    // failure.
    if (width < 1 || height < 1) return true;
    // copy takes one pointer type for both directions, hence the const_cast; with true, memory is
    // the source.
    return copy<true>(x, y, width, height, static_cast<char*>(const_cast<void*>(source)), sourceSkip);
}

bool MemMapImageBuffer::read(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                             int64_t destinationSkip) {
    if (!clip(x, y, width, height)) return false;
    if (width < 1 || height < 1) return true;
    return copy<false>(x, y, width, height, static_cast<char*>(destination), destinationSkip);
}

} // namespace helioscribe::image
