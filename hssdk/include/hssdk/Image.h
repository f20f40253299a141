#pragma once
// Images as the core plug-in and the plug-ins exchange them: an image is an
// ordered list of named layers, a layer an ordered list of named image
// buffers. Both live in the core plug-in behind counted handles and are
// reached through the tables "hssdk::Image" and "hssdk::ImageLayer".
//
// Ownership: an image holds one reference to each of its layers, a layer one
// to each of its buffers, and a client one to its handle, so one layer may
// belong to several images and one buffer to several layers; each dies with
// its last holder. Handles that lookups answer (getLayer, findLayer,
// getBuffer, findBuffer) are borrowed: valid while their holder keeps them.
// Names are exact, case-sensitive byte strings and unique within their
// image or layer; adding a second one of a name is refused.
//
// Threads: counts are atomic, so handles may be shared and released on any
// thread; changes to one image's layers or one layer's buffers must be made
// by one thread at a time.

#include <cstdint>
#include <string>

#include "hssdk/ImageBuffer.h"
#include "hssdk/PlugIn.h"

namespace hssdk {

// "hssdk::Image", in slot order. Image handles must not be null, except for
// addRef and release.
struct ImageServices {
    // 1 when the layer was appended (the image takes a reference); 0 for a
    // null layer or a name the image already has.
    int32_t (*addLayer)(void* image, void* layer);
    // 1 when the first layer of the name was removed; 0 for null or no match.
    int32_t (*removeLayer)(void* image, const char* name);
    // Borrowed; null outside 0 to count - 1.
    void* (*getLayer)(void* image, int64_t index);
    // Borrowed first layer of the name; null for null or no match.
    void* (*findLayer)(void* image, const char* name);
    int64_t (*getLayerCount)(void* image);
    void* (*addRef)(void* handle);
    void (*release)(void* handle);
    // A new empty image with count 0 (take it with addRef); null when memory
    // is exhausted.
    void* (*create)();
};

// "hssdk::ImageLayer", in slot order. Layer handles must not be null,
// except for addRef and release.
struct ImageLayerServices {
    // 1 when the buffer was appended under the name (null: the buffer's own
    // name) and the layer took a reference; 0 for a null buffer or a name
    // the layer already has.
    int32_t (*addBuffer)(void* layer, void* buffer, const char* name);
    // 1 when the first entry of the name was removed; 0 for null or no match.
    int32_t (*removeBuffer)(void* layer, const char* name);
    // Borrowed; null outside 0 to count - 1 and for an emptied entry.
    void* (*getBuffer)(void* layer, int64_t index);
    // Replaces the buffer of an entry, keeping its name (null empties it);
    // 0 for an index outside 0 to count - 1.
    int32_t (*setBuffer)(void* layer, int64_t index, void* buffer);
    // Borrowed buffer of the first entry of the name; null for null or no match.
    void* (*findBuffer)(void* layer, const char* name);
    int64_t (*getBufferCount)(void* layer);
    // Owned by the layer; "" for a layer created without a name.
    const char* (*getName)(void* layer);
    void* (*addRef)(void* handle);
    void (*release)(void* handle);
    // A new empty layer with count 0; null when memory is exhausted.
    void* (*create)(const char* name);
};

// Bound by bindImageServices; null while the tables are not registered.
extern const ImageServices* imageServices;
extern const ImageLayerServices* imageLayerServices;

// Owns one reference to a layer handle (null when empty); copies share it.
// Constructors that create throw ServiceException when the table is not
// bound and std::bad_alloc when the core cannot make the layer.
class ImageLayer : public Object {
public:
    // A new layer named "".
    ImageLayer();
    explicit ImageLayer(const std::string& name);
    // Takes a reference to the handle (null gives an empty client).
    explicit ImageLayer(void* layerHandle);
    ImageLayer(const ImageLayer& other);
    ImageLayer& operator=(const ImageLayer& other);
    ~ImageLayer() override;

    // False when the buffer is empty or the name is taken; a null name
    // means the buffer's own name.
    bool addBuffer(const ImageBuffer& buffer, const char* name = nullptr);
    bool removeBuffer(const std::string& name);
    // The buffer as a client of its own (empty when there is none).
    ImageBuffer getBuffer(int64_t index) const;
    bool setBuffer(int64_t index, const ImageBuffer& buffer);
    ImageBuffer findBuffer(const std::string& name) const;
    int64_t getBufferCount() const;
    std::string getName() const;
};

// Owns one reference to an image handle (null when empty); copies share it.
class Image : public Object {
public:
    // A new empty image; an empty client when the table is not bound, and
    // std::bad_alloc when the core cannot make the image.
    Image();
    // Takes a reference to the handle (null gives an empty client).
    explicit Image(void* imageHandle);
    Image(const Image& other);
    Image& operator=(const Image& other);
    ~Image() override;

    // False when the layer is empty or its name is taken.
    bool addLayer(const ImageLayer& layer);
    bool removeLayer(const std::string& name);
    // The layer as a client of its own (empty when there is none).
    ImageLayer getLayer(int64_t index) const;
    ImageLayer findLayer(const std::string& name) const;
    int64_t getLayerCount() const;
};

} // namespace hssdk
