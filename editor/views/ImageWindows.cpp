// The image frame and view as the template "ImageTemplate" makes them: an
// MDI child of the main view and a window view of the image document. The
// view shows the document's display buffer at its own size from the top
// left and answers the document's hints.

#include "document/ImageDoc.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"

#include "app/AppFrameMessage.h"

#include "hssdk/DisplayBufferUtil.h"
#include "tyx/Dc.h"
#include "tyx/Links.h"

#include <algorithm>

TYX_DISPATCH_TOKEN(ImageFrame)

void* ImageFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : MDIChild::CastTo(token); }
void ImageFrame::RegisterEvents() { MDIChild::RegisterEvents(); }
ImageFrame::ImageFrame(tyx::Window* mdiClient, const char* title, tyx::Window* view, bool sizeToClient, DWORD style,
                       DWORD exStyle, int x, int y, int width, int height)
    : MDIChild(mdiClient, title, view, sizeToClient, style, exStyle, x, y, width, height) {}
ImageFrame::~ImageFrame() = default;

TYX_DISPATCH_TOKEN(ImageView)

void* ImageView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : WindowView::CastTo(token); }

void ImageView::RegisterEvents() {
    // The link is static because AddLink is given its address, which must stay valid after this
    // function returns. Codes strictly between DocumentClosed and ImageChanged get no link, so
    // they never reach OnDocumentHint through it.
    static tyx::LinkTyxNotifyView<ImageView> hint(&ImageView::OnDocumentHint);
    // One key per hint: the framework looks a ranged key up only while the
    // ranges before it match.
    for (UINT code = ImageDocHint::ImageOpened; code <= ImageDocHint::QueryVisibleRect; ++code)
        if (code <= ImageDocHint::DocumentClosed || code >= ImageDocHint::ImageChanged)
            AddLink(tyx::EventKey(tyx::Document::kViewMessage, code, code, 0), &hint);
    WindowView::RegisterEvents();
}

ImageView::ImageView(tyx::Document* document, tyx::Window* parent) : WindowView(document, parent) {
    Attributes().style |= WS_VISIBLE;
}

ImageView::~ImageView() = default;

namespace {

// A missing handle or service table gives 0 by 0. The callers lean on that: fitFrame then leaves
// the frame alone, and Paint fills the whole update area with the background colour.
SIZE bufferSize(const hssdk::ImageBuffer& buffer) {
    if (!buffer.handle || !hssdk::imageBufferServices) return SIZE{0, 0};
    return SIZE{hssdk::imageBufferServices->getWidth(buffer.handle), hssdk::imageBufferServices->getHeight(buffer.handle)};
}

// The frame sized so that its client holds the image, within the MDI
// client's area.
void fitFrame(HWND view, SIZE image) {
    // The walk goes two parents up, from view to frame to MDI client. If either is absent, or the
    // image has no area, the frame keeps its size.
    HWND frame = GetParent(view);
    HWND client = frame ? GetParent(frame) : nullptr;
    if (!client || image.cx <= 0 || image.cy <= 0) return;
    RECT area{}, frameRect{}, viewRect{};
    GetClientRect(client, &area);
    GetWindowRect(frame, &frameRect);
    GetClientRect(view, &viewRect);
    // The frame's outer width less the view's client width is what borders and the like take up,
    // and it is added to the image width. With a frame 316 wide around a view of 300, an image of
    // 640 asks for 656; in an MDI client 600 wide the result is 600.
    const int width = std::min<int>(image.cx + (frameRect.right - frameRect.left) - viewRect.right, area.right);
    const int height = std::min<int>(image.cy + (frameRect.bottom - frameRect.top) - viewRect.bottom, area.bottom);
    // SWP_NOMOVE makes the two zeros before the size meaningless: only the size changes, and the
    // frame keeps its place, its order and its activation state.
    SetWindowPos(frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// The return value is the answer to the hint: 1 when it was dealt with, 0 when a query has nothing
// to give or the code is unknown. RunAction instead passes on what the root window returned.
UINT ImageView::OnDocumentHint(UINT code, LPARAM hint) {
    auto* document = tyx::DispatchCast::To<ImageDoc>(GetDocument());
    HWND window = GetHandle();
    switch (code) {
        case ImageDocHint::ImageOpened:
        case ImageDocHint::ImageChanged: {
            hssdk::ImageBuffer* given = nullptr;
            // The two codes carry different things in hint: ImageOpened the buffer itself,
            // ImageChanged a record that points to one and may be absent. Without a buffer the
            // view keeps the one it has and just repaints.
            if (code == ImageDocHint::ImageOpened)
                given = reinterpret_cast<hssdk::ImageBuffer*>(hint);
            else if (hint)
                given = reinterpret_cast<ImageChangedRecord*>(hint)->displayBuffer;
            // This must come before fitFrame, which is given the size of displayed_. The structure
            // is copied, so the pointer from the hint is not kept.
            if (given) displayed_ = *given;
            if (window) {
                if (given) fitFrame(window, bufferSize(displayed_));
                InvalidateRect(window, nullptr, TRUE);
            }
            if (document && window && ::GetParent(window)) {
                if (tyx::Window* frame = tyx::windowFromHandle(::GetParent(window)))
                    frame->SetText(document->GetTitle().c_str());
            }
            return 1;
        }
        case ImageDocHint::DocumentClosed:
            return 1;
        case ImageDocHint::StateApplied:
            if (window) InvalidateRect(window, nullptr, TRUE);
            return 1;
        case ImageDocHint::Saved:
            if (document && window && ::GetParent(window))
                if (tyx::Window* frame = tyx::windowFromHandle(::GetParent(window)))
                    frame->SetText(document->GetTitle().c_str());
            return 1;
        case ImageDocHint::GammaChanged:
        case ImageDocHint::DisplayChanged:
            // The hint points to a flag byte, and a zero there means no repaint. The background is
            // not erased first, since Paint covers the whole update area itself.
            if (window && hint && *reinterpret_cast<const unsigned char*>(hint)) InvalidateRect(window, nullptr, FALSE);
            return 1;
        case ImageDocHint::RunAction:
            if (!window) return 0;
            // SendMessageW returns only once the root window has handled the action, so whatever
            // hint points to need only live for this call.
            return UINT(SendMessageW(GetAncestor(window, GA_ROOT), AppFrameMessage::RunAction, 0, hint));
        case ImageDocHint::ShowError: {
            const auto* record = reinterpret_cast<const ImageErrorRecord*>(hint);
            if (record) Window::MessageBox(record->text, record->caption, MB_OK | MB_ICONERROR);
            return 1;
        }
        case ImageDocHint::QueryView:
            return 1;
        case ImageDocHint::QueryDisplayBuffer:
            // The caller receives the address of the view's own member, not a copy. It goes stale
            // with the view, and its contents change with the next opened or changed image.
            if (!hint || !displayed_.handle) return 0;
            *reinterpret_cast<hssdk::ImageBuffer**>(hint) = &displayed_;
            return 1;
        case ImageDocHint::QueryDisplayCurve:
            if (hint) *reinterpret_cast<hssdk::Curve**>(hint) = nullptr;
            return 0;
        case ImageDocHint::QueryVisibleRect: {
            if (!hint || !window) return 0;
            RECT client{};
            ::GetClientRect(window, &client);
            // The answer is the part of the image inside the client area, from the top left. An
            // image of 800 by 200 in a client of 500 by 400 gives 0, 0, 500, 200.
            const SIZE image = bufferSize(displayed_);
            *reinterpret_cast<RECT*>(hint) = RECT{0, 0, std::min<LONG>(image.cx, client.right),
                                                  std::min<LONG>(image.cy, client.bottom)};
            return 1;
        }
        default:
            return 0;
    }
}

void ImageView::Paint(tyx::Dc& dc, bool, RECT& update) {
    HDC hdc = dc.GetDc();
    const SIZE image = bufferSize(displayed_);
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    if (displayed_.handle && hssdk::displayBufferUtilServices) {
        // One rectangle serves as both source and target, so the image is drawn unscaled.
        const RECT source{0, 0, std::min<LONG>(image.cx, client.right), std::min<LONG>(image.cy, client.bottom)};
        hssdk::displayBufferUtilServices->draw(displayed_.handle, &source, hdc, &source);
    }
    // What the image leaves of the update area.
    HRGN rest = CreateRectRgnIndirect(&update);
    // Without an image this region is empty, and the difference below leaves the whole update area
    // to be filled.
    HRGN picture = CreateRectRgn(0, 0, image.cx, image.cy);
    CombineRgn(rest, rest, picture, RGN_DIFF);
    FillRgn(hdc, rest, GetSysColorBrush(COLOR_APPWORKSPACE));
    // Both regions belong to this function and must be deleted on each paint. The brush from
    // GetSysColorBrush belongs to the system and must not be.
    DeleteObject(picture);
    DeleteObject(rest);
}
