/*
 * Runs a plug-in's frame window and ties its life to an image document. The constructor finds the
 * document table by name and adds a close listener; when the document closes, the listener sends
 * the frame WM_CLOSE, which takes the same path as a close by the user. Closing, destruction and
 * the destructor each drop the listener, and the listening flag makes the repeats harmless.
 */
#include "services/ToolFrameProxy.h"

#include "services/ImageDocServices.h"

#include "document/ImageDoc.h"

#include "helioscribe/system/NamingService.h"
#include "hssdk/ImageDoc.h"
#include "tyx/Links.h"

TYX_DISPATCH_TOKEN(ToolFrameProxy)

void* ToolFrameProxy::CastTo(tyx::ClassToken token) {
    if (token == ClassToken()) return this;
    if (void* proxy = CastProxy(token)) return proxy;
    return tyx::ToolFrameWindow::CastTo(token);
}

void ToolFrameProxy::RegisterEvents() {
    // The links name member functions and no particular frame, so one static set serves every
    // frame and stays valid while its addresses are registered.
    static tyx::LinkVoid<ToolFrameProxy> close(&ToolFrameProxy::OnFrameClose);
    static tyx::LinkEraseBkgnd<ToolFrameProxy> erase(&ToolFrameProxy::OnFrameEraseBackground);
    static tyx::LinkParam<ToolFrameProxy> destroy(&ToolFrameProxy::OnFrameDestroy);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_DESTROY, &destroy);
    RegisterProxyEvents();
    tyx::ToolFrameWindow::RegisterEvents();
}

ToolFrameProxy::ToolFrameProxy(tyx::Window* owner, tyx::Window* client, ImageDoc* document, int32_t x, int32_t y,
                               int32_t width, int32_t height, tyx::Module* module, hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback),
      tyx::ToolFrameWindow(owner, "", client, true, 0, 0, x, y, width, height, module),
      document_(document) {
    Attributes().exStyle &= ~DWORD(WS_EX_TOOLWINDOW);
    Attributes().style |= WS_CLIPCHILDREN;
    SetWindow(this);
    if (!document_) return;
    table_ = static_cast<const hssdk::ImageDocServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::ImageDoc"));
    // A table without the listener call is treated as no table at all, so the caption gets no
    // document title either.
    if (!table_ || !table_->addCloseListener) {
        table_ = nullptr;
        return;
    }
    // The callback and this pointer together identify the listener. DocumentClosed casts the
    // pointer straight back to ToolFrameProxy, and removal must pass the same pair.
    table_->addCloseListener(document_, &ToolFrameProxy::DocumentClosed, this);
    listening_ = true;
}

ToolFrameProxy::~ToolFrameProxy() { RemoveListener(); }

bool ToolFrameProxy::Create() {
    // A second call succeeds at once and leaves the frame where it is.
    if (tyx::Window::GetHandle()) return true;
    if (!tyx::ToolFrameWindow::Create()) return false;
    tyx::Window* owner = GetParent();
    CenterOnOwner(owner ? owner->tyx::Window::GetHandle() : nullptr);
    return true;
}

void ToolFrameProxy::SetupWindow() {
    tyx::Window* client = GetClient();
    const int icon = client ? client->Attributes().id : 0;
    tyx::ToolFrameWindow::SetupWindow();
    HWND hwnd = tyx::Window::GetHandle();
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_SYSMENU);
    if (icon) SetIcon(MAKEINTRESOURCEW(icon), GetModule());
    if (document_ && table_) {
        const char* own = GetText();
        const char* title = table_->getTitle(document_);
        // A text of "Layers" and a title of "scan.tif" give "Layers (scan.tif)"; a null on either
        // side counts as empty.
        const std::string caption = std::string(own ? own : "") + " (" + (title ? title : "") + ")";
        SetText(caption.c_str());
    }
    CallPlugIn(hssdk::kEventCreated, 0, true);
}

void ToolFrameProxy::OnFrameClose() {
    // Comes before the plug-in is told, so that a document closed during the event does not send
    // this frame a second WM_CLOSE.
    RemoveListener();
    CallPlugIn(hssdk::kEventClose, 0, true);
    tyx::Window::OnClose();
}

BOOL ToolFrameProxy::OnFrameEraseBackground(HDC) { return TRUE; }

void ToolFrameProxy::OnFrameDestroy(WPARAM wParam, LPARAM lParam) {
    RemoveListener();
    DefaultWindowProxy::OnDestroy(wParam, lParam);
}

void ToolFrameProxy::RemoveListener() {
    if (!listening_) return;
    // Cleared before the list is touched, so a nested call returns at once.
    listening_ = false;
    // Exactly this frame's listener: other frames over the document share
    // the callback.
    if (DocCloseView* view = DocCloseView::Of(document_)) view->RemoveListener(&ToolFrameProxy::DocumentClosed, this);
}

void ToolFrameProxy::DocumentClosed(void*, void* frame) {
    auto* proxy = static_cast<ToolFrameProxy*>(frame);
    // The document's list is emptied after this call.
    proxy->listening_ = false;
    // From here on no method of the frame reaches the closing document.
    proxy->document_ = nullptr;
    HWND hwnd = proxy->tyx::Window::GetHandle();
    // Sent, not posted: the frame handles its close before the document's closing goes on. Without
    // a window there is nothing to close.
    if (hwnd) SendMessageW(hwnd, WM_CLOSE, 0, 0);
}
