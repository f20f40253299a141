/*
 * Implements image layers: named, ordered lists of buffers behind counted handles. Adding a buffer
 * stores a client object and its name in two parallel lists, and the lookups find a position by
 * name and then read the buffer at that position. Names are unique within a layer because
 * addBufferEntry refuses one that is already there. The entries reach callers through a registered
 * table, and failures come back as 0 or null.
 */
#include "helioscribe/image/ImageServices.h"

#include <exception>
#include <string>
#include <vector>

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"

namespace helioscribe::image {

namespace {

using system::CountedRefBlock;

// Entry i of bufferNames names entry i of buffers; both change together.
struct Layer {
    // A null name becomes the empty string. The reserved 20 places only save reallocations; a
    // layer can grow past them.
    explicit Layer(const char* layerName) : name(layerName ? layerName : "") {
        bufferNames.reserve(20);
        buffers.reserve(20);
    }
    std::string name;
    std::vector<std::string> bufferNames;
    std::vector<hssdk::ImageBuffer> buffers;
};

Layer& layerOf(void* handle) { return *static_cast<Layer*>(static_cast<CountedRefBlock*>(handle)->object); }

// The first entry of the name, or -1.
int64_t indexOf(const Layer& layer, const char* name) {
    // An exact, case-sensitive comparison. The name must not be null, so the callers rule that out
    // first.
    for (size_t i = 0; i < layer.bufferNames.size(); ++i)
        if (layer.bufferNames[i] == name) return int64_t(i);
    return -1;
}

bool validIndex(const Layer& layer, int64_t index) { return index >= 0 && index < int64_t(layer.buffers.size()); }

int32_t addBufferEntry(void* layer, void* buffer, const char* name) {
    try {
        // The reference the layer will keep; leaving early gives it back.
        hssdk::ImageBuffer taken(buffer);
        if (!buffer) return 0;
        // Without a name the buffer's own is used, and failing that the empty string. A second
        // buffer that ends up with the empty name is therefore refused as a duplicate.
        if (!name) name = hssdk::imageBufferServices->getName(buffer);
        if (!name) name = "";
        Layer& target = layerOf(layer);
        if (indexOf(target, name) >= 0) return 0;
        target.bufferNames.emplace_back(name);
        try {
            target.buffers.push_back(taken);
        } catch (...) {
            // Takes the name back when the buffer could not be stored; otherwise the lists would
            // differ in length and later names would point at the wrong buffers.
            target.bufferNames.pop_back();
            throw;
        }
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t removeBufferEntry(void* layer, const char* name) {
    if (!name) return 0;
    Layer& target = layerOf(layer);
    int64_t index = indexOf(target, name);
    if (index < 0) return 0;
    // Both lists lose the same position. Later entries move down by one, so after removing index 1
    // the former index 2 is 1.
    target.buffers.erase(target.buffers.begin() + index);
    target.bufferNames.erase(target.bufferNames.begin() + index);
    return 1;
}

// The handle is lent without an added reference; a caller that keeps it longer than the layer does
// needs its own.
void* getBufferEntry(void* layer, int64_t index) {
    const Layer& source = layerOf(layer);
    return validIndex(source, index) ? source.buffers[size_t(index)].handle : nullptr;
}

int32_t setBufferEntry(void* layer, int64_t index, void* buffer) {
    Layer& target = layerOf(layer);
    if (!validIndex(target, index)) return 0;
    // Only the buffer changes: the entry keeps its old name, and findBufferEntry still finds it
    // under that name whatever the new buffer is called.
    target.buffers[size_t(index)] = hssdk::ImageBuffer(buffer);
    return 1;
}

void* findBufferEntry(void* layer, const char* name) {
    if (!name) return nullptr;
    const Layer& source = layerOf(layer);
    int64_t index = indexOf(source, name);
    return index < 0 ? nullptr : source.buffers[size_t(index)].handle;
}

int64_t getBufferCountEntry(void* layer) { return int64_t(layerOf(layer).buffers.size()); }

const char* getNameEntry(void* layer) { return layerOf(layer).name.c_str(); }

void* addRefEntry(void* handle) { return system::addRefCountedHandle(handle); }
void releaseEntry(void* handle) { system::releaseCountedHandle(handle); }

void* createEntry(const char* name) {
    try {
        auto* layer = new Layer(name);
        CountedRefBlock* handle = system::createCountedHandle(layer, system::deleteObject<Layer>);
        // Without a handle nothing else owns the layer, so it is deleted here.
        if (!handle) delete layer;
        return handle;
    } catch (const std::exception&) {
        return nullptr;
    }
}

const hssdk::ImageLayerServices table = {
    addBufferEntry,      removeBufferEntry, getBufferEntry, setBufferEntry, findBufferEntry,
    getBufferCountEntry, getNameEntry,      addRefEntry,    releaseEntry,   createEntry,
};

system::ServiceRegistration registration("hssdk::ImageLayer", const_cast<hssdk::ImageLayerServices*>(&table));

} // namespace

const hssdk::ImageLayerServices& imageLayerServices() { return table; }

} // namespace helioscribe::image
