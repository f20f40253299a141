// Splash: placement, painting and the closing timer.

#include "tyx/Splash.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/Module.h"

namespace tyx {

// Shows a dialog sized to its bitmap and closes it when a timer runs out. The constructor loads
// the bitmap, SetupWindow sizes and shows the window and starts the timer, and OnTimer tears it
// down. Show makes a heap object and hands no pointer to its caller; deletesItself_ tells OnTimer
// to have the application delete it. Without a bitmap the rectangle is empty, but the timer still
// runs.
TYX_DISPATCH_TOKEN(Splash)

void* Splash::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Splash*>(this) : Dialog::CastTo(token);
}

void Splash::RegisterEvents() {
    static LinkVoid<Splash> paint(&Splash::OnPaint);
    static LinkTimer<Splash> timer(&Splash::OnTimer);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_TIMER, &timer);
    Dialog::RegisterEvents();
}

Splash::Splash(Window* parent, const char* dialogTemplate, const char* bitmap, UINT delay, int placement,
               Application* application)
    : Dialog(parent, dialogTemplate, application), bitmapResource_(bitmap), delay_(delay), placement_(placement) {
    // A resource number is not a string and must not be read as one. A real name is copied, so the
    // caller's buffer need not last, and bitmapResource_ then points into bitmapName_.
    if (!IS_INTRESOURCE(bitmap)) {
        bitmapName_ = bitmap;
        bitmapResource_ = bitmapName_.c_str();
    }
    LoadBitmap();
}

Splash::~Splash() { delete bitmap_; }

int Splash::Show(Window* parent, const char* dialogTemplate, const char* bitmap, UINT delay, int placement,
                 Application* application) {
    auto* splash = new Splash(parent, dialogTemplate, bitmap, delay, placement, application);
    try {
        splash->Create();
    } catch (...) {
        delete splash;
        throw;
    }
    // Set only after Create has succeeded; until then the catch block is what frees the object.
    splash->deletesItself_ = true;
    return 0;
}

void Splash::LoadBitmap() {
    delete bitmap_;
    bitmap_ = nullptr;
    HBITMAP loaded = GetModule() ? GetModule()->LoadBitmap(bitmapResource_) : nullptr;
    if (loaded)
        bitmap_ = new Bitmap(loaded, 1);
}

RECT Splash::GetPlacementArea() const {
    RECT area{};
    if (placement_ == kCentreOnWorkArea)
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    else if (placement_ == kCentreOnParent && GetParent())
        area = GetWindowRect(GetParent()->Window::GetHandle());
    return area;
}

RECT Splash::PlaceRect(int placement, const RECT& area, SIZE size) {
    if (placement != kCentreOnWorkArea && placement != kCentreOnParent)
        return RECT{0, 0, size.cx, size.cy};
    // A 400 by 300 bitmap in an area of 1920 by 1040 from the origin gets left 960 - 200 = 760 and
    // top 520 - 150 = 370.
    LONG left = area.left + ((area.right - area.left) >> 1) - (size.cx >> 1);
    LONG top = area.top + ((area.bottom - area.top) >> 1) - (size.cy >> 1);
    return RECT{left, top, left + size.cx, top + size.cy};
}

RECT Splash::GetSplashRect() const {
    if (!bitmap_)
        return RECT{};
    return PlaceRect(placement_, GetPlacementArea(), bitmap_->GetSize());
}

void Splash::SetupWindow() {
    Dialog::SetupWindow();
    RECT rect = GetSplashRect();
    SetWindowPos(GetHandle(), HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_SHOWWINDOW);
    SetTimer(GetHandle(), kCloseTimer, delay_, nullptr);
}

void Splash::OnPaint() {
    // Opened before the bitmap check, so that the paint request is settled even with nothing to
    // draw.
    PaintDc dc(GetHandle());
    if (!bitmap_)
        return;
    RECT rect = GetSplashRect();
    MemoryDc memory(dc);
    memory.SelectBitmap(*bitmap_);
    BitBlt(dc.GetDc(), 0, 0, rect.right - rect.left, rect.bottom - rect.top, memory.GetDc(), 0, 0, SRCCOPY);
}

void Splash::OnTimer(UINT_PTR id) {
    if (id != kCloseTimer)
        return;
    // A window timer repeats until it is killed.
    KillTimer(GetHandle(), kCloseTimer);
    ShowWindow(SW_HIDE);
    Dialog::Destroy(IDCANCEL);
    // Deferred, because this method is still running on the object.
    if (deletesItself_ && GetApplication())
        GetApplication()->DeleteLater(this);
}

} // namespace tyx
