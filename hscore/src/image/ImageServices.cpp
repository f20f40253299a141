/*
 * Implements images as ordered lists of layers behind counted handles. Unlike a layer, which
 * stores the names of its buffers, an image stores no names: each search asks the layer table for
 * the name of one layer after another. That table must therefore be bound before layers are added,
 * found or removed by name. The entries reach callers through a registered table.
 */
#include "helioscribe/image/ImageServices.h"

#include <cstring>
#include <exception>
#include <vector>

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"

namespace helioscribe::image {

namespace {

using system::CountedRefBlock;

struct Image {
    // Room for 20 layers up front is no limit; the vector grows when more are added.
    Image() { layers.reserve(20); }
    std::vector<hssdk::ImageLayer> layers;
};

Image& imageOf(void* handle) { return *static_cast<Image*>(static_cast<CountedRefBlock*>(handle)->object); }

const char* layerName(void* layer) { return hssdk::imageLayerServices->getName(layer); }

// The first layer of the name, or -1.
int64_t indexOf(const Image& image, const char* name) {
    // strcmp needs two non-null strings, so the callers check the wanted name first.
    for (size_t i = 0; i < image.layers.size(); ++i)
        if (std::strcmp(layerName(image.layers[i].handle), name) == 0) return int64_t(i);
    return -1;
}

int32_t addLayerEntry(void* image, void* layer) {
    try {
        // The reference the image will keep; leaving early gives it back.
        hssdk::ImageLayer taken(layer);
        if (!layer) return 0;
        Image& target = imageOf(image);
        // Keeps names unique within the image, so finding or removing by name has a single match.
        // Adding the same layer twice fails here too.
        if (indexOf(target, layerName(layer)) >= 0) return 0;
        target.layers.push_back(taken);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t removeLayerEntry(void* image, const char* name) {
    if (!name) return 0;
    Image& target = imageOf(image);
    int64_t index = indexOf(target, name);
    if (index < 0) return 0;
    // Erasing destroys the stored client object and moves later layers down, so indexes a caller
    // remembered past this one no longer fit.
    target.layers.erase(target.layers.begin() + index);
    return 1;
}

void* getLayerEntry(void* image, int64_t index) {
    const Image& source = imageOf(image);
    if (index < 0 || index >= int64_t(source.layers.size())) return nullptr;
    // Lent to the caller without an added reference.
    return source.layers[size_t(index)].handle;
}

void* findLayerEntry(void* image, const char* name) {
    if (!name) return nullptr;
    Image& source = imageOf(image);
    int64_t index = indexOf(source, name);
    return index < 0 ? nullptr : source.layers[size_t(index)].handle;
}

int64_t getLayerCountEntry(void* image) { return int64_t(imageOf(image).layers.size()); }

void* addRefEntry(void* handle) { return system::addRefCountedHandle(handle); }
void releaseEntry(void* handle) { system::releaseCountedHandle(handle); }

void* createEntry() {
    try {
        auto* image = new Image();
        CountedRefBlock* handle = system::createCountedHandle(image, system::deleteObject<Image>);
        // The image still belongs to this function when no handle was made.
        if (!handle) delete image;
        return handle;
    } catch (const std::exception&) {
        return nullptr;
    }
}

const hssdk::ImageServices table = {
    addLayerEntry, removeLayerEntry, getLayerEntry, findLayerEntry,
    getLayerCountEntry, addRefEntry, releaseEntry, createEntry,
};

system::ServiceRegistration registration("hssdk::Image", const_cast<hssdk::ImageServices*>(&table));

} // namespace

const hssdk::ImageServices& imageServices() { return table; }

} // namespace helioscribe::image
