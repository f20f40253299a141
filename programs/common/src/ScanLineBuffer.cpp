/*
 * Creates scan line buffers whose channel sizes and offsets come from the TIFF BitsPerSample and
 * SampleFormat entries. Both public creators go through makeBuffer, which sizes the block, fills
 * the fields and then has computeLayout derive the tables. The line either shares one heap block
 * with the object or stays in the caller's memory, and the class's own operator new and delete
 * exist for the shared block.
 */
#include "helioscribe/programs/ScanLineBuffer.h"

#include "hssdk/Exceptions.h"

#include <limits>
#include <new>
#include <optional>

namespace helioscribe::programs {
namespace {

const char* const allocationFailure = "can't allocate scan line object";

// A missing entry means no channels, so sizes, offsets and pixel size come out empty or 0.
uint64_t channelCount(const hssdk::ImageDirectoryEntry& bitsPerSample) {
    return bitsPerSample.handle ? bitsPerSample.getCount() : 0;
}

// TIFF SampleFormat of a channel: its own value, else the first (one value
// for all channels), else 1 (unsigned integer) when the entry is missing.
int32_t formatOf(const hssdk::ImageDirectoryEntry& sampleFormat, uint64_t channel) {
    if (!sampleFormat.handle) return 1;
    const uint64_t count = sampleFormat.getCount();
    if (count == 0) return 1;
    return sampleFormat.getInt(channel < count ? channel : 0);
}

std::vector<uint64_t> sampleSizesOf(const hssdk::ImageDirectoryEntry& bitsPerSample,
                                    const hssdk::ImageDirectoryEntry& sampleFormat) {
    std::vector<uint64_t> sizes(channelCount(bitsPerSample));
    for (uint64_t i = 0; i < sizes.size(); ++i)
        sizes[i] = bytesPerSample(formatOf(sampleFormat, i), uint32_t(bitsPerSample.getInt(i)));
    return sizes;
}

// The sum of the sizes; nothing when it does not fit.
std::optional<uint64_t> sumOf(const std::vector<uint64_t>& sizes) {
    uint64_t sum = 0;
    for (uint64_t size : sizes)
        if (__builtin_add_overflow(sum, size, &sum)) return std::nullopt;
    return sum;
}

// ownLine: the line follows the header in the same block; else it is lineMemory.
hssdk::SharedRef<ScanLineBuffer> makeBuffer(bool ownLine, uint8_t* lineMemory, int width,
                                            const hssdk::ImageDirectoryEntry& bitsPerSample,
                                            const hssdk::ImageDirectoryEntry& sampleFormat) {
    ScanLineBuffer* buffer = nullptr;
    try {
        const std::optional<uint64_t> pixelSize = sumOf(sampleSizesOf(bitsPerSample, sampleFormat));
        uint64_t lineBytes = 0;
        // Bad sizes are thrown as bad_alloc too, so they leave through the same handler and text
        // as a real shortage of memory.
        if (!pixelSize || width < 0) throw std::bad_alloc();
        // Both the product and the later addition of the header must fit. For a line in the
        // caller's memory lineBytes stays 0 and only the header is allocated.
        if (ownLine && (__builtin_mul_overflow(uint64_t(width), *pixelSize, &lineBytes) ||
                            lineBytes > std::numeric_limits<size_t>::max() - sizeof(ScanLineBuffer)))
            throw std::bad_alloc();
        buffer = new (ScanLineBuffer::LineBytes{size_t(lineBytes)}) ScanLineBuffer;
        // buffer + 1 is the first byte after the object, where the extra lineBytes begin.
        buffer->data = ownLine ? reinterpret_cast<uint8_t*>(buffer + 1) : lineMemory;
        buffer->width = width;
        buffer->bitsPerSample = bitsPerSample;
        buffer->sampleFormat = sampleFormat;
        buffer->pixelSize = *pixelSize;
        // Must follow the two entry assignments, which it reads.
        buffer->computeLayout();
    } catch (const std::bad_alloc&) {
        // Still null when the allocation itself failed, and deleting null does nothing.
        delete buffer;
        throw hssdk::ImageIoException(allocationFailure);
    }
    return hssdk::SharedRef<ScanLineBuffer>(buffer);
}

} // namespace

// Samples take the width of a machine type: 12 bits give (12 + 7) / 8 = 2 bytes, 24 bits give 3
// and are widened to 4, 40 bits give 5 and are widened to 8. Format 3, floating point, takes 4
// bytes even for 16 bits, and 8 only for 64.
uint64_t bytesPerSample(int32_t sampleFormat, uint32_t bitsPerSample) {
    if (sampleFormat == 3) return bitsPerSample == 64 ? 8 : 4;
    const uint64_t bytes = (uint64_t(bitsPerSample) + 7) / 8;
    if (bytes == 3) return 4;
    if (bytes >= 5 && bytes <= 7) return 8;
    return bytes;
}

void ScanLineBuffer::computeLayout() {
    std::vector<uint64_t> sizes = sampleSizesOf(bitsPerSample, sampleFormat);
    std::vector<uint64_t> offsets(sizes.size());
    // Each channel starts where the one before ends: sizes 1, 2, 4 give offsets 0, 1, 3.
    // makeBuffer has already checked that the sum fits.
    for (size_t i = 1; i < sizes.size(); ++i) offsets[i] = offsets[i - 1] + sizes[i - 1];
    sampleSizes = hssdk::SharedRef<std::vector<uint64_t>>(new std::vector<uint64_t>(std::move(sizes)));
    sampleOffsets = hssdk::SharedRef<std::vector<uint64_t>>(new std::vector<uint64_t>(std::move(offsets)));
}

// size covers the object alone; the line's bytes are added behind it.
void* ScanLineBuffer::operator new(size_t size, LineBytes line) { return ::operator new(size + line.bytes); }

// The counterpart of the operator new above, which C++ calls if the constructor throws; a plain
// delete uses the one below.
void ScanLineBuffer::operator delete(void* block, LineBytes) noexcept { ::operator delete(block); }

void ScanLineBuffer::operator delete(void* block) noexcept { ::operator delete(block); }

hssdk::SharedRef<ScanLineBuffer> createScanLineBuffer(int width, const hssdk::ImageDirectoryEntry& bitsPerSample,
                                                      const hssdk::ImageDirectoryEntry& sampleFormat) {
    return makeBuffer(true, nullptr, width, bitsPerSample, sampleFormat);
}

// The memory must hold the whole line and outlive the use of data; its size is not checked here.
hssdk::SharedRef<ScanLineBuffer> createScanLineBufferOver(void* data, int width,
                                                          const hssdk::ImageDirectoryEntry& bitsPerSample,
                                                          const hssdk::ImageDirectoryEntry& sampleFormat) {
    return makeBuffer(false, static_cast<uint8_t*>(data), width, bitsPerSample, sampleFormat);
}

} // namespace helioscribe::programs
