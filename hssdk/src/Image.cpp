/*
 * Implements images and their layers as clients over counted handles. A client owns one reference
 * while its handle is not null: adopt takes it for a newly created handle, the handle constructors
 * take it for an existing one, and assignment swaps it through assignCountedHandle. Lookups by
 * index or name wrap the handle they get in a new client, so a null answer becomes an empty client
 * that the caller can test.
 */
#include "hssdk/Image.h"

#include "hssdk/Exceptions.h"

#include <new>

#include "CountedClient.h"

namespace hssdk {

const ImageServices* imageServices = nullptr;
const ImageLayerServices* imageLayerServices = nullptr;

namespace {

const ImageLayerServices& layers() { return requireService(imageLayerServices, "hssdk::ImageLayer"); }
const ImageServices& images() { return requireService(imageServices, "hssdk::Image"); }

// Takes the first reference to a handle that create just made.
template <typename Table>
void* adopt(const Table& table, void* created) {
    // Null from create is treated as exhausted memory, so a default or named layer never ends up
    // empty.
    if (!created) throw std::bad_alloc();
    return table.addRef(created);
}

} // namespace

// --- ImageLayer -----------------------------------------------------------------

ImageLayer::ImageLayer() { handle = adopt(layers(), layers().create(nullptr)); }

ImageLayer::ImageLayer(const std::string& name) { handle = adopt(layers(), layers().create(name.c_str())); }

ImageLayer::ImageLayer(void* layerHandle) {
    if (layerHandle) handle = layers().addRef(layerHandle);
}

// Goes through the handle constructor, so copying an empty layer gives an empty layer without a
// table call.
ImageLayer::ImageLayer(const ImageLayer& other) : ImageLayer(other.handle) {}

ImageLayer& ImageLayer::operator=(const ImageLayer& other) {
    if (this == &other) return *this;
    // layers() runs before the handles are looked at, so the table is needed even when both
    // clients are empty.
    assignCountedHandle(layers(), handle, other.handle);
    return *this;
}

// An empty client may outlive the table; only a held handle is given back.
ImageLayer::~ImageLayer() {
    if (handle && imageLayerServices) imageLayerServices->release(handle);
}

bool ImageLayer::addBuffer(const ImageBuffer& buffer, const char* name) {
    return layers().addBuffer(handle, buffer.handle, name) != 0;
}

bool ImageLayer::removeBuffer(const std::string& name) { return layers().removeBuffer(handle, name.c_str()) != 0; }

// The returned client takes its own reference, apart from the one the layer holds.
ImageBuffer ImageLayer::getBuffer(int64_t index) const { return ImageBuffer(layers().getBuffer(handle, index)); }

bool ImageLayer::setBuffer(int64_t index, const ImageBuffer& buffer) {
    return layers().setBuffer(handle, index, buffer.handle) != 0;
}

ImageBuffer ImageLayer::findBuffer(const std::string& name) const {
    return ImageBuffer(layers().findBuffer(handle, name.c_str()));
}

int64_t ImageLayer::getBufferCount() const { return layers().getBufferCount(handle); }

std::string ImageLayer::getName() const { return layers().getName(handle); }

// --- Image ----------------------------------------------------------------------

// Callers make images also where no core is loaded (the table is then
// missing): such an image is an empty client.
Image::Image() {
    // Tests the pointer instead of calling images(), which is for calls that can't do without the
    // table.
    if (imageServices) handle = adopt(*imageServices, imageServices->create());
}

Image::Image(void* imageHandle) {
    if (imageHandle) handle = images().addRef(imageHandle);
}

Image::Image(const Image& other) : Image(other.handle) {}

Image& Image::operator=(const Image& other) {
    if (this == &other) return *this;
    // As with layers, assigning between two different clients needs the table, even if both are
    // empty.
    assignCountedHandle(images(), handle, other.handle);
    return *this;
}

Image::~Image() {
    // With the table gone there is nothing to release through, and the handle is dropped.
    if (handle && imageServices) imageServices->release(handle);
}

bool Image::addLayer(const ImageLayer& layer) { return images().addLayer(handle, layer.handle) != 0; }

bool Image::removeLayer(const std::string& name) { return images().removeLayer(handle, name.c_str()) != 0; }

ImageLayer Image::getLayer(int64_t index) const { return ImageLayer(images().getLayer(handle, index)); }

ImageLayer Image::findLayer(const std::string& name) const {
    return ImageLayer(images().findLayer(handle, name.c_str()));
}

int64_t Image::getLayerCount() const { return images().getLayerCount(handle); }

} // namespace hssdk
