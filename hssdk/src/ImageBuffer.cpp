#include "hssdk/ImageBuffer.h"

#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/Exceptions.h"

#include <new>

namespace hssdk {

const ImageBufferServices* imageBufferServices = nullptr;

ImageBuffer::ImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                         uint32_t sampleFormat, uint32_t photometric, const char* name, void* data,
                         uint64_t rowPadding) {
    try {
        handle = imageBufferServices->create(width, height, channels, bitsPerSample, sampleFormat, photometric, name,
                                             data, rowPadding);
    } catch (const std::bad_alloc&) {
        // The table lets an exhausted heap through; this client reports
        // every failure as a null handle.
        handle = nullptr;
    }
    handle = imageBufferServices->addRef(handle);
}

ImageBuffer::ImageBuffer(void* bufferHandle) {
    if (bufferHandle) handle = imageBufferServices->addRef(bufferHandle);
}

ImageBuffer::ImageBuffer(const ImageBuffer& other) : Object() {
    handle = imageBufferServices->addRef(other.handle);
}

ImageBuffer& ImageBuffer::operator=(const ImageBuffer& other) {
    if (this == &other) return *this;
    // Take the new reference first, so assigning a client that shares the
    // handle never drops its count to 0 in between.
    void* taken = imageBufferServices->addRef(other.handle);
    if (handle) imageBufferServices->release(handle);
    handle = taken;
    return *this;
}

ImageBuffer::~ImageBuffer() {
    if (imageBufferServices) imageBufferServices->release(handle);
}

ImageBuffer DisplayBufferUtil::create(int32_t width, int32_t height) {
    return ImageBuffer(requireService(displayBufferUtilServices, "hssdk::DisplayBufferUtil").create(width, height));
}

} // namespace hssdk
