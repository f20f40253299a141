// StatusBar: pane layout, the off-screen buffer and the grip picture, the
// bar's text (pane 0), the grip's hit test and idle-time enabling.

#include "tyx/StatusBar.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"

#include <algorithm>
#include <utility>

namespace tyx {

namespace {

void fill(HDC dc, const RECT& rect, int systemColour) { FillRect(dc, &rect, GetSysColorBrush(systemColour)); }

bool environmentHas(const wchar_t* name) {
    // The value is not needed, so two characters do: a longer value makes the call return the size
    // it wants, which is not 0. A variable set to nothing returns 0, and the last error, cleared
    // beforehand, tells it from a missing one.
    wchar_t value[2];
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableW(name, value, 2) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

} // namespace

TYX_DISPATCH_TOKEN(StatusBar)

void* StatusBar::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<StatusBar*>(this) : Control::CastTo(token);
}

void StatusBar::RegisterEvents() {
    static LinkVoid<StatusBar> paint(&StatusBar::OnPaint);
    static LinkEraseBkgnd<StatusBar> erase(&StatusBar::OnEraseBackground);
    static LinkSize<StatusBar> size(&StatusBar::OnSize);
    static LinkNCHitTest<StatusBar> hitTest(&StatusBar::OnNcHitTest);
    static LinkGetText<StatusBar> getText(&StatusBar::OnGetText);
    static LinkGetTextLength<StatusBar> getTextLength(&StatusBar::OnGetTextLength);
    static LinkSetText<StatusBar> setText(&StatusBar::OnSetText);
    static LinkVoid<StatusBar> sysColorChange(&StatusBar::OnSysColorChange);
    static LinkParamL<StatusBar> buttonDown(&StatusBar::OnNcLButtonDown);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_SIZE, &size);
    AddLink(WM_NCHITTEST, &hitTest);
    AddLink(WM_GETTEXT, &getText);
    AddLink(WM_GETTEXTLENGTH, &getTextLength);
    AddLink(WM_SETTEXT, &setText);
    AddLink(WM_SYSCOLORCHANGE, &sysColorChange);
    AddLink(WM_NCLBUTTONDOWN, &buttonDown);
    Control::RegisterEvents();
}

// --- Construction ---------------------------------------------------------------------

StatusBar::StatusBar(Window* parent, int id, int height, DWORD style, Application* application)
    : Control(parent, "", style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0, id,
              application),
      height_(std::max(height, int(kMinimumHeight))) {}

// Panes that stay are told first, so that none reaches the bar or lets it
// delete a control the pane owns; the list is emptied before the panes go,
// so that a message arriving meanwhile finds no pane.
StatusBar::~StatusBar() {
    delete font_;
    // A DC goes before the bitmap selected into it, because GDI requires a bitmap to be out of any
    // DC when it is deleted.
    delete gripDc_;
    delete gripBitmap_;
    delete bufferDc_;
    delete bufferBitmap_;
    std::vector<StatusPane*> attached = std::move(attached_);
    for (StatusPane* pane : attached)
        pane->OnBarGone();
    std::vector<CountedRef<StatusPane>> panes = std::move(panes_);
    panes.clear();
}

// Called from the pane's constructor, so attached_ also lists panes made for this bar but not
// added to it. The pointers carry no ownership, and a pane's destructor takes its own out again
// through Detach.
void StatusBar::Attach(StatusPane* pane) { attached_.push_back(pane); }

void StatusBar::Detach(StatusPane* pane) {
    attached_.erase(std::remove(attached_.begin(), attached_.end(), pane), attached_.end());
}

// UpdateFont comes first because it may raise height_, from which the grip picture and the buffer
// take their height. The final move gives the window that height, and the WM_SIZE it causes makes
// OnSize place the panes and fill a new buffer.
void StatusBar::SetupWindow() {
    Window::SetupWindow();
    UpdateFont();
    HWND parent = ::GetParent(GetHandle());
    bool sizable = parent && (GetWindowLongW(parent, GWL_STYLE) & WS_THICKFRAME);
    if (!sizable || environmentHas(L"tyx.no.size.grip"))
        Attributes().style &= ~kGripStyle;
    CreateGrip();
    CreateBuffer();
    MoveWindow(GetHandle(), 0, 0, 20, height_, TRUE);
}

// --- Panes ---------------------------------------------------------------------------------

bool StatusBar::AddPane(StatusPane* pane) {
    panes_.push_back(CountedRef<StatusPane>(pane));
    pane->OnAdded();
    Relayout();
    RedrawAll();
    return true;
}

bool StatusBar::AddPanes(const std::vector<CountedRef<StatusPane>>& panes) {
    for (const CountedRef<StatusPane>& pane : panes) {
        panes_.push_back(pane);
        pane->OnAdded();
    }
    Relayout();
    RedrawAll();
    return true;
}

bool StatusBar::RemovePane(int id) {
    size_t index = GetPaneIndex(id);
    if (index == panes_.size())
        return false;
    panes_.erase(panes_.begin() + std::ptrdiff_t(index));
    Relayout();
    RedrawAll();
    return true;
}

// Removes all the panes or none: the first loop changes nothing and fails on an unknown id. An id
// given twice passes that check, as {5, 5} does with one pane 5; the second removal then gets
// panes_.size() as its index and is skipped.
bool StatusBar::RemovePanes(int count, const int* ids) {
    for (int i = 0; i < count; ++i)
        if (!GetPane(ids[i]))
            return false;
    for (int i = 0; i < count; ++i) {
        size_t index = GetPaneIndex(ids[i]);
        if (index < panes_.size())
            panes_.erase(panes_.begin() + std::ptrdiff_t(index));
    }
    Relayout();
    RedrawAll();
    return true;
}

void StatusBar::RemoveAllPanes() {
    std::vector<CountedRef<StatusPane>> panes = std::move(panes_);
    panes.clear();
    RedrawAll();
}

StatusPane* StatusBar::GetPane(int id) const {
    size_t index = GetPaneIndex(id);
    return index < panes_.size() ? panes_[index].get() : nullptr;
}

StatusPane* StatusBar::GetPaneAt(size_t index) const { return index < panes_.size() ? panes_[index].get() : nullptr; }

// Gives the first pane with this id, or panes_.size() when there is none, so callers must test for
// that before indexing.
size_t StatusBar::GetPaneIndex(int id) const {
    size_t index = 0;
    while (index < panes_.size() && panes_[index]->GetId() != id)
        ++index;
    return index;
}

int StatusBar::GetPaneId(int index) const {
    // The cast turns a negative index into a huge one, -1 into 4294967295, so a single comparison
    // rejects both ends.
    return size_t(unsigned(index)) < panes_.size() ? panes_[size_t(index)]->GetId() : -1;
}

int StatusBar::GetStretchPaneIndex() const {
    for (size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i]->GetStyle() & StatusPane::kStretch)
            return int(i);
    return -1;
}

StatusPane* StatusBar::GetStretchPane() const {
    int index = GetStretchPaneIndex();
    return index < 0 ? nullptr : panes_[size_t(index)].get();
}

// --- Layout -----------------------------------------------------------------------------------

std::vector<RECT> StatusBar::LayoutPanes(const RECT& client, const std::vector<PaneMetrics>& panes, bool grip) {
    // Panes are first packed from the left at their own widths; then the right-hand group is
    // pushed to the far edge and the stretch pane takes the space between. The result holds one
    // rectangle per pane, in order, which RedrawPane relies on.
    std::vector<RECT> rects;
    rects.reserve(panes.size());
    int limit = grip ? client.right - kGripWidth : client.right;
    int top = client.top + 2;
    int bottom = client.bottom - 1;
    int x = kMargin;
    int stretch = -1;
    int firstRight = -1;
    for (size_t i = 0; i < panes.size(); ++i) {
        UINT style = panes[i].style;
        if (stretch == -1 && (style & StatusPane::kStretch))
            stretch = int(i);
        // Without a stretch pane, the first pane lacking kKeepLeft opens the right-hand group, and
        // the panes after it move along whatever their style.
        if (firstRight == -1 && (!(style & StatusPane::kKeepLeft) || stretch != -1))
            firstRight = int(i);
        // The min cuts a pane at the limit and the max keeps its width from going negative. With
        // limit 200, a pane of 50 at x 180 ends at 200; if the gap is 2, the next starts at 202
        // and also ends there, so it is empty.
        int right = std::max(std::min(x + panes[i].width, limit), x);
        rects.push_back(RECT{x, top, right, bottom});
        x = right + kGap;
    }
    if (rects.empty())
        return rects;
    int last = int(rects.size()) - 1;
    // When panes follow the stretch pane, just those are pushed right; the ones before it stay
    // left even without kKeepLeft.
    if (firstRight != -1 && stretch != -1 && stretch != last)
        firstRight = stretch + 1;
    if (firstRight != -1) {
        // With limit 300 and the last pane ending at 180, the shift is 119 and the group ends at
        // 299. A bar with no spare room gives 0 or less, and nothing moves.
        int shift = limit - int(rects.back().right) - 1;
        if (shift > 0)
            for (size_t i = size_t(firstRight); i < rects.size(); ++i) {
                rects[i].left += shift;
                rects[i].right += shift;
            }
    }
    if (stretch != -1) {
        // Must follow the shift, because the edges come from the neighbours' final places. Between
        // a pane ending at 100 and one starting at 250, with a gap of 2, this one runs from 102 to
        // 248.
        RECT& filling = rects[size_t(stretch)];
        filling.left = stretch == 0 ? int(kMargin) : rects[size_t(stretch) - 1].right + kGap;
        if (stretch != last)
            filling.right = rects[size_t(stretch) + 1].left - kGap;
        else
            filling.right = grip ? limit - kGripWidth : limit - 1;
    }
    return rects;
}

// Worked out anew for layout, drawing and hit test, so all three follow the parent as it is
// maximized and restored. Before the window exists the style alone decides.
bool StatusBar::ShowsGrip() const {
    if (!(Attributes().style & kGripStyle))
        return false;
    HWND parent = GetHandle() ? ::GetParent(GetHandle()) : nullptr;
    return !(parent && IsZoomed(parent));
}

void StatusBar::ComputePaneRects(std::vector<RECT>& rects, const RECT& client) const {
    std::vector<PaneMetrics> metrics;
    metrics.reserve(panes_.size());
    for (const CountedRef<StatusPane>& pane : panes_)
        metrics.push_back(PaneMetrics{pane->GetWidth(), pane->GetStyle()});
    rects = LayoutPanes(client, metrics, ShowsGrip());
}

void StatusBar::ApplyPaneRects(const std::vector<RECT>& rects, size_t first) {
    for (size_t i = first; i < rects.size() && i < panes_.size(); ++i)
        panes_[i]->SetRect(rects[i]);
}

RECT StatusBar::ClientRect() const { return GetClientRect(GetHandle()); }

void StatusBar::Relayout() {
    std::vector<RECT> rects;
    ComputePaneRects(rects, ClientRect());
    ApplyPaneRects(rects, 0);
}

// --- Drawing -----------------------------------------------------------------------------------

void StatusBar::RedrawAll() {
    if (bufferDc_) {
        RECT client = ClientRect();
        fill(bufferDc_->GetDc(), client, COLOR_BTNFACE);
        if (font_)
            bufferDc_->SelectFont(*font_);
        std::vector<RECT> rects;
        ComputePaneRects(rects, client);
        // The panes are held while they draw.
        std::vector<CountedRef<StatusPane>> panes = panes_;
        for (size_t i = 0; i < panes.size() && i < rects.size(); ++i)
            panes[i]->Draw(*bufferDc_, rects[i]);
        if (ShowsGrip())
            DrawGrip(*bufferDc_);
        bufferDc_->RestoreFont();
    }
    if (GetHandle())
        InvalidateRect(GetHandle(), nullptr, TRUE);
}

// Draws into the buffer in both modes, since OnPaint copies from there and would otherwise bring
// back the old picture. With invalidateOnly the screen waits for the next WM_PAINT; without it the
// rectangle is copied at once.
void StatusBar::RedrawPane(int id, bool invalidateOnly) {
    size_t index = GetPaneIndex(id);
    if (index == panes_.size() || !bufferDc_)
        return;
    if (font_)
        bufferDc_->SelectFont(*font_);
    std::vector<RECT> rects;
    ComputePaneRects(rects, ClientRect());
    const RECT& rect = rects[index];
    if (rect.left < rect.right && rect.top < rect.bottom) {
        CountedRef<StatusPane> pane = panes_[index];
        pane->Draw(*bufferDc_, rect);
        if (invalidateOnly) {
            InvalidateRect(GetHandle(), &rect, FALSE);
        } else {
            WindowDc screen(GetHandle());
            BitBlt(screen.GetDc(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   bufferDc_->GetDc(), rect.left, rect.top, SRCCOPY);
        }
    }
    bufferDc_->RestoreFont();
}

// The picture is copied top to top and its dots are measured up from height_, so they sit in the
// corner when the client area is height_ tall. SetHeight rebuilds the picture for that reason.
void StatusBar::DrawGrip(Dc& dc) {
    if (!(Attributes().style & kGripStyle) || !gripDc_)
        return;
    RECT client = ClientRect();
    BitBlt(dc.GetDc(), client.right - kGripWidth, 0, kGripWidth, client.bottom, gripDc_->GetDc(), 0, 0, SRCCOPY);
}

// Six dots in a triangle, each a highlight square with a shadow square one
// pixel up and to the left over it.
void StatusBar::CreateGrip() {
    delete gripDc_;
    gripDc_ = nullptr;
    delete gripBitmap_;
    gripBitmap_ = nullptr;
    int height = std::max(height_, 1);
    DesktopDc desktop;
    gripDc_ = new MemoryDc(desktop);
    gripBitmap_ = new Bitmap(desktop, kGripWidth, height);
    gripDc_->SelectBitmap(*gripBitmap_);
    HDC dc = gripDc_->GetDc();
    fill(dc, RECT{0, 0, kGripWidth, height}, COLOR_BTNFACE);
    const POINT dots[] = {{13, height - 3}, {9, height - 3}, {5, height - 3},
                          {9, height - 7},  {13, height - 7}, {13, height - 11}};
    // Highlights go first so that the shadows cover them. At height 20 the dot at (13, 17) lights
    // pixels 13 to 14 by 17 to 18, its shadow takes 12 to 13 by 16 to 17, and three lit pixels
    // remain.
    for (int colour : {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}) {
        int offset = colour == COLOR_BTNSHADOW ? 1 : 0;
        for (const POINT& dot : dots)
            fill(dc, RECT{dot.x - offset, dot.y - offset, dot.x - offset + 2, dot.y - offset + 2}, colour);
    }
}

void StatusBar::CreateBuffer() {
    delete bufferDc_;
    bufferDc_ = nullptr;
    delete bufferBitmap_;
    bufferBitmap_ = nullptr;
    RECT client = ClientRect();
    DesktopDc desktop;
    bufferDc_ = new MemoryDc(desktop);
    bufferBitmap_ = new Bitmap(desktop, std::max<int>(client.right, 1), std::max(height_, 1));
    bufferDc_->SelectBitmap(*bufferBitmap_);
}

// Deletes the font that hosted controls may have been given, so the panes' own UpdateFont has to
// run afterwards to hand out the new one, as OnSysColorChange does.
void StatusBar::UpdateFont() {
    delete font_;
    font_ = nullptr;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = 500;  // without the padded-border field
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    font_ = new Font(metrics.lfStatusFont);
    DesktopDc desktop;
    desktop.SelectFont(*font_);
    TEXTMETRICW text{};
    desktop.GetTextMetrics(text);
    desktop.RestoreFont();
    // The height only grows here: text 18 high needs 23, so a bar of 20 becomes at least 23, and a
    // smaller font later does not shrink it. The window itself is not resized.
    height_ = std::max(std::max(height_, int(kMinimumHeight)), int(text.tmHeight) + 5);
}

void StatusBar::SetHeight(int height) {
    height_ = height;
    CreateGrip();
    HWND hwnd = GetHandle();
    if (!hwnd)
        return;
    RECT rect = GetWindowRect(hwnd);
    MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
    // The bottom edge stays put: a bar from 400 to 420 that is set to 30 starts at 390.
    MoveWindow(hwnd, rect.left, rect.bottom - height, rect.right - rect.left, height, TRUE);
}

// --- Bindings ---------------------------------------------------------------------------------

// The update region is validated also without a buffer: a window that
// never ends its paint keeps getting WM_PAINT.
void StatusBar::OnPaint() {
    PaintDc dc(GetHandle());
    if (!bufferDc_)
        return;
    RECT client = ClientRect();
    BitBlt(dc.GetDc(), 0, 0, client.right, client.bottom, bufferDc_->GetDc(), 0, 0, SRCCOPY);
}

// Claims the background as erased, because OnPaint covers the client area from the buffer and an
// erase before it would flicker.
BOOL StatusBar::OnEraseBackground(HDC) { return TRUE; }

void StatusBar::OnSize(UINT, SIZE size) {
    std::vector<RECT> rects;
    ComputePaneRects(rects, RECT{0, 0, size.cx, size.cy});
    ApplyPaneRects(rects, 0);
    CreateBuffer();
    RedrawAll();
}

// Answering HTBOTTOMRIGHT makes Windows show the diagonal sizing cursor and report a press there
// as WM_NCLBUTTONDOWN, which OnNcLButtonDown picks up.
UINT StatusBar::OnNcHitTest(POINT point) {
    if (ShowsGrip()) {
        ScreenToClient(GetHandle(), &point);
        RECT client = ClientRect();
        if (point.x >= client.right - kGripWidth && point.x < client.right && point.y >= client.top &&
            point.y < client.bottom)
            return HTBOTTOMRIGHT;
    }
    return UINT(DefaultHandler());
}

// A press on the grip sizes the parent, not the bar: the parent gets the
// press as its own bottom-right corner.
LRESULT StatusBar::OnNcLButtonDown(WPARAM hitTest, LPARAM point) {
    if (hitTest == HTBOTTOMRIGHT && ShowsGrip()) {
        // Posted rather than sent, so this handler returns before the parent starts sizing. The
        // point is in screen coordinates and fits both windows unchanged.
        PostMessageW(::GetParent(GetHandle()), WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, point);
        return 0;
    }
    return DefaultHandler();
}

String StatusBar::OnGetText() {
    StatusPane* pane = GetPane(0);
    return String(pane ? pane->GetText() : nullptr);
}

LRESULT StatusBar::OnGetTextLength() { return LRESULT(OnGetText().Length()); }

int StatusBar::OnSetText(const char* text) {
    if (StatusPane* pane = GetPane(0))
        pane->SetText(text);
    return 1;
}

void StatusBar::OnSysColorChange() {
    // The font must be new before the panes fetch it, and the grip and pane pictures must be
    // remade in the new colours before RedrawAll copies them. The parent is told last because
    // height_ may have grown.
    UpdateFont();
    for (size_t i = 0; i < panes_.size(); ++i)
        panes_[i]->UpdateFont();
    CreateGrip();
    RedrawAll();
    if (Window* parent = GetParent())
        parent->SendMessage(kRelayoutMessage, 0, 0);
}

// On the first idle pass, count 0, the main window is asked about each pane as if its id were a
// command. The answer comes back through StatusBarEnabler, which looks the pane up by that id.
// Pane 0 holds the bar's own text and is left out.
bool StatusBar::OnIdle(long count) {
    Application* application = GetApplication();
    Window* main = application ? application->GetMainWindow() : nullptr;
    if (count != 0 || !GetHandle() || !main)
        return false;
    for (size_t i = 0; i < panes_.size(); ++i) {
        int id = panes_[i]->GetId();
        if (id == 0)
            continue;
        StatusBarEnabler enabler(UINT(id), main->Window::GetHandle(), this);
        main->EnableCommand(&enabler);
    }
    return false;
}

} // namespace tyx
