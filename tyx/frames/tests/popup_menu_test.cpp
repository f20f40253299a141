// The popup-menu window and its tracking loop: where it is placed against
// its anchor and in the work area; how the loop ends (Escape, a press
// outside, a chosen command with its 16-bit id or as a system command, the
// owner taking the mouse, WM_QUIT passed on to the application's loop), and
// that without notifications a click chooses nothing; the notifications
// and callbacks in their order with their exact words; the caption that
// follows the owner's; every item's own data given back when the popup
// goes; and submenu chains: a command chosen in a submenu, or a press
// outside, ends the whole chain, Left or Escape only the submenu, the
// mouse back over the parent selects there, and the owner decides the
// states of a submenu's commands as it does for the popup's own.

#include "PopupFixture.h"

#include "tyx/Links.h"

#include "helioscribe/testing/StartProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using namespace tyx::testing;

namespace {

constexpr int kLook = TyxPopupMenu::kBitmapLook;
constexpr int kNotify = TyxPopupMenu::kNotify;

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string text(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// A point well outside every popup.
POINT faraway(HWND) { return POINT{900, 700}; }

TEST(TyxPopupMenu, AnchorFlagsTakeTheCornerFromTheAnchor) {
    const RECT anchor{40, 10, 100, 30};
    struct Case {
        int flags;
        POINT point;
    } cases[] = {
        {0x11, {40, 31}},   // menu-bar menus: below the item
        {0x09, {40, 11}},   // the system menu
        {0x0A, {94, 11}},   // submenus: beside the parent item
        {0x24, {70, 20}},   // the middle
        {0x00, {0, 0}},     // unset
        {0x03, {40, 0}},    // the first flag wins
    };
    for (const Case& c : cases) {
        POINT point = TyxPopupMenu::AnchorPoint(anchor, c.flags);
        EXPECT_EQ(point.x, c.point.x) << c.flags;
        EXPECT_EQ(point.y, c.point.y) << c.flags;
    }
    // A coordinate that comes out 0 counts as unset for the next flag.
    POINT atZero = TyxPopupMenu::AnchorPoint(RECT{0, -1, 20, 9}, 0x03 | 0x18);
    EXPECT_EQ(atZero.x, 14);
    EXPECT_EQ(atZero.y, 10);
}

TEST(TyxPopupMenu, PopupsThatDoNotFitMoveInsideTheWorkArea) {
    const RECT work{0, 0, 800, 600};
    struct Case {
        const char* name;
        RECT rect;
        RECT anchor;
        bool submenu;
        RECT placed;
    } cases[] = {
        {"fits", {100, 101, 200, 201}, {100, 80, 160, 100}, false, {100, 101, 200, 201}},
        {"opens above its anchor", {100, 551, 200, 651}, {100, 530, 160, 550}, false, {100, 431, 200, 531}},
        {"ends at the anchor's right edge", {750, 101, 850, 201}, {750, 80, 790, 100}, false,
         {690, 101, 790, 201}},
        {"submenu left of its item", {734, 51, 834, 151}, {600, 50, 740, 70}, true, {500, 51, 600, 151}},
        {"submenu up from the bottom", {300, 551, 400, 651}, {200, 550, 306, 570}, true, {300, 500, 400, 600}},
        // A corner on the right or bottom edge is outside.
        {"bottom edge", {100, 500, 200, 600}, {100, 480, 160, 499}, false, {100, 381, 200, 481}},
    };
    for (const Case& c : cases) {
        RECT placed = TyxPopupMenu::FitToWorkArea(c.rect, c.anchor, work, c.submenu);
        EXPECT_TRUE(sameRect(placed, c.placed)) << c.name << ": " << text(placed);
    }
}

TEST_F(ApplicationTest, TrackingEndsAsTheUserDoes) {
    struct Case {
        const char* name;
        int flags;
        std::function<std::vector<Script::Step>(CursorAt&)> steps;
        int endCode;
        UINT posted;        // the message posted to the owner, or 0
        WPARAM command;
    } cases[] = {
        {"Escape", kLook | kNotify, [](CursorAt&) { return std::vector<Script::Step>{key(VK_ESCAPE)}; }, 2, 0, 0},
        {"a press outside", kLook | kNotify,
         [](CursorAt& cursor) { return std::vector<Script::Step>{pressAt(cursor, faraway)}; }, 3, 0, 0},
        {"Enter on an item", kLook | kNotify,
         [](CursorAt&) { return std::vector<Script::Step>{key(VK_DOWN), key(VK_RETURN)}; }, 1, WM_COMMAND,
         TestMenu::kOpen},
        {"a click on an item", kLook | kNotify,
         [](CursorAt& cursor) {
             return std::vector<Script::Step>{pressAt(cursor, [](HWND popup) { return itemPoint(popup, 4); })};
         },
         1, WM_COMMAND, TestMenu::kExit},
        {"a system command", kLook | kNotify | TyxPopupMenu::kSystemMenu,
         [](CursorAt&) { return std::vector<Script::Step>{key(VK_DOWN), key(VK_RETURN)}; }, 1, WM_SYSCOMMAND,
         TestMenu::kOpen},
        // Without notifications nothing can be chosen: the popup stays.
        {"a click without notifications", kLook,
         [](CursorAt& cursor) {
             return std::vector<Script::Step>{pressAt(cursor, [](HWND popup) { return itemPoint(popup, 0); }),
                                              key(VK_RETURN), key(VK_ESCAPE)};
         },
         2, 0, 0},
    };
    for (const Case& c : cases) {
        Watchdog watchdog;
        PopupOwner owner;
        TestMenu menu;
        CursorAt cursor(POINT{5, 5});
        Script script(c.steps(cursor));
        EXPECT_EQ(trackTestPopup(owner, menu.menu, c.flags), c.endCode) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
        MSG posted = owner.TakeCommand();
        EXPECT_EQ(posted.message, c.posted) << c.name;
        EXPECT_EQ(posted.wParam, c.command) << c.name;
        POINT at{};
        Window::GetCursorPos(&at);
        // A system command carries the pointer's screen position.
        EXPECT_EQ(posted.lParam, c.posted == WM_SYSCOMMAND ? MAKELPARAM(at.x, at.y) : 0) << c.name;
    }
}

TEST_F(ApplicationTest, CommandsCarryTheIdsLow16Bits) {
    Watchdog watchdog;
    PopupOwner owner;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 0x10065, L"&Wide");
    Script script({key(VK_DOWN), key(VK_RETURN)});
    EXPECT_EQ(trackTestPopup(owner, menu, kLook | kNotify), 1);
    EXPECT_EQ(owner.TakeCommand().wParam, WPARAM(0x65));
    DestroyMenu(menu);
}

TEST_F(ApplicationTest, QuitEndsThePopupAndThenTheApplicationsLoop) {
    Watchdog watchdog;
    PopupOwner* owner = nullptr;
    int endCode = -1;
    bool scriptRan = false;
    app().createMainWindow = [&] {
        owner = new PopupOwner;
        app().SetMainWindow(owner);
        PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);
    };
    app().onAppMessage = [&](WPARAM, LPARAM) {
        TestMenu menu;
        Script script({[&](HWND) {
            scriptRan = true;
            PostQuitMessage(7);
        }});
        endCode = trackTestPopup(*owner, menu.menu, kLook | kNotify);
    };
    EXPECT_EQ(app().Run(), 7);
    EXPECT_TRUE(scriptRan);
    EXPECT_EQ(endCode, 0);
}

TEST_F(ApplicationTest, NotificationsAndCallbacksInTheirOrder) {
    for (int system : {0, TyxPopupMenu::kSystemMenu}) {
        Watchdog watchdog;
        PopupOwner owner;
        TestMenu menu;
        PopupCallback callback;
        Script script({key(VK_DOWN), key(VK_DOWN), key(VK_ESCAPE)});
        int flags = kLook | kNotify | TyxPopupMenu::kUseCallback | TyxPopupMenu::kSelectFirst | system;
        EXPECT_EQ(trackTestPopup(owner, menu.menu, flags, &callback, 5), 2);
        EXPECT_EQ(callback.calls, (std::vector<std::string>{"start", "end 2"}));

        std::vector<UINT> order;
        for (const MenuMessage& message : owner.messages)
            if (order.empty() || order.back() != message.message)
                order.push_back(message.message);
        EXPECT_EQ(order, (std::vector<UINT>{WM_INITMENUPOPUP, WM_ENTERMENULOOP, WM_MENUSELECT, WM_EXITMENULOOP}))
            << system;

        std::vector<MenuMessage> init = owner.Received(WM_INITMENUPOPUP);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].wParam, reinterpret_cast<WPARAM>(menu.menu));
        EXPECT_EQ(init[0].lParam, MAKELPARAM(5, system ? 1 : 0));

        // Open first, then the greyed Save, then past the separator to the
        // Format submenu, named by its position.
        UINT sys = system ? MF_SYSMENU : 0;
        std::vector<MenuMessage> selected = owner.Received(WM_MENUSELECT);
        ASSERT_EQ(selected.size(), 3u);
        EXPECT_EQ(selected[0].wParam, MAKEWPARAM(TestMenu::kOpen, MF_HILITE | sys));
        EXPECT_EQ(selected[0].lParam, 0);
        EXPECT_EQ(selected[1].wParam, MAKEWPARAM(TestMenu::kSave, MF_HILITE | MF_GRAYED | MF_DISABLED | sys));
        EXPECT_EQ(selected[2].wParam, MAKEWPARAM(3, MF_HILITE | MF_POPUP | sys));
        EXPECT_EQ(selected[2].lParam, reinterpret_cast<LPARAM>(menu.format));
    }

    // Without notifications the owner hears nothing; the callback still does.
    Watchdog watchdog;
    PopupOwner owner;
    TestMenu menu;
    PopupCallback callback;
    Script script({key(VK_DOWN), key(VK_ESCAPE)});
    EXPECT_EQ(trackTestPopup(owner, menu.menu, kLook | TyxPopupMenu::kUseCallback, &callback), 2);
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"start", "end 2"}));
}

TEST_F(ApplicationTest, OwnerMayTakeTheMouseOrMoveToItsOtherMenus) {
    struct Case {
        const char* name;
        bool takesMouse, nextMenu, previousMenu;
        std::function<std::vector<Script::Step>(CursorAt&)> steps;
        int endCode;
        std::vector<std::string> calls;
    } cases[] = {
        {"the mouse outside", true, false, false,
         [](CursorAt& cursor) { return std::vector<Script::Step>{moveTo(cursor, faraway)}; }, 3,
         {"start", "mouse", "end 3"}},
        {"the mouse refused", false, false, false,
         [](CursorAt& cursor) { return std::vector<Script::Step>{moveTo(cursor, faraway), key(VK_ESCAPE)}; }, 2,
         {"start", "mouse", "end 2"}},
        {"Right", false, true, false, [](CursorAt&) { return std::vector<Script::Step>{key(VK_RIGHT)}; }, 3,
         {"start", "next", "end 3"}},
        {"Left", false, false, true, [](CursorAt&) { return std::vector<Script::Step>{key(VK_LEFT)}; }, 3,
         {"start", "previous", "end 3"}},
        // Right past a submenu's items: the ancestors move the owner on.
        {"Right in a submenu", false, true, false,
         [](CursorAt&) {
             // Up from nothing: Open, then round to Exit, then Format.
             return std::vector<Script::Step>{key(VK_UP), key(VK_UP), key(VK_UP), key(VK_RIGHT), key(VK_DOWN),
                                              key(VK_RIGHT)};
         },
         3, {"start", "next", "end 3"}},
    };
    for (const Case& c : cases) {
        Watchdog watchdog;
        PopupOwner owner;
        TestMenu menu;
        PopupCallback callback;
        callback.takesMouse = c.takesMouse;
        callback.nextMenu = c.nextMenu;
        callback.previousMenu = c.previousMenu;
        CursorAt cursor(POINT{5, 5});
        Script script(c.steps(cursor));
        EXPECT_EQ(trackTestPopup(owner, menu.menu, kLook | kNotify | TyxPopupMenu::kUseCallback, &callback),
                  c.endCode)
            << c.name;
        EXPECT_EQ(callback.calls, c.calls) << c.name;
    }
}

// Remembers what default processing was last told to show as caption.
class CaptionedPopup : public TyxPopupMenu {
public:
    using TyxPopupMenu::TyxPopupMenu;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCACTIVATE)
            captions.push_back(wParam ? 1 : 0);
        return TyxPopupMenu::DefWindowProc(message, wParam, lParam);
    }
    std::vector<int> captions;
};

TEST_F(ApplicationTest, PopupCaptionStartsAsItsOwnersFamily) {
    PopupOwner owner(true);
    HWND ownerHandle = owner.Window::GetHandle();
    SetForegroundWindow(ownerHandle);
    if (GetForegroundWindow() != ownerHandle)
        GTEST_SKIP() << "Wine did not make the owner the foreground window";
    {
        CaptionedPopup popup(&owner, &app());
        popup.Create();
        ASSERT_FALSE(popup.captions.empty());
        EXPECT_EQ(popup.captions.front(), 1);  // told while it was made
        EXPECT_EQ(popup.SendMessage(FrameWindow::kWindowStateMessage, FrameWindow::kQueryState, 0), 1);
    }
    PopupOwner stranger(true);
    SetForegroundWindow(stranger.Window::GetHandle());
    if (GetForegroundWindow() != stranger.Window::GetHandle())
        GTEST_SKIP() << "Wine did not make another window the foreground window";
    CaptionedPopup popup(&owner, &app());
    popup.Create();
    ASSERT_FALSE(popup.captions.empty());
    EXPECT_EQ(popup.captions.front(), 0);
}

TEST_F(ApplicationTest, ItemsGetTheirOwnDataBackWhenThePopupGoes) {
    Watchdog watchdog;
    PopupOwner owner;
    TestMenu menu;
    auto setData = [&](int position, ULONG_PTR data) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_DATA;
        item.dwItemData = data;
        SetMenuItemInfoW(menu.menu, UINT(position), TRUE, &item);
    };
    auto dataOf = [&](int position) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_DATA;
        GetMenuItemInfoW(menu.menu, UINT(position), TRUE, &item);
        return item.dwItemData;
    };
    setData(0, 0x1234);
    setData(4, 0xBEEF);
    std::vector<ULONG_PTR> kept;
    Script script({[&](HWND popup) {
                       // While tracking each item carries an entry that
                       // keeps the data it replaced.
                       for (int position : {0, 1, 4}) {
                           auto* entry = reinterpret_cast<MenuEntry*>(dataOf(position));
                           EXPECT_EQ(entry, popupOf(popup)->GetEntry(position));
                           kept.push_back(entry ? entry->GetData() : 0);
                       }
                   },
                   key(VK_ESCAPE)});
    EXPECT_EQ(trackTestPopup(owner, menu.menu, kLook | kNotify), 2);
    EXPECT_EQ(kept, (std::vector<ULONG_PTR>{0x1234, 0, 0xBEEF}));
    EXPECT_EQ(dataOf(0), ULONG_PTR(0x1234));
    EXPECT_EQ(dataOf(1), ULONG_PTR(0));
    EXPECT_EQ(dataOf(4), ULONG_PTR(0xBEEF));
}

// Opens the Format submenu from the keyboard (Down three times: Open, the
// greyed Save, past the separator to Format) and records its window.
std::vector<Script::Step> openFormat(HWND* top, HWND* submenu) {
    return {[top](HWND capture) {
                *top = capture;
                PostMessageW(capture, WM_KEYDOWN, VK_DOWN, 1);
            },
            key(VK_DOWN), key(VK_DOWN), key(VK_RIGHT), [submenu](HWND capture) { *submenu = capture; }};
}

TEST_F(ApplicationTest, SubmenuEndsAloneOrTakesItsChainAlong) {
    struct Case {
        const char* name;
        std::function<std::vector<Script::Step>(CursorAt&, HWND*)> then;  // in the open submenu
        int endCode;
        UINT command;
    } cases[] = {
        // A command chosen in a submenu ends the whole chain. The owner
        // decided the states of the submenu's commands, too.
        {"a command",
         [](CursorAt&, HWND*) {
             return std::vector<Script::Step>{[](HWND capture) {
                                                  TyxPopupMenu* submenu = popupOf(capture);
                                                  EXPECT_FALSE(submenu->GetEntry(0)->GetState() & MFS_GRAYED);
                                                  EXPECT_TRUE(submenu->GetEntry(1)->GetState() & MFS_GRAYED);
                                              },
                                              key(VK_DOWN), key(VK_RETURN)};
         },
         1, TestMenu::kBold},
        {"a press outside",
         [](CursorAt& cursor, HWND*) { return std::vector<Script::Step>{pressAt(cursor, faraway)}; }, 3, 0},
        // Left and Escape close the submenu only: its item stays selected.
        {"Left",
         [](CursorAt&, HWND* top) {
             return std::vector<Script::Step>{key(VK_LEFT), [top](HWND capture) {
                                                  EXPECT_EQ(capture, *top);
                                                  EXPECT_EQ(popupOf(capture)->GetSelection(), 3);
                                              },
                                              key(VK_ESCAPE)};
         },
         2, 0},
        {"Escape",
         [](CursorAt&, HWND* top) {
             return std::vector<Script::Step>{key(VK_ESCAPE), [top](HWND capture) {
                                                  EXPECT_EQ(capture, *top);
                                                  EXPECT_EQ(popupOf(capture)->GetSelection(), 3);
                                              },
                                              key(VK_DOWN), key(VK_RETURN)};
         },
         1, TestMenu::kExit},
        // The mouse back over another item of the parent selects it there.
        {"the mouse over the parent",
         [](CursorAt& cursor, HWND* top) {
             return std::vector<Script::Step>{moveTo(cursor, [top](HWND) { return itemPoint(*top, 0); }),
                                              [top](HWND capture) {
                                                  EXPECT_EQ(capture, *top);
                                                  EXPECT_EQ(popupOf(capture)->GetSelection(), 0);
                                              },
                                              key(VK_RETURN)};
         },
         1, TestMenu::kOpen},
    };
    for (const Case& c : cases) {
        Watchdog watchdog;
        PopupOwner owner;
        TestMenu menu;
        CursorAt cursor(POINT{5, 5});
        HWND top = nullptr;
        HWND submenu = nullptr;
        std::vector<Script::Step> steps = openFormat(&top, &submenu);
        for (Script::Step& step : c.then(cursor, &top))
            steps.push_back(step);
        Script script(steps);
        EXPECT_EQ(trackTestPopup(owner, menu.menu, kLook | kNotify), c.endCode) << c.name;
        EXPECT_EQ(script.Done(), steps.size()) << c.name;
        EXPECT_NE(submenu, top) << c.name;
        EXPECT_NE(submenu, nullptr) << c.name;
        EXPECT_FALSE(IsWindow(submenu)) << c.name;
        std::vector<MenuMessage> init = owner.Received(WM_INITMENUPOPUP);
        ASSERT_EQ(init.size(), 2u) << c.name;
        EXPECT_EQ(init[1].wParam, reinterpret_cast<WPARAM>(menu.format)) << c.name;
        EXPECT_EQ(init[1].lParam, MAKELPARAM(3, 0)) << c.name;
        EXPECT_EQ(owner.TakeCommand().wParam, c.command) << c.name;
    }
}


// The owner deleted while its popup tracks (a frame closed by a timer with
// its context menu open) takes the popups along: the tracking returns 0
// without touching them again, and tells neither the owner nor its
// callback. Each case runs in a child process of its own.
TEST(PopupOwnerGone, TheTrackingEndsWithoutTouchingThePopups) {
    for (const char* name : {"WhileThePopupTracks", "WhileASubmenuTracks"}) {
        SCOPED_TRACE(name);
        const DWORD code =
            helioscribe::testing::runTestInChild(std::string("PopupOwnerGoneTest.DISABLED_") + name, 60000);
        EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
    }
}

class PopupOwnerGoneTest : public ApplicationTest {
protected:
    // Tracks the test menu owned by a frame that the steps delete after
    // the given ones ran; the popups' windows must be gone afterwards.
    void TrackAndDeleteTheOwner(std::vector<Script::Step> steps) {
        Watchdog watchdog;
        CursorAt cursor(POINT{5, 5});
        auto* owner = new PopupOwner;
        TestMenu menu;
        PopupCallback callback;
        std::vector<HWND> popups;
        steps.push_back([&popups](HWND capture) { popups.push_back(capture); });
        steps.push_back([&owner](HWND) {
            delete owner;
            owner = nullptr;
        });
        Script script(steps);
        EXPECT_EQ(trackTestPopup(*owner, menu.menu, kLook | kNotify | TyxPopupMenu::kUseCallback, &callback),
                  TyxPopupMenu::kEndNone);
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(callback.calls, std::vector<std::string>{"start"});
        for (HWND popup : popups)
            EXPECT_FALSE(IsWindow(popup));
        EXPECT_EQ(GetCapture(), nullptr);
    }
};

TEST_F(PopupOwnerGoneTest, DISABLED_WhileThePopupTracks) { TrackAndDeleteTheOwner({key(VK_DOWN)}); }

TEST_F(PopupOwnerGoneTest, DISABLED_WhileASubmenuTracks) {
    HWND top = nullptr;
    HWND submenu = nullptr;
    TrackAndDeleteTheOwner(openFormat(&top, &submenu));
    EXPECT_NE(submenu, top);
    EXPECT_FALSE(IsWindow(top));
}

} // namespace
