// Command enabling along a frame's route: what a binding decides, what it
// leaves undecided (enabled once someone knows the command), labels and
// checks, submenus that are never greyed, bindings for every id, and the
// menu bar redrawn only when the enabled pattern of its first 32 items
// changed.

#include "ApplicationFixture.h"

#include "tyx/FrameWindow.h"
#include "tyx/Links.h"
#include "tyx/MenuItemEnabler.h"

#include <gtest/gtest.h>

#include <string>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

enum : UINT {
    kUndecided = 110,  // bound, but the binding decides nothing
    kRelabelled = 111,   // label removed and check cleared, nothing decided
    kGreyed = 112,
    kGreyedRenamed = 113,  // greyed, then relabelled
    kUnknown = 114,
};

class Pane : public Window {
    TYX_DISPATCH_CLASS(Pane)
public:
    Pane() : Window(nullptr, "pane", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) {}
    void Undecided(CommandEnabler*) {}
    void Relabel(CommandEnabler* enabler) {
        enabler->SetText(nullptr);
        enabler->SetCheck(2);
    }
    void Grey(CommandEnabler* enabler) { enabler->Enable(false); }
    void GreyAndRename(CommandEnabler* enabler) {
        enabler->Enable(false);
        enabler->SetText("Renamed");
    }
};

TYX_DISPATCH_TOKEN(Pane)

void Pane::RegisterEvents() {
    static LinkCommandEnable<Pane> undecided(&Pane::Undecided);
    static LinkCommandEnable<Pane> relabel(&Pane::Relabel);
    static LinkCommandEnable<Pane> grey(&Pane::Grey);
    static LinkCommandEnable<Pane> greyAndRename(&Pane::GreyAndRename);
    AddLink(EventKey(0x7FFF, kUndecided, kUndecided, 0), &undecided);
    AddLink(EventKey(0x7FFF, kRelabelled, kRelabelled, 0), &relabel);
    AddLink(EventKey(0x7FFF, kGreyed, kGreyed, 0), &grey);
    AddLink(EventKey(0x7FFF, kGreyedRenamed, kGreyedRenamed, 0), &greyAndRename);
    Window::RegisterEvents();
}

void* Pane::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// One binding for every command id: each asked id is recorded and enabled.
class EveryIdPane : public Window {
    TYX_DISPATCH_CLASS(EveryIdPane)
public:
    EveryIdPane() : Window(nullptr, "every id", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) {}
    void Any(CommandEnabler* enabler) {
        asked.push_back(enabler->id);
        enabler->Enable(true);
    }
    std::vector<UINT> asked;
};

TYX_DISPATCH_TOKEN(EveryIdPane)

void EveryIdPane::RegisterEvents() {
    static LinkCommandEnable<EveryIdPane> any(&EveryIdPane::Any);
    AddLink(0x7FFF, &any);
    Window::RegisterEvents();
}

void* EveryIdPane::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// The route of an MDI frame, whose command target is not its client but a
// view further in: this frame's target is the pane inside its client, so
// the pane's bindings are met on the walk from the target up, after the
// frame's own and its client's.
class ViewFrame : public FrameWindow {
public:
    ViewFrame()
        : Window(nullptr, "route", 0, 0, 0, 0, 0, 0),
          FrameWindow(nullptr, "route", new Window(nullptr, "client", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10), false,
                      WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200) {
        pane->SetParent(GetClient());
        pane->SetFlags(kCreateOnDemand);
    }
    HWND GetHandle() const override { return pane->Window::GetHandle(); }
    Pane* pane = new Pane;
};

UINT stateOf(HMENU menu, int position) { return GetMenuState(menu, UINT(position), MF_BYPOSITION); }

std::wstring textOf(HMENU menu, int position) {
    wchar_t text[64]{};
    GetMenuStringW(menu, UINT(position), text, 64, MF_BYPOSITION);
    return text;
}

TEST_F(ApplicationTest, PopupItemsFollowTheRouteFromTheTarget) {
    ViewFrame frame;
    frame.Create();
    ASSERT_NE(frame.GetHandle(), nullptr);
    HMENU submenu = CreatePopupMenu();
    AppendMenuW(submenu, MF_STRING, 120, L"Nobody's either");
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING | MF_GRAYED, kUndecided, L"Undecided");
    AppendMenuW(popup, MF_STRING | MF_CHECKED, kRelabelled, L"Old");
    AppendMenuW(popup, MF_STRING, kGreyed, L"Greyed");
    AppendMenuW(popup, MF_STRING, kGreyedRenamed, L"Old");
    AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), L"Submenu");
    AppendMenuW(popup, MF_STRING, kUnknown, L"Nobody's");
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);

    struct Case {
        int position;
        bool grayed;
        bool checked;
        const wchar_t* text;
    } cases[] = {
        {0, false, false, L"Undecided"},  // bound on the route, undecided: enabled
        {1, false, false, L""},           // no label, check 2 unchecks, enabled
        {2, true, false, L"Greyed"},
        {3, true, false, L"Renamed"},     // relabelling keeps it greyed
        {4, false, false, L"Submenu"},    // nobody knows 119: a submenu stays
        {5, true, false, L"Nobody's"},    // nobody knows it: greyed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        UINT state = stateOf(popup, c.position);
        EXPECT_EQ((state & MF_GRAYED) != 0, c.grayed);
        EXPECT_EQ((state & MF_CHECKED) != 0, c.checked);
        EXPECT_EQ(textOf(popup, c.position), c.text);
    }
    EXPECT_EQ(GetSubMenu(popup, 4), submenu);
    DestroyMenu(popup);
}

TEST_F(ApplicationTest, EnablersDecideOnlyWhatTheyMayAndKeepSubmenus) {
    HMENU submenu = CreatePopupMenu();
    AppendMenuW(submenu, MF_STRING, 7, L"Inner");
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 5, L"Item");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), L"Sub");

    MenuItemEnabler item(5, nullptr, menu, 0);
    item.SetCheck(1);
    item.SetText("Label");
    EXPECT_EQ(item.handled, 0);  // relabelling and checks decide nothing
    item.SetCheck(0);
    EXPECT_FALSE(stateOf(menu, 0) & MF_CHECKED);
    item.Enable(false);
    EXPECT_EQ(item.handled, 1);
    EXPECT_TRUE(stateOf(menu, 0) & MF_GRAYED);
    EXPECT_EQ(textOf(menu, 0), L"Label");

    MenuItemEnabler popupItem(6, nullptr, menu, 1);
    popupItem.Enable(false);
    EXPECT_EQ(popupItem.handled, 0);  // left alone: the route decides on
    EXPECT_FALSE(stateOf(menu, 1) & MF_GRAYED);
    popupItem.SetText("Renamed");
    EXPECT_EQ(textOf(menu, 1), L"Renamed");
    EXPECT_EQ(GetSubMenu(menu, 1), submenu);  // still opens its submenu
    DestroyMenu(menu);
}

TEST_F(ApplicationTest, ABindingForEveryIdIsOnTheRoute) {
    auto* pane = new EveryIdPane;
    FrameWindow frame(nullptr, "every id", pane, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    frame.Create();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING | MF_GRAYED, 130, L"a");
    AppendMenuW(popup, MF_STRING | MF_GRAYED, 131, L"b");
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_EQ(pane->asked, (std::vector<UINT>{130, 131}));
    EXPECT_FALSE(stateOf(popup, 0) & MF_GRAYED);
    EXPECT_FALSE(stateOf(popup, 1) & MF_GRAYED);
    DestroyMenu(popup);
}

// Counts the redraws of the frame's non-client area (DrawMenuBar).
struct FrameChanges : MessageListener {
    explicit FrameChanges(int* count) : count(count) {}
    void OnMessage(UINT message, WPARAM, LPARAM lParam) override {
        if (message == WM_WINDOWPOSCHANGING && (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_FRAMECHANGED))
            ++*count;
    }
    int* count;
};

TEST_F(ApplicationTest, MenuBarIsRedrawnOnlyWhenItsFirst32ItemsChange) {
    ViewFrame frame;
    frame.Create();
    HWND own = frame.Window::GetHandle();
    int redraws = 0;
    frame.SetListener(new FrameChanges(&redraws));
    auto opening = [&](HMENU bar) {
        SetMenu(own, bar);
        redraws = 0;
        frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(bar), 0);
        return redraws;
    };

    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING | MF_GRAYED, kUndecided, L"Undecided");
    EXPECT_EQ(opening(bar), 1);  // enabled: the pattern changed
    EXPECT_EQ(opening(bar), 0);  // the same again

    HMENU wide = CreateMenu();
    for (int i = 0; i < 32; ++i)
        AppendMenuW(wide, MF_STRING, kUndecided, L"x");
    AppendMenuW(wide, MF_STRING, kGreyed, L"33rd");
    EXPECT_EQ(opening(wide), 0);  // only the 33rd item changed
    EXPECT_TRUE(stateOf(wide, 32) & MF_GRAYED);
    SetMenu(own, nullptr);
    DestroyMenu(bar);
    DestroyMenu(wide);
}

} // namespace
