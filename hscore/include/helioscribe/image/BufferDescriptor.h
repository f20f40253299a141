#pragma once
// The pixel layout of an image buffer and the record that locking a
// rectangle of it returns. Plug-ins read both through a lock result, so the
// field order and widths below are part of the plug-in interface and must
// not change. A descriptor belongs to its buffer and is fixed at
// construction; a LockedRegion belongs to the thread that locked it.

#include <cstdint>

namespace helioscribe::image {

// Values of BufferDescriptor::sampleFormat. Both integer kinds are treated
// as unsigned samples by the converters.
enum SampleFormat : uint64_t {
    sampleFormatUnsigned = 1,
    sampleFormatSigned = 2,
    sampleFormatFloat = 3,
};

// Values of BufferDescriptor::photometric that the image code interprets.
enum Photometric : uint64_t {
    photometricDisplay = 3, // 8-bit blue, green, red, alpha of display buffers
};

// Values of BufferDescriptor::flag.
enum RowOrder : uint8_t {
    rowOrderBottomUp = 0, // the last image row is stored first
    rowOrderTopDown = 1,
};

// Bits of the lock mode; 0 means fetch and write back.
enum LockMode : uint32_t {
    lockModeWrite = 1, // the caller overwrites the whole region
    lockModeRead = 2,  // the caller leaves the region unchanged
};

struct BufferDescriptor {
    int32_t width;
    int32_t height;
    uint64_t photometric;
    uint64_t channels;       // 1 to 4
    uint64_t bitsPerSample;
    uint64_t sampleFormat;
    const char* name;        // UTF-8, owned by the buffer; "" when unnamed
    uint8_t flag;            // RowOrder
    uint64_t bytesPerRow;    // rowPadding + bytesPerPixel x width
    uint64_t bytesPerPixel;  // channels x bytes per sample
    uint64_t rowPadding;
};

struct LockedRegion {
    void* data;       // first byte of the first row; null when not in use
    int64_t rowSkip;  // bytes from the end of one row's pixels to the next row
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    const BufferDescriptor* descriptor;
};

// Bytes one sample occupies in memory; 0 for a bit count no buffer stores.
constexpr uint64_t bytesPerSample(uint64_t bitsPerSample) {
    switch (bitsPerSample) {
    case 1: case 2: case 4: case 6: case 8: return 1;
    case 10: case 12: case 14: case 16: return 2;
    case 24: case 32: return 4;
    case 64: return 8;
    default: return 0;
    }
}

} // namespace helioscribe::image
