/*
 * Refuses, by one floating-point comparison, a picture size out of all proportion to its file, and
 * builds the error text with the size in whole MiB.
 */
#include "codec/plausible_size.h"

#include "codec/codec_error.h"

#include <string>

namespace hsimageio::codec {

void requirePlausibleSize(const char* area, int64_t width, int64_t height, uint64_t sampleBytesPerPixel,
                          uint64_t fileBytes, const char* counted) {
    // Doubles: sides up to 2^32 and a few bytes a pixel pass 64 bits' room
    // only far beyond either figure.
    const double samples = double(width) * double(height) * double(sampleBytesPerPixel);
    // Passing either bound is enough: 5000 x 5000 pixels of 12 bytes, 300,000,000 bytes, exceed
    // 256 MiB (268,435,456) yet pass when the file has 300,000 bytes or more.
    if (samples <= double(plausibleSampleBytes) || samples <= double(plausibleExpansion) * double(fileBytes)) return;
    throw CodecError(std::string(area) + " : " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels are " + std::to_string(uint64_t(samples / double(uint64_t(1) << 20))) +
                     " MiB of samples, more than " + std::to_string(plausibleExpansion) + " times the file's " +
                     std::to_string(fileBytes) + " bytes" + (counted ? std::string(" ") + counted : std::string()) +
                     ": not a picture the file could plausibly hold");
}

} // namespace hsimageio::codec
