#pragma once
// The editor's open image documents ("hssdk::ImageDoc"). A client stands for
// one document of the editor and holds no reference to it; destroying the
// client ends a preview it left running. Only the editor registers the
// table; it is bound with the image group.
//
// Texts the table returns belong to the document and stay valid until it
// changes them; image, buffer, directory and curve handles are lent without
// a reference. No exception leaves an entry; the client members forward
// and throw ServiceException when the table is not bound.

#include <cstdint>

#include "hssdk/PlugIn.h"

namespace hssdk {

class Window;

// What an open, load or save calls on the GUI thread once it ended:
// cancelled 1 when it did not complete (it failed or was cancelled), failed
// 1 when it failed (the editor has told the user why); both 0 when it
// completed.
using ImageFileCallback = void (*)(void* data, int64_t failed, int64_t cancelled);
// What a close listener hears: the document closes.
using DocumentCloseCallback = void (*)(void* document, void* data);

// One buffer a preview asks for beside the source (beginPreview).
struct PreviewBufferDescription {
    int32_t width;
    int32_t height;
    uint64_t photometric;
    uint64_t channels;
    uint64_t bitsPerSample;
    uint64_t sampleFormat;
    const char* name;
};

// The editor's document table, 47 entries in slot order; entry 38 is null.
struct ImageDocServices {
    void* (*openImage)(const char* path, int32_t async, ImageFileCallback callback, void* data);
    void* (*loadImage)(const char* path, int32_t async, ImageFileCallback callback, void* data);
    const char* (*getPath)(void* document);
    const char* (*getTitle)(void* document);
    const char* (*getFormatName)(void* document);
    // size[0] width, size[1] height; useViewSize 1: the view's fitted size.
    void (*getPreviewSize)(void* document, int32_t useViewSize, int32_t* size);
    void* (*getDisplayBuffer)(void* document);
    bool (*beginPreview)(void* document, int32_t useViewSize, uint64_t count,
                         const PreviewBufferDescription* descriptions);
    // keep nonzero: the preview's result stays in the document.
    void (*endPreview)(void* document, int32_t keep);
    // record: the region job of the preview's pipeline, or null for the
    // whole image.
    void (*updatePreview)(void* document, void* record);
    void* (*getPreviewBuffer)(void* document, int64_t index);
    void* (*getImageView)(void* document);
    uint64_t (*getPreviewBufferCount)(void* document);
    void (*setRawPreview)(void* document, int32_t raw);
    bool (*isRawPreview)(void* document);
    bool (*isPreviewActive)(void* document);
    bool (*isBusy)(void* document);
    void* (*getImage)(void* document);
    void* (*getImageBuffer)(void* document);
    int32_t (*getWidth)(void* document);
    int32_t (*getHeight)(void* document);
    uint64_t (*getChannelCount)(void* document);
    double (*getAspectRatio)(void* document);
    double (*getGamma)(void* document);
    void (*setGamma)(void* document, double gamma, int32_t redraw);
    double (*getExposure)(void* document);
    void (*setExposure)(void* document, double exposure, int32_t redraw);
    double (*getDefaultExposure)(void* document);
    double (*getOffset)(void* document);
    void (*setOffset)(void* document, double offset, int32_t redraw);
    bool (*isFloatImage)(void* document);
    bool (*hasCurves)(void* document);
    uint64_t (*getCurveCount)(void* document);
    void* (*getCurve)(void* document, int64_t index);
    void (*notifyImageChanged)(void* document);
    void (*setBitsPerSample)(void* document, int64_t bits, int32_t undoable, int32_t showProgress);
    void (*addCloseListener)(void* document, DocumentCloseCallback callback, void* data);
    void (*removeCloseListener)(void* document, DocumentCloseCallback callback);
    void (*reserved38)();
    bool (*saveImage)(void* document, int32_t async, ImageFileCallback callback, void* data);
    bool (*saveImageAs)(void* document, const char* path, const char* format, int32_t flags, int32_t async,
                        ImageFileCallback callback, void* data);
    int32_t (*getPhotometric)(void* document);
    void* (*getDirectory1)(void* document);
    void* (*getDirectory2)(void* document);
    void* (*getDirectory3)(void* document);
    // Null when no undo state could be saved: the caller must not write.
    void* (*pushUndoState)(void* document, const char* name);
    bool (*startBackup)(void* document);
};

extern const ImageDocServices* imageDocServices;

class ImageDoc;

// How the command plug-ins' table turns a document handle into the client
// (null for null is the caller's): without the GUI half one client per
// handle kept for the DLL's life (it holds nothing but the handle); the GUI
// half installs ImageDoc::getImageDocument, whose client goes when its
// document closes.
extern ImageDoc* (*imageDocumentOf)(void* document);

class ImageDoc : public Object {
public:
    explicit ImageDoc(void* document) { handle = document; }
    // Ends a running preview, keeping its result.
    ~ImageDoc() override;

    ImageDoc(const ImageDoc&) = delete;
    ImageDoc& operator=(const ImageDoc&) = delete;

    // --- The GUI half (hssdk_gui), GUI thread only ------------------------------------
    // The one client of the document: registered with ObjectUtil and
    // deleted when the document closes, so a later call after the close
    // makes a new one. Null for null or when memory runs out; failures are
    // printed through the application's output.
    static ImageDoc* getImageDocument(void* document);
    // The document's image view as a registered window client, or null.
    Window* getPreviewView();

    // --- Forwarders (the table, this document first) ------------------------------------
    // The document's handle (wrap it with getImageDocument), or null.
    static void* openImage(const char* path, bool async, ImageFileCallback callback, void* data);
    static void* loadImage(const char* path, bool async, ImageFileCallback callback, void* data);
    const char* getPath();
    const char* getTitle();
    const char* getFormatName();
    // {width, height}.
    void getPreviewSize(bool useViewSize, int32_t* size);
    void* getDisplayBuffer();
    bool beginPreview(bool useViewSize, uint64_t count, const PreviewBufferDescription* descriptions);
    void endPreview(bool keep);
    void updatePreview(void* record);
    void* getPreviewBuffer(int64_t index);
    void* getImageView();
    uint64_t getPreviewBufferCount();
    void setRawPreview(bool raw);
    bool isRawPreview();
    bool isPreviewActive();
    bool isBusy();
    void* getImage();
    void* getImageBuffer();
    int32_t getWidth();
    int32_t getHeight();
    uint64_t getChannelCount();
    double getAspectRatio();
    double getGamma();
    void setGamma(double gamma, bool redraw);
    double getExposure();
    void setExposure(double exposure, bool redraw);
    double getDefaultExposure();
    double getOffset();
    void setOffset(double offset, bool redraw);
    bool isFloatImage();
    bool hasCurves();
    uint64_t getCurveCount();
    void* getCurve(int64_t index);
    void notifyImageChanged();
    void setBitsPerSample(int64_t bits, bool undoable, bool showProgress);
    void addCloseListener(DocumentCloseCallback callback, void* data);
    void removeCloseListener(DocumentCloseCallback callback);
    bool saveImage(bool async, ImageFileCallback callback, void* data);
    bool saveImageAs(const char* path, const char* format, int32_t flags, bool async, ImageFileCallback callback,
                     void* data);
    int32_t getPhotometric();
    void* getDirectory1();
    void* getDirectory2();
    void* getDirectory3();
    // The image buffer after the undo state was saved; null when it could
    // not be saved.
    void* pushUndoState(const char* name);
    bool startBackup();
};

} // namespace hssdk
