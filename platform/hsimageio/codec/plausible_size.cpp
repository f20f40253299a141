#include "codec/plausible_size.h"

#include "codec/codec_error.h"

#include <string>

namespace hsimageio::codec {

namespace {

// `bytes` names the bytes the picture is held to, in the refusal's text.
void require(const char* area, int64_t width, int64_t height, uint64_t sampleBytesPerPixel, uint64_t heldTo,
             const std::string& bytes) {
    // Doubles: sides up to 2^32 and a few bytes a pixel pass 64 bits' room
    // only far beyond either figure.
    const double samples = double(width) * double(height) * double(sampleBytesPerPixel);
    if (samples <= double(plausibleSampleBytes) || samples <= double(plausibleExpansion) * double(heldTo)) return;
    throw CodecError(std::string(area) + " : " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels are " + std::to_string(uint64_t(samples / double(uint64_t(1) << 20))) +
                     " MiB of samples, more than " + std::to_string(plausibleExpansion) + " times " + bytes +
                     ": not a picture the file could plausibly hold");
}

} // namespace

void requirePlausibleSize(const char* area, int64_t width, int64_t height, uint64_t sampleBytesPerPixel,
                          uint64_t fileBytes) {
    require(area, width, height, sampleBytesPerPixel, fileBytes,
            "the file's " + std::to_string(fileBytes) + " bytes");
}

void requirePlausibleSize(const char* area, int64_t width, int64_t height, uint64_t sampleBytesPerPixel,
                          uint64_t fileBytes, uint64_t codedBytes) {
    require(area, width, height, sampleBytesPerPixel, codedBytes,
            "the " + std::to_string(codedBytes) + " bytes its data take of the file's " + std::to_string(fileBytes));
}

} // namespace hsimageio::codec
