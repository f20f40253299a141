// The image frame's window: a dockable MDI child of the main view holding
// the image view above its control strip. The frame is made hidden, sized
// around the view and shown when the document has its image; it closes only
// when the document is idle and saved (or the user lets the changes go).

#include "views/ImageFrame.h"

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/FormatText.h"
#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "views/DisplayOptionsDlg.h"
#include "views/HelioscribeStatusBar.h"
#include "views/ImageView.h"
#include "services/ToolFrameProxy.h"

#include "helioscribe/system/Utf.h"

#include "tyx/Application.h"
#include "tyx/Button.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/Module.h"
#include "tyx/NumFormatEdit.h"
#include "tyx/Slider.h"
#include "tyx/StatusPane.h"
#include "tyx/ToolFrameWindow.h"
#include "tyx/String.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Builds and runs the window around an image: it places the frame, lays out view and strip, fills
// the strip and guards closing. SetupWindow finds the document through the view and starts
// listening to it; the image-ready message then sizes, places and shows the hidden frame. A state
// change drops the pipeline and rebuilds the strip from the document, so controls are looked up by
// pane id at use. Closing passes the busy and unsaved checks, and destruction takes down the
// display options and the running pipeline before the document pointer is cleared.
TYX_DISPATCH_TOKEN(ImageFrame)

void* ImageFrame::CastTo(tyx::ClassToken token) {
    // Answers this class's token with the object itself and passes other tokens to the base, which
    // is how DispatchCast finds a type along the hierarchy.
    return token == ClassToken() ? this : DockMDIChild::CastTo(token);
}

void ImageFrame::RegisterEvents() {
    using tyx::EventKey;
    // The links are static because they hold member functions and no frame; one set serves the
    // frames alike.
    static tyx::LinkScroll<ImageFrame> scroll(&ImageFrame::OnExposureScroll, WM_HSCROLL);
    static tyx::LinkNotify<ImageFrame> edit(&ImageFrame::OnExposureEdit);
    static tyx::LinkParamL<ImageFrame> ready(&ImageFrame::OnImageReady);
    static tyx::LinkParamL<ImageFrame> available(&ImageFrame::OnQueryAvailableSize);
    static tyx::LinkParamL<ImageFrame> stateChanged(&ImageFrame::OnStateChanged);
    static tyx::LinkParamL<ImageFrame> finished(&ImageFrame::OnPipelineFinished);
    static tyx::LinkParamL<ImageFrame> previewStarted(&ImageFrame::OnPreviewStarted);
    static tyx::LinkParamL<ImageFrame> previewEnded(&ImageFrame::OnPreviewEnded);
    static tyx::LinkParamL<ImageFrame> measureNext(&ImageFrame::OnMeasureNextArea);
    static tyx::LinkParamL<ImageFrame> repaintStrip(&ImageFrame::OnRepaintStrip);
    static tyx::LinkParamL<ImageFrame> mdiActivate(&ImageFrame::OnFrameMdiActivate);
    static tyx::LinkVoid<ImageFrame> sysColour(&ImageFrame::OnSysColorChange);
    static tyx::LinkVoid<ImageFrame> autoClicked(&ImageFrame::OnAutoClicked);
    static tyx::LinkVoid<ImageFrame> close(&ImageFrame::OnClose);
    static tyx::LinkParam<ImageFrame> destroy(&ImageFrame::OnDestroy);
    static tyx::LinkParam<ImageFrame> captionPress(&ImageFrame::OnFrameNcLButtonDown);
    AddLink(WM_HSCROLL, &scroll);
    AddLink(EventKey(WM_NOTIFY, EditPane, EditPane, 0), &edit);
    AddLink(ImageFrameMessage::ImageReady, &ready);
    AddLink(ImageFrameMessage::QueryAvailableSize, &available);
    AddLink(ImageFrameMessage::StateChanged, &stateChanged);
    AddLink(ImageFrameMessage::PipelineFinished, &finished);
    AddLink(ImageFrameMessage::PreviewStarted, &previewStarted);
    AddLink(ImageFrameMessage::PreviewEnded, &previewEnded);
    AddLink(ImageFrameMessage::MeasureNextArea, &measureNext);
    AddLink(ImageFrameMessage::RepaintStrip, &repaintStrip);
    AddLink(WM_MDIACTIVATE, &mdiActivate);
    AddLink(WM_SYSCOLORCHANGE, &sysColour);
    AddLink(EventKey(WM_COMMAND, AutoPane, AutoPane, 0), &autoClicked);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_DESTROY, &destroy);
    AddLink(WM_NCLBUTTONDOWN, &captionPress);
    DockMDIChild::RegisterEvents();
}

// WS_VISIBLE is stripped from the caller's style, so the frame stays hidden until OnImageReady has
// sized and filled it.
ImageFrame::ImageFrame(tyx::Window* mdiClient, const char* title, tyx::Window* view, bool sizeToClient, DWORD style,
                       DWORD exStyle, int x, int y, int width, int height)
    : DockMDIChild(mdiClient, title, view, sizeToClient, style & ~DWORD(WS_VISIBLE), exStyle, x, y, width, height) {
    strip_ = new HelioscribeStatusBar(this, StripId, 0);
    strip_->SetFitsPanes(true);
}

// The strip is a child window of the frame, deleted with it by the framework.
ImageFrame::~ImageFrame() {
    // Goes first because the stages call back into this frame and use its document.
    DeletePipeline();
    // After OnDestroy the pointer is already null and the listener removed; this covers a frame
    // deleted without that message.
    if (document_) document_->RemoveViewListener(this);
}

namespace {

HWND handleOf(const tyx::Window* window) { return window ? window->tyx::Window::GetHandle() : nullptr; }

// Decides whether the strip gets two extra pixels of height and which inset the edit's pane has.
bool bordersDiffer() { return GetSysColor(COLOR_ACTIVEBORDER) != GetSysColor(COLOR_BTNFACE); }

// The frame's outer size around a view window of that rectangle.
RECT frameAround(HWND frame, const RECT& view) {
    RECT outer = view;
    // Uses the window's actual styles. The menu argument is FALSE because a child window has no
    // menu bar.
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(frame, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongW(frame, GWL_EXSTYLE)));
    return outer;
}

// The frame's place in its MDI client among the other shown children.
POINT placeInClient(HWND frame) {
    HWND client = frame ? ::GetParent(frame) : nullptr;
    // Without a client the list is empty and the size zero, which PlaceOf answers with its first
    // place, 10, 10.
    if (!client) return ImageFrame::PlaceOf({}, SIZE{0, 0}, 1);
    std::vector<POINT> taken;
    for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Hidden frames, such as others still waiting for their image, do not take up a place.
        if (child == frame || !IsWindowVisible(child)) continue;
        RECT r{};
        ::GetWindowRect(child, &r);
        // Screen coordinates become the client's, the ones PlaceOf compares against. Both corners
        // are mapped in one call, as a rectangle.
        MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
        taken.push_back(POINT{r.left, r.top});
    }
    RECT area{};
    ::GetClientRect(client, &area);
    // The step is a caption plus a sizing border, so a frame placed one step further leaves the
    // caption of the one beneath in sight.
    return ImageFrame::PlaceOf(taken, SIZE{area.right, area.bottom},
                               GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME));
}

int windowHeight(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return r.bottom - r.top;
}

// The width of the text in the strip's font.
int textWidth(HelioscribeStatusBar& strip, const std::string& text) {
    HDC desktop = GetDC(nullptr);
    // A memory context is enough for measuring, so the screen's own is released at once.
    HDC dc = CreateCompatibleDC(desktop);
    ReleaseDC(nullptr, desktop);
    HGDIOBJ old = nullptr;
    // Without a bar font the text is measured in the context's default font.
    if (tyx::Font* font = strip.GetBarFont()) old = SelectObject(dc, static_cast<HGDIOBJ>(font->GetHandle()));
    const std::wstring wide = helioscribe::system::utf8ToWide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
    // The font belongs to the strip, so it is taken out of the context before the context is
    // deleted.
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}

HWND mainWindowHandle() {
    tyx::Application* application = tyx::currentApplication();
    tyx::Window* main = application ? application->GetMainWindow() : nullptr;
    return main ? main->tyx::Window::GetHandle() : nullptr;
}

// A text of the program's string table.
std::string programString(UINT id) {
    // The program's own text wins; an empty one falls back to the string resource of the same id.
    const std::string text = programText(id);
    return !text.empty() ? text : tyx::String::Load(id, static_cast<const tyx::Module*>(nullptr)).CStr();
}

} // namespace

ImageView* ImageFrame::GetImageView() const { return tyx::DispatchCast::To<ImageView>(GetClient()); }

// Null while the strip has no exposure controls, as for an image that is not float, so callers
// test the result.
tyx::Slider* ImageFrame::ExposureSlider() const { return tyx::DispatchCast::To<tyx::Slider>(GetStripControl(SliderPane)); }

void ImageFrame::SetupWindow() {
    DockMDIChild::SetupWindow();
    if (tyx::Window* client = GetClient()) {
        auto* view = tyx::DispatchCast::To<tyx::View>(client);
        // Stays null when the client is not a view or its document is not an ImageDoc; the
        // handlers test for that.
        document_ = view ? tyx::DispatchCast::To<ImageDoc>(view->GetDocument()) : nullptr;
        if (document_) document_->AddViewListener(this);
    }
    if (strip_) {
        // The height without the extra pixels is kept, so later colour changes start from it and
        // do not add up: 24 becomes 26 and goes back to 24.
        stripBaseHeight_ = strip_->GetHeight();
        if (bordersDiffer()) {
            strip_->SetHeight(stripBaseHeight_ + 2);
            LayoutChildren();
        }
    }
}

void ImageFrame::SetStripHeightForColours() {
    if (!strip_) return;
    strip_->SetHeight(bordersDiffer() ? stripBaseHeight_ + 2 : stripBaseHeight_);
    LayoutChildren();
}

LRESULT ImageFrame::OnFrameMdiActivate(WPARAM deactivated, LPARAM activated) {
    const LRESULT result = MDIChild::OnMdiActivate(deactivated, activated);
    if (HWND own = tyx::Window::GetHandle(); own && reinterpret_cast<HWND>(activated) == own)
        PostMessageW(own, ImageFrameMessage::RepaintStrip, 0, 0);
    return result;
}

LRESULT ImageFrame::OnRepaintStrip(WPARAM, LPARAM) {
    if (HWND strip = handleOf(strip_))
        RedrawWindow(strip, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 0;
}

bool ImageFrame::PreTranslateMessage(MSG* msg) {
    HWND edit = handleOf(GetStripControl(EditPane));
    // Ctrl+Tab stays the next document's key.
    if (msg->message == WM_KEYDOWN && edit && msg->hwnd == edit && GetKeyState(VK_MENU) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0 && (msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB)) {
        // Esc and Tab in the exposure box hand the keys back to the view. Returning true keeps
        // them from further handling; with Ctrl or Alt down they take the normal path.
        FocusView();
        return true;
    }
    return DockMDIChild::PreTranslateMessage(msg);
}

void ImageFrame::OnFrameNcLButtonDown(WPARAM, LPARAM) {
    HWND focus = GetFocus();
    // Done before the default handling, which can stay in its move loop until the button is
    // released; the focus would remain in the strip meanwhile.
    if (HWND strip = handleOf(strip_); strip && focus && IsChild(strip, focus)) FocusView();
    DefaultHandler();
}

void ImageFrame::OnSysColorChange() {
    SetStripHeightForColours();
    tyx::Window::OnSysColorChange();
}

bool ImageFrame::ResizeClient(int, int, bool) {
    // The size arguments are not needed, because LayoutChildren reads the frame's client area
    // itself.
    LayoutChildren();
    if (tyx::Window* client = GetClient()) client->ClearFlags(FrameWindow::kLayoutBusy);
    return true;
}

void ImageFrame::LayoutChildren() {
    tyx::Window* view = GetClient();
    HWND frame = tyx::Window::GetHandle();
    if (!view || !frame || !handleOf(view)) return;
    RECT r{};
    ::GetClientRect(frame, &r);
    if (HWND strip = handleOf(strip_)) {
        const int h = windowHeight(strip);
        SetWindowPos(strip, nullptr, r.left, r.bottom - h, r.right - r.left, h, SWP_NOZORDER | SWP_SHOWWINDOW);
        // The view gets what the strip leaves: with a client area of 800 x 600 and a strip of 24,
        // the view becomes 800 x 576.
        r.bottom -= h;
    }
    SetWindowPos(handleOf(view), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
}

tyx::Window* ImageFrame::GetStripControl(int paneId) const {
    if (!strip_) return nullptr;
    // The cast gives null for an unknown id as well as for a text or picture pane, so callers make
    // one test for both.
    auto* pane = dynamic_cast<tyx::ControlStatusPane*>(strip_->GetPane(paneId));
    return pane ? pane->GetControl() : nullptr;
}

void ImageFrame::ShowExposureText(double ev) {
    tyx::Window* edit = GetStripControl(EditPane);
    if (!edit || !handleOf(edit)) return;
    std::string text = ExposureText(ev);
    if (text.size() > 200) text.resize(200);
    edit->SetText(text.c_str());
    // A box that was marked shows the exposure written into it as any other.
    if (auto* number = tyx::DispatchCast::To<tyx::NumFormatEdit>(edit))
        number->ShowValid(number->ReadNumber().has_value());
    // Paints at once; during a drag the paint message would otherwise wait behind the other
    // messages.
    UpdateWindow(handleOf(edit));
}

// Rebuilds the strip from nothing, once the image is ready and after each state change. The
// controls are new objects every time, so a pointer to one must not be kept across this call.
void ImageFrame::BuildControlStrip() {
    if (!strip_ || !document_) return;
    HelioscribeStatusBar& bar = *strip_;
    const std::string sizeText = formatText("%d x %d", document_->GetWidth(), document_->GetHeight());
    const int sizeWidth = textWidth(bar, sizeText) + 8;
    const double range = document_->GetStateValue1();
    // The range, slider, edit and Auto box are made just for float images with a positive range;
    // others get the size and cursor panes alone.
    const bool exposure = document_->IsFloatImage() && range > 0.0;
    std::string rangeText;
    int rangeWidth = 0;
    if (exposure) {
        rangeText = formatText("%.2f", double(float(range)));
        rangeWidth = textWidth(bar, rangeText) + 8;
    }
    bar.RemoveAllPanes();

    tyx::Module* module = currentModule();
    // The panes go to the bar together: it lays out and draws its panes
    // at every one added.
    std::vector<tyx::CountedRef<tyx::StatusPane>> panes;
    const auto text = [&bar, &panes](int id, const char* content, UINT style, int width, bool enabled) {
        auto* pane = new tyx::TextStatusPane(&bar, id, content, style, width);
        if (enabled) pane->Enable();
        // The list's counted references hold the panes until the bar has taken them.
        panes.emplace_back(pane);
    };
    const auto picture = [&bar, &panes, module](int id, bool enabled) {
        auto* pane = new tyx::BitmapStatusPane(&bar, id, module, 16);
        if (enabled) pane->Enable();
        panes.emplace_back(pane);
    };
    tyx::Slider* slider = nullptr;
    tyx::NumFormatEdit* edit = nullptr;
    tyx::Button* autoBox = nullptr;
    text(-1, "", 0x10031, 18, true);
    text(-1, "", 0x10011, 2, false);
    if (exposure) {
        picture(RangePane, true);
        text(RangePane, rangeText.c_str(), 0x50011, rangeWidth, true);
        picture(ExposurePicture, false);
        slider = new tyx::Slider(&bar, "", 0x46000018, WS_EX_NOPARENTNOTIFY, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, -1);
        // Centred, the letters as typed: a text that is no number shows as
        // it was typed.
        edit = new tyx::NumFormatEdit(&bar, "", 0x46000001, WS_EX_STATICEDGE, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, EditPane);
        edit->mode = tyx::NumFormatEdit::kDecimal;
        autoBox = new tyx::Button(&bar, "Auto", 0x46008003, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, AutoPane);
        const auto control = [&bar, &panes](tyx::Window* window, int id, UINT style, int width, int inset) {
            auto* pane = new tyx::ControlStatusPane(&bar, window, id, style, width, inset);
            pane->Enable();
            panes.emplace_back(pane);
        };
        control(slider, SliderPane, 17, 130, -1);
        // The slider's pane asks for 130 pixels and may go down to 40 when the strip is short of
        // room.
        bar.SetLeastPaneWidth(SliderPane, 40);
        // The edit holds the widest exposure it shows ("-16.00") with its
        // margins and edges; 40 pixels at the least.
        const int editWidth = std::max(40, textWidth(bar, "-16.00") + 4 * GetSystemMetrics(SM_CXEDGE) + 12);
        control(edit, EditPane, 17, editWidth, bordersDiffer() ? 0 : -1);
        text(-1, "EV", 0x10011, 25, true);
        control(autoBox, AutoPane, 49, 65, 0);
        text(-1, "", 0x10011, 2, false);
    }
    picture(SizePicture, true);
    text(SizePane, sizeText.c_str(), 0x50031, sizeWidth, true);
    text(-1, "", 0x10011, 2, false);
    picture(CursorPicture, true);
    // The size text's width is enough for the cursor: in an image of 4000 x 3000 the last pixel
    // reads "3999, 2999", shorter than "4000 x 3000".
    text(CursorPane, "...", 0x50011, sizeWidth, false);
    bar.AddPanes(panes);

    if (exposure) {
        slider->SetThumbLength(13);
        // The same limits as OnExposureEdit sets for typed numbers; a change to one range needs
        // the other changed too.
        slider->SetRange(-16.0, 16.0);
        slider->SetValue(document_->GetExposure());
        for (tyx::Window* control : {static_cast<tyx::Window*>(slider), static_cast<tyx::Window*>(edit),
                                     static_cast<tyx::Window*>(autoBox)}) {
            ::ShowWindow(handleOf(control), SW_HIDE);
            ::ShowWindow(handleOf(control), SW_SHOW);
        }
        ShowExposureText(document_->GetExposure());
    }
    // The controls shown above take their places, or go for want of room.
    if (handleOf(strip_)) strip_->Relayout();
    if (HWND strip = handleOf(strip_)) InvalidateRect(strip, nullptr, TRUE);
}

// Walks down a diagonal from 10, 10 and takes the first place no frame has. With a step of 30 and
// a frame at 10, 10 the next goes to 40, 40.
POINT ImageFrame::PlaceOf(const std::vector<POINT>& taken, SIZE client, int step) {
    constexpr int first = 10;
    // A step of at least 1 keeps the division below valid.
    step = std::max(step, 1);
    // Places stay within half the shorter side: 800 x 600 with step 30 gives (300 - 10) / 30 + 1 =
    // 10, the last at 280, 280. A tiny client still has one.
    const int steps = std::max(1, (int(std::min(client.cx, client.cy)) / 2 - first) / step + 1);
    const auto at = [step](int k) { return POINT{first + k * step, first + k * step}; };
    for (int k = 0; k < steps; ++k) {
        const POINT place = at(k);
        if (std::none_of(taken.begin(), taken.end(),
                         [place](const POINT& p) { return p.x == place.x && p.y == place.y; }))
            return place;
    }
    // With the whole diagonal occupied the places are reused in turn: 23 frames over 10 places
    // give index 3, which is 100, 100 at step 30.
    return at(int(taken.size() % size_t(steps)));
}

LRESULT ImageFrame::OnImageReady(WPARAM, LPARAM) {
    HWND frame = tyx::Window::GetHandle();  // the frame's own, not its client's
    tyx::Window* view = GetClient();
    if (view && handleOf(view)) {
        // The outer size is worked out from the view's present size plus the strip, so the layout
        // that follows can give the view that same size.
        RECT outer = frameAround(frame, tyx::Window::GetWindowRect(handleOf(view)));
        if (HWND strip = handleOf(strip_)) outer.bottom += windowHeight(strip);
        const POINT at = placeInClient(frame);
        MoveWindow(frame, at.x, at.y, outer.right - outer.left, outer.bottom - outer.top, TRUE);
        BuildControlStrip();
    }
    // Shown after the move and the strip, so the frame does not appear half built.
    SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    PostMessageW(frame, 0x7ED3, 0, 0);
    return 0;
}

// Answers through the two ints at lParam with the room a view could have, and leaves them
// untouched when a window is missing.
LRESULT ImageFrame::OnQueryAvailableSize(WPARAM, LPARAM lParam) {
    auto* size = reinterpret_cast<int*>(lParam);
    HWND frame = tyx::Window::GetHandle();
    HWND parent = frame ? ::GetParent(frame) : nullptr;
    tyx::Window* view = GetClient();
    if (!size || !parent || !view || !handleOf(view)) return 0;
    const RECT p = tyx::Window::GetWindowRect(parent);
    const RECT v = tyx::Window::GetWindowRect(handleOf(view));
    const RECT a = frameAround(frame, v);
    const POINT at = placeInClient(frame);
    // What remains after the frame's place, a margin of 5 and the borders: a parent 1000 wide,
    // place 40 and borders of 16 leave 939.
    size[0] = (p.right - p.left) - at.x - 5 - ((a.right - a.left) - (v.right - v.left));
    size[1] = (p.bottom - p.top) - at.y - 5 - ((a.bottom - a.top) - (v.bottom - v.top));
    if (HWND strip = handleOf(strip_)) size[1] -= windowHeight(strip);
    return 0;
}

void ImageFrame::OnCursorMoved(int, int x, int y) {
    if (!strip_) return;
    tyx::StatusPane* pane = strip_->GetPane(CursorPane);
    if (!pane) return;
    // A negative coordinate means there is no pixel to name, so the pane goes back to the disabled
    // dots it was built with.
    if (x < 0 || y < 0) {
        pane->Disable();
        pane->SetText("...");
    } else {
        pane->Enable();
        pane->SetText(formatText("%d, %d", x, y).c_str());
    }
}

LRESULT ImageFrame::OnStateChanged(WPARAM, LPARAM) {
    // The pipeline works on the buffers and size of the previous state, and may still be rendering
    // into the second display buffer removed below.
    DeletePipeline();
    if (autoExposure_) {
        autoExposure_ = 0;
        // BM_SETCHECK sends no click notification, so OnAutoClicked does not run for this change.
        if (HWND box = handleOf(GetStripControl(AutoPane))) SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
        if (ImageView* view = GetImageView()) view->RemoveDisplayBuffer(1);
    }
    EndPreview(true);
    BuildControlStrip();
    return 0;
}

// Refuses while actions are pending, asks when there are unsaved changes, and otherwise has the
// views purged and closes.
void ImageFrame::OnClose() {
    if (!document_) {
        tyx::Window::OnClose();
        return;
    }
    const std::string name = document_->GetName() ? document_->GetName() : "";
    HWND main = mainWindowHandle();
    if (document_->GetPendingActions() != 0) {
        const std::string text = formatText(programString(IDS_CLOSE_BUSY_DOCUMENT).c_str(), name.c_str());
        const char* caption = GetText();
        MessageBox(text.c_str(), caption ? caption : "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!document_->CanClose()) {
        if (pipeline_) {
            tyx::Application* application = tyx::currentApplication();
            if (application) application->BeginWaitCursor();
            // A run still going is left to finish before the question comes up, with the wait
            // cursor meanwhile.
            pipeline_->wait();
            if (application) application->EndWaitCursor();
        }
        const std::string text = formatText(programString(IDS_SAVE_CHANGES).c_str(), name.c_str());
        const std::string caption = programString(IDR_MAINFRAME);
        switch (MessageBox(text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDYES: {
            // The main frame takes the callback and its data at once; the
            // completion finds the frame by its handle.
            const SaveRequest request = CloseAfterSave(tyx::Window::GetHandle());
            if (main) SendMessageW(main, AppFrameMessage::SaveDocument, reinterpret_cast<WPARAM>(&request),
                                   reinterpret_cast<LPARAM>(static_cast<tyx::Document*>(document_)));
            // The frame stays open for now; the save's completion is what closes it.
            return;
        }
        case IDNO:
            // The changes are given up and the switch is left, so the code goes on to purge the
            // views and close.
            document_->OnCloseDocument();
            break;
        // Cancel comes here, and so does a message box that could not be shown: the frame and its
        // changes stay.
        default:
            return;
        }
    }
    if (main)
        SendMessageW(main, AppFrameMessage::PurgeDocumentViews, 0,
                     reinterpret_cast<LPARAM>(static_cast<tyx::Document*>(document_)));
    tyx::Window::OnClose();
}

// The document may go with the view, which is destroyed after the frame:
// the frame stops listening now.
void ImageFrame::OnDestroy(WPARAM wParam, LPARAM lParam) {
    // The display options work on this frame's document: they go first.
    if (displayOptions_ && IsWindow(displayOptions_)) DestroyWindow(displayOptions_);
    displayOptions_ = nullptr;
    displayOptionsForm_ = nullptr;
    // The stages read document_, so the run must have ended before the pointer is cleared. The
    // pipeline object itself is deleted by the destructor.
    StopPipeline();
    if (document_) document_->RemoveViewListener(this);
    document_ = nullptr;
    MDIChild::OnDestroy(wParam, lParam);
}

// --- HDR display options ---------------------------------------------------------------------

namespace {

// The display options' view of the frame's document.
class FrameDisplayDocument : public DisplayOptionsDlg::Document {
public:
    // Dereferences the frame's document, so there has to be one; ShowDisplayOptions returns early
    // without it.
    explicit FrameDisplayDocument(ImageFrame& frame) : document_(*frame.GetDocument()) {}

    double getGamma() override { return document_.GetGamma(); }
    double getExposure() override { return document_.GetExposure(); }
    double getOffset() override { return document_.GetOffset(); }
    double getDefaultExposure() override { return document_.GetDefaultExposure(); }
    void setGamma(double gamma, bool redraw) override { document_.SetGamma(gamma, redraw); }
    void setExposure(double ev, bool redraw) override { document_.SetExposure(ev, redraw); }
    void setOffset(double offset, bool redraw) override { document_.SetOffset(offset, redraw); }
    void setRawPreview(bool raw) override { document_.SetRawPreview(raw); }
    // A preview of the document's own, which the frame hears as begun
    // by another component.
    bool beginPreview() override { return document_.BeginPreview(2, 0, nullptr); }
    void endPreview(bool keep) override { document_.EndPreview(keep); }
    void updatePreview() override { document_.UpdatePreview(nullptr); }
    hssdk::ImageBuffer getImageBuffer() override { return document_.GetImageBuffer(); }
    hssdk::ImageBuffer getDisplayBuffer() override {
        hssdk::ImageBuffer* shown = document_.GetDisplayBuffer();
        return shown ? *shown : hssdk::ImageBuffer(nullptr);
    }

private:
    // A plain reference that does not keep the document alive, which is why OnDestroy destroys the
    // options window first.
    ImageDoc& document_;
};

} // namespace

// Keeps one options window for the frame: a second call raises the existing one and returns it.
// Null means no document or a failed creation.
tyx::Window* ImageFrame::ShowDisplayOptions() {
    if (!document_) return nullptr;
    // The stored handle can outlast its window, so it is checked with IsWindow before use.
    if (displayOptions_ && IsWindow(displayOptions_)) {
        SetWindowPos(displayOptions_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        return tyx::windowFromHandle(displayOptions_);
    }
    auto* dialog = new DisplayOptionsDlg(std::make_unique<FrameDisplayDocument>(*this));
    if (!dialog->getHandle()) {
        // No tool frame has the dialog at this point, so it is deleted here.
        delete dialog;
        return nullptr;
    }
    // The form is the tool frame's client before either window exists: it
    // is made inside the frame and gives its caption and frame styles to
    // the frame alone. The frame is tied to the document.
    tyx::Window* form = static_cast<tyx::Window*>(dialog->getHandle());
    ImageView* view = GetImageView();
    tyx::Window* owner = view ? static_cast<tyx::Window*>(view) : static_cast<tyx::Window*>(this);
    auto* tool = new ToolFrameProxy(owner, form, document_, 0, 0, 50, 60, currentModule(), nullptr);
    if (!tool->Create()) {
        if (tool->tyx::Window::GetHandle()) DestroyWindow(tool->tyx::Window::GetHandle());
        return nullptr;
    }
    tool->SetIcon(MAKEINTRESOURCEW(113), tyx::currentApplication());
    tool->CenterOnScreen();
    HWND toolWindow = tool->tyx::Window::GetHandle();
    ::ShowWindow(toolWindow, SW_SHOW);
    ::UpdateWindow(toolWindow);
    if (view && view->GetHandle()) ::SetFocus(view->GetHandle());
    // The keys stay with the view (Tab there takes them into the options);
    // the options stay in front of the editor that its activation brought up.
    SetWindowPos(toolWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Stored at the end, after creation has succeeded, so a failed attempt leaves no handles for
    // FocusDisplayOptions or OnDestroy to find.
    displayOptions_ = toolWindow;
    displayOptionsForm_ = form->GetHandle();
    return tool;
}

// Raises options that are already visible and does not open them; false tells the caller there
// were none.
bool ImageFrame::FocusDisplayOptions() {
    if (!displayOptions_ || !IsWindow(displayOptions_) || !IsWindowVisible(displayOptions_)) return false;
    // Active and in front, the keys in the first field with the value
    // selected: a number typed replaces it, Tab goes on through the
    // controls, Esc cancels.
    SetWindowPos(displayOptions_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(displayOptions_);
    if (HWND first = IsWindow(displayOptionsForm_) ? ::GetDlgItem(displayOptionsForm_, DisplayOptionsDlg::ExposureEdit)
                                                  : nullptr)
        SendMessageW(displayOptionsForm_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    return true;
}
