/*
 * Builds and paints a modal about box: pictures on a grey panel, a column of centred text lines, a
 * separator and a small line about the processor. The constructor loads the pictures, fonts and
 * strings once, and the later steps just read them. While the dialog starts up, the window is
 * sized from the top picture and the text heights and then shifted onto the screen. Painting
 * happens in the background erase, which measures the lines with the DC it is given and draws them
 * at the computed places.
 */
#include "views/AboutDlg.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/system/Utf.h"

#include "tyx/Application.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Used both to fill the client area and to composite the pictures in onPanel, so their transparent
// parts blend into the background without an edge.
constexpr COLORREF kPanel = 0xF0F0F0;
constexpr COLORREF kSeparator = 0xC4C4C4;
constexpr COLORREF kFootText = 0x646464;

// Null counts as no, as does any text other than exactly "1".
bool isOne(const char* value) { return value && std::strcmp(value, "1") == 0; }

// Show passes no module, so the fallbacks matter: first the current module, then the application.
// The result can still be null, which loadText turns into an empty string.
tyx::Module* stringModule(tyx::Module* module) {
    if (module) return module;
    if (tyx::Module* current = currentModule()) return current;
    return tyx::currentApplication();
}

// The text is copied into the returned std::string before the temporary from LoadString is
// destroyed.
std::string loadText(tyx::Module* module, unsigned id) { return module ? module->LoadString(id).CStr() : ""; }

const char* systemProperty(const char* key) {
    HelioscribeApp* app = HelioscribeApp::Current();
    return app ? app->GetSystemProperty(key) : nullptr;
}

// The picture with its alpha composited onto the panel colour.
tyx::Dib onPanel(const tyx::Dib& picture) {
    // An empty picture goes back as it is; drawPicture and the size helpers below accept it and
    // treat it as taking no room.
    if (picture.IsEmpty()) return picture;
    tyx::Dib panel(picture);
    panel.Fill(kPanel);
    panel.Blend(picture);
    return panel;
}

// A top-down DIB has a negative height, hence the absolute value.
int height(const tyx::Dib& dib) { return dib.IsEmpty() ? 0 : std::abs(dib.GetHeight()); }
int width(const tyx::Dib& dib) { return dib.IsEmpty() ? 0 : dib.GetWidth(); }

// Measures with the font currently selected into the DC, so select the font the text will be drawn
// with first.
SIZE extent(HDC dc, const std::string& text) {
    const std::wstring wide = helioscribe::system::utf8ToWide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
    return size;
}

void drawPicture(const tyx::DibDrawer& drawer, HDC dc, const tyx::Dib& dib, int x, int y) {
    if (dib.IsEmpty()) return;
    drawer.Draw(dc, x, y, width(dib), height(dib), dib.GetHeader(), dib.GetBits(), 0, 0, width(dib), height(dib), 0);
}

// The size follows the screen's DPI by integer division: 96 / 9 gives 10, passed as -10. The
// caller owns the font; the dialog's destructor deletes both of them.
tyx::Font* aboutFont(const char* face) {
    HDC screen = GetDC(nullptr);
    const int size = -(GetDeviceCaps(screen, LOGPIXELSY) / 9);
    ReleaseDC(nullptr, screen);
    return new tyx::Font(face, size, 0, 0, 0, FW_NORMAL, 0, FALSE, FALSE, FALSE, 0, 1, 0, 0);
}

} // namespace

// Null arguments are left out. Label "CPUs: ", count "8" and SSE "1" with no SSE2 give "CPUs: 8
// 64 Bit Edition  SSE".
std::string AboutDlg::CpuText(const char* label, const char* cpuCount, const char* sseSupport,
                              const char* sse2Support) {
    std::string text = label ? label : "";
    text += cpuCount ? cpuCount : "";
    text += " ";
    text += " 64 Bit Edition ";
    if (isOne(sseSupport)) text += " SSE";
    if (isOne(sse2Support)) text += " SSE2";
    return text;
}

// Moves the window without resizing it. On a screen 1920 wide, a window from 1500 to 2000 is
// shifted by -80 to 1420 to 1920.
RECT AboutDlg::KeepOnScreen(const RECT& window, SIZE screen) {
    RECT placed = window;
    if (placed.right > screen.cx) OffsetRect(&placed, screen.cx - placed.right, 0);
    if (placed.bottom > screen.cy) OffsetRect(&placed, 0, screen.cy - placed.bottom);
    return placed;
}

TYX_DISPATCH_TOKEN(AboutDlg)

void* AboutDlg::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Dialog::CastTo(token); }

void AboutDlg::RegisterEvents() {
    // Static because AddLink is given its address; it holds a member function and no dialog, so
    // instances can share it.
    static tyx::LinkEraseBkgnd<AboutDlg> erase(&AboutDlg::OnEraseBkgnd);
    AddLink(WM_ERASEBKGND, &erase);
    Dialog::RegisterEvents();
}

// The top picture is not composited because it is drawn beside the panel area, not over it.
AboutDlg::AboutDlg(tyx::Window* parent, tyx::Module* module)
    : Dialog(parent, MAKEINTRESOURCEA(IDD_ABOUT), module),
      topPicture_(MAKEINTRESOURCEW(IDB_ABOUT_TOP)),
      leftPicture_(onPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_ABOUT_LEFT)))),
      centrePicture_(onPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_ABOUT_CENTRE)))),
      textFont_(aboutFont("MS Sans Serif")),
      footFont_(aboutFont("Arial")) {
    tyx::Module* strings = stringModule(module);
    versionText_ = "Version 1.0";
    dateText_ = loadText(strings, IDS_ABOUT_DATE) + " 12.12.2026";
    buildText_ = "Build (1)";
    noticeText_ = loadText(strings, IDS_ABOUT_NOTICE) + " " + loadText(strings, IDS_ABOUT_YEARS);
    authorText_ = loadText(strings, IDS_ABOUT_AUTHOR);
    coauthorText_ = loadText(strings, IDS_ABOUT_COAUTHOR);
    cpuText_ = CpuText(loadText(strings, IDS_CPU_COUNT).c_str(), systemProperty("cpu.count"),
                       systemProperty("sse.support"), systemProperty("sse2.support"));
    homePageText_ = loadText(strings, IDS_ABOUT_HOME_PAGE);
    forumText_ = loadText(strings, IDS_ABOUT_FORUM);
}

void AboutDlg::Show(HWND parent) { AboutDlg(tyx::windowFromHandle(parent), nullptr).DoModal(); }

AboutDlg::~AboutDlg() {
    delete textFont_;
    delete footFont_;
}

// Client size: as wide as the top picture, with 80 pixels added to the picture and line heights
// for the spacing. Seven lines of 16 under a picture 100 high give 292.
SIZE AboutDlg::ContentSize() const {
    HDC screen = GetDC(nullptr);
    int lines = 0;
    for (const std::string* text :
         {&buildText_, &dateText_, &noticeText_, &authorText_, &coauthorText_, &homePageText_, &forumText_})
        lines += extent(screen, *text).cy;
    ReleaseDC(nullptr, screen);
    return SIZE{width(topPicture_), height(topPicture_) + lines + 80};
}

BOOL AboutDlg::OnInitDialog(HWND focus) {
    if (!Dialog::OnInitDialog(focus)) return 0;
    HWND own = GetHandle();
    const SIZE content = ContentSize();
    RECT frame{0, 0, content.cx, content.cy};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(own, GWL_STYLE)), TRUE, DWORD(GetWindowLongW(own, GWL_EXSTYLE)));
    RECT window{};
    ::GetWindowRect(own, &window);
    // AdjustWindowRectEx moves the left and top edges below zero, so the differences are what
    // count; the window keeps its current corner.
    window.right = window.left + (frame.right - frame.left);
    window.bottom = window.top + (frame.bottom - frame.top);
    const RECT placed =
        KeepOnScreen(window, SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    MoveWindow(own, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);
    return 1;
}

// The order is shared with the gaps in ComputeLayout, which also takes the last entry as the forum
// line, so change them together.
std::array<const std::string*, AboutDlg::Layout::kLines> AboutDlg::Lines() const {
    return {&versionText_, &buildText_, &dateText_, &noticeText_, &authorText_, &coauthorText_, &homePageText_,
            &forumText_};
}

AboutDlg::Layout AboutDlg::ComputeLayout(HDC dc, int bottom) const {
    Layout layout{};
    HGDIOBJ oldFont = SelectObject(dc, textFont_->GetFont());
    const auto lines = Lines();
    const int gaps[Layout::kLines] = {0, 0, 0, 5, 5, 0, 5, 0};
    int y = height(topPicture_) + 20 + height(centrePicture_) + 16;
    for (int i = 0; i < Layout::kLines; ++i) {
        if (i > 0) y += layout.height[i - 1] + gaps[i];
        layout.top[i] = y;
        layout.height[i] = extent(dc, *lines[i]).cy;
    }
    const int forumHeight = layout.height[Layout::kLines - 1];
    // The foot is placed from the bottom edge, independent of the column above. With bottom 400
    // and both heights 13, the rule is at 384 and the processor line at 386.
    layout.rule = bottom - 3 - forumHeight;
    SelectObject(dc, footFont_->GetFont());
    layout.cpuHeight = extent(dc, cpuText_).cy;
    layout.cpuTop = bottom + layout.cpuHeight - 14 - forumHeight;
    SelectObject(dc, oldFont);
    return layout;
}

BOOL AboutDlg::OnEraseBkgnd(HDC dc) {
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    const int w = client.right - client.left;
    const int top = height(topPicture_);
    drawPicture(dibDrawer_, dc, topPicture_, 0, 0);
    RECT below{client.left, top, client.right, client.bottom};
    HBRUSH panel = CreateSolidBrush(kPanel);
    // The fill has to come before the centre and left pictures, or it would cover them.
    FillRect(dc, &below, panel);
    DeleteObject(panel);
    drawPicture(dibDrawer_, dc, centrePicture_, (w - width(centrePicture_)) / 2 + 5, top + 20);
    drawPicture(dibDrawer_, dc, leftPicture_, 30, top + 16);

    SetBkMode(dc, TRANSPARENT);
    const Layout layout = ComputeLayout(dc, client.bottom);
    HGDIOBJ oldFont = SelectObject(dc, textFont_->GetFont());
    // Measures and draws with the same selected font; a text 120 wide in a client width of 400
    // starts at 140.
    auto centred = [&](const std::string& text, int y) {
        const std::wstring wide = helioscribe::system::utf8ToWide(text);
        TextOutW(dc, (w - extent(dc, text).cx) / 2, y, wide.c_str(), int(wide.size()));
    };
    const auto lines = Lines();
    for (int i = 0; i < Layout::kLines; ++i) centred(*lines[i], layout.top[i]);

    HPEN pen = CreatePen(PS_SOLID, 1, kSeparator);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 2, layout.rule, nullptr);
    LineTo(dc, w - 2, layout.rule);
    // The pen must be out of the DC before it can be deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    SelectObject(dc, footFont_->GetFont());
    // Set after the column is drawn, so this colour applies just to the processor line.
    SetTextColor(dc, kFootText);
    centred(cpuText_, layout.cpuTop);
    SelectObject(dc, oldFont);
    // Nonzero tells Windows the background is already erased, so it does not paint over this.
    return 1;
}
