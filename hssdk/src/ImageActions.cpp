#include "hssdk/ImageActions.h"

#include "hssdk/Curve.h"
#include "hssdk/Exceptions.h"
#include "hssdk/Image.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"

#include <new>

namespace hssdk {

const ImageLoadActionServices* imageLoadActionServices = nullptr;
const ImageSaveActionServices* imageSaveActionServices = nullptr;

void bindImageActionServices() {
    imageLoadActionServices = static_cast<const ImageLoadActionServices*>(lookupServices("hssdk::ImageLoadAction"));
    imageSaveActionServices = static_cast<const ImageSaveActionServices*>(lookupServices("hssdk::ImageSaveAction"));
}

namespace {

const ImageLoadActionServices& loads() { return requireService(imageLoadActionServices, "hssdk::ImageLoadAction"); }
const ImageSaveActionServices& saves() { return requireService(imageSaveActionServices, "hssdk::ImageSaveAction"); }

// The first reference of a new action.
template <typename Table>
void* take(const Table& table, void* created) {
    if (!created) throw std::bad_alloc();
    return table.addRef(created);
}

} // namespace

ImageLoadAction::ImageLoadAction(const char* fileName, void* context, void* progress) {
    handle = take(loads(), loads().create(fileName, context, progress));
}

ImageLoadAction::~ImageLoadAction() {
    if (imageLoadActionServices) imageLoadActionServices->release(handle);
}

void ImageLoadAction::execute() { loads().execute(handle); }
bool ImageLoadAction::isCancelled() { return loads().isCancelled(handle) != 0; }
bool ImageLoadAction::isFailed() { return loads().isFailed(handle) != 0; }
const char* ImageLoadAction::getText() { return loads().getText(handle); }
const char* ImageLoadAction::getErrorMessage() { return loads().getErrorMessage(handle); }
int64_t ImageLoadAction::getErrorCode() { return int64_t(loads().getErrorCode(handle)); }
ImageDocState ImageLoadAction::getDocState() { return ImageDocState(loads().getDocState(handle)); }
const char* ImageLoadAction::getName() { return "image load action"; }
const char* ImageLoadAction::getUndoName() { return ""; }

ImageSaveAction::ImageSaveAction(const Image& image, const Curve* curves, void* file, const char* fileName,
                                 const char* fileType, const ImageSaveOptions& options, void* context,
                                 void* context2, void* progress, const char* software) {
    void* curveHandles[3] = {};
    if (curves)
        for (int c = 0; c < 3; ++c) curveHandles[c] = curves[c].handle;
    handle = take(saves(), saves().create(image.handle, curves ? curveHandles : nullptr, file, fileName, fileType,
                                          options.handle, context, context2, progress, software));
}

ImageSaveAction::~ImageSaveAction() {
    if (imageSaveActionServices) imageSaveActionServices->release(handle);
}

void ImageSaveAction::execute() { saves().execute(handle); }
bool ImageSaveAction::isCancelled() { return saves().isCancelled(handle) != 0; }
bool ImageSaveAction::isFailed() { return saves().isFailed(handle) != 0; }
const char* ImageSaveAction::getText() { return saves().getText(handle); }
const char* ImageSaveAction::getErrorMessage() { return saves().getErrorMessage(handle); }
int64_t ImageSaveAction::getErrorCode() { return int64_t(saves().getErrorCode(handle)); }

} // namespace hssdk
