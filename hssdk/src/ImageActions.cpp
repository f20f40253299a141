/*
 * Implements the image load and save actions, with the forwarding to their service tables written
 * once in ActionClient. The boundTable and tableName overloads tell that template which global
 * pointer and name belong to its table type. A derived constructor calls create and passes the
 * result to the base, which takes a reference that the destructor gives back. In between, execute
 * runs the action and the queries ask the same handle about it.
 */
#include "hssdk/ImageActions.h"

#include "hssdk/Curve.h"
#include "hssdk/Exceptions.h"
#include "hssdk/Image.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageSaveOptions.h"

#include <new>

namespace hssdk {

const ImageLoadActionServices* imageLoadActionServices = nullptr;
const ImageSaveActionServices* imageSaveActionServices = nullptr;

namespace {

// The unnamed parameter only selects the overload: callers pass a null pointer of the table's
// type, and it is never read.
const ImageLoadActionServices* boundTable(const ImageLoadActionServices*) { return imageLoadActionServices; }
const ImageSaveActionServices* boundTable(const ImageSaveActionServices*) { return imageSaveActionServices; }
const char* tableName(const ImageLoadActionServices*) { return "hssdk::ImageLoadAction"; }
const char* tableName(const ImageSaveActionServices*) { return "hssdk::ImageSaveAction"; }

} // namespace

template <typename Base, typename Table>
const Table& ActionClient<Base, Table>::table() {
    return requireService(boundTable(static_cast<const Table*>(nullptr)), tableName(static_cast<const Table*>(nullptr)));
}

template <typename Base, typename Table>
ActionClient<Base, Table>::ActionClient(void* created) {
    // Throwing here means the object was never constructed, so the destructor doesn't run for a
    // null created handle. That is why the destructor releases without testing the handle.
    if (!created) throw std::bad_alloc();
    handle = table().addRef(created);
}

template <typename Base, typename Table>
ActionClient<Base, Table>::~ActionClient() {
    // Asks boundTable and not table(), so an action that outlives its table is dropped without a
    // release.
    if (const Table* bound = boundTable(static_cast<const Table*>(nullptr))) bound->release(handle);
}

template <typename Base, typename Table>
void ActionClient<Base, Table>::execute() {
    table().execute(handle);
}
template <typename Base, typename Table>
bool ActionClient<Base, Table>::isCancelled() {
    return table().isCancelled(handle) != 0;
}
template <typename Base, typename Table>
bool ActionClient<Base, Table>::isFailed() {
    return table().isFailed(handle) != 0;
}
template <typename Base, typename Table>
const char* ActionClient<Base, Table>::getText() {
    return table().getText(handle);
}
template <typename Base, typename Table>
const char* ActionClient<Base, Table>::getErrorMessage() {
    return table().getErrorMessage(handle);
}
template <typename Base, typename Table>
int64_t ActionClient<Base, Table>::getErrorCode() {
    return int64_t(table().getErrorCode(handle));
}

// The members are defined only in this file; other files link against these two instantiations.
template class ActionClient<ImageDocAction, ImageLoadActionServices>;
template class ActionClient<ImageAction, ImageSaveActionServices>;

ImageLoadAction::ImageLoadAction(const char* fileName, void* context, void* progress)
    : ActionClient(table().create(fileName, context, progress)) {}

ImageDocState ImageLoadAction::getDocState() { return ImageDocState(table().getDocState(handle)); }
FileStamp ImageLoadAction::getFileStamp() { return table().getFileStamp(handle); }
const char* ImageLoadAction::getName() { return "image load action"; }
const char* ImageLoadAction::getUndoName() { return ""; }

namespace {

// The handles of the three curves, or null for no curves.
struct CurveHandles {
    // A non-null pointer must lead to at least three curves, as three handles are read. An empty
    // curve contributes a null handle.
    explicit CurveHandles(const Curve* curves) {
        if (curves)
            for (int c = 0; c < 3; ++c) handles[c] = curves[c].handle;
    }
    void* handles[3] = {};
};

} // namespace

// The CurveHandles temporary lives until the base initializer ends, so its array is valid during
// create and gone afterwards. Without curves, create gets a null array and not three null handles.
ImageSaveAction::ImageSaveAction(const Image& image, const Curve* curves, void* file, const char* fileName,
                                 const char* fileType, const ImageSaveOptions& options, void* context,
                                 void* context2, void* progress, const char* software)
    : ActionClient(table().create(image.handle, curves ? CurveHandles(curves).handles : nullptr, file, fileName,
                                  fileType, options.handle, context, context2, progress, software)) {}

FileStamp ImageSaveAction::getFileStamp() { return table().getFileStamp(handle); }

} // namespace hssdk
