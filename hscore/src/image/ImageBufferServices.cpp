/*
 * Publishes image buffers as a table of plain functions that work on opaque handles. A handle is a
 * CountedRefBlock whose object is the ImageBuffer; newImageBufferHandle builds it, the entries
 * unwrap it through bufferOf, and the last two entries change its count. Locking, unlocking,
 * writing and reading turn standard exceptions into null or false, so callers see one kind of
 * failure. The table is registered by name during static initialisation.
 */
#include "helioscribe/image/ImageBufferServices.h"

#include <atomic>
#include <exception>
#include <new>

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"

namespace helioscribe::image {

namespace {

using system::CountedRefBlock;

// While set, writeEntry fails before it reaches the buffer. Writes made directly on an ImageBuffer
// are not affected. Relaxed loads are enough because the flag guards no other data.
std::atomic<bool> writesFail{false};

// The handle must be non-null and hold an ImageBuffer, since neither is checked; bufferOfHandle is
// the variant that accepts null.
ImageBuffer* bufferOf(void* handle) { return static_cast<ImageBuffer*>(static_cast<CountedRefBlock*>(handle)->object); }

LockedRegion* lockEntry(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) {
    try {
        return bufferOf(handle)->lock(x, y, width, height, mode);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool unlockEntry(void* handle) {
    try {
        return bufferOf(handle)->unlock();
    } catch (const std::exception&) {
        return false;
    }
}

bool writeEntry(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, const void* source,
                int64_t sourceSkip) {
    if (writesFail.load(std::memory_order_relaxed)) return false;
    try {
        return bufferOf(handle)->write(x, y, width, height, source, sourceSkip);
    } catch (const std::exception&) {
        return false;
    }
}

bool readEntry(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
               int64_t destinationSkip) {
    try {
        return bufferOf(handle)->read(x, y, width, height, destination, destinationSkip);
    } catch (const std::exception&) {
        return false;
    }
}

int32_t getWidthEntry(void* handle) { return bufferOf(handle)->getWidth(); }
int32_t getHeightEntry(void* handle) { return bufferOf(handle)->getHeight(); }
uint64_t getPhotometricEntry(void* handle) { return bufferOf(handle)->getPhotometric(); }
uint64_t getSampleFormatEntry(void* handle) { return bufferOf(handle)->getSampleFormat(); }

// size needs room for two values, width first. Under the BaseImageBuffer rules a buffer of 1000 by
// 100 gives 256 and 100, and the result repeats the 256.
int32_t getBlockSizeEntry(void* handle, int32_t* size) {
    ImageBuffer* buffer = bufferOf(handle);
    size[1] = buffer->getBlockHeight();
    size[0] = buffer->getBlockWidth();
    return size[0];
}

void* createEntry(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample, uint64_t sampleFormat,
                  uint64_t photometric, const char* name, void* data, uint64_t rowPadding) {
    ImageBufferAllocator allocator;
    ImageBuffer* buffer = allocator.create(width, height, channels, bitsPerSample, sampleFormat, photometric, name,
                                           data, rowPadding);
    // A null buffer from the allocator passes through as a null handle.
    return newImageBufferHandle(buffer);
}

const char* getNameEntry(void* handle) { return bufferOf(handle)->getName(); }
const char* getTypeNameEntry(void* handle) { return bufferOf(handle)->getTypeName(); }
uint64_t getBitsPerSampleEntry(void* handle) { return bufferOf(handle)->getBitsPerSample(); }
uint64_t getChannelsEntry(void* handle) { return bufferOf(handle)->getChannels(); }
uint64_t getBytesPerPixelEntry(void* handle) { return bufferOf(handle)->getBytesPerPixel(); }
uint64_t getBytesPerRowEntry(void* handle) { return bufferOf(handle)->getBytesPerRow(); }
void* addRefEntry(void* handle) { return system::addRefCountedHandle(handle); }
void releaseEntry(void* handle) { system::releaseCountedHandle(handle); }

// Filled by position, so the order here must follow the member order of
// hssdk::ImageBufferServices.
const hssdk::ImageBufferServices table = {
    lockEntry,          unlockEntry,          writeEntry,          readEntry,
    getWidthEntry,      getHeightEntry,       getPhotometricEntry, getSampleFormatEntry,
    getBlockSizeEntry,  createEntry,          getNameEntry,        getTypeNameEntry,
    getBitsPerSampleEntry, getChannelsEntry,  getBytesPerPixelEntry, getBytesPerRowEntry,
    addRefEntry,        releaseEntry,
};

// The const_cast only fits the parameter type; the table is a const object, so nothing may write
// through the registered pointer.
system::ServiceRegistration registration("hssdk::ImageBuffer", const_cast<hssdk::ImageBufferServices*>(&table));

} // namespace

// Takes over the buffer. If no handle comes back, the buffer is deleted before bad_alloc is
// thrown, so the caller must not delete it again.
void* newImageBufferHandle(ImageBuffer* buffer) {
    if (!buffer) return nullptr;
    CountedRefBlock* handle = system::createCountedHandle(buffer, system::deleteObject<ImageBuffer>);
    if (!handle) {
        delete buffer;
        throw std::bad_alloc();
    }
    return handle;
}

ImageBuffer* bufferOfHandle(void* handle) { return handle ? bufferOf(handle) : nullptr; }

const hssdk::ImageBufferServices& imageBufferServices() { return table; }

void failTableWrites(bool fail) { writesFail.store(fail); }

} // namespace helioscribe::image
