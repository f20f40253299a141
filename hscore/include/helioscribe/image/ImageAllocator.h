#pragma once
// The allocation policy: code asks for a pixel layout and the policy picks
// the storage kind. Display layouts (4 x 8-bit, photometric 3) get a display
// buffer; caller memory is wrapped without a copy; otherwise one block when
// physical memory allows, tiles when one block cannot be had, and a spill
// file when memory is short or HELIO_MAX_BUFFER_MEM_USAGE is 0 or negative.
// The caller owns every buffer returned and destroys it through
// destroyImageBuffer (or the virtual destructor). No state: any thread may
// allocate at any time.

#include <cstdint>

#include "helioscribe/image/ImageBuffer.h"

namespace helioscribe::image {

class ImageAllocator {
public:
    virtual ~ImageAllocator() = default;
    // type 1: 8-bit, 2: 16-bit (sample format 2), 4: 32-bit float; other
    // types give null.
    virtual ImageBuffer* create(int32_t width, int32_t height, uint64_t channels, uint64_t type) = 0;
    virtual ImageBuffer* create(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                                uint64_t sampleFormat, uint64_t photometric, const char* name, void* data,
                                uint64_t rowPadding) = 0;
    virtual void destroy(ImageBuffer* buffer) = 0;
};

class ImageBufferAllocator : public ImageAllocator {
public:
    ImageBuffer* create(int32_t width, int32_t height, uint64_t channels, uint64_t type) override;
    ImageBuffer* create(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                        uint64_t sampleFormat, uint64_t photometric, const char* name, void* data,
                        uint64_t rowPadding) override;
    void destroy(ImageBuffer* buffer) override;
};

// Null when the layout is unusable (no bytes per sample, a width, height or
// channel count out of range, a size that overflows), when a display buffer
// gets no DIB section, or when memory and spill file both fail.
ImageBuffer* allocateImageBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bitsPerSample,
                                 uint64_t sampleFormat, uint64_t photometric, const char* name, void* data,
                                 uint64_t rowPadding);
// Deletes through the virtual destructor; null is ignored.
void destroyImageBuffer(ImageBuffer* buffer);

// channels x bytes per sample; 0 for a bit count no buffer stores.
uint64_t getBytesPerPixel(uint64_t channels, uint64_t bitsPerSample);

} // namespace helioscribe::image
