// The menu bar's MDI part: the button window's geometry and how its buttons
// act (on release, over the button pressed then; nothing when the mouse
// leaves), the icon and buttons a maximised MDI child brings into the
// bar's first row (and no more once the child is closed through the bar's
// close button without a report), and an end-to-end run in a docking frame with an MDI
// client: Alt and the arrows, commands chosen in popups, the child's system
// menu left of the first entry, a switch by the mouse and a click on the
// restore button, captured into dock_menu_end_to_end.bmp beside the test
// program; there the MDI client and its child window are the system's own
// (the child's framework object attached to its window) and the test
// reports the child's state to the manager. Last, the framework's docking
// MDI frame, client and child: the client's report of the maximised and
// then restored child shows and hides the buttons.

#include "DockMenuFixture.h"
#include "ScreenShot.h"

#include "tyx/DockMDI.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/MDIFrame.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

using namespace tyx;
using namespace tyx::testing;

namespace {

// An MDI client below the bar with one child, maximised, whose framework
// object (a DockMDIChild, the MDI child class of docking frames) is
// attached to it.
class RawMdi {
public:
    explicit RawMdi(HWND frame) {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &DefMDIChildProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            windowClass.lpszClassName = L"HelioTestMdiChild";
            return RegisterClassW(&windowClass);
        }();
        CLIENTCREATESTRUCT create{nullptr, 0xFF00};
        client = CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                 60, 420, 160, frame, nullptr, GetModuleHandleW(nullptr), &create);
        handle = CreateWindowExW(WS_EX_MDICHILD, MAKEINTATOM(atom), L"image", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                 200, 100, client, nullptr, GetModuleHandleW(nullptr), nullptr);
        HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32516));  // IDI_INFORMATION
        SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        child = new DockMDIChild(handle, testApplication());
        SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(handle), 0);
    }
    ~RawMdi() {
        if (IsWindow(client))
            DestroyWindow(client);
    }
    RawMdi(const RawMdi&) = delete;
    RawMdi& operator=(const RawMdi&) = delete;

    bool Maximised() const { return IsWindow(handle) && IsZoomed(handle); }

    HWND client = nullptr;
    HWND handle = nullptr;
    Window* child = nullptr;  // deletes itself with its window
};

// The system menu's position (a copy: the class's constant is not exported).
constexpr int kSystemMenu = DockMenu::kSystemMenuPosition;

POINT middle(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

LPARAM at(POINT point) { return MAKELPARAM(WORD(point.x), WORD(point.y)); }

} // namespace

TEST_F(DockMenuTest, MdiButtonRectanglesAndHits) {
    MakeBar(makeBarMenu());
    DockMenuMDI* buttons = bar->GetMdiButtons();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = 500;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0));
    int cx = metrics.iSmCaptionWidth;
    int cy = metrics.iSmCaptionHeight;
    EXPECT_EQ(buttons->GetButtonWidth(), cx);
    EXPECT_EQ(buttons->GetButtonHeight(), cy);
    EXPECT_EQ(buttons->GetSize().cx, 3 * cx + 2);
    EXPECT_EQ(buttons->GetSize().cy, cy);
    struct Case {
        int index;
        RECT rect;
    } cases[] = {
        {0, {0, 0, cx, cy}}, {1, {cx, 0, 2 * cx, cy}}, {2, {2 * cx + 2, 0, 3 * cx + 2, cy}}, {3, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        RECT rect = buttons->GetButtonRect(c.index);
        EXPECT_TRUE(EqualRect(&rect, &c.rect)) << c.index;
    }
    RECT close = buttons->GetButtonRectOf(buttons->GetButton(2));
    EXPECT_TRUE(EqualRect(&close, &cases[2].rect));
    struct Hit {
        POINT point;
        int button;
    } hits[] = {{{0, 0}, 0}, {{cx - 1, cy - 1}, 0}, {{cx, 0}, 1}, {{2 * cx, 2}, -1}, {{2 * cx + 1, 2}, -1},
                {{2 * cx + 2, 2}, 2}, {{3 * cx + 1, cy - 1}, 2}, {{3 * cx + 2, 2}, -1}, {{5, cy}, -1}};
    for (const Hit& h : hits)
        EXPECT_EQ(buttons->HitButton(&h.point), h.button) << h.point.x << "," << h.point.y;
    // The glyphs are the framework library's 18 by 18 pictures; close is drawn.
    for (int index : {0, 1}) {
        ASSERT_NE(buttons->GetButton(index)->bitmap, nullptr) << index;
        EXPECT_EQ(buttons->GetButton(index)->bitmap->GetWidth(), 18);
        EXPECT_EQ(buttons->GetButton(index)->bitmap->GetHeight(), 18);
    }
    EXPECT_EQ(buttons->GetButton(2)->bitmap, nullptr);
    // The window keeps its size wherever it is moved.
    SetWindowPos(buttons->Window::GetHandle(), nullptr, 7, 3, 2, 2, SWP_NOZORDER);
    RECT window = Window::GetWindowRect(buttons->Window::GetHandle());
    EXPECT_EQ(window.right - window.left, 3 * cx + 2);
    EXPECT_EQ(window.bottom - window.top, cy);
}

TEST_F(DockMenuTest, MdiButtonsActOnReleaseOverThePressedButton) {
    MakeBar(makeBarMenu());
    DockMenuMDI* buttons = bar->GetMdiButtons();
    buttons->Show();
    POINT minimize = middle(buttons->GetButtonRect(0));
    POINT restore = middle(buttons->GetButtonRect(1));
    POINT close = middle(buttons->GetButtonRect(2));

    {
        // Press minimise, slide to close, release: the child closes.
        RawMdi mdi(frame->Window::GetHandle());
        ASSERT_TRUE(mdi.Maximised());
        buttons->SetChild(mdi.child);
        buttons->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(minimize));
        EXPECT_EQ(buttons->FindPressed(), 0);
        buttons->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(close));
        EXPECT_EQ(buttons->FindPressed(), 2);
        EXPECT_FALSE(buttons->GetButton(0)->pressed);
        buttons->SendMessage(WM_LBUTTONUP, 0, at(close));
        EXPECT_EQ(buttons->FindPressed(), -1);
        EXPECT_FALSE(IsWindow(mdi.handle));
    }
    {
        // Leaving the window releases everything and sends nothing; a
        // disabled button is not pressed.
        RawMdi mdi(frame->Window::GetHandle());
        buttons->SetChild(mdi.child);
        buttons->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(restore));
        buttons->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(POINT{-4, 2}));
        EXPECT_EQ(buttons->FindPressed(), -1);
        buttons->SendMessage(WM_LBUTTONUP, 0, at(POINT{-4, 2}));
        buttons->SetMinimizeState(false);
        buttons->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(minimize));
        EXPECT_EQ(buttons->FindPressed(), -1);
        buttons->SendMessage(WM_LBUTTONUP, 0, at(minimize));
        EXPECT_TRUE(mdi.Maximised());
        // A double click runs the command at once.
        buttons->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at(restore));
        EXPECT_EQ(buttons->FindPressed(), -1);
        EXPECT_FALSE(mdi.Maximised());
        EXPECT_TRUE(IsWindow(mdi.handle));
        // Without a child nothing is sent.
        buttons->SetChild(nullptr);
        buttons->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(close));
        buttons->SendMessage(WM_LBUTTONUP, 0, at(close));
        EXPECT_TRUE(IsWindow(mdi.handle));
    }
}

TEST_F(DockMenuTest, AMaximisedChildBringsItsIconAndButtonsIntoTheFirstRow) {
    MakeBar(makeBarMenu());
    RawMdi mdi(frame->Window::GetHandle());
    DockMenuMDI* buttons = bar->GetMdiButtons();
    int icon = GetSystemMetrics(SM_CXSMICON) + 2;
    int extra = buttons->GetSize().cx + 4;
    SIZE row{};
    bar->CalcHorizontalSize(&row);

    // Without the MDI part enabled the report changes nothing.
    bar->ActiveChildChanged(mdi.child, 2);
    EXPECT_FALSE(buttons->IsShown());
    bar->EnableMdiButtons(true);
    // Only an MDI child counts.
    bar->ActiveChildChanged(frame->pane, 2);
    EXPECT_FALSE(buttons->IsShown());

    bar->ActiveChildChanged(mdi.child, 2);
    EXPECT_TRUE(buttons->IsShown());
    EXPECT_EQ(buttons->GetChild(), mdi.child);
    SIZE size = Relayout();
    EXPECT_EQ(bar->GetEntryRect(0).left, icon);
    EXPECT_EQ(bar->GetLayouter()->GetRowWidth(0), row.cx + icon + extra);
    RECT placed = Window::GetWindowRect(buttons->Window::GetHandle());
    MapWindowPoints(nullptr, bar->Window::GetHandle(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.top, 3);
    EXPECT_EQ(placed.left, size.cx - buttons->GetSize().cx - 2);
    SIZE both{};
    bar->CalcHorizontalSize(&both);
    EXPECT_EQ(both.cx, row.cx + icon + extra);
    EXPECT_GE(bar->GetMaxEntryWidth(), extra);
    // The system menu is one more position, left of the first entry.
    EXPECT_TRUE(bar->IsSystemMenuAvailable());
    EXPECT_NE(bar->GetSubMenu(kSystemMenu), nullptr);
    POINT iconPoint{2, 2};
    EXPECT_EQ(bar->HitTestEntry(&iconPoint), kSystemMenu);
    EXPECT_EQ(bar->NextSelectable(0, true), kSystemMenu);

    // Restored or minimised: the buttons and the icon go, the row is whole.
    for (int state : {0, 1}) {
        bar->ActiveChildChanged(mdi.child, 2);
        bar->ActiveChildChanged(mdi.child, state);
        EXPECT_FALSE(buttons->IsShown()) << state;
        EXPECT_EQ(buttons->GetChild(), nullptr);
        Relayout();
        EXPECT_EQ(bar->GetEntryRect(0).left, 0) << state;
        EXPECT_EQ(bar->GetLayouter()->GetRowWidth(0), row.cx) << state;
        EXPECT_EQ(bar->GetMdiIconWidth(), 0);
        EXPECT_EQ(bar->GetMdiButtonsWidth(), 0);
    }
}

// A maximised child closed through the bar's own close button, with no
// report of the change: the bar no longer uses the child, its icon and
// system menu are gone and the bar lays out and paints as without it.
TEST_F(DockMenuTest, AChildClosedWithoutAReportIsNoLongerUsed) {
    MakeBar(makeBarMenu());
    RawMdi mdi(frame->Window::GetHandle());
    bar->EnableMdiButtons(true);
    bar->ActiveChildChanged(mdi.child, 2);
    ASSERT_EQ(bar->GetActiveChild(), mdi.child);
    ASSERT_TRUE(bar->IsSystemMenuAvailable());
    Relayout();

    DockMenuMDI* buttons = bar->GetMdiButtons();
    POINT close = middle(buttons->GetButtonRect(2));
    buttons->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(close));
    buttons->SendMessage(WM_LBUTTONUP, 0, at(close));
    app().PumpMessages();
    ASSERT_FALSE(IsWindow(mdi.handle));

    EXPECT_EQ(bar->GetActiveChild(), nullptr);
    EXPECT_FALSE(bar->IsSystemMenuAvailable());
    EXPECT_EQ(bar->GetSubMenu(kSystemMenu), nullptr);
    EXPECT_EQ(bar->GetMdiIconWidth(), 0);
    EXPECT_EQ(bar->GetMdiButtonsWidth(), 0);
    Relayout();
    EXPECT_EQ(bar->GetEntryRect(0).left, 0);
    InvalidateRect(bar->Window::GetHandle(), nullptr, TRUE);
    UpdateWindow(bar->Window::GetHandle());
}

TEST_F(DockMenuTest, EndToEndInADockingMdiFrame) {
    Watchdog watchdog(60000);
    CursorAt cursor({900, 700});
    Dock(new DockMenu(frame.get(), MAKEINTRESOURCEA(60), nullptr));
    ASSERT_EQ(bar->GetItemCount(), 3);
    bar->EnableMdiButtons(true);
    RawMdi mdi(frame->Window::GetHandle());
    // The MDI client's report of its maximised child, through the manager.
    manager->ActiveChildChanged(mdi.child, 2);
    Relayout();
    DockMenuMDI* buttons = bar->GetMdiButtons();
    ASSERT_TRUE(buttons->IsShown());
    HWND pane = frame->pane->Window::GetHandle();
    HWND barWindow = bar->Window::GetHandle();
    SetFocus(pane);

    // Alt down at the pane and up at the bar, Right to Edit, Down opens it;
    // in the popup Down and Enter choose Paste.
    PostMessageW(pane, WM_SYSKEYDOWN, VK_MENU, 0x20000001);
    PostMessageW(barWindow, WM_SYSKEYUP, VK_MENU, LPARAM(0xC0000001));
    PostMessageW(barWindow, WM_KEYDOWN, VK_RIGHT, 1);
    PostMessageW(barWindow, WM_KEYDOWN, VK_DOWN, 1);
    bool captured = false;
    {
        Script script({key(VK_DOWN),
                       [&](HWND) {
                           // The bar with the child's icon and buttons, and the open popup.
                           RECT area = Window::GetWindowRect(frame->Window::GetHandle());
                           area.bottom += 60;
                           ScreenShot shot(area);
                           captured = shot.Save(helioscribe::testing::executableDirectory() +
                                                "\\dock_menu_end_to_end.bmp");
                       },
                       key(VK_RETURN)});
        PumpUntil([&] { return script.Done() == 3 && !bar->IsTracking() && !frame->Received(WM_COMMAND).empty(); });
    }
    EXPECT_TRUE(captured);
    ASSERT_EQ(frame->Received(WM_COMMAND).size(), 1u);
    EXPECT_EQ(frame->Received(WM_COMMAND)[0].wParam, WPARAM(1202));
    EXPECT_FALSE(bar->IsKeyboardMode());

    // Alt again, Down on File; Left opens the child's system menu, Escape.
    // The popup shows a copy that shares the system menu's submenus: they
    // stay the child's.
    HMENU more = CreatePopupMenu();
    AppendMenuW(more, MF_STRING, 0xF300, L"More");
    AppendMenuW(GetSystemMenu(mdi.handle, FALSE), MF_POPUP, reinterpret_cast<UINT_PTR>(more), L"&More");
    frame->messages.clear();
    SetFocus(pane);
    PostMessageW(pane, WM_SYSKEYDOWN, VK_MENU, 0x20000001);
    PostMessageW(barWindow, WM_SYSKEYUP, VK_MENU, LPARAM(0xC0000001));
    PostMessageW(barWindow, WM_KEYDOWN, VK_DOWN, 1);
    {
        Script script({key(VK_LEFT), key(VK_ESCAPE)});
        PumpUntil([&] { return script.Done() == 2 && !bar->IsTracking(); });
    }
    std::vector<MenuMessage> opened = frame->Received(WM_INITMENUPOPUP);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(reinterpret_cast<HMENU>(opened[0].wParam), bar->GetSubMenu(0));
    EXPECT_EQ(HIWORD(opened[1].lParam), 1);  // the system menu
    EXPECT_TRUE(IsMenu(more));
    EXPECT_TRUE(bar->IsKeyboardMode());
    EXPECT_EQ(bar->FindHotEntry(), -1);  // the icon holds the mark, no entry
    bar->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(GetFocus(), pane);

    // A press on Window, a move to Edit, Escape over it.
    frame->messages.clear();
    cursor.MoveTo(EntryPoint(2));
    {
        POINT edit = EntryPoint(1);
        Script script({moveTo(cursor, [edit](HWND) { return edit; }), key(VK_ESCAPE)});
        RECT window = bar->GetEntryRect(2);
        PostMessageW(barWindow, WM_LBUTTONDOWN, MK_LBUTTON, at(POINT{window.left + 3, window.top + 3}));
        PumpUntil([&] { return script.Done() == 2 && !bar->IsTracking(); });
    }
    EXPECT_EQ(OpenedMenus(), (std::vector<HMENU>{bar->GetSubMenu(2), bar->GetSubMenu(1)}));
    EXPECT_EQ(bar->FindHotEntry(), 1);

    // A click on restore: the child is restored and, told so, the bar hides
    // the buttons and gives the first row its full width again.
    POINT restore = middle(buttons->GetButtonRect(1));
    buttons->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(restore));
    buttons->SendMessage(WM_LBUTTONUP, 0, at(restore));
    EXPECT_FALSE(mdi.Maximised());
    manager->ActiveChildChanged(mdi.child, IsZoomed(mdi.handle) ? 2 : 0);
    Relayout();
    EXPECT_FALSE(buttons->IsShown());
    EXPECT_FALSE(IsWindowVisible(buttons->Window::GetHandle()));
    EXPECT_EQ(bar->GetEntryRect(0).left, 0);
}

namespace {

// The docking MDI client of the frame below: it reports the active child's
// show state to the frame's dock manager.
class ReportingClient : public DockMDIClient {
public:
    using DockMDIClient::DockMDIClient;
    void OnChildActivated(MDIChild* child, int showState) override {
        if (DockManager* manager = GetManager())
            manager->ActiveChildChanged(child, showState);
    }
};

// A docking MDI frame without caption: on DOCKM_RELAYOUT the menu bar goes
// across its top and the MDI client below; keys go to the dock manager.
class MenuMdiFrame : public MDIFrame {
    TYX_DISPATCH_CLASS(MenuMdiFrame)
public:
    MenuMdiFrame(ReportingClient* client, DockManager* manager)
        : MDIFrame("menu frame", nullptr, client, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 100, 100, 420, 240),
          client_(client), manager_(manager) {
        Attributes().style &= ~DWORD(WS_CAPTION);
    }
    LRESULT OnRelayout(WPARAM, LPARAM) {
        RECT rest = Window::GetClientRect(Window::GetHandle());
        if (bar) {
            SIZE available{rest.right, rest.bottom};
            SIZE size{};
            bar->CalcSize(&available, &size, 8);
            SetWindowPos(bar->Window::GetHandle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            rest.top += size.cy;
        }
        SetWindowPos(client_->Window::GetHandle(), nullptr, rest.left, rest.top, rest.right - rest.left,
                     rest.bottom - rest.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    bool PreTranslateMessage(MSG* msg) override {
        return MDIFrame::PreTranslateMessage(msg) || manager_->PreTranslateMessage(msg);
    }

    DockMenu* bar = nullptr;

private:
    ReportingClient* client_;
    DockManager* manager_;
};

TYX_DISPATCH_TOKEN(MenuMdiFrame)

void MenuMdiFrame::RegisterEvents() {
    static LinkParamL<MenuMdiFrame> relayout(&MenuMdiFrame::OnRelayout);
    AddLink(DOCKM_RELAYOUT, &relayout);
    MDIFrame::RegisterEvents();
}

void* MenuMdiFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : MDIFrame::CastTo(token); }

} // namespace

// The framework's docking MDI classes: maximising the child shows its
// buttons through the client's report to the manager, and a click on
// restore hides them again the same way.
TEST_F(ApplicationTest, ADockingMdiClientReportsTheMaximisedChildToTheBar) {
    Watchdog watchdog;
    std::vector<std::string> log;
    BarArea area(&log);
    DockManager manager(&app(), kDockAllAreas);
    auto* client = new ReportingClient(&app());
    auto* frame = new MenuMdiFrame(client, &manager);
    ASSERT_TRUE(frame->Create());
    manager.SetArea(kDockTop, &area);
    manager.Attach(frame);
    client->SetManager(&manager);
    auto* bar = new DockMenu(frame, MAKEINTRESOURCEA(60), nullptr);
    bar->EnableMdiButtons(true);
    area.bar = bar;
    frame->bar = bar;
    ASSERT_TRUE(manager.AddControl(kDockTop, bar, 0, 0));
    ASSERT_TRUE(bar->Create());
    manager.RequestLayout();
    DockMenuMDI* buttons = bar->GetMdiButtons();
    EXPECT_FALSE(buttons->IsShown());

    auto* child = new DockMDIChild(client, "image", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 10, 10, 200, 100);
    ASSERT_NE(client->AddChild(child), nullptr);
    client->SendMessage(WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->Window::GetHandle()), 0);
    EXPECT_TRUE(IsZoomed(child->Window::GetHandle()));
    EXPECT_TRUE(buttons->IsShown());
    EXPECT_EQ(buttons->GetChild(), child);
    EXPECT_EQ(bar->GetEntryRect(0).left, GetSystemMetrics(SM_CXSMICON) + 2);

    POINT restore = middle(buttons->GetButtonRect(1));
    buttons->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(restore));
    buttons->SendMessage(WM_LBUTTONUP, 0, at(restore));
    EXPECT_FALSE(IsZoomed(child->Window::GetHandle()));
    EXPECT_FALSE(buttons->IsShown());
    EXPECT_EQ(bar->GetEntryRect(0).left, 0);

    client->SetManager(nullptr);
    manager.Attach(nullptr);
    delete frame;
}
