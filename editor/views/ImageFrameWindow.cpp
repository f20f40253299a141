// The image frame's window: an MDI child of the main view around the image
// view, sized to the view when the document has its image.

#include "views/ImageFrame.h"

#include "tyx/Links.h"

TYX_DISPATCH_TOKEN(ImageFrame)

void* ImageFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : MDIChild::CastTo(token); }

void ImageFrame::RegisterEvents() {
    static tyx::LinkParamL<ImageFrame> ready(&ImageFrame::OnImageReady);
    static tyx::LinkParamL<ImageFrame> available(&ImageFrame::OnQueryAvailableSize);
    AddLink(ImageFrameMessage::ImageReady, &ready);
    AddLink(ImageFrameMessage::QueryAvailableSize, &available);
    MDIChild::RegisterEvents();
}

ImageFrame::ImageFrame(tyx::Window* mdiClient, const char* title, tyx::Window* view, bool sizeToClient, DWORD style,
                       DWORD exStyle, int x, int y, int width, int height)
    : MDIChild(mdiClient, title, view, sizeToClient, style, exStyle, x, y, width, height) {}

ImageFrame::~ImageFrame() = default;

namespace {

// The frame's outer size around a view window of that rectangle.
RECT frameAround(HWND frame, const RECT& view) {
    RECT outer = view;
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(frame, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongW(frame, GWL_EXSTYLE)));
    return outer;
}

} // namespace

LRESULT ImageFrame::OnImageReady(WPARAM, LPARAM) {
    HWND frame = tyx::Window::GetHandle();  // the frame's own, not its client's
    tyx::Window* view = GetClient();
    if (view && view->GetHandle()) {
        const RECT outer = frameAround(frame, tyx::Window::GetWindowRect(view->GetHandle()));
        MoveWindow(frame, 10, 10, outer.right - outer.left, outer.bottom - outer.top, TRUE);
    }
    SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    PostMessageW(frame, 0x7ED3, 0, 0);
    return 0;
}

LRESULT ImageFrame::OnQueryAvailableSize(WPARAM, LPARAM lParam) {
    auto* size = reinterpret_cast<int*>(lParam);
    HWND frame = tyx::Window::GetHandle();  // the frame's own, not its client's
    HWND parent = frame ? ::GetParent(frame) : nullptr;
    tyx::Window* view = GetClient();
    if (!size || !parent || !view || !view->GetHandle()) return 0;
    const RECT p = tyx::Window::GetWindowRect(parent);
    const RECT v = tyx::Window::GetWindowRect(view->GetHandle());
    const RECT a = frameAround(frame, v);
    size[0] = (p.right - p.left) - 10 - 5 - ((a.right - a.left) - (v.right - v.left));
    size[1] = (p.bottom - p.top) - 10 - 5 - ((a.bottom - a.top) - (v.bottom - v.top));
    return 0;
}

bool ImageFrame::ShowDisplayOptions() {
    // The display options' tool window comes with the frame's control strip;
    // until then there is nothing to open.
    return false;
}
