// The image view's window: its message table, the answers to the
// document's hints, the display buffers and their painting, and previews.
//
// Painting only stretches 8-bit display buffers: the costly conversion from
// the image's samples runs once per change (RenderDisplay, a preview
// region). Above zoom 1 only the visible part is stretched; at zoom 1 or
// less the destination never exceeds the maximised-window size.

#include "views/ImageView.h"

#include "services/GdiObjectProxy.h"

#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "document/ImageDoc.h"
#include "views/ImageFrame.h"
#include "views/ViewMath.h"

#include "helioscribe/system/Utf.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/GdiObject.h"
#include "hssdk/ImageUtil.h"
#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Document.h"
#include "tyx/Links.h"
#include "tyx/MessageBox.h"
#include "tyx/Trace.h"

#include <algorithm>

namespace {

using Hint = ImageDocHint;

// Relies on both structures having the same layout. A null pointer stays null, which
// OnUpdatePreview needs for an update without a region.
const hssdk::ImageRect* imageRect(const RECT* rect) { return reinterpret_cast<const hssdk::ImageRect*>(rect); }

// The right and bottom edges lie outside the rectangle, so left 10 and right 30 make a width of
// 20.
LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

// A buffer without a handle matches no size, not even an empty one, so callers need no separate
// test.
bool sameSize(const hssdk::ImageBuffer& buffer, SIZE size) {
    return buffer.handle && hssdk::imageBufferServices->getWidth(buffer.handle) == size.cx &&
           hssdk::imageBufferServices->getHeight(buffer.handle) == size.cy;
}

SIZE sizeOf(const hssdk::ImageBuffer& buffer) {
    if (!buffer.handle) return SIZE{0, 0};
    return SIZE{hssdk::imageBufferServices->getWidth(buffer.handle), hssdk::imageBufferServices->getHeight(buffer.handle)};
}

// Draws part of a display buffer into a device context. The core takes the
// device context itself while no "hssdk::GdiObject" table is bound; once
// the editor registers one, the core reads its argument as an object of
// that table, which a bare device context is not: nothing is drawn then
// rather than a handle misread.
void drawBuffer(const hssdk::ImageBuffer& buffer, const RECT& source, HDC dc, const RECT& destination) {
    if (!buffer.handle || !hssdk::displayBufferUtilServices) return;
    if (hssdk::gdiObjectServices) {
        // With the plug-ins' GDI object table bound, the core reads its
        // argument as a counted device-context object: the HDC is lent to
        // one for this call only.
        auto* proxy = new DcProxy(new tyx::Dc(dc, 0));
        // This reference keeps the proxy alive through the draw, whatever references the core
        // takes and drops meanwhile.
        proxy->AddRef();
        hssdk::displayBufferUtilServices->draw(buffer.handle, &source, proxy, &destination);
        // Ends the loan before the reference is given up, since the HDC still belongs to the
        // caller.
        proxy->Detach();
        proxy->Release();
        return;
    }
    hssdk::displayBufferUtilServices->draw(buffer.handle, &source, dc, &destination);
}

// The fallback covers a text that comes back empty.
std::string loadString(unsigned id, const char* fallback) {
    const std::string text = programText(id);
    return !text.empty() ? text : std::string(fallback);
}

// The application's main window, the owner of the view's error boxes and the
// runner of its actions.
HWND mainWindow(tyx::Window& view) {
    // The view's own application comes before the current one. The result is null without an
    // application or a main window: OnShowError then shows a box without an owner, and the other
    // callers skip their call.
    tyx::Application* application = view.GetApplication() ? view.GetApplication() : tyx::currentApplication();
    tyx::Window* main = application ? application->GetMainWindow() : nullptr;
    // A frame's GetHandle is where its command routing starts (its client).
    return main ? main->tyx::Window::GetHandle() : nullptr;
}

// Display gamma up to this value is drawn without a gamma curve.
constexpr double kLinearGamma = 1.001;

} // namespace

// --- Construction and message table ------------------------------------------------------

TYX_DISPATCH_TOKEN(ImageView)

void* ImageView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : WindowView::CastTo(token); }

// Links three groups to their handlers: the document's hints, the window messages and, through
// RegisterCommandEvents, the commands. The base class adds its own last.
void ImageView::RegisterEvents() {
    using View = tyx::LinkTyxNotifyView<ImageView>;
    // Static because AddLink receives the address of each link in the table, so the table must
    // outlive this call.
    static const struct {
        UINT code;
        View link;
    } hints[] = {
        {Hint::ImageOpened, View(&ImageView::OnImageOpened)},
        {Hint::ImageChanged, View(&ImageView::OnImageChanged)},
        {Hint::StateApplied, View(&ImageView::OnStateApplied)},
        {Hint::Saved, View(&ImageView::OnSaved)},
        {Hint::GammaChanged, View(&ImageView::OnGammaChanged)},
        {Hint::DisplayChanged, View(&ImageView::OnDisplayChanged)},
        {Hint::RunAction, View(&ImageView::OnRunAction)},
        {Hint::ShowError, View(&ImageView::OnShowError)},
        {Hint::BeginPreview, View(&ImageView::OnBeginPreview)},
        {Hint::EndPreview, View(&ImageView::OnEndPreview)},
        {Hint::UpdatePreview, View(&ImageView::OnUpdatePreview)},
        {Hint::QueryViewSize, View(&ImageView::OnQueryViewSize)},
        {Hint::QueryView, View(&ImageView::OnQueryView)},
        {Hint::QueryDisplayBuffer, View(&ImageView::OnQueryDisplayBuffer)},
        {Hint::QueryDisplayCurve, View(&ImageView::OnQueryDisplayCurve)},
        {Hint::QueryVisibleRect, View(&ImageView::OnQueryVisibleRect)},
    };
    // All hints arrive as the one message kViewMessage, and the hint code in the key tells them
    // apart. AddLink takes a pointer to non-const, hence the cast.
    for (const auto& hint : hints)
        AddLink(tyx::EventKey(tyx::Document::kViewMessage, hint.code, hint.code, 0), const_cast<View*>(&hint.link));

    static tyx::LinkSize<ImageView> size(&ImageView::OnSize);
    static tyx::LinkEraseBkgnd<ImageView> erase(&ImageView::OnEraseBackground);
    static tyx::LinkMouseWheel<ImageView> wheel(&ImageView::OnMouseWheel);
    static tyx::LinkKey<ImageView> keyDown(&ImageView::OnKeyDown);
    static tyx::LinkVoid<ImageView> cancelMode(&ImageView::OnCancelMode);
    static tyx::LinkButton<ImageView> leftDown(&ImageView::OnLButtonDown);
    static tyx::LinkButton<ImageView> leftUp(&ImageView::OnLButtonUp);
    static tyx::LinkButton<ImageView> mouseMove(&ImageView::OnMouseMove);
    static tyx::LinkTimer<ImageView> timer(&ImageView::OnTimer);
    static tyx::LinkScroll<ImageView> vertical(&ImageView::OnVScroll, WM_VSCROLL);
    static tyx::LinkScroll<ImageView> horizontal(&ImageView::OnHScroll, WM_HSCROLL);
    static tyx::LinkParamL<ImageView> refresh(&ImageView::OnRefresh);
    AddLink(WM_SIZE, &size);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_MOUSEWHEEL, &wheel);
    AddLink(WM_KEYDOWN, &keyDown);
    AddLink(WM_CANCELMODE, &cancelMode);
    AddLink(WM_LBUTTONDOWN, &leftDown);
    AddLink(WM_LBUTTONUP, &leftUp);
    AddLink(WM_MOUSEMOVE, &mouseMove);
    AddLink(WM_TIMER, &timer);
    AddLink(WM_VSCROLL, &vertical);
    AddLink(WM_HSCROLL, &horizontal);
    // The message the refresh thread sends once regions are waiting; its handler runs on the GUI
    // thread.
    AddLink(ImageViewMessage::Refresh, &refresh);
    RegisterCommandEvents();
    WindowView::RegisterEvents();
}

// Must run on the GUI thread: the id recorded here is how OnUpdatePreview later tells that thread
// from a worker.
ImageView::ImageView(tyx::Document* document, tyx::Window* parent)
    : WindowView(document, parent), backgroundBrush_(RGB(0xC0, 0xC0, 0xC0)), uiThreadId_(GetCurrentThreadId()) {
    Attributes().style |= WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // Started last, because the thread uses the view's locks and queue as soon as it runs.
    StartRefreshThread();
}

// After OnDestroyed the thread is already gone and the stop returns at once. It still matters for
// a view whose window never came to its destruction.
ImageView::~ImageView() {
    StopRefreshThread();
    if (displayCurve_) hssdk::ImageUtil::destroyDisplayCurves(displayCurve_);
}

// Null when the document is missing or of another type; the callers test for it.
ImageDoc* ImageView::GetImageDoc() const { return tyx::DispatchCast::To<ImageDoc>(GetDocument()); }

void ImageView::SetupWindow() {
    Window::SetupWindow();
    // The handle exists only after the base class has set up the window. Both bars get the view's
    // own handle, since they are part of its window.
    horizontalBar_.SetHandle(GetHandle());
    verticalBar_.SetHandle(GetHandle());
}

// The order counts: the refresh thread sends messages to this window, so it ends first, then the
// document closes, and the timer is killed while the handle is still at hand. The base class comes
// last.
void ImageView::OnDestroyed(WPARAM wParam, LPARAM lParam) {
    StopRefreshThread();
    if (tyx::Document* document = GetDocument()) document->OnCloseDocument();
    if (cursorTimerActive_) {
        // The timer's id is the view's own address, so views cannot clash.
        KillTimer(GetHandle(), reinterpret_cast<UINT_PTR>(this));
        cursorTimerActive_ = 0;
    }
    WindowView::OnDestroyed(wParam, lParam);
}

// Without an image document the size is 0 by 0.
SIZE ImageView::ImageSize() const {
    ImageDoc* doc = GetImageDoc();
    return doc ? SIZE{doc->GetWidth(), doc->GetHeight()} : SIZE{0, 0};
}

void ImageView::OnKeyDown(UINT key, UINT) {
    // Tab moves the focus to the display options. GetKeyState is negative while a key is held, so
    // combinations with Ctrl or Alt are left alone, while Shift makes no difference.
    if (key != VK_TAB || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return;
    if (auto* frame = tyx::DispatchCast::To<ImageFrame>(GetParent())) frame->FocusDisplayOptions();
}

HWND ImageView::ParentHandle() const {
    HWND own = GetHandle();
    return own ? ::GetParent(own) : nullptr;
}

void ImageView::ShowMemoryError() {
    const std::string text = loadString(IDS_VIEW_NO_MEMORY, "Insufficient view memory");
    MessageBox(text.c_str(), GetText(), MB_ICONERROR);
}

// --- Display values and buffers ------------------------------------------------------------

void ImageView::UpdateDisplayCurve(double gamma) {
    // Keeps displayCurve_ in step with the gamma; a null curve means none is applied. From 1.0 to
    // 2.2 a curve is made, 2.2 again keeps it, 1.8 replaces it and 1.0 destroys it.
    if (gamma > kLinearGamma) {
        if (gamma != gamma_ || !displayCurve_) {
            // The view owns the curve, so the former one is destroyed before its pointer is
            // overwritten.
            if (displayCurve_) hssdk::ImageUtil::destroyDisplayCurves(displayCurve_);
            displayCurve_ = hssdk::ImageUtil::createDisplayCurves(gamma);
        }
    } else if (displayCurve_) {
        hssdk::ImageUtil::destroyDisplayCurves(displayCurve_);
        displayCurve_ = nullptr;
    }
    // Stored last, since the test above needs the former value.
    gamma_ = gamma;
}

// Converts the whole image into the display buffer with the given curve and the document's
// exposure and offset. It does nothing without a document, a display buffer or pixels, and it does
// not repaint: callers invalidate the window themselves.
void ImageView::RenderDisplay(const hssdk::DisplayLookup* curve) {
    ImageDoc* doc = GetImageDoc();
    if (!doc || !displayBuffer_.handle) return;
    const hssdk::ImageBuffer image = doc->GetImageBuffer();
    if (!image.handle) return;
    hssdk::ImageUtil::copy(image, nullptr, displayBuffer_, nullptr, curve, float(doc->GetExposure()),
                           float(doc->GetOffset()));
}

// Takes over the caller's buffer or makes one of the image's size, then starts the list of display
// buffers afresh with that as its only entry. It returns false without a document or when no
// buffer could be made.
bool ImageView::SetDisplayBuffer(const hssdk::ImageBuffer* buffer) {
    ImageDoc* doc = GetImageDoc();
    if (!doc) return false;
    UpdateDisplayCurve(doc->GetGamma());
    bool made = false;
    if (buffer && buffer->handle) {
        displayBuffer_ = *buffer;
    } else {
        const SIZE size = ImageSize();
        displayBuffer_ = hssdk::DisplayBufferUtil::create(size.cx, size.cy);
        if (!displayBuffer_.handle) {
            ShowMemoryError();
            return false;
        }
        made = true;
    }
    // A buffer passed in is taken as it is; only a new one has to be filled from the image.
    if (made && doc->GetImageBuffer().handle) RenderDisplay(displayCurve_);
    {
        // The block ends the lock before AddDisplayBuffer, which takes displayLock_ itself.
        hssdk::MutexLock lock(displayLock_);
        displayBuffers_.clear();
        currentDisplayIndex_ = 0;
    }
    // Accepted because the buffer is compared with itself, so it becomes entry 0.
    AddDisplayBuffer(displayBuffer_);
    return true;
}

// Chooses the zoom that fits the image into the room available, installs the display buffer and
// returns the size of the picture at that zoom, placed at 0, 0. An empty rectangle means failure,
// and the callers test for that.
RECT ImageView::FitNewImage(const hssdk::ImageBuffer* buffer) {
    int available[2] = {0, 0};
    if (HWND parent = ParentHandle()) {
        ::SendMessageW(parent, ImageFrameMessage::QueryAvailableSize, 0, reinterpret_cast<LPARAM>(available));
    } else {
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        const RECT client = tyx::Window::GetClientRect(GetHandle());
        available[0] = client.right;
        available[1] = client.bottom;
    }
    const SIZE image = ImageSize();
    // Kept because SetZoom replaces zoom_, and the test below needs to know whether it changed.
    const double before = zoom_;
    const double z = FitZoomStep(image.cx, image.cy, available[0], available[1]);
    SetZoom(z, false);
    // If the zoom stays the same but the image has another size, the scroll ranges are stale
    // although no zoom change shows it. The old display buffer still has the former size here, so
    // this must come before SetDisplayBuffer.
    if (z == before && displayBuffer_.handle && !sameSize(displayBuffer_, image)) UpdateScrollBars(true);
    // Paint compares the buffer with these limits when it decides how to scroll.
    maxDrawWidth_ = GetSystemMetrics(SM_CXMAXIMIZED);
    maxDrawHeight_ = GetSystemMetrics(SM_CYMAXIMIZED);
    if (!SetDisplayBuffer(buffer)) return RECT{0, 0, 0, 0};
    // At a zoom of 0.25 an image of 4000 by 3000 comes to about 1000 by 750.
    return RECT{0, 0, drawnExtent(image.cx, z), drawnExtent(image.cy, z)};
}

// For changed display values at an unchanged size. UpdateWindow paints at once instead of waiting
// for the next paint message.
void ImageView::RedrawDisplay() {
    RenderDisplay(displayCurve_);
    InvalidateRect(GetHandle(), nullptr, TRUE);
    UpdateWindow(GetHandle());
}

// The title goes to the frame and to the view itself, because the view's error boxes take their
// caption from its own text.
void ImageView::UpdateTitle() {
    ImageDoc* doc = GetImageDoc();
    if (!doc) return;
    TitleFacts facts;
    facts.documentName = doc->GetTitle();
    facts.hasPixelData = doc->GetImageBuffer().handle != nullptr;
    facts.zoom = zoom_;
    facts.photometric = doc->GetPhotometric();
    facts.channels = int(doc->GetChannelCount());
    facts.bitsPerSample = int(doc->GetBitsPerSample());
    facts.modified = doc->IsModified();
    // TitleTexts receives bare pointers, so both strings are kept in variables until FormatTitle
    // is done.
    const std::string format = loadString(IDS_VIEW_TITLE, DefaultTitleTexts.format);
    const std::string grayscales = loadString(IDS_MODE_GRAYSCALES, DefaultTitleTexts.grayscales);
    const std::string title = FormatTitle(facts, TitleTexts{format.c_str(), grayscales.c_str()});
    if (tyx::Window* parent = GetParent()) parent->SetText(title.c_str());
    SetText(title.c_str());
}

// --- Hints -----------------------------------------------------------------------------------

UINT ImageView::OnImageOpened(UINT, LPARAM buffer) {
    ImageDoc* doc = GetImageDoc();
    if (!doc) return 0;
    if (doc->GetImageBuffer().handle) {
        const RECT r = FitNewImage(reinterpret_cast<const hssdk::ImageBuffer*>(buffer));
        // The fit failed, so neither the title nor the frame is told of the image.
        if (IsRectEmpty(&r)) return 0;
        // Moves without repainting. The frame hears of the new image through the message posted
        // below.
        MoveWindow(GetHandle(), r.left, r.top, width(r), height(r), FALSE);
    }
    UpdateTitle();
    // Posted, so the frame acts on it after this hint has returned. It goes out for a document
    // without pixels too.
    if (HWND parent = ParentHandle()) PostMessageW(parent, ImageFrameMessage::ImageReady, 0, 0);
    return 1;
}

// Without a record the image is converted again into the present buffer. With one, the view is
// fitted anew and may receive a finished buffer.
UINT ImageView::OnImageChanged(UINT, LPARAM lParam) {
    ImageDoc* doc = GetImageDoc();
    if (!doc) return 0;
    HWND parent = ParentHandle();
    // Sent, so the frame has dealt with the new state before the view changes anything.
    if (parent) ::SendMessageW(parent, ImageFrameMessage::StateChanged, 0, 0);
    {
        // Further entries show the former image, so they are dropped. Both ways below put the
        // current buffer back as the first entry.
        hssdk::MutexLock lock(displayLock_);
        displayBuffers_.clear();
        currentDisplayIndex_ = 0;
    }
    bool ready = false;
    const auto* record = reinterpret_cast<const ImageChangedRecord*>(lParam);
    if (!record) {
        UpdateDisplayCurve(doc->GetGamma());
        AddDisplayBuffer(displayBuffer_);
        RenderDisplay(displayCurve_);
    } else {
        if (!RefitNewImage(record->displayBuffer)) {
            // The list was emptied above, so the current buffer goes back in before the hint is
            // given up.
            hssdk::MutexLock lock(displayLock_);
            displayBuffers_.push_back(displayBuffer_);
            return 0;
        }
        const bool maximised = parent && IsZoomed(parent);
        // After an action the frame is to wrap itself around the picture unless it is maximised.
        // In the other cases it is told only while it is not visible yet.
        if (parent) ready = record->afterAction == 1 ? !maximised : !IsWindowVisible(parent);
    }
    InvalidateRect(GetHandle(), nullptr, TRUE);
    UpdateTitle();
    if (ready) PostMessageW(parent, ImageFrameMessage::ImageReady, 0, 0);
    return 1;
}

UINT ImageView::OnStateApplied(UINT, LPARAM) {
    ImageDoc* doc = GetImageDoc();
    if (!doc) return 0;
    if (HWND parent = ParentHandle()) ::SendMessageW(parent, ImageFrameMessage::StateChanged, 0, 0);
    // At an equal size the buffer, the zoom and the scrolling can stay, and only the pixels are
    // converted again. A missing display buffer never matches and takes the longer way.
    if (sameSize(displayBuffer_, ImageSize())) {
        UpdateDisplayCurve(doc->GetGamma());
        RedrawDisplay();
        UpdateTitle();
        return 1;
    }
    HWND parent = ParentHandle();
    if (!parent) {
        // Without a parent there is no frame to wrap, so the view makes its buffer and fits the
        // picture into itself.
        if (!SetDisplayBuffer(nullptr)) return 0;
        FitToView();
        return 1;
    }
    // A state of another size (an undone rotation or resize) is fitted as
    // the action that made it was: the frame wraps itself around the
    // picture again unless it is maximised.
    if (!RefitNewImage(nullptr)) return 0;
    InvalidateRect(GetHandle(), nullptr, TRUE);
    UpdateTitle();
    if (!IsZoomed(parent)) PostMessageW(parent, ImageFrameMessage::ImageReady, 0, 0);
    return 1;
}

// Shared by OnImageChanged and OnStateApplied. The view takes the size of the fitted picture
// unless the frame is maximised, where it keeps its size; without a parent it is not moved either.
bool ImageView::RefitNewImage(const hssdk::ImageBuffer* buffer) {
    const RECT r = FitNewImage(buffer);
    if (IsRectEmpty(&r)) return false;
    HWND parent = ParentHandle();
    if (parent && !IsZoomed(parent)) MoveWindow(GetHandle(), r.left, r.top, width(r), height(r), FALSE);
    return true;
}

UINT ImageView::OnSaved(UINT, LPARAM) {
    // The title shows the document's name and whether it is modified, and saving can change both.
    UpdateTitle();
    return 0;
}

UINT ImageView::OnGammaChanged(UINT, LPARAM redraw) {
    ImageDoc* doc = GetImageDoc();
    if (!doc) return 0;
    UpdateDisplayCurve(doc->GetGamma());
    // The parameter points to a one-byte flag. The curve is brought up to date in any case; a null
    // pointer or a zero flag only leaves out the redraw.
    if (redraw && *reinterpret_cast<const unsigned char*>(redraw)) RedrawDisplay();
    return 0;
}

UINT ImageView::OnDisplayChanged(UINT, LPARAM redraw) {
    // Nothing needs storing here, since RenderDisplay reads exposure and offset from the document
    // each time.
    if (redraw && *reinterpret_cast<const unsigned char*>(redraw)) RedrawDisplay();
    return 0;
}

// Sent, so the action has been handled when the hint returns. The answer is 1 even without a main
// window.
UINT ImageView::OnRunAction(UINT, LPARAM request) {
    if (HWND main = mainWindow(*this)) ::SendMessageW(main, AppFrameMessage::RunAction, 0, request);
    return 1;
}

// A missing record or string becomes an empty text, and the box appears all the same.
UINT ImageView::OnShowError(UINT, LPARAM lParam) {
    const auto* record = reinterpret_cast<const ImageErrorRecord*>(lParam);
    const std::wstring text = helioscribe::system::utf8ToWide(record && record->text ? record->text : "");
    const std::wstring caption = helioscribe::system::utf8ToWide(record && record->caption ? record->caption : "");
    tyx::showMessageBox(mainWindow(*this), text.c_str(), caption.c_str(), MB_ICONERROR);
    return 1;
}

// Carries no data: the nonzero return is the whole answer.
UINT ImageView::OnQueryView(UINT, LPARAM) { return 1; }

UINT ImageView::OnQueryDisplayBuffer(UINT, LPARAM out) {
    auto** answer = reinterpret_cast<hssdk::ImageBuffer**>(out);
    if (!answer) return 0;
    *answer = nullptr;
    // The same choice as in Paint: a full-size preview lives in the display buffer, a reduced one
    // in its own. The caller gets a pointer to the view's member, not a copy, so it is good only
    // while the view exists. It stays null when there is no buffer to show.
    if (displayBuffer_.handle && (!previewActive_ || previewMode_ == 2))
        *answer = &displayBuffer_;
    else if (previewBuffer_.handle && previewActive_)
        *answer = &previewBuffer_;
    return 1;
}

UINT ImageView::OnQueryDisplayCurve(UINT, LPARAM out) {
    auto** answer = reinterpret_cast<hssdk::DisplayLookup**>(out);
    // A null curve is a valid answer and means that none is applied. The curve stays the view's
    // property, and the next change of gamma may destroy it.
    if (!answer) return 0;
    *answer = displayCurve_;
    return 1;
}

// --- Previews --------------------------------------------------------------------------------

UINT ImageView::OnQueryViewSize(UINT, LPARAM out) {
    auto* answer = reinterpret_cast<RECT*>(out);
    if (!answer) return 0;
    const SIZE image = ImageSize();
    const RECT client = tyx::Window::GetClientRect(GetHandle());
    const double z = FitZoomStep(image.cx, image.cy, client.right + 1, client.bottom + 1);
    // The limit lies just below 1, so a full-size zoom that rounding left a trace short still
    // counts as 1. The answer is then the display buffer's size, otherwise the area the picture
    // takes at that zoom.
    if (z >= 0.99999999) {
        const SIZE shown = sizeOf(displayBuffer_);
        *answer = RECT{0, 0, shown.cx, shown.cy};
    } else {
        *answer = ComputeLayout(z, CurrentGeometry()).destination;
    }
    return 1;
}

UINT ImageView::OnBeginPreview(UINT, LPARAM lParam) {
    // Sent before the checks, so the frame hears of a preview that is then refused as well.
    // OnEndPreview also sends its message before testing anything.
    if (HWND parent = ParentHandle()) ::SendMessageW(parent, ImageFrameMessage::PreviewStarted, 0, 0);
    const auto* buffer = reinterpret_cast<const hssdk::ImageBuffer*>(lParam);
    ImageDoc* doc = GetImageDoc();
    // Previews do not nest: a second one is refused while the first is active.
    if (previewActive_ || !buffer || !buffer->handle || !doc) return 0;
    const SIZE size = sizeOf(*buffer);
    const SIZE image = ImageSize();
    // A preview of the image's own size is drawn straight into the display buffer, with zoom and
    // scrolling unchanged. This overwrites the picture there, which is why OnEndPreview may have
    // to convert the image again.
    if (size.cx == image.cx && size.cy == image.cy) {
        previewMode_ = 2;
        previewActive_ = 1;
        return 1;
    }
    previewMode_ = 1;
    const double z = FitZoomStep(image.cx, image.cy, size.cx + 1, size.cy + 1);
    // Has to be kept before SetZoom replaces it; OnEndPreview restores it for a reduced preview.
    savedZoom_ = zoom_;
    SetZoom(z, true);
    previewBuffer_ = hssdk::DisplayBufferUtil::create(size.cx, size.cy);
    if (!previewBuffer_.handle) {
        // previewActive_ is not set yet, so this call only tells the frame that the preview has
        // ended.
        OnEndPreview(Hint::EndPreview, 0);
        tyx::Application* application = GetApplication() ? GetApplication() : tyx::currentApplication();
        // Ends the wait cursor before the box waits for the user.
        if (application) application->EndWaitCursor();
        ShowMemoryError();
        return 0;
    }
    hssdk::ImageUtil::copy(*buffer, nullptr, previewBuffer_, nullptr, nullptr, float(doc->GetExposure()), 0.0f);
    InvalidateRect(GetHandle(), nullptr, TRUE);
    // Set only now that the buffer is filled, since Paint uses previewBuffer_ once this is on. The
    // invalidation above merely marks the window, and the painting comes later.
    previewActive_ = 1;
    return 1;
}

UINT ImageView::OnUpdatePreview(UINT, LPARAM lParam) {
    const auto* record = reinterpret_cast<const PreviewUpdateRecord*>(lParam);
    ImageDoc* doc = GetImageDoc();
    // Updates that arrive outside a preview are turned away, so they cannot write into the display
    // buffer.
    if (!previewActive_ || !record || !doc) return 0;
    // The document hands over the region entry of its pipeline's record.
    if (record->buffer) {
        // The same split by mode as in OnBeginPreview: 2 writes into the display buffer, 1 into
        // the reduced one.
        const hssdk::ImageBuffer& target = previewMode_ == 2 ? displayBuffer_ : previewBuffer_;
        const hssdk::DisplayLookup* curve = nullptr;
        float exposure = 0.0f, offset = 0.0f;
        // A raw preview is taken over without curve, exposure and offset. Otherwise the document's
        // values apply, as in RenderDisplay.
        if (!doc->IsRawPreview()) {
            curve = doc->GetGamma() != 1.0 ? displayCurve_ : nullptr;
            exposure = float(doc->GetExposure());
            offset = float(doc->GetOffset());
        }
        hssdk::ImageUtil::importRegion(reinterpret_cast<const hssdk::LockedRegion*>(record->buffer), target,
                                       imageRect(record->region), curve, exposure, offset);
    }
    // The pixels are stored but not shown until a later redraw.
    if (!record->redraw) return 1;
    const SIZE image = ImageSize();
    // No region stands for the whole image.
    const RECT r = record->region ? *record->region : RECT{0, 0, image.cx, image.cy};
    // UpdateWindow on another thread's window waits for that thread, so a worker only queues its
    // rectangle. The refresh thread then has OnRefresh invalidate it on the GUI thread.
    if (GetCurrentThreadId() == uiThreadId_)
        InvalidateImageRect(r, true);
    else
        QueueRegion(r);
    return 1;
}

UINT ImageView::OnEndPreview(UINT, LPARAM keep) {
    if (HWND parent = ParentHandle()) ::SendMessageW(parent, ImageFrameMessage::PreviewEnded, 0, 0);
    if (!previewActive_) return 0;
    // Cleared before the zoom and the redraw, so that the next painting uses the display buffer
    // again.
    previewActive_ = 0;
    // A null pointer only switches the preview off: the zoom, the pixels and the window are left
    // as they are.
    if (!keep) return 0;
    if (previewMode_ == 1) {
        // The reduced preview never touched the display buffer, so dropping its own buffer and
        // restoring the zoom is enough.
        previewBuffer_ = hssdk::ImageBuffer(nullptr);
        SetZoom(savedZoom_, true);
    } else {
        // Brings pending painting in the main window to the screen before the conversion takes up
        // the thread.
        if (HWND main = mainWindow(*this)) UpdateWindow(main);
        ImageDoc* doc = GetImageDoc();
        // Nonzero converts the image again over the preview's pixels; zero leaves these in the
        // display buffer. Only a full-size preview reads this value.
        if (*reinterpret_cast<const int64_t*>(keep) && doc)
            RenderDisplay(doc->GetGamma() <= kLinearGamma ? nullptr : displayCurve_);
    }
    InvalidateRect(GetHandle(), nullptr, TRUE);
    return 1;
}

// Turns a rectangle in image coordinates into a repaint of the matching part of the window. Paint
// does the drawing, so the pixels must already be in the buffer.
void ImageView::InvalidateImageRect(const RECT& image, bool updateNow) {
    const SIZE size = ImageSize();
    // A rectangle as wide or as high as the image repaints everything: in an image 4000 wide, a
    // merged band from 0 to 4000 does so. This way returns without UpdateWindow, so the painting
    // waits for the next paint message even if updateNow is set.
    if (width(image) == size.cx || height(image) == size.cy) {
        InvalidateRect(GetHandle(), nullptr, TRUE);
        return;
    }
    RECT q = ImageToClientRect(image, zoom_, CurrentGeometry());
    // Nothing of the rectangle is visible, so there is nothing to paint.
    if (IsRectEmpty(&q)) return;
    // One more pixel above and to the left covers an edge that rounding moved while scaling. A top
    // of 120 becomes 119, and 0 stays because nothing lies before it.
    if (q.top > 0) --q.top;
    if (q.left > 0) --q.left;
    InvalidateRect(GetHandle(), &q, FALSE);
    if (updateNow) UpdateWindow(GetHandle());
}

// --- The list of display buffers ---------------------------------------------------------------

bool ImageView::AddDisplayBuffer(const hssdk::ImageBuffer& buffer) {
    // Takes only buffers with the type and size of the one shown. SelectDisplayBuffer relies on
    // this: it swaps them without touching the zoom, the scroll bars or the layout.
    hssdk::MutexLock lock(displayLock_);
    if (!buffer.handle || !displayBuffer_.handle) return false;
    const char* type = hssdk::imageBufferServices->getTypeName(buffer.handle);
    const char* shown = hssdk::imageBufferServices->getTypeName(displayBuffer_.handle);
    // The type names are compared by content, since equal names may lie at different addresses.
    if (!type || !shown || std::string(type) != shown || !sameSize(buffer, sizeOf(displayBuffer_))) return false;
    displayBuffers_.push_back(buffer);
    return true;
}

bool ImageView::SelectDisplayBuffer(int64_t index) {
    hssdk::MutexLock lock(displayLock_);
    if (index < 0 || index >= int64_t(displayBuffers_.size())) return false;
    displayBuffer_ = displayBuffers_[size_t(index)];
    currentDisplayIndex_ = index;
    // This only marks the window, so Paint, which takes the same lock, does not run from inside
    // this call.
    InvalidateRect(GetHandle(), nullptr, TRUE);
    return true;
}

// Removes an entry but never changes the picture on screen: displayBuffer_ stays, and the list and
// index are arranged around it.
bool ImageView::RemoveDisplayBuffer(int64_t index) {
    hssdk::MutexLock lock(displayLock_);
    const int64_t count = int64_t(displayBuffers_.size());
    if (index < 0 || index >= count) return false;
    if (index == currentDisplayIndex_) {
        // With A, B, C and A shown, removing 0 leaves A, C. A single entry stays in the list, and
        // the answer is still true.
        if (index == 0) {
            // No earlier entry to take the picture: the next one gives way.
            if (count > 1) displayBuffers_.erase(displayBuffers_.begin() + 1);
            displayBuffers_[0] = displayBuffer_;
            return true;
        }
        // The shown buffer moves into the entry before it, and its own place is erased below. With
        // A, B, C and B shown, removing 1 leaves B, C with index 0.
        currentDisplayIndex_ = index - 1;
        displayBuffers_[size_t(index - 1)] = displayBuffer_;
    } else if (index < currentDisplayIndex_) {
        // The entries after the removed one move down. With index 2 shown, removing 0 makes it 1,
        // which is the same buffer.
        --currentDisplayIndex_;
    }
    displayBuffers_.erase(displayBuffers_.begin() + index);
    return true;
}

int64_t ImageView::GetDisplayBufferCount() {
    hssdk::MutexLock lock(displayLock_);
    return int64_t(displayBuffers_.size());
}

int64_t ImageView::GetCurrentDisplayIndex() {
    hssdk::MutexLock lock(displayLock_);
    return currentDisplayIndex_;
}

hssdk::ImageBuffer ImageView::GetDisplayBuffer() {
    // The lock keeps SelectDisplayBuffer from replacing the buffer while it is being read.
    hssdk::MutexLock lock(displayLock_);
    return displayBuffer_;
}

// --- Painting --------------------------------------------------------------------------------

void ImageView::PaintBackground(HDC dc, const RECT& client, const RECT& destination) {
    // Four strips that cover the client area around the picture without overlapping. For a client
    // of 100 by 80 and a picture from 10, 10 to 90, 70 they measure 10 by 80, 90 by 10, 10 by 70
    // and 80 by 10. A picture that fills the client leaves them empty, and they are skipped.
    const RECT strips[] = {
        {0, 0, destination.left, client.bottom},
        {destination.left, 0, client.right, destination.top},
        {destination.right, destination.top, client.right, client.bottom},
        {destination.left, destination.bottom, destination.right, client.bottom},
    };
    HBRUSH brush = static_cast<HBRUSH>(backgroundBrush_.GetHandle());
    for (const RECT& strip : strips)
        if (!IsRectEmpty(&strip)) FillRect(dc, &strip, brush);
}

BOOL ImageView::OnEraseBackground(HDC dc) {
    ImageDoc* doc = GetImageDoc();
    // With an image, Paint fills the surroundings itself, and erasing beneath the picture first
    // would make it flicker. Without pixels the whole area is filled here.
    if (!doc || !doc->GetImageBuffer().handle) {
        const RECT client = tyx::Window::GetClientRect(GetHandle());
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
    }
    // Tells Windows that the background is done, so it does not erase it again.
    return TRUE;
}

void ImageView::Paint(tyx::Dc& paintDc, bool, RECT&) {
    constexpr COLORREF checkerLight = 0x999999, checkerDark = 0x666666;
    HDC dc = static_cast<HDC>(paintDc.GetHandle());
    ImageDoc* doc = GetImageDoc();
    if (!doc) return;
    // A full-size preview is painted like the image itself, with scrolling and alpha, because it
    // lies in the same buffer.
    if (displayBuffer_.handle && (!previewActive_ || previewMode_ == 2)) {
        Geometry g = CurrentGeometry();
        Layout layout = ComputeLayout(zoom_, g);
        RECT& source = layout.source;
        RECT& destination = layout.destination;
        const RECT& client = layout.client;
        // Held until this branch is done, so the display buffer cannot be exchanged between
        // measuring and drawing.
        hssdk::MutexLock lock(displayLock_);
        PaintBackground(dc, client, destination);
        const SIZE buffer = sizeOf(displayBuffer_);
        const DWORD style = DWORD(GetWindowLongW(GetHandle(), GWL_STYLE));
        // The window has this style only while the bar is there; without it the position is not
        // applied.
        if (style & WS_HSCROLL) {
            // The scroll position counts tenths of a pixel: 255 stands for 25.5 and is cut to 25.
            const double h = g.horizontalPosition * 0.1;
            // When the whole buffer is the source and is wider than a maximised window, the
            // drawing origin moves instead of the source.
            if (buffer.cx == width(source) && buffer.cy == height(source) && buffer.cx > maxDrawWidth_) {
                OffsetWindowOrgEx(dc, truncatedToInt(h), 0, nullptr);
            } else {
                // The position is in drawn pixels and the source in image pixels: at zoom 2,
                // scrolling by 100 moves the source by 50.
                const int shift = truncatedToInt(h / zoom_);
                source.left += shift;
                source.right += shift;
            }
        }
        // The same choice for the vertical direction, made on its own, so one direction can move
        // the origin while the other moves the source.
        if (style & WS_VSCROLL) {
            const double v = g.verticalPosition * 0.1;
            if (buffer.cx == width(source) && buffer.cy == height(source) && buffer.cy > maxDrawHeight_) {
                OffsetWindowOrgEx(dc, 0, truncatedToInt(v), nullptr);
            } else {
                const int shift = truncatedToInt(v / zoom_);
                source.top += shift;
                source.bottom += shift;
            }
        }
        // At zoom 1 source and destination are cut to the client by the same amount, so pixels
        // still map one to one. Of a source 3000 wide in a client of 1200, only 1200 columns are
        // drawn.
        if (zoom_ == 1.0) {
            if (width(source) > width(client)) {
                source.right = source.left + width(client);
                destination.right = destination.left + width(client);
            }
            if (height(source) > height(client)) {
                source.bottom = source.top + height(client);
                destination.bottom = destination.top + height(client);
            }
        }
        const int alphaType = int(doc->GetAlphaType());
        if (alphaType != 0 && alphaEnabled_) {
            const SIZE drawn{width(destination), height(destination)};
            // The buffer is kept between paintings and made anew only when the drawn size changes.
            if (!sameSize(checkerBuffer_, drawn))
                checkerBuffer_ = hssdk::DisplayBufferUtil::create(drawn.cx, drawn.cy);
            if (checkerBuffer_.handle) {
                const RECT whole{0, 0, drawn.cx, drawn.cy};
                // The blending alters the pixels it works on, so it gets a scaled copy and
                // displayBuffer_ keeps its own.
                hssdk::ImageUtil::scale(displayBuffer_, imageRect(&source), checkerBuffer_, imageRect(&whole));
                RECT clip{};
                GetClipBox(dc, &clip);
                RECT area{};
                // Only the part that is due for painting is blended, which keeps small updates
                // cheap.
                IntersectRect(&area, &clip, &destination);
                // From window to buffer coordinates: with the destination at left 10, an area
                // starting at 50 starts at 40 in the buffer.
                OffsetRect(&area, -destination.left, -destination.top);
                hssdk::displayBufferUtilServices->compositeOnChecker(checkerBuffer_.handle, &area, 0, 0, 8,
                                                                     checkerLight, checkerDark, alphaType);
                // The copy already has the size of the destination, so it is not stretched a
                // second time.
                drawBuffer(checkerBuffer_, whole, dc, destination);
            }
        } else {
            drawBuffer(displayBuffer_, source, dc, destination);
        }
    } else if (previewBuffer_.handle && previewActive_) {
        Layout layout = ComputeLayout(zoom_, CurrentGeometry());
        const SIZE preview = sizeOf(previewBuffer_);
        // The layout's source is measured in image pixels, but the reduced buffer is smaller, so
        // all of it is stretched to the destination.
        layout.source = RECT{0, 0, preview.cx, preview.cy};
        PaintBackground(dc, layout.client, layout.destination);
        drawBuffer(previewBuffer_, layout.source, dc, layout.destination);
    }
}
