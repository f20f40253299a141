#pragma once
// A tool frame of the editor around a plug-in's window: a captioned pop-up
// frame owned by the main window (or the window the plug-in names), tied
// to an image document when one is given. Tied to a document, the caption
// reads "<text> (<document title>)" and the frame closes when the document
// closes; the frame's close listener is its own (callback and this frame)
// and goes with the frame's closing or destruction, so no listener
// outlives its frame. GUI thread only.

#include "services/DefaultWindowProxy.h"

#include "tyx/ToolFrameWindow.h"

namespace hssdk {
struct ImageDocServices;
}
class ImageDoc;

class ToolFrameProxy : public DefaultWindowProxy, public tyx::ToolFrameWindow {
    TYX_DISPATCH_CLASS(ToolFrameProxy)
public:
    // The client window becomes the frame's client; the frame's style is
    // the tool frame's with WS_CLIPCHILDREN, its extended style without
    // WS_EX_TOOLWINDOW. With a document and its table the close listener
    // is added at once.
    ToolFrameProxy(tyx::Window* owner, tyx::Window* client, ImageDoc* document, int32_t x, int32_t y,
                   int32_t width, int32_t height, tyx::Module* module, hssdk::WindowEventCallback callback);
    ~ToolFrameProxy() override;

    // The framework's creation, then the frame, sized to its client by
    // now, centred on its owner and kept on the owner monitor's work area.
    bool Create() override;

    // Icon by the client's control id from the frame's module, the
    // document's title in the caption, event 1.
    void SetupWindow() override;
    // Removes the listener, tells the plug-in (event 2, no refusal), then
    // the framework closes the frame.
    void OnFrameClose();
    // The client covers the frame: erased without drawing.
    BOOL OnFrameEraseBackground(HDC);
    // Removes the listener before the plug-in hears the destruction.
    void OnFrameDestroy(WPARAM, LPARAM);

    ImageDoc* GetDocument() const { return document_; }
    bool IsListening() const { return listening_; }

    // What the document's closing calls: WM_CLOSE to the frame.
    static void DocumentClosed(void* document, void* frame);

private:
    void RemoveListener();

    ImageDoc* document_;
    const hssdk::ImageDocServices* table_ = nullptr;
    bool listening_ = false;
};
