#pragma once
// Resizing, rotating and mirroring image buffers from any deliverable: the
// table "hssdk::ImageWarping" and the static facade hssdk::ImageWarping,
// which passes the buffers' handles and this deliverable's
// ProgressCallbacks. The destination keeps its own size: the caller picks
// it (the rotated bounding box, or the source's size).
//
// Failures: the entries answer 0 for every refusal (null or equal handles,
// differing channel count, sample depth or sample format, an unknown
// resampling filter, a singular transform, no memory) and throw nothing; a
// cancelled operation answers 1. Threads: any; rotate and mirror run on
// worker threads of their own and return when done.

#include "hssdk/ImageBuffer.h"
#include "hssdk/Progress.h"

#include <cstdint>

namespace hssdk {

// "hssdk::ImageWarping", in slot order; buffers by handle.
struct ImageWarpingServices {
    int32_t (*resample)(void* source, void* destination, double blur, const char* filter, void* progress,
                        const ProgressCallbacks* callbacks);
    // overflow: 0 autocrop, 1 background colour, 2 colour of the source's
    // top-left pixel; fill: channel k in byte k, 8-bit levels.
    int32_t (*rotate)(void* source, void* destination, double degrees, const char* filter, int32_t overflow,
                      uint32_t fill, void* progress, const ProgressCallbacks* callbacks);
    // mode 1: top-bottom; any other: left-right.
    int32_t (*mirror)(void* source, void* destination, int32_t mode, void* progress,
                      const ProgressCallbacks* callbacks);
};

// Bound by bindImageServices; null while the table is not registered.
extern const ImageWarpingServices* imageWarpingServices;

// Forwards to the bound table (ServiceException when it is not bound);
// true when the entry answered non-zero.
class ImageWarping {
public:
    static bool resample(const ImageBuffer& source, const ImageBuffer& destination, double blur, const char* filter,
                         Progress* progress);
    static bool rotate(const ImageBuffer& source, const ImageBuffer& destination, double degrees, const char* filter,
                       int32_t overflow, uint32_t fill, Progress* progress);
    static bool mirror(const ImageBuffer& source, const ImageBuffer& destination, int32_t mode, Progress* progress);
};

} // namespace hssdk
