/*
 * Offers resampling, rotation and mirroring of whole buffers through a registered table. Each
 * entry first has compatible resolve and check the two handles, then wraps the caller's progress
 * object and runs the core operation with workerCount workers. A refused pair, a failed operation
 * and a standard exception all come back as 0, so callers cannot tell them apart.
 */
#include "helioscribe/image/ImageWarpingServices.h"

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/image/RegionCopy.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/image/Resample.h"
#include "helioscribe/image/Warping.h"
#include "helioscribe/system/NamingService.h"

#include "ServiceArguments.h"

#include <algorithm>
#include <exception>

namespace helioscribe::image {

namespace {

// Both buffers when they exist, differ and share their sample layout.
bool compatible(void* sourceHandle, void* destinationHandle, ImageBuffer*& source, ImageBuffer*& destination) {
    // Both outputs are set even when the answer is false, so they are to be used only after true.
    // Buffers are compared rather than handles, which also refuses two handles to the same buffer.
    source = bufferOf(sourceHandle);
    destination = bufferOf(destinationHandle);
    return source && destination && source != destination && sameSampleLayout(*source, *destination);
}

// Rotation, mirroring and resampling without a progress object use
// "cpu.count" workers, and at least one.
int32_t workerCount() { return std::max(configuredCpuCount(), 1); }

int32_t resampleEntry(void* sourceHandle, void* destinationHandle, double blur, const char* filter, void* progress,
                      const hssdk::ProgressCallbacks* callbacks) {
    try {
        ImageBuffer *source, *destination;
        if (!compatible(sourceHandle, destinationHandle, source, destination)) return 0;
        // Equal sizes need no resampling: 800 by 600 into 800 by 600 is a plain copy, and blur,
        // filter and progress are not used.
        if (source->getWidth() == destination->getWidth() && source->getHeight() == destination->getHeight())
            return copyRegion(*source, nullptr, *destination, nullptr, nullptr, 0.0f, 0.0f) ? 1 : 0;
        ProgressArgument wrapped(progress, callbacks);
        // Passed to resampleImage by name, so it lives until the work is finished.
        ImageBufferAllocator allocator;
        resampleImage(*source, nullptr, *destination, nullptr, allocator, blur, filter, wrapped.get(),
                      workerCount());
        // No result of resampleImage is read; failure shows only as an exception, which becomes 0
        // below.
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t rotateEntry(void* sourceHandle, void* destinationHandle, double degrees, const char* filter,
                    int32_t overflow, uint32_t fill, void* progress, const hssdk::ProgressCallbacks* callbacks) {
    try {
        ImageBuffer *source, *destination;
        if (!compatible(sourceHandle, destinationHandle, source, destination)) return 0;
        ProgressArgument wrapped(progress, callbacks);
        // Angle, filter, overflow and fill are handed on unchecked; rotateImage decides whether
        // they are acceptable.
        return rotateImage(*source, *destination, degrees, filter, overflow, fill, workerCount(), wrapped.get()) ? 1
                                                                                                                : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t mirrorEntry(void* sourceHandle, void* destinationHandle, int32_t mode, void* progress,
                    const hssdk::ProgressCallbacks* callbacks) {
    try {
        ImageBuffer *source, *destination;
        if (!compatible(sourceHandle, destinationHandle, source, destination)) return 0;
        ProgressArgument wrapped(progress, callbacks);
        // Only mode 1 flips vertically. Any other value, such as 0 or 2, flips horizontally
        // instead of being refused.
        const bool done = mode == 1 ? flipVertical(*source, *destination, workerCount(), wrapped.get())
                                    : flipHorizontal(*source, *destination, workerCount(), wrapped.get());
        return done ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Filled by position, so a new entry must take the same place here as in
// hssdk::ImageWarpingServices.
const hssdk::ImageWarpingServices table = {resampleEntry, rotateEntry, mirrorEntry};

system::ServiceRegistration registration("hssdk::ImageWarping", const_cast<hssdk::ImageWarpingServices*>(&table));

} // namespace

const hssdk::ImageWarpingServices& imageWarpingServices() { return table; }

} // namespace helioscribe::image
