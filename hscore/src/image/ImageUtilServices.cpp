/*
 * Puts the core's pixel operations behind a table of plain functions: conversion, copying,
 * scaling, luminance measurement, region loops and curve building. Most entries follow one path:
 * turn handles into buffers, reinterpret the SDK's records as the core's, call the core function
 * and reduce its answer to 1 or 0. Buffers and curves are only borrowed for the length of a call,
 * so the caller must keep its handles alive until it returns. Display curves are the exception, as
 * the caller owns them until it hands them back.
 */
#include "helioscribe/image/ImageUtilServices.h"

#include "helioscribe/curve/Curve.h"
#include "helioscribe/curve/DiscreteCurve.h"
#include "helioscribe/image/DisplayBufferUtilServices.h"
#include "helioscribe/image/DisplayCurves.h"
#include "helioscribe/image/Luminance.h"
#include "helioscribe/image/PixelFormat.h"
#include "helioscribe/image/RegionCopy.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/image/TransferCurves.h"
#include "helioscribe/system/NamingService.h"

#include "ServiceArguments.h"

#include <vector>

// Declared at global scope so that the casts in scaleEntry name the global type and not a new one
// inside this namespace.
struct tagRECT;

namespace helioscribe::image {

namespace {

// The SDK names the core's records by their own names; the layouts are the
// same.
const PixelConversion* conversionOf(const hssdk::PixelConversion* p) {
    // Nothing is copied or checked, so a field changed in one of the two records has to change in
    // the other at the same offset. The same holds for the three casts below.
    return reinterpret_cast<const PixelConversion*>(p);
}
const LockedRegion* regionOf(const hssdk::LockedRegion* p) { return reinterpret_cast<const LockedRegion*>(p); }
const ImageRect* rectOf(const hssdk::ImageRect* p) { return reinterpret_cast<const ImageRect*>(p); }
const DisplayLookup* lookupOf(const hssdk::DisplayLookup* p) { return reinterpret_cast<const DisplayLookup*>(p); }

int32_t convertRegionEntry(const hssdk::PixelConversion* conversion) {
    if (!conversion) return 0;
    convertPixels(*conversionOf(conversion));
    // Reports only that a conversion was given, as convertPixels hands back no result that is used
    // here.
    return 1;
}

int32_t copyEntry(void* sourceHandle, const hssdk::ImageRect* sourceRect, void* destinationHandle,
                  const hssdk::ImageRect* destinationRect, const hssdk::DisplayLookup* lookup, float exposure,
                  float offset) {
    ImageBuffer* source = bufferOf(sourceHandle);
    ImageBuffer* destination = bufferOf(destinationHandle);
    // A handle that yields no buffer ends the call with 0. The rectangles and the lookup are not
    // checked here but go to copyRegion as they came.
    if (!source || !destination) return 0;
    return copyRegion(*source, rectOf(sourceRect), *destination, rectOf(destinationRect), lookupOf(lookup), exposure,
                      offset)
               ? 1
               : 0;
}

int32_t importRegionEntry(const hssdk::LockedRegion* region, void* destinationHandle, const hssdk::ImageRect* rect,
                          const hssdk::DisplayLookup* lookup, float exposure, float offset) {
    ImageBuffer* destination = bufferOf(destinationHandle);
    // The region describes pixels directly, so only the destination needs a handle.
    if (!region || !destination) return 0;
    return importRegion(*regionOf(region), *destination, rectOf(rect), lookupOf(lookup), exposure, offset) ? 1 : 0;
}

int32_t scaleEntry(void* sourceHandle, const hssdk::ImageRect* sourceRect, void* destinationHandle,
                   const hssdk::ImageRect* destinationRect) {
    ImageBuffer* source = bufferOf(sourceHandle);
    ImageBuffer* destination = bufferOf(destinationHandle);
    // Both ways of scaling below are reached only by buffers with the same sample layout; a pair
    // that differs gets 0.
    if (!source || !destination || !sameSampleLayout(*source, *destination)) return 0;
    // Display buffers are DIB sections: GDI scales them. An ImageRect is a
    // RECT (left, top, right, bottom).
    const hssdk::DisplayBufferUtilServices& display = displayBufferUtilServices();
    // Both sides must be display buffers. If just one is, the pair is scaled by scaleRegion like
    // ordinary buffers.
    if (display.isDisplayBuffer(sourceHandle) && display.isDisplayBuffer(destinationHandle))
        return display.copy(sourceHandle, reinterpret_cast<const tagRECT*>(sourceRect), destinationHandle,
                            reinterpret_cast<const tagRECT*>(destinationRect))
                   ? 1
                   : 0;
    return scaleRegion(*source, rectOf(sourceRect), *destination, rectOf(destinationRect)) ? 1 : 0;
}

int32_t convertPhotometricEntry(void* sourceHandle, int32_t sourcePhotometric, void* destinationHandle,
                                int32_t destinationPhotometric, void* progress,
                                const hssdk::ProgressCallbacks* callbacks) {
    ImageBuffer* source = bufferOf(sourceHandle);
    ImageBuffer* destination = bufferOf(destinationHandle);
    // Source and destination must be different handles, so converting a buffer in place through
    // one handle is refused.
    if (!source || !destination || sourceHandle == destinationHandle) return 0;
    // A named local, so the wrapper outlives the whole conversion that uses the pointer from
    // get().
    ProgressArgument wrapped(progress, callbacks);
    return convertPhotometric(*source, sourcePhotometric, *destination, destinationPhotometric, wrapped.get()) ? 1
                                                                                                              : 0;
}

// The handle must yield a buffer, because the result is dereferenced at once. The same goes for
// getLuminanceRangeEntry, whose two output pointers must be non-null as well.
double getDynamicRangeEntry(void* handle) { return getDynamicRange(*bufferOf(handle)); }

void getLuminanceRangeEntry(void* handle, double* minimum, double* maximum) {
    getLuminanceRange(*bufferOf(handle), *minimum, *maximum);
}

void getPixelLuminanceRangeEntry(const float* pixels, int64_t rowSkip, int32_t width, int32_t height,
                                 uint64_t channels, double* minimum, double* maximum) {
    getPixelLuminanceRange(pixels, rowSkip, width, height, channels, *minimum, *maximum);
}

int32_t forEachRegionEntry(int64_t bufferCount, void* const* handles, hssdk::RegionFunction function,
                           void* context, void* progress, const hssdk::ProgressCallbacks* callbacks, int32_t flags,
                           void* reserved, const int32_t* overlap, const int32_t* regionSize,
                           const hssdk::RegionReduction* reduction) {
    // Checked before the vector is sized: a negative count cast to size_t would ask for an
    // enormous one.
    if (bufferCount <= 0 || !handles) return 0;
    std::vector<ImageBuffer*> buffers(static_cast<size_t>(bufferCount));
    // Positions are kept, so buffer i in the loop belongs to handles[i] of the caller.
    for (size_t i = 0; i < buffers.size(); ++i) buffers[i] = bufferOf(handles[i]);
    ProgressArgument wrapped(progress, callbacks);
    // The callback is called through the core's function type, so both declarations of
    // RegionFunction must agree in parameters and result.
    return forEachRegion(buffers, reinterpret_cast<RegionFunction>(function), context, wrapped.get(), flags, reserved,
                         overlap, regionSize, reinterpret_cast<const RegionReduction*>(reduction))
               ? 1
               : 0;
}

hssdk::DisplayLookup* createDisplayCurvesEntry(double gamma) {
    // The caller sees the set only as a DisplayLookup. It must go back through
    // destroyDisplayCurvesEntry, which casts it to DisplayCurveSet again; a lookup from elsewhere
    // must not be passed there.
    return reinterpret_cast<hssdk::DisplayLookup*>(createDisplayCurves(gamma));
}

void destroyDisplayCurvesEntry(hssdk::DisplayLookup* curves) {
    destroyDisplayCurves(reinterpret_cast<DisplayCurveSet*>(curves));
}

// The discrete curves behind the handles; they share their samples with
// the callers' curves. Other curve types are left out.
std::vector<curve::DiscreteCurve*> discreteCurvesOf(void* const* handles, int64_t count) {
    std::vector<curve::DiscreteCurve*> curves;
    for (int64_t i = 0; i < count; ++i) {
        // The block stores an untyped pointer, so it is read as the base class curve::Curve first;
        // only then can dynamic_cast tell which kind of curve it is. Each handle must be non-null.
        auto* object = static_cast<curve::Curve*>(static_cast<system::CountedRefBlock*>(handles[i])->object);
        // Skipped curves leave no gap: three handles with a different type in the middle give two
        // pointers, the second from handles[2]. A count of 0 gives an empty list.
        if (auto* discrete = dynamic_cast<curve::DiscreteCurve*>(object)) curves.push_back(discrete);
    }
    return curves;
}

void makeGammaCurvesEntry(void* const* handles, int64_t count, double gamma, int64_t sampleCount) {
    const std::vector<curve::DiscreteCurve*> curves = discreteCurvesOf(handles, count);
    // sampleCount must not be negative, since the cast would turn -1 into the largest 64-bit
    // value.
    makeGammaCurves(curves.data(), curves.size(), gamma, uint64_t(sampleCount));
}

void makeRec709CurvesEntry(void* const* handles, int64_t count, double gamma, int64_t sampleCount) {
    const std::vector<curve::DiscreteCurve*> curves = discreteCurvesOf(handles, count);
    makeRec709Curves(curves.data(), curves.size(), gamma, uint64_t(sampleCount));
}

// Filled by position. The last two entries are core functions used without a wrapper, so their
// signatures must match the table's members exactly.
const hssdk::ImageUtilServices table = {
    convertRegionEntry,
    copyEntry,
    importRegionEntry,
    scaleEntry,
    convertPhotometricEntry,
    getDynamicRangeEntry,
    getLuminanceRangeEntry,
    getPixelLuminanceRangeEntry,
    forEachRegionEntry,
    createDisplayCurvesEntry,
    destroyDisplayCurvesEntry,
    makeGammaCurvesEntry,
    makeRec709CurvesEntry,
    applyExposure,
    applyLuminanceExposure,
};

// Declared ahead of the registration, so it is constructed before the table is registered and
// destroyed after the registration is gone.
curve::CurveRegistryUser curveRegistryUser;
system::ServiceRegistration registration("hssdk::ImageUtil", const_cast<hssdk::ImageUtilServices*>(&table));

} // namespace

const hssdk::ImageUtilServices& imageUtilServices() { return table; }

} // namespace helioscribe::image
