#pragma once
// The image operations of the core plug-in as seen from any deliverable: the
// table "hssdk::ImageUtil" and the static facade hssdk::ImageUtil, which
// passes the handles of its client arguments and this deliverable's
// ProgressCallbacks. The records (PixelConversion, LockedRegion, RegionJob,
// RegionReduction, DisplayLookup, ImageRect) have the core's layouts; the
// facade only passes their addresses on.
//
// Failures: the entries answer 0 or null and give no reason; the facade
// turns them into false and throws nothing of its own.
// Threads: any; slots 1, 4 and 8 run on worker threads and return when done.

#include "hssdk/ImageBuffer.h"
#include "hssdk/Progress.h"

#include <cstdint>
#include <vector>

namespace hssdk {

class Curve;
struct PixelConversion;
struct LockedRegion;
struct RegionJob;
struct RegionReduction;
struct DisplayLookup;
struct ImageRect;

using RegionFunction = void (*)(RegionJob* job);

// "hssdk::ImageUtil", in slot order; buffers and curves by handle.
struct ImageUtilServices {
    int32_t (*convertRegion)(const PixelConversion* conversion);
    int32_t (*copy)(void* source, const ImageRect* sourceRect, void* destination, const ImageRect* destinationRect,
                    const DisplayLookup* displayCurves, float exposure, float offset);
    int32_t (*importRegion)(const LockedRegion* region, void* destination, const ImageRect* rect,
                            const DisplayLookup* displayCurves, float exposure, float offset);
    int32_t (*scale)(void* source, const ImageRect* sourceRect, void* destination, const ImageRect* destinationRect);
    int32_t (*convertPhotometric)(void* source, int32_t sourcePhotometric, void* destination,
                                  int32_t destinationPhotometric, void* progress, const ProgressCallbacks* callbacks);
    double (*getDynamicRange)(void* buffer);
    void (*getLuminanceRange)(void* buffer, double* minimum, double* maximum);
    void (*getPixelLuminanceRange)(const float* pixels, int64_t rowSkip, int32_t width, int32_t height,
                                   uint64_t channels, double* minimum, double* maximum);
    int32_t (*forEachRegion)(int64_t bufferCount, void* const* buffers, RegionFunction function, void* context,
                             void* progress, const ProgressCallbacks* callbacks, int32_t flags, void* reserved,
                             const int32_t* overlap, const int32_t* regionSize, const RegionReduction* reduction);
    DisplayLookup* (*createDisplayCurves)(double gamma);
    void (*destroyDisplayCurves)(DisplayLookup* curves);
    void (*makeGammaCurves)(void* const* curves, int64_t count, double gamma, int64_t sampleCount);
    void (*makeRec709Curves)(void* const* curves, int64_t count, double gamma, int64_t sampleCount);
    void (*applyExposure)(const float* source, int64_t sourceRowSkip, float* destination,
                          int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                          float exposure, float offset);
    void (*applyLuminanceExposure)(const float* source, int64_t sourceRowSkip, float* destination,
                                   int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                                   float exposure, float offset);
};

// Bound by bindImageServices; null while the table is not registered.
extern const ImageUtilServices* imageUtilServices;

// Forwards to the bound table, which must be bound.
class ImageUtil {
public:
    static bool convertRegion(const PixelConversion* conversion);
    static bool copy(const ImageBuffer& source, const ImageRect* sourceRect, const ImageBuffer& destination,
                     const ImageRect* destinationRect, const DisplayLookup* displayCurves, float exposure,
                     float offset);
    static bool importRegion(const LockedRegion* region, const ImageBuffer& destination, const ImageRect* rect,
                             const DisplayLookup* displayCurves, float exposure, float offset);
    static bool scale(const ImageBuffer& source, const ImageRect* sourceRect, const ImageBuffer& destination,
                      const ImageRect* destinationRect);
    static bool convertPhotometric(const ImageBuffer& source, int32_t sourcePhotometric,
                                   const ImageBuffer& destination, int32_t destinationPhotometric,
                                   Progress* progress);
    static double getDynamicRange(const ImageBuffer& buffer);
    static void getLuminanceRange(const ImageBuffer& buffer, double& minimum, double& maximum);
    static void getLuminanceRange(const float* pixels, int64_t rowSkip, int32_t width, int32_t height,
                                  uint64_t channels, double& minimum, double& maximum);
    // False without calling the service for an empty list, and for any
    // failure; never throws.
    static bool forEachRegion(const std::vector<ImageBuffer>& buffers, RegionFunction function, void* context,
                              Progress* progress, int32_t flags, void* reserved, const int32_t* overlap,
                              const int32_t* regionSize, const RegionReduction* reduction) noexcept;
    // Null for gamma 1; free with destroyDisplayCurves.
    static DisplayLookup* createDisplayCurves(double gamma);
    static void destroyDisplayCurves(DisplayLookup* curves);
    // Fill the discrete curves in place.
    static void makeGammaCurves(const std::vector<Curve>& curves, double gamma, int64_t sampleCount);
    static void makeRec709Curves(const std::vector<Curve>& curves, double gamma, int64_t sampleCount);
    static void applyExposure(const float* source, int64_t sourceRowSkip, float* destination,
                              int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                              float exposure, float offset);
    static void applyLuminanceExposure(const float* source, int64_t sourceRowSkip, float* destination,
                                       int64_t destinationRowSkip, int32_t width, int32_t height,
                                       uint64_t channels, float exposure, float offset);
};

} // namespace hssdk
