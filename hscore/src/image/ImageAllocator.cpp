/*
 * Decides where the pixels of a new image buffer live. Display layouts get a DIB section and a
 * caller's own block is wrapped as it is; for the rest, free memory decides between a single block
 * and a memory-mapped buffer, with a tiled buffer tried when the block cannot be had. The
 * ImageBufferAllocator methods only forward to these functions. Refused layouts and exhausted
 * memory both come back as null.
 */
#include "helioscribe/image/ImageAllocator.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string>

#include "hssdk/NumberText.h"
#include "helioscribe/image/BlockCache.h"
#include "helioscribe/image/DibImageBuffer.h"
#include "helioscribe/image/MemMapImageBuffer.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Memory.h"

namespace helioscribe::image {

namespace {

// True when HELIO_MAX_BUFFER_MEM_USAGE asks for spill files only.
bool memoryUseForbidden() {
    // Only a number of zero or less has an effect: "0" forbids memory, while "512" sets no limit
    // here and text that is no number is ignored.
    std::string value = system::getEnvironment("HELIO_MAX_BUFFER_MEM_USAGE");
    if (value.empty()) return false;
    // Read with '.' whatever the user's locale, like every number of settings.
    bool isNumber = false;
    const double limit = hssdk::parseDouble(value.c_str(), &isNumber);
    return isNumber && limit <= 0.0;
}

double availablePhysicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    // Reporting nothing free on failure steers the caller towards the memory-mapped buffer.
    if (!GlobalMemoryStatusEx(&status)) return 0.0;
    return static_cast<double>(status.ullAvailPhys);
}

// Turns only a failed allocation into null; other exceptions of the constructor pass through to
// the caller.
ImageBuffer* createMemMapped(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                             uint64_t sampleFormat, uint64_t photometric, const char* name) {
    try {
        return new MemMapImageBuffer(width, height, channels, bitsPerSample, sampleFormat, photometric, name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

uint64_t getBytesPerPixel(uint64_t channels, uint64_t bitsPerSample) {
    // A sample size of zero bytes makes the product zero, which allocateImageBuffer refuses.
    return channels * bytesPerSample(bitsPerSample);
}

ImageBuffer* allocateImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                                 uint64_t sampleFormat, uint64_t photometric, const char* name, void* data,
                                 uint64_t rowPadding) {
    // Layouts come from plug-ins and files: refuse what no image has before
    // any size is computed from it.
    if (width < 0 || height < 0 || channels < 1 || channels > 4) return nullptr;
    bool forceSpill = memoryUseForbidden();

    // Display buffers are settled before the memory estimate and the spill setting, since GDI has
    // to own their pixels; there is no other storage to turn to.
    if (photometric == photometricDisplay && sampleFormat == sampleFormatUnsigned && bitsPerSample == 8 &&
        channels == 4) {
        DibImageBuffer* display;
        try {
            display = new DibImageBuffer(width, height, name);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // The constructor does not throw when the DIB section fails, so a buffer without pixels
        // must be caught here.
        if (!display->hasPixels()) {
            delete display;
            return nullptr;
        }
        return display;
    }

    uint64_t bytesPerPixel = getBytesPerPixel(channels, bitsPerSample);
    uint64_t size;
    if (bytesPerPixel == 0 || width == 0 || !checkedImageBytes(width, height, bytesPerPixel, 32, size))
        return nullptr;

    try {
        if (data) {
            // The padding of every row must fit before it is added in, or
            // the row offsets of the caller's block wrap around.
            uint64_t padding, paddedSize;
            // The order matters: the product is written even when it overflows, and only the short
            // circuit keeps a wrapped value from checkedImageBytes. 64 bytes of padding over 1000
            // rows add 64000.
            if (rowPadding > (UINT64_MAX >> 8) ||
                __builtin_mul_overflow(rowPadding, static_cast<uint64_t>(height), &padding) ||
                !checkedImageBytes(width, height, bytesPerPixel, padding, paddedSize))
                return nullptr;
            return new StandardImageBuffer(data, width, height, channels, bitsPerSample, sampleFormat, photometric,
                                           name, rowOrderTopDown, 0, rowPadding);
        }

        double bytes = static_cast<double>(size);
        // A third of the image is to stay free besides the image itself, at most 128 MiB, which is
        // reached at 384 MiB. An image of 300 MiB thus needs more than 400 MiB available.
        double reserve = std::min(bytes * 0.3333333333333333, 134217728.0);
        // Kept blocks are free for this buffer: one is reused, or they are
        // freed when a new block cannot be had.
        double available = availablePhysicalMemory() + static_cast<double>(cachedBlockBytes());
        // With less available than the reserve, the clamp leaves minus the image size, so the test
        // below still spills. Exactly zero spills too.
        double headroom = std::max(available - reserve, 0.0) - bytes;
        if (headroom <= 0.0 || forceSpill)
            return createMemMapped(width, height, channels, bitsPerSample, sampleFormat, photometric, name);

        // The estimate is no promise: a null block here is not an error but leads on to the tiled
        // buffer.
        if (void* block = allocatePixels(1, size)) {
            try {
                return new StandardImageBuffer(block, width, height, channels, bitsPerSample, sampleFormat,
                                               photometric, name, rowOrderTopDown, 1, 0);
            } catch (const std::bad_alloc&) {
                // No buffer came into being to take over the block, so it is given back here.
                freePixels(block);
                return nullptr;
            }
        }
        try {
            // Last choice in memory; if this fails as well, the memory-mapped buffer is tried
            // after all.
            return new TiledImageBuffer(width, height, channels, bitsPerSample, sampleFormat, photometric, name);
        } catch (const std::bad_alloc&) {
            return createMemMapped(width, height, channels, bitsPerSample, sampleFormat, photometric, name);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Null is allowed, as delete does nothing for it.
void destroyImageBuffer(ImageBuffer* buffer) { delete buffer; }

// The type equals the bytes per sample: 1, 2 and 4 give 8, 16 and 32 bits, and any other value,
// such as 3, gives null. The channel count is checked by allocateImageBuffer.
ImageBuffer* ImageBufferAllocator::create(int32_t width, int32_t height, uint64_t channels, uint64_t type) {
    switch (type) {
    case 1: return allocateImageBuffer(width, height, channels, 8, 2, 32846, "", nullptr, 0);
    case 2: return allocateImageBuffer(width, height, channels, 16, 2, 32846, "", nullptr, 0);
    case 4: return allocateImageBuffer(width, height, channels, 32, 3, 32846, "", nullptr, 0);
    default: return nullptr;
    }
}

ImageBuffer* ImageBufferAllocator::create(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                                          uint64_t sampleFormat, uint64_t photometric, const char* name,
                                          void* data, uint64_t rowPadding) {
    return allocateImageBuffer(width, height, channels, bitsPerSample, sampleFormat, photometric, name, data,
                               rowPadding);
}

void ImageBufferAllocator::destroy(ImageBuffer* buffer) { destroyImageBuffer(buffer); }

} // namespace helioscribe::image
