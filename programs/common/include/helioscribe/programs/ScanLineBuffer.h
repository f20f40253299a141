#pragma once
// One image line as the console programs hand it to and take it from the
// image-format plug-in, with its layout: the bytes each channel's sample
// takes and where it lies inside a pixel, from the image directory's
// BitsPerSample (258) and SampleFormat (339) entries.
//
// Layout: pixel p starts at data + p * pixelSize; channel i of it occupies
// sampleSizes[i] bytes at sampleOffsets[i], the running sum of the sizes
// before it (no padding). The channel count is the number of BitsPerSample
// values. SampleFormat may hold one value per channel or one for all; a
// channel without a value of its own takes the first, and a missing entry
// means unsigned integers.
//
// Ownership: createScanLineBuffer makes the header and the line one
// allocation, freed with the last reference; createScanLineBufferOver
// allocates the header only, over line memory the caller keeps alive.
// Both fail with hssdk::ImageIoException "can't allocate scan line object"
// when memory runs out or the line's size does not fit in memory at all
// (a negative width included).
//
// Threads: a buffer is used by one thread at a time.

#include "hssdk/ImageDirectory.h"
#include "hssdk/SharedRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace helioscribe::programs {

// Storage bytes of one sample: 8 for 64-bit floats (format 3), 4 for other
// floats; integers take whole bytes, widened to 4 from 3 and to 8 from 5 to 7.
uint64_t bytesPerSample(int32_t sampleFormat, uint32_t bitsPerSample);

class ScanLineBuffer {
public:
    ScanLineBuffer() = default;
    ScanLineBuffer(const ScanLineBuffer&) = delete;
    ScanLineBuffer& operator=(const ScanLineBuffer&) = delete;

    // Fills sampleSizes and sampleOffsets from the two entries.
    void computeLayout();

    // Header and line come from one block; the extra bytes follow the header.
    struct LineBytes {
        size_t bytes;
    };
    static void* operator new(size_t size, LineBytes line);
    static void operator delete(void* block, LineBytes line) noexcept;
    static void operator delete(void* block) noexcept;

    uint8_t* data = nullptr;
    hssdk::ImageDirectoryEntry bitsPerSample{nullptr};
    hssdk::ImageDirectoryEntry sampleFormat{nullptr};
    hssdk::SharedRef<std::vector<uint64_t>> sampleSizes;
    hssdk::SharedRef<std::vector<uint64_t>> sampleOffsets;
    int32_t width = 0;
    uint64_t pixelSize = 0;
};

// A new buffer holding a line of width pixels right after its header.
hssdk::SharedRef<ScanLineBuffer> createScanLineBuffer(int width, const hssdk::ImageDirectoryEntry& bitsPerSample,
                                                      const hssdk::ImageDirectoryEntry& sampleFormat);
// A new header over the caller's line memory.
hssdk::SharedRef<ScanLineBuffer> createScanLineBufferOver(void* data, int width,
                                                          const hssdk::ImageDirectoryEntry& bitsPerSample,
                                                          const hssdk::ImageDirectoryEntry& sampleFormat);

} // namespace helioscribe::programs
