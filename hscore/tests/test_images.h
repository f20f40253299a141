#pragma once
// Small pixel blocks for converter tests: caller memory with a descriptor
// and a locked region over it, optionally with a row skip, filled through
// typed sample access.

#include "helioscribe/image/PixelConverters.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace helioscribe::image::test {

struct Layout {
    uint64_t channels;
    uint64_t bits;
    uint64_t sampleFormat;
    uint64_t photometric;
};

// The layout of each pixel-format code that has converters.
Layout layoutOf(PixelFormatCode code);

class TestImage {
public:
    TestImage(PixelFormatCode code, int32_t width, int32_t height, int64_t rowSkip = 0, uint8_t fill = 0xCD);
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    const LockedRegion& region() const { return regionRecord; }
    uint8_t* row(int32_t y) { return bytes.data() + y * rowStride(); }
    int64_t rowStride() const { return int64_t(regionRecord.width) * int64_t(descriptor.bytesPerPixel) + regionRecord.rowSkip; }
    uint64_t bytesPerPixel() const { return descriptor.bytesPerPixel; }
    std::vector<uint8_t>& memory() { return bytes; }

    template <class T> T get(int32_t x, int32_t y, int c) {
        T v;
        std::memcpy(&v, row(y) + x * descriptor.bytesPerPixel + c * sizeof(T), sizeof(T));
        return v;
    }
    template <class T> void set(int32_t x, int32_t y, int c, T v) {
        std::memcpy(row(y) + x * descriptor.bytesPerPixel + c * sizeof(T), &v, sizeof(T));
    }

private:
    BufferDescriptor descriptor{};
    LockedRegion regionRecord{};
    std::vector<uint8_t> bytes;
};

// Runs one conversion through the table.
int32_t convert(const TestImage& source, TestImage& destination, float exposure = 0.0f, float offset = 0.0f,
                const DisplayLookup* lookup = nullptr);
// Runs one conversion through a given converter.
int32_t convertWith(PixelConverter converter, const TestImage& source, TestImage& destination, float exposure,
                    float offset, const DisplayLookup* lookup);

// Puts the table in the state of this run: load-time entries, then the
// registration with "helio.sse2.support" as the process started with it.
void restoreRegisteredConverters();
bool runStartedWithSse2();

} // namespace helioscribe::image::test
