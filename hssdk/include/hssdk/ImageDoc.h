#pragma once
// The editor's open image documents ("hssdk::ImageDoc"). A client stands for
// one document of the editor and holds no reference to it; destroying the
// client ends a preview it left running. Only the editor registers the
// table; it is bound with the image group.

#include <cstdint>

#include "hssdk/PlugIn.h"

namespace hssdk {

// The first entries of the editor's document table, in slot order; the
// table has more, which the editor's GUI services add.
struct ImageDocServices {
    void* (*openImage)(const char* path, int32_t async, void* callback, void* data);
    void* (*loadImage)(const char* path, int32_t async, void* callback, void* data);
    const char* (*getPath)(void* document);
    const char* (*getTitle)(void* document);
    const char* (*getFormatName)(void* document);
    void (*getPreviewSize)(void* document, int32_t useViewSize, int32_t* size);
    void* (*getDisplayBuffer)(void* document);
    bool (*beginPreview)(void* document, int32_t useViewSize, uint64_t count, void* descriptions);
    // keep nonzero: the preview's result stays in the document.
    void (*endPreview)(void* document, int32_t keep);
};

extern const ImageDocServices* imageDocServices;

class ImageDoc : public Object {
public:
    explicit ImageDoc(void* document) { handle = document; }
    // Ends a running preview, keeping its result.
    ~ImageDoc() override;

    ImageDoc(const ImageDoc&) = delete;
    ImageDoc& operator=(const ImageDoc&) = delete;
};

} // namespace hssdk
