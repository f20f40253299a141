#pragma once
// Shared set-up of the image-operation tests: the application service and a
// published system property store (the runner reads "cpu.count" from it, as
// in the core plug-in), the registered pixel converters, and small buffers
// filled and read through their own row transfers.

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/image/ImageBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace helioscribe::image::test {

// Sets "cpu.count" of the published system properties.
void setCpuCount(int32_t count);

struct BufferDeleter {
    void operator()(ImageBuffer* buffer) const { destroyImageBuffer(buffer); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

// A standard (one-block) buffer of bits 8, 16 or 32 (float); photometric 2
// for 3 or 4 channels, else 1.
BufferPtr makeBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bits);

// All samples of a buffer as floats, row by row, and the reverse.
std::vector<float> samples(ImageBuffer& buffer);
void setSamples(ImageBuffer& buffer, const std::vector<float>& values);
// Fills every sample with f(x, y, channel).
template <typename F> void fill(ImageBuffer& buffer, F f) {
    const int32_t w = buffer.getWidth(), h = buffer.getHeight();
    const uint64_t c = buffer.getChannels();
    std::vector<float> values(size_t(w) * h * c);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (uint64_t k = 0; k < c; ++k) values[(size_t(y) * w + x) * c + k] = float(f(x, y, int(k)));
    setSamples(buffer, values);
}

} // namespace helioscribe::image::test
