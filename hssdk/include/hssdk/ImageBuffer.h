#pragma once
// Image buffers as other deliverables see them: the "hssdk::ImageBuffer"
// table of the core plug-in and the client class that owns one counted
// handle to a buffer.
//
// A handle's buffer is destroyed by the release that takes its count to 0,
// on the thread that makes it. Locked regions are per thread, as in the
// core: the region returned by lock belongs to the calling thread until it
// unlocks the same handle. The fields of LockedRegion and BufferDescriptor
// are in "helioscribe/image/BufferDescriptor.h".

#include <cstdint>

#include "hssdk/PlugIn.h"

namespace helioscribe::image {
struct LockedRegion;
}

namespace hssdk {

struct ImageBufferServices {
    helioscribe::image::LockedRegion* (*lock)(void* handle, int32_t x, int32_t y, int32_t width, int32_t height,
                                              uint32_t mode);
    bool (*unlock)(void* handle);
    bool (*write)(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, const void* source,
                  int64_t sourceSkip);
    bool (*read)(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                 int64_t destinationSkip);
    int32_t (*getWidth)(void* handle);
    int32_t (*getHeight)(void* handle);
    uint64_t (*getPhotometric)(void* handle);
    uint64_t (*getSampleFormat)(void* handle);
    // size[0] = block width, size[1] = block height; returns the width.
    int32_t (*getBlockSize)(void* handle, int32_t* size);
    // A new handle with count 0 (take it with addRef), or null.
    void* (*create)(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                    uint64_t sampleFormat, uint64_t photometric, const char* name, void* data,
                    uint64_t rowPadding);
    const char* (*getName)(void* handle);
    const char* (*getTypeName)(void* handle);
    uint64_t (*getBitsPerSample)(void* handle);
    uint64_t (*getChannels)(void* handle);
    uint64_t (*getBytesPerPixel)(void* handle);
    uint64_t (*getBytesPerRow)(void* handle);
    void* (*addRef)(void* handle);
    void (*release)(void* handle);
};

// Bound by bindServices from "hssdk::ImageBuffer"; null while unbound.
extern const ImageBufferServices* imageBufferServices;

// Owns one reference to a buffer handle (null when empty). Copies share the
// handle. Every use of the buffer goes through imageBufferServices on
// `handle`.
class ImageBuffer : public Object {
public:
    // A failed creation leaves the handle null; nothing is thrown.
    ImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample, uint32_t sampleFormat,
                uint32_t photometric, const char* name, void* data, uint64_t rowPadding);
    // Takes a reference to the handle (null gives an empty client).
    explicit ImageBuffer(void* bufferHandle);
    ImageBuffer(const ImageBuffer& other);
    ImageBuffer& operator=(const ImageBuffer& other);
    ~ImageBuffer() override;
};

} // namespace hssdk
