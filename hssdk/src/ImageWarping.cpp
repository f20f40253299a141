/*
 * Passes resampling, rotation and mirroring of image buffers to a service table. Each call sends
 * the raw source and destination handles with the Progress object and its callbacks, and returns
 * true for a nonzero result.
 */
#include "hssdk/ImageWarping.h"

#include "hssdk/Exceptions.h"

namespace hssdk {

const ImageWarpingServices* imageWarpingServices = nullptr;

namespace {

// Fetches the global again for each operation, so binding the table late is enough for later calls
// to use it.
const ImageWarpingServices& table() { return requireService(imageWarpingServices, "hssdk::ImageWarping"); }

} // namespace

bool ImageWarping::resample(const ImageBuffer& source, const ImageBuffer& destination, double blur,
                            const char* filter, Progress* progress) {
    return table().resample(source.handle, destination.handle, blur, filter, progress, &progressCallbacks) != 0;
}

bool ImageWarping::rotate(const ImageBuffer& source, const ImageBuffer& destination, double degrees,
                          const char* filter, int32_t overflow, uint32_t fill, Progress* progress) {
    return table().rotate(source.handle, destination.handle, degrees, filter, overflow, fill, progress,
                          &progressCallbacks) != 0;
}

bool ImageWarping::mirror(const ImageBuffer& source, const ImageBuffer& destination, int32_t mode,
                          Progress* progress) {
    return table().mirror(source.handle, destination.handle, mode, progress, &progressCallbacks) != 0;
}

} // namespace hssdk
