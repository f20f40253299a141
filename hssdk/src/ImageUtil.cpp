/*
 * Passes pixel operations on image buffers, curves and raw float arrays to a service table. Client
 * objects are reduced to their raw handles before the call, and lists of clients become temporary
 * arrays of handles. Integer results become bool, with nonzero meaning true. Calls that take a
 * Progress also send progressCallbacks, which gives the table the functions to drive that object.
 * The methods use the global table pointer directly, so it must be bound before any call that
 * reaches the table.
 */
#include "hssdk/ImageUtil.h"

#include "hssdk/Curve.h"

#include <memory>

namespace hssdk {

const ImageUtilServices* imageUtilServices = nullptr;

namespace {

// The array borrows the handles and adds no references, so the clients must outlive its use. An
// empty vector gives a valid array of length zero.
template <typename Client>
std::unique_ptr<void*[]> handlesOf(const std::vector<Client>& clients) {
    auto handles = std::make_unique<void*[]>(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) handles[i] = clients[i].handle;
    return handles;
}

} // namespace

bool ImageUtil::convertRegion(const PixelConversion* conversion) {
    return imageUtilServices->convertRegion(conversion) != 0;
}

bool ImageUtil::copy(const ImageBuffer& source, const ImageRect* sourceRect, const ImageBuffer& destination,
                     const ImageRect* destinationRect, const DisplayLookup* displayCurves, float exposure,
                     float offset) {
    return imageUtilServices->copy(source.handle, sourceRect, destination.handle, destinationRect, displayCurves,
                                   exposure, offset) != 0;
}

bool ImageUtil::importRegion(const LockedRegion* region, const ImageBuffer& destination, const ImageRect* rect,
                             const DisplayLookup* displayCurves, float exposure, float offset) {
    return imageUtilServices->importRegion(region, destination.handle, rect, displayCurves, exposure, offset) != 0;
}

bool ImageUtil::scale(const ImageBuffer& source, const ImageRect* sourceRect, const ImageBuffer& destination,
                      const ImageRect* destinationRect) {
    return imageUtilServices->scale(source.handle, sourceRect, destination.handle, destinationRect) != 0;
}

bool ImageUtil::convertPhotometric(const ImageBuffer& source, int32_t sourcePhotometric,
                                   const ImageBuffer& destination, int32_t destinationPhotometric,
                                   Progress* progress) {
    return imageUtilServices->convertPhotometric(source.handle, sourcePhotometric, destination.handle,
                                                 destinationPhotometric, progress, &progressCallbacks) != 0;
}

double ImageUtil::getDynamicRange(const ImageBuffer& buffer) { return imageUtilServices->getDynamicRange(buffer.handle); }

// Nothing is written to minimum or maximum here, so set them beforehand if a value is needed even
// when the table stores none.
void ImageUtil::getLuminanceRange(const ImageBuffer& buffer, double& minimum, double& maximum) {
    imageUtilServices->getLuminanceRange(buffer.handle, &minimum, &maximum);
}

// Measures raw float pixels where the overload above takes a buffer, and goes through a table
// entry of its own. The array's size is not passed separately, so rowSkip, width, height and
// channels must describe it correctly.
void ImageUtil::getLuminanceRange(const float* pixels, int64_t rowSkip, int32_t width, int32_t height,
                                  uint64_t channels, double& minimum, double& maximum) {
    imageUtilServices->getPixelLuminanceRange(pixels, rowSkip, width, height, channels, &minimum, &maximum);
}

// False can mean an empty list, a zero result from the table or an exception, and the caller can't
// tell which. The catch is needed because the method is noexcept: a failed allocation of the
// handle array would otherwise end the program.
bool ImageUtil::forEachRegion(const std::vector<ImageBuffer>& buffers, RegionFunction function, void* context,
                              Progress* progress, int32_t flags, void* reserved, const int32_t* overlap,
                              const int32_t* regionSize, const RegionReduction* reduction) noexcept {
    if (buffers.empty()) return false;
    try {
        // Held in a local so that the array lasts until forEachRegion has returned.
        auto handles = handlesOf(buffers);
        return imageUtilServices->forEachRegion(int64_t(buffers.size()), handles.get(), function, context, progress,
                                                &progressCallbacks, flags, reserved, overlap, regionSize,
                                                reduction) != 0;
    } catch (...) {
        return false;
    }
}

// The lookup comes from the table, so hand it back through destroyDisplayCurves and don't delete
// it.
DisplayLookup* ImageUtil::createDisplayCurves(double gamma) { return imageUtilServices->createDisplayCurves(gamma); }

void ImageUtil::destroyDisplayCurves(DisplayLookup* curves) { imageUtilServices->destroyDisplayCurves(curves); }

// The const vector protects the client objects, not the curves behind their handles, which the
// table is free to change. An empty vector still makes the call, with a count of 0.
void ImageUtil::makeGammaCurves(const std::vector<Curve>& curves, double gamma, int64_t sampleCount) {
    auto handles = handlesOf(curves);
    imageUtilServices->makeGammaCurves(handles.get(), int64_t(curves.size()), gamma, sampleCount);
}

void ImageUtil::makeRec709Curves(const std::vector<Curve>& curves, double gamma, int64_t sampleCount) {
    auto handles = handlesOf(curves);
    imageUtilServices->makeRec709Curves(handles.get(), int64_t(curves.size()), gamma, sampleCount);
}

// Source and destination have separate row skips, so their rows may be laid out differently in
// memory, but width, height and channels apply to both.
void ImageUtil::applyExposure(const float* source, int64_t sourceRowSkip, float* destination,
                              int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                              float exposure, float offset) {
    imageUtilServices->applyExposure(source, sourceRowSkip, destination, destinationRowSkip, width, height, channels,
                                     exposure, offset);
}

void ImageUtil::applyLuminanceExposure(const float* source, int64_t sourceRowSkip, float* destination,
                                       int64_t destinationRowSkip, int32_t width, int32_t height,
                                       uint64_t channels, float exposure, float offset) {
    imageUtilServices->applyLuminanceExposure(source, sourceRowSkip, destination, destinationRowSkip, width, height,
                                              channels, exposure, offset);
}

} // namespace hssdk
