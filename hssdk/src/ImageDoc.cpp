/*
 * Forwards document work to a table of service functions reached through one global pointer.
 * Methods that act on a document pass the client's opaque handle as first argument, while
 * openImage and loadImage start from a path and pass none. Bool parameters cross the table as 1 or
 * 0. Callers can get clients through imageDocumentOf, whose default function keeps one client per
 * document handle, so its callers share that object.
 */
#include "hssdk/ImageDoc.h"

#include "hssdk/Exceptions.h"

#include <map>

namespace hssdk {

const ImageDocServices* imageDocServices = nullptr;

namespace {

// Reads the global on each call instead of keeping a copy, so a client made before the table was
// bound uses it once it is there.
const ImageDocServices& table() { return requireService(imageDocServices, "hssdk::ImageDoc"); }

ImageDoc* keptClientOf(void* handle) {
    static std::map<void*, ImageDoc*> clients;
    // operator[] inserts a null pointer for a new handle, and the reference lets the next line
    // fill that slot in place. Two calls with the same handle return the same ImageDoc. The map
    // keeps the pointer, so callers must not delete it.
    ImageDoc*& client = clients[handle];
    if (!client) client = new ImageDoc(handle);
    return client;
}

} // namespace

// A variable holding a function, so another mapping from document to client can be installed by
// assigning to it.
ImageDoc* (*imageDocumentOf)(void* document) = &keptClientOf;

ImageDoc::~ImageDoc() {
    // Makes the same call as endPreview(true). The pointer is tested directly instead of going
    // through table(), so destroying a client with no table bound does nothing.
    if (handle && imageDocServices) imageDocServices->endPreview(handle, 1);
}

void* ImageDoc::openImage(const char* path, bool async, ImageFileCallback callback, void* data) {
    return table().openImage(path, async ? 1 : 0, callback, data);
}
void* ImageDoc::loadImage(const char* path, bool async, ImageFileCallback callback, void* data) {
    return table().loadImage(path, async ? 1 : 0, callback, data);
}
const char* ImageDoc::getPath() { return table().getPath(handle); }
const char* ImageDoc::getTitle() { return table().getTitle(handle); }
const char* ImageDoc::getFormatName() { return table().getFormatName(handle); }
void ImageDoc::getPreviewSize(bool useViewSize, int32_t* size) {
    table().getPreviewSize(handle, useViewSize ? 1 : 0, size);
}
void* ImageDoc::getDisplayBuffer() { return table().getDisplayBuffer(handle); }
// A raw array carries no length and nothing here compares the two, so count must match the number
// of descriptions.
bool ImageDoc::beginPreview(bool useViewSize, uint64_t count, const PreviewBufferDescription* descriptions) {
    return table().beginPreview(handle, useViewSize ? 1 : 0, count, descriptions);
}
void ImageDoc::endPreview(bool keep) { table().endPreview(handle, keep ? 1 : 0); }
void ImageDoc::updatePreview(void* record) { table().updatePreview(handle, record); }
void* ImageDoc::getPreviewBuffer(int64_t index) { return table().getPreviewBuffer(handle, index); }
void* ImageDoc::getImageView() { return table().getImageView(handle); }
uint64_t ImageDoc::getPreviewBufferCount() { return table().getPreviewBufferCount(handle); }
void ImageDoc::setRawPreview(bool raw) { table().setRawPreview(handle, raw ? 1 : 0); }
bool ImageDoc::isRawPreview() { return table().isRawPreview(handle); }
bool ImageDoc::isPreviewActive() { return table().isPreviewActive(handle); }
bool ImageDoc::isBusy() { return table().isBusy(handle); }
void* ImageDoc::getImage() { return table().getImage(handle); }
void* ImageDoc::getImageBuffer() { return table().getImageBuffer(handle); }
int32_t ImageDoc::getWidth() { return table().getWidth(handle); }
int32_t ImageDoc::getHeight() { return table().getHeight(handle); }
uint64_t ImageDoc::getChannelCount() { return table().getChannelCount(handle); }
double ImageDoc::getAspectRatio() { return table().getAspectRatio(handle); }
double ImageDoc::getGamma() { return table().getGamma(handle); }
// The setters for gamma, exposure and offset each take their own redraw flag. To change all three
// with one request to redraw, pass false until the last: the table then receives 0, 0 and 1.
void ImageDoc::setGamma(double gamma, bool redraw) { table().setGamma(handle, gamma, redraw ? 1 : 0); }
double ImageDoc::getExposure() { return table().getExposure(handle); }
void ImageDoc::setExposure(double exposure, bool redraw) { table().setExposure(handle, exposure, redraw ? 1 : 0); }
double ImageDoc::getDefaultExposure() { return table().getDefaultExposure(handle); }
double ImageDoc::getOffset() { return table().getOffset(handle); }
void ImageDoc::setOffset(double offset, bool redraw) { table().setOffset(handle, offset, redraw ? 1 : 0); }
bool ImageDoc::isFloatImage() { return table().isFloatImage(handle); }
bool ImageDoc::hasCurves() { return table().hasCurves(handle); }
uint64_t ImageDoc::getCurveCount() { return table().getCurveCount(handle); }
// The index is signed while getCurveCount returns an unsigned count, so convert one of them before
// comparing.
void* ImageDoc::getCurve(int64_t index) { return table().getCurve(handle, index); }
void ImageDoc::notifyImageChanged() { table().notifyImageChanged(handle); }
void ImageDoc::setBitsPerSample(int64_t bits, bool undoable, bool showProgress) {
    table().setBitsPerSample(handle, bits, undoable ? 1 : 0, showProgress ? 1 : 0);
}
void ImageDoc::addCloseListener(DocumentCloseCallback callback, void* data) {
    table().addCloseListener(handle, callback, data);
}
// Takes no data pointer, so two registrations of one callback with different data can't be told
// apart by this call.
void ImageDoc::removeCloseListener(DocumentCloseCallback callback) { table().removeCloseListener(handle, callback); }
bool ImageDoc::saveImage(bool async, ImageFileCallback callback, void* data) {
    return table().saveImage(handle, async ? 1 : 0, callback, data);
}
bool ImageDoc::saveImageAs(const char* path, const char* format, int32_t flags, bool async,
                           ImageFileCallback callback, void* data) {
    return table().saveImageAs(handle, path, format, flags, async ? 1 : 0, callback, data);
}
int32_t ImageDoc::getPhotometric() { return table().getPhotometric(handle); }
void* ImageDoc::getDirectory1() { return table().getDirectory1(handle); }
void* ImageDoc::getDirectory2() { return table().getDirectory2(handle); }
void* ImageDoc::getDirectory3() { return table().getDirectory3(handle); }
void* ImageDoc::pushUndoState(const char* name) { return table().pushUndoState(handle, name); }
bool ImageDoc::startBackup() { return table().startBackup(handle); }

} // namespace hssdk
