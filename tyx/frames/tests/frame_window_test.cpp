// Frame windows: the application's default main window, the client that
// fills the frame and closes it when it goes (and one made as a window of
// its own), command states of the menu bar at idle time along the frame's
// route, idle processing under a modal dialog, the frame's icons, dialog
// navigation, and frames made from Win32 resources.

#include "ApplicationFixture.h"
#include "DialogTemplateBuilder.h"
#include "DialogTimers.h"

#include "tyx/Dialog.h"
#include "tyx/FrameCreator.h"
#include "tyx/FrameWindow.h"
#include "tyx/Links.h"
#include "tyx/Menu.h"
#include "tyx/Module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::Watchdog;

namespace {

SIZE windowSize(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

SIZE clientSize(HWND hwnd) {
    RECT rect{};
    GetClientRect(hwnd, &rect);
    return {rect.right, rect.bottom};
}

bool grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

HICON windowIcon(HWND hwnd, WPARAM kind) {
    return reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, kind, 0));
}

// A frame that counts its deletion; Window is a virtual base, so the most
// derived class constructs it.
class CountedFrame : public FrameWindow {
public:
    CountedFrame(Window* client, bool* deleted)
        : Window(nullptr, "counted", 0, 0, 0, 0, 0, 0),
          FrameWindow(nullptr, "counted", client, false, WS_OVERLAPPEDWINDOW, 0, 10, 10, 300, 200),
          deleted(deleted) {}
    ~CountedFrame() override { *deleted = true; }
    bool* deleted;
};

TEST_F(ApplicationTest, DefaultMainWindowIsAFrameNamedAfterTheApplication) {
    Watchdog watchdog;
    FrameWindow* frame = nullptr;
    HWND own = nullptr;
    wchar_t title[64]{};
    app().onIdle = [&](long count) {
        if (count == 0) {
            frame = dynamic_cast<FrameWindow*>(app().GetMainWindow());
            own = app().GetMainWindow()->Window::GetHandle();
            GetWindowTextW(own, title, 64);
            PostMessageW(own, WM_COMMAND, 24310, 0);
        }
        return false;
    };
    EXPECT_EQ(app().Run(), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::wstring(title), utf8ToWide(app().GetName().CStr()));
    EXPECT_EQ(frame->GetClient(), nullptr);
    EXPECT_EQ(frame->Attributes().style, DWORD(0x06CF0000));
    EXPECT_FALSE(IsWindow(own));  // the exit command closed it
}

// A frame class of its own that leaves Window to its default constructor,
// as every class deriving from a frame does unless it names Window itself.
class DerivedFrame : public FrameWindow {
    TYX_DISPATCH_CLASS(DerivedFrame)
public:
    explicit DerivedFrame(Window* parent)
        : FrameWindow(parent, "derived", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 10, 10, 200, 100) {}
    explicit DerivedFrame(HWND hwnd) : FrameWindow(hwnd, nullptr) {}
    void OnRefuse() { throw XTyx("derived refuses"); }
};

TYX_DISPATCH_TOKEN(DerivedFrame)

void DerivedFrame::RegisterEvents() {
    static LinkVoid<DerivedFrame> refuse(&DerivedFrame::OnRefuse);
    AddLink(WM_APP + 5, &refuse);
    FrameWindow::RegisterEvents();
}

void* DerivedFrame::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : FrameWindow::CastTo(token);
}

TEST_F(ApplicationTest, DerivedFrameSetsItsWindowUpThroughInit) {
    Module resources("tyx_test_resources.dll", true);
    Window owner(nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50, nullptr, &resources);
    {
        DerivedFrame frame(&owner);
        EXPECT_EQ(frame.GetApplication(), &app());
        EXPECT_EQ(frame.GetModule(), &resources);
        EXPECT_EQ(frame.GetParent(), &owner);
        EXPECT_EQ(owner.FirstChild(), &frame);
        EXPECT_STREQ(frame.GetText(), "derived");
        EXPECT_EQ(frame.GetFlags() & (Window::kAutoDelete | Window::kCreateOnDemand), UINT(Window::kAutoDelete));
        EXPECT_EQ(frame.Attributes().style, DWORD(WS_OVERLAPPEDWINDOW | 0x06C00000));
    }
    EXPECT_EQ(owner.ChildCount(), 0);

    DerivedFrame frame(static_cast<Window*>(nullptr));
    EXPECT_EQ(frame.GetApplication(), &app());
    ASSERT_TRUE(frame.Create());
    // Default processing reaches the window class, which erases.
    HDC dc = GetDC(frame.Window::GetHandle());
    EXPECT_NE(frame.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(frame.Window::GetHandle(), dc);
    try {
        frame.SendMessage(WM_APP + 5, 0, 0);
        ADD_FAILURE() << "the handler's exception was dropped";
    } catch (const XTyx& exception) {
        EXPECT_STREQ(exception.Text(), "derived refuses");
    }

    HWND made = CreateWindowExW(0, L"STATIC", L"made elsewhere", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    {
        DerivedFrame attached(made);
        EXPECT_EQ(windowFromHandle(made), &attached);
        EXPECT_EQ(attached.GetApplication(), &app());
        EXPECT_EQ(attached.GetFlags() & 0x21u, 0x21u);
        EXPECT_STREQ(attached.GetText(), "made elsewhere");
    }
    EXPECT_EQ(windowFromHandle(made), nullptr);
    DestroyWindow(made);
}

TEST_F(ApplicationTest, ClientFillsTheFrameAndItsEndClosesTheFrame) {
    auto* client = new Window(nullptr, "client", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10);
    bool deleted = false;
    auto* frame = new CountedFrame(client, &deleted);
    EXPECT_EQ(client->GetParent(), frame);
    EXPECT_EQ(frame->Attributes().style, DWORD(WS_OVERLAPPEDWINDOW | 0x06C00000));
    EXPECT_EQ(frame->GetBackgroundColor(), Window::kNoErase);
    frame->Create();
    HWND own = frame->Window::GetHandle();
    ASSERT_NE(client->GetHandle(), nullptr);  // made with the frame
    EXPECT_EQ(frame->GetHandle(), client->GetHandle());
    EXPECT_EQ(::GetParent(client->GetHandle()), own);
    for (SIZE size : {SIZE{300, 200}, SIZE{420, 330}, SIZE{250, 400}}) {
        SetWindowPos(own, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        SIZE area = clientSize(own);
        SIZE filled = windowSize(client->GetHandle());
        EXPECT_EQ(filled.cx, area.cx) << size.cx;
        EXPECT_EQ(filled.cy, area.cy) << size.cy;
    }
    EXPECT_FALSE(frame->RecalcLayout(true));  // nothing left to do
    SetFocus(own);
    EXPECT_EQ(GetFocus(), client->GetHandle());  // the frame hands the focus on

    client->Destroy();
    app().PumpMessages();  // the WM_CLOSE the frame posted itself
    EXPECT_FALSE(IsWindow(own));
    EXPECT_TRUE(deleted);  // closed, then deleted later by the application
}

TEST_F(ApplicationTest, FrameSizedToItsClientFollowsItOnlyWhenFixed) {
    struct Case {
        DWORD style;
        bool follows;  // after the first layout
    };
    for (const Case& c : {Case{WS_OVERLAPPED | WS_SYSMENU, true}, Case{WS_OVERLAPPEDWINDOW, false}}) {
        auto* client = new Window(nullptr, "client", WS_CHILD | WS_VISIBLE, 0, 0, 0, 120, 80);
        FrameWindow frame(nullptr, "sized", client, true, c.style, 0, 0, 0, 300, 200);
        frame.Create();
        HWND own = frame.Window::GetHandle();
        SIZE area = clientSize(own);
        EXPECT_EQ(area.cx, 120) << c.style;  // the frame took the client's size
        EXPECT_EQ(area.cy, 80) << c.style;
        SetWindowPos(client->GetHandle(), nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
        area = clientSize(own);
        EXPECT_EQ(area.cx == 150 && area.cy == 90, c.follows) << c.style;
        EXPECT_EQ(windowSize(client->GetHandle()).cx, 150) << c.style;  // the client keeps its size
    }
}

TEST_F(ApplicationTest, ReplacedClientLeavesTheFrame) {
    FrameWindow frame(nullptr, "frame", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    auto* first = new Window(nullptr, "first", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10);
    EXPECT_EQ(frame.SetClient(first), nullptr);
    EXPECT_EQ(first->GetHandle(), nullptr);  // no frame HWND yet: made with the frame
    frame.Create();
    ASSERT_NE(first->GetHandle(), nullptr);
    EXPECT_EQ(::GetParent(first->GetHandle()), frame.Window::GetHandle());
    auto* second = new Window(nullptr, "second", WS_CHILD, 0, 0, 0, 10, 10);
    EXPECT_EQ(frame.SetClient(second), first);
    EXPECT_EQ(frame.GetClient(), second);
    ASSERT_NE(second->GetHandle(), nullptr);  // made and shown for the frame
    EXPECT_TRUE(GetWindowLongPtrW(second->GetHandle(), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(windowSize(second->GetHandle()).cx, clientSize(frame.Window::GetHandle()).cx);
    EXPECT_EQ(frame.FirstChild()->NextSibling(), frame.FirstChild());  // only the second is a child
    EXPECT_EQ(frame.SetClient(nullptr), second);
    EXPECT_EQ(frame.GetHandle(), frame.Window::GetHandle());
    EXPECT_EQ(frame.GetBackgroundColor(), Window::kDefaultErase);
    delete first;
    delete second;
}

// A client that decides one command state and takes one command, and a
// frame that does the same for others.
class RoutedClient : public Window {
    TYX_DISPATCH_CLASS(RoutedClient)
public:
    RoutedClient() : Window(nullptr, "view", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) {}
    void GreyCut(CommandEnabler* enabler) { enabler->Enable(false); }
    void OnZoom() { ++zooms; }
    int zooms = 0;
};

TYX_DISPATCH_TOKEN(RoutedClient)

void RoutedClient::RegisterEvents() {
    static LinkCommandEnable<RoutedClient> cut(&RoutedClient::GreyCut);
    static LinkVoid<RoutedClient> zoom(&RoutedClient::OnZoom);
    AddLink(EventKey(0x7FFF, 101, 101, 0), &cut);
    AddLink(EventKey(WM_COMMAND, 500, 500, 0), &zoom);
    Window::RegisterEvents();
}

void* RoutedClient::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

class RoutedFrame : public FrameWindow {
    TYX_DISPATCH_CLASS(RoutedFrame)
public:
    explicit RoutedFrame(Window* client)
        : Window(nullptr, "routed", 0, 0, 0, 0, 0, 0),
          FrameWindow(nullptr, "routed", client, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200) {}
    void EnableSave(CommandEnabler* enabler) { enabler->Enable(true); }
    void OnSave() { ++saves; }
    int saves = 0;
};

TYX_DISPATCH_TOKEN(RoutedFrame)

void RoutedFrame::RegisterEvents() {
    static LinkCommandEnable<RoutedFrame> save(&RoutedFrame::EnableSave);
    static LinkVoid<RoutedFrame> saveCommand(&RoutedFrame::OnSave);
    AddLink(EventKey(0x7FFF, 100, 100, 0), &save);
    AddLink(EventKey(WM_COMMAND, 501, 501, 0), &saveCommand);
    FrameWindow::RegisterEvents();
}

void* RoutedFrame::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : FrameWindow::CastTo(token);
}

TEST_F(ApplicationTest, IdleFrameSetsTheMenuBarAlongItsRoute) {
    RoutedFrame frame(new RoutedClient);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING | MF_GRAYED, 100, L"Save");  // the frame enables it
    AppendMenuW(bar, MF_STRING, 101, L"Cut");               // the client greys it
    AppendMenuW(bar, MF_STRING, 102, L"Nobody's");          // nobody knows it
    SetMenu(own, bar);
    SetFocus(own);
    ASSERT_NE(GetFocus(), nullptr);

    EXPECT_FALSE(frame.OnIdle(1));  // only count 0 works
    EXPECT_TRUE(grayed(bar, 100));
    EXPECT_FALSE(frame.OnIdle(0));
    EXPECT_FALSE(grayed(bar, 100));
    EXPECT_TRUE(grayed(bar, 101));
    EXPECT_TRUE(grayed(bar, 102));
}

TEST_F(ApplicationTest, MenuCommandsReachTheClientFirst) {
    auto* client = new RoutedClient;
    RoutedFrame frame(client);
    frame.Create();
    std::vector<UINT> toApplication;
    app().onCommand = [&](UINT id, UINT) {
        toApplication.push_back(id);
        return DispatchResult{1, 0};
    };
    frame.SendMessage(WM_COMMAND, 500, 0);  // the client's
    frame.SendMessage(WM_COMMAND, 501, 0);  // the frame's, through the client's default processing
    frame.SendMessage(WM_COMMAND, 502, 0);  // nobody's: the application
    EXPECT_EQ(client->zooms, 1);
    EXPECT_EQ(frame.saves, 1);
    EXPECT_EQ(toApplication, std::vector<UINT>{502});

    // A control that is not a tool bar: the frame's own routing.
    HWND edit =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 10, 10, client->GetHandle(), nullptr, nullptr, nullptr);
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(500, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(client->zooms, 1);
    DestroyWindow(edit);
}

TEST_F(ApplicationTest, FrameIconsFromTheModuleOrTheDefault) {
    FrameWindow frame(nullptr, "icons", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 100);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    HICON fallback = FrameWindow::GetDefaultIcon();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(windowIcon(own, ICON_BIG), fallback);  // the library has no icon 32000
    EXPECT_EQ(windowIcon(own, ICON_SMALL), fallback);

    EXPECT_TRUE(frame.SetIcon(MAKEINTRESOURCEW(1), &app()));
    ASSERT_NE(frame.GetLargeIcon(), nullptr);
    ASSERT_NE(frame.GetSmallIcon(), nullptr);
    EXPECT_EQ(windowIcon(own, ICON_BIG), frame.GetLargeIcon());
    EXPECT_EQ(windowIcon(own, ICON_SMALL), frame.GetSmallIcon());
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(frame.GetSmallIcon(), &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    EXPECT_TRUE(frame.SetIcon(MAKEINTRESOURCEW(999), nullptr));  // missing: the default again
    EXPECT_EQ(frame.GetLargeIcon(), nullptr);
    EXPECT_EQ(windowIcon(own, ICON_BIG), fallback);
    EXPECT_EQ(windowIcon(own, ICON_SMALL), fallback);
}

TEST_F(ApplicationTest, IconsLoadedApartAreDestroyedOnceAndSharedOnesNever) {
    HICON shared = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    ASSERT_NE(shared, nullptr);
    HICON firstSmall = nullptr;
    HICON secondSmall = nullptr;
    {
        FrameWindow frame(nullptr, "icons", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 100);
        frame.Create();
        frame.SetIcon(MAKEINTRESOURCEW(1), &app());
        firstSmall = frame.GetSmallIcon();
        EXPECT_EQ(frame.GetLargeIcon(), shared);
        frame.SetIcon(MAKEINTRESOURCEW(1), &app());
        secondSmall = frame.GetSmallIcon();
        ICONINFO info{};
        EXPECT_FALSE(GetIconInfo(firstSmall, &info));  // replaced: destroyed
        frame.SetIcon(MAKEINTRESOURCEW(999), &app());  // none: the default, which is shared
    }
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(secondSmall, &info));
    ASSERT_TRUE(GetIconInfo(shared, &info));  // shared icons live on
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ASSERT_TRUE(GetIconInfo(FrameWindow::GetDefaultIcon(), &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

// A client that counts the paints it is asked for.
struct PaintedPane : Window {
    PaintedPane() : Window(nullptr, "painted", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) {}
    void Paint(Dc&, bool, RECT&) override { ++paints; }
    int paints = 0;
};

// Counts what reaches default processing as WM_ICONERASEBKGND.
struct IconicFrame : FrameWindow {
    explicit IconicFrame(Window* client)
        : FrameWindow(nullptr, "iconic", client, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 100) {}
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        iconErases += message == WM_ICONERASEBKGND;
        return FrameWindow::DefWindowProc(message, wParam, lParam);
    }
    int iconErases = 0;
};

TEST_F(ApplicationTest, MinimisedFrameShowsItsIconOrWhatItsClientPaints) {
    auto* pane = new PaintedPane;
    IconicFrame frame(pane);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    const int& iconErases = frame.iconErases;
    HDC dc = GetDC(own);
    frame.SendMessage(WM_PAINT, 0, 0);  // not minimised: the frame paints
    EXPECT_EQ(pane->paints, 0);

    // Minimised, as far as IsIconic tells (hidden: nothing is shown).
    SetWindowLongPtrW(own, GWL_STYLE, GetWindowLongPtrW(own, GWL_STYLE) | WS_MINIMIZE);
    ASSERT_TRUE(IsIconic(own));
    frame.SendMessage(WM_PAINT, 0, 0);  // no icon of its own: the client paints
    EXPECT_EQ(pane->paints, 1);
    EXPECT_EQ(frame.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(iconErases, 1);
    EXPECT_EQ(frame.SendMessage(WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(FrameWindow::GetDefaultIcon()));

    frame.SetIcon(MAKEINTRESOURCEW(1), &app());
    frame.SendMessage(WM_PAINT, 0, 0);  // the icon instead
    EXPECT_EQ(pane->paints, 1);
    frame.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);  // the client's erase
    EXPECT_EQ(iconErases, 1);
    EXPECT_EQ(frame.SendMessage(WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(frame.GetLargeIcon()));
    ReleaseDC(own, dc);
}

TEST_F(ApplicationTest, FrameWithoutClientRoutesToItself) {
    RoutedFrame frame(nullptr);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    EXPECT_EQ(frame.GetHandle(), own);
    EXPECT_FALSE(frame.RecalcLayout(true));
    frame.SendMessage(WM_COMMAND, 501, 0);  // its own binding
    EXPECT_EQ(frame.saves, 1);
    EXPECT_EQ(frame.FindFocusChild(), nullptr);
}

// A client made as a window of its own, captioned and sizable with a modal
// frame, ends as a visible bordered child that fills the frame; the border
// lies outside the frame's client area.
TEST_F(ApplicationTest, CaptionedPopupClientBecomesABorderedChild) {
    auto* client = new Window(nullptr, "popup", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU,
                              WS_EX_DLGMODALFRAME, 0, 0, 120, 90);
    FrameWindow frame(nullptr, "adopting", client, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    HWND pane = client->Window::GetHandle();
    ASSERT_NE(pane, nullptr);
    DWORD style = DWORD(GetWindowLongPtrW(pane, GWL_STYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_BORDER), DWORD(WS_CHILD | WS_VISIBLE | WS_BORDER));
    EXPECT_EQ(style & (WS_POPUP | WS_DLGFRAME | WS_THICKFRAME), 0u);
    EXPECT_EQ(GetWindowLongPtrW(pane, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
    EXPECT_EQ(client->Attributes().style, style);
    EXPECT_EQ(::GetParent(pane), own);
    EXPECT_EQ(clientSize(pane).cx, clientSize(own).cx);
    EXPECT_EQ(clientSize(pane).cy, clientSize(own).cy);
    EXPECT_FALSE(frame.RecalcLayout(true));  // laid out: nothing to do
}

// Counts its idle passes at count 0.
class IdleFrame : public FrameWindow {
public:
    IdleFrame() : FrameWindow(nullptr, "idle", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 100) {}
    bool OnIdle(long count) override {
        if (count == 0)
            ++idles;
        return FrameWindow::OnIdle(count);
    }
    int idles = 0;
};

// A modal dialog that ends from its timer.
class TimedDialog : public Dialog {
    TYX_DISPATCH_CLASS(TimedDialog)
public:
    TimedDialog(const void* dialogTemplate, Window* parent) : Dialog(dialogTemplate, parent) {}
    BOOL InitDialog() override {
        tyx::testing::startDialogTimers(GetHandle(), 100);
        return TRUE;
    }
    void OnTimer(WPARAM id, LPARAM) {
        if (!tyx::testing::endStuckDialog(GetHandle(), id))
            EndDialog(GetHandle(), IDOK);
    }
};

TYX_DISPATCH_TOKEN(TimedDialog)

void TimedDialog::RegisterEvents() {
    static LinkParam<TimedDialog> timer(&TimedDialog::OnTimer);
    AddLink(WM_TIMER, &timer);
    Dialog::RegisterEvents();
}

void* TimedDialog::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Dialog::CastTo(token); }

TEST_F(ApplicationTest, MainFrameIdlesWhileItsModalDialogWaits) {
    auto* frame = new IdleFrame;
    app().SetMainWindow(frame);
    frame->Create();
    // A popup without caption: the test display has no window manager to
    // wait for when it hides.
    std::vector<uint8_t> dialogTemplate = tyx::testing::DialogTemplateBuilder(true, WS_POPUP, L"waiting").Build();
    TimedDialog dialog(dialogTemplate.data(), frame);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_GT(frame->idles, 0);

    // Only for a dialog box, and only for the main window.
    IdleFrame other;
    other.Create();
    struct Case {
        IdleFrame* frame;
        WPARAM reason;
        int idles;
    } cases[] = {{frame, MSGF_MENU, 0}, {&other, MSGF_DIALOGBOX, 0}, {frame, MSGF_DIALOGBOX, 1}};
    for (const Case& c : cases) {
        c.frame->idles = 0;
        c.frame->SendMessage(WM_ENTERIDLE, c.reason, 0);
        EXPECT_EQ(c.frame->idles, c.idles) << c.reason;
    }
}

TEST_F(ApplicationTest, DialogNavigationTakesKeysOfTheFocusWindowsDialog) {
    FrameWindow frame(nullptr, "navigating", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    HWND pane = CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, own,
                                nullptr, nullptr, nullptr);
    HWND button = CreateWindowExW(0, L"BUTTON", L"one", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20, pane,
                                  nullptr, nullptr, nullptr);
    MSG tab{button, WM_KEYDOWN, VK_TAB, 0};
    EXPECT_FALSE(frame.PreTranslateMessage(&tab));  // off after construction
    frame.SetDialogNavigation(true);
    EXPECT_TRUE(frame.PreTranslateMessage(&tab));
    MSG paint{button, WM_PAINT, 0, 0};
    EXPECT_FALSE(frame.PreTranslateMessage(&paint));  // keyboard messages only
}

// --- Frames from Win32 resources ---------------------------------------------------

// A client pane that counts its objects alive.
struct Pane : Window {
    Pane() : Window(nullptr, "pane", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) { ++alive; }
    ~Pane() override { --alive; }
    static int alive;
};
int Pane::alive = 0;

// Makes a pane as the client; counts the creators alive.
struct PaneCreator : WindowCreator {
    PaneCreator() { ++alive; }
    ~PaneCreator() override { --alive; }
    Window* Create(const char*, Window*, int, DWORD, DWORD, int, int, int, int, HMENU, const void*) override {
        return new Pane;
    }
    WindowCreator* Clone() const override { return new PaneCreator; }
    static int alive;
};
int PaneCreator::alive = 0;

// Makes a plain window where a frame is wanted.
struct NoFrameCreator : FrameCreator {
    NoFrameCreator() : FrameCreator(nullptr) { ++alive; }
    ~NoFrameCreator() override { --alive; }
    Window* Create(const char* text, Window*, int, DWORD, DWORD, int, int, int, int, HMENU, const void*) override {
        return new Window(nullptr, text, WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10);
    }
    WindowCreator* Clone() const override { return new NoFrameCreator; }
    static int alive;
};
int NoFrameCreator::alive = 0;

TEST_F(ApplicationTest, FrameFromWin32ResourcesTakesTitleIconMenuAndAcceleratorsOfItsNumber) {
    FrameWindow* frame = app().LoadFrameWindow(static_cast<Window*>(nullptr), new PaneCreator, MAKEINTRESOURCEA(40));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<FrameWindow> owned(frame);
    EXPECT_EQ(PaneCreator::alive, 0);  // the factory took its creators
    HWND own = frame->Window::GetHandle();
    ASSERT_NE(own, nullptr);
    wchar_t title[64]{};
    GetWindowTextW(own, title, 64);
    EXPECT_EQ(std::wstring(title), L"Resource frame");
    EXPECT_EQ(frame->GetLargeIcon(), LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(40)));
    EXPECT_EQ(windowIcon(own, ICON_BIG), frame->GetLargeIcon());
    ASSERT_NE(frame->GetMenuDescr(), nullptr);
    EXPECT_EQ(frame->GetMenuDescr()->GetGroupCount(0), 1);
    EXPECT_EQ(frame->GetMenuDescr()->GetGroupCount(1), 1);
    HMENU bar = GetMenu(own);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    ASSERT_NE(frame->GetAccelerators(), nullptr);
    EXPECT_EQ(CopyAcceleratorTableW(frame->GetAccelerators(), nullptr, 0), 3);
    ASSERT_NE(frame->GetClient(), nullptr);
    EXPECT_STREQ(frame->GetClient()->GetText(), "pane");
    EXPECT_EQ(::GetParent(frame->GetClient()->Window::GetHandle()), own);

    // A number whose string block does not exist makes nothing; the
    // creators the caller gave stay the caller's.
    PaneCreator panes;
    EXPECT_EQ(app().LoadFrameWindow(static_cast<Window*>(nullptr), &panes, MAKEINTRESOURCEA(200)), nullptr);
    EXPECT_EQ(PaneCreator::alive, 1);

    // A creator that makes no frame: nothing is left of what was made.
    owned.reset();
    EXPECT_EQ(Pane::alive, 0);
    NoFrameCreator noFrames;
    EXPECT_EQ(app().LoadFrameWindow(&noFrames, &panes, MAKEINTRESOURCEA(40)), nullptr);
    EXPECT_EQ(Pane::alive, 0);
}

} // namespace
