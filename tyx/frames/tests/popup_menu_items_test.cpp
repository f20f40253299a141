// The popup's items: no selection while the pointer rests where the popup
// opened, and after a key the first move only leaves keyboard mode; the
// arrow keys wrap round, pass over separators but not over disabled items;
// Enter on a disabled item, a separator or a submenu does nothing;
// mnemonics in either case, the first match winning even when disabled, and
// WM_MENUCHAR for an owner-drawn match; the submenu that opens after the
// mouse rests on its item, but not in keyboard mode; and a picture seen on
// the screen for a command whose number names a bitmap, with the whole
// popup and its open submenu written to popup_menu.bmp beside the test
// program.

#include "PopupFixture.h"
#include "ScreenShot.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using namespace tyx::testing;

namespace {

constexpr int kFlags = TyxPopupMenu::kBitmapLook | TyxPopupMenu::kNotify;
constexpr UINT kPick = 450;  // a bitmap and a string of the test program

Script::Step record(std::vector<int>& selections) {
    return [&selections](HWND capture) {
        TyxPopupMenu* popup = popupOf(capture);
        selections.push_back(popup ? popup->GetSelection() : -2);
    };
}

TEST_F(ApplicationTest, RestingPointerSelectsNothingAndAKeyCostsTheMouseOneMove) {
    Watchdog watchdog;
    PopupOwner owner;
    TestMenu menu;
    CursorAt cursor(POINT{5, 5});
    std::vector<int> selections;
    Script script({// A move while the pointer is still where it was.
                   [](HWND capture) {
                       POINT point = itemPoint(capture, 0);
                       ScreenToClient(capture, &point);
                       PostMessageW(capture, WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
                   },
                   record(selections), overItem(cursor, 0), record(selections), key(VK_DOWN), record(selections),
                   overItem(cursor, 4), record(selections), overItem(cursor, 4), record(selections),
                   key(VK_ESCAPE)});
    EXPECT_EQ(trackTestPopup(owner, menu.menu, kFlags), 2);
    EXPECT_EQ(selections, (std::vector<int>{-1, 0, 1, 1, 4}));
}

HMENU separatorsAround() {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 1, L"&A");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 2, L"&B");
    return menu;
}

struct KeyRun {
    int endCode;
    std::vector<int> selections;  // after each key
    MSG command;                  // the command posted, if any
};

// Tracks the test menu (else separatorsAround) with the keys, each followed
// by a look at the selection, then Escape.
KeyRun runKeys(bool testMenu, int flags, const std::vector<UINT>& keys) {
    Watchdog watchdog;
    PopupOwner owner;
    TestMenu test;
    HMENU other = separatorsAround();
    KeyRun run{};
    std::vector<Script::Step> steps;
    for (UINT virtualKey : keys) {
        steps.push_back(key(virtualKey));
        steps.push_back(record(run.selections));
    }
    steps.push_back(key(VK_ESCAPE));
    Script script(steps);
    run.endCode = trackTestPopup(owner, testMenu ? test.menu : other, flags);
    run.command = owner.TakeCommand();
    DestroyMenu(other);
    return run;
}

TEST_F(ApplicationTest, ArrowKeysWrapAndPassOverSeparatorsOnly) {
    struct Case {
        bool testMenu;  // else separatorsAround
        std::vector<UINT> keys;
        std::vector<int> selections;
    } cases[] = {
        {true, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_UP, VK_UP}, {0, 1, 3, 4, 0, 4, 3, 1}},
        {true, {VK_UP}, {0}},
        {false, {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_UP}, {1, 3, 1, 3, 1}},
    };
    for (const Case& c : cases) {
        KeyRun run = runKeys(c.testMenu, kFlags, c.keys);
        EXPECT_EQ(run.endCode, 2);
        EXPECT_EQ(run.selections, c.selections);
    }
}

TEST_F(ApplicationTest, EnterChoosesNoDisabledItemSeparatorOrSubmenu) {
    struct Case {
        const char* name;
        bool testMenu;
        int flags;
        std::vector<UINT> keys;  // Enter last
        std::vector<int> selections;
    } cases[] = {
        {"a disabled item", true, kFlags, {VK_DOWN, VK_DOWN, VK_RETURN}, {0, 1, 1}},
        {"a submenu", true, kFlags, {VK_UP, VK_UP, VK_UP, VK_RETURN}, {0, 4, 3, 3}},
        {"a separator", false, kFlags | TyxPopupMenu::kSelectFirst, {VK_RETURN}, {0}},
    };
    for (const Case& c : cases) {
        KeyRun run = runKeys(c.testMenu, c.flags, c.keys);
        EXPECT_EQ(run.endCode, 2) << c.name;
        EXPECT_EQ(run.selections, c.selections) << c.name;
        EXPECT_EQ(run.command.message, 0u) << c.name;
    }
}

TEST_F(ApplicationTest, MnemonicsChooseTheFirstItemInEitherCase) {
    constexpr UINT kOther = 104;
    constexpr UINT kDraw = 105;
    struct Case {
        char typed;
        int flags;
        int endCode;
        UINT posted;   // WM_COMMAND or WM_SYSCOMMAND
        WPARAM command;
        WPARAM menuChar;  // the WM_MENUCHAR words, or 0 for none
    } cases[] = {
        {'o', kFlags, 1, WM_COMMAND, TestMenu::kOpen, 0},   // "&Open" before "&Other"
        {'O', kFlags, 1, WM_COMMAND, TestMenu::kOpen, 0},
        {'X', kFlags, 1, WM_COMMAND, TestMenu::kExit, 0},   // "E&xit"
        {'s', kFlags, 2, 0, 0, 0},                          // "&Save" matches but is greyed
        {'f', kFlags, 2, 0, 0, 0},                          // a submenu is not chosen
        {'q', kFlags, 2, 0, 0, 0},
        {'d', kFlags, 1, WM_COMMAND, kDraw, MAKEWPARAM('d', MF_POPUP)},
        {'D', kFlags | TyxPopupMenu::kSystemMenu, 1, WM_SYSCOMMAND, kDraw, MAKEWPARAM('D', MF_SYSMENU)},
    };
    for (const Case& c : cases) {
        Watchdog watchdog;
        PopupOwner owner;
        TestMenu menu;
        AppendMenuW(menu.menu, MF_STRING, kOther, L"&Other");
        // An owner-drawn item, whose owner gives its entry a text when it
        // measures it.
        AppendMenuW(menu.menu, MF_OWNERDRAW, kDraw, nullptr);
        owner.ownerDrawnText = "&Draw";
        Script script({character(c.typed), key(VK_ESCAPE)});
        std::string name(1, c.typed);
        EXPECT_EQ(trackTestPopup(owner, menu.menu, c.flags), c.endCode) << name;
        std::vector<MenuMessage> menuChars = owner.Received(WM_MENUCHAR);
        if (c.menuChar) {
            ASSERT_EQ(menuChars.size(), 1u) << name;
            EXPECT_EQ(menuChars[0].wParam, c.menuChar) << name;
            EXPECT_EQ(menuChars[0].lParam, reinterpret_cast<LPARAM>(menu.menu)) << name;
        } else {
            EXPECT_TRUE(menuChars.empty()) << name;
        }
        MSG posted = owner.TakeCommand();
        EXPECT_EQ(posted.message, c.posted) << name;
        EXPECT_EQ(posted.wParam, c.command) << name;
    }
}

TEST_F(ApplicationTest, RestingOnASubmenuOpensItButKeysDoNot) {
    Watchdog watchdog;
    PopupOwner owner;
    TestMenu menu;
    CursorAt cursor(POINT{5, 5});
    HWND top = nullptr;
    HWND hovered = nullptr;
    HWND afterKeys = nullptr;
    std::vector<Script::Step> steps{[&top](HWND capture) { top = capture; }, overItem(cursor, 3)};
    // Past the submenu delay, in ticks of the script.
    auto rest = [&steps] {
        for (int tick = 0; tick < 25; ++tick)
            steps.push_back(pause());
    };
    rest();
    steps.push_back([&hovered](HWND capture) { hovered = capture; });
    steps.push_back(key(VK_ESCAPE));  // the submenu only
    steps.push_back(key(VK_UP));
    steps.push_back(key(VK_DOWN));
    rest();
    steps.push_back([&afterKeys](HWND capture) { afterKeys = capture; });
    steps.push_back(key(VK_ESCAPE));
    Script script(steps);
    EXPECT_EQ(trackTestPopup(owner, menu.menu, kFlags), 2);
    EXPECT_EQ(script.Done(), steps.size());
    EXPECT_NE(hovered, top);
    EXPECT_NE(hovered, nullptr);
    EXPECT_EQ(afterKeys, top);
    std::vector<MenuMessage> init = owner.Received(WM_INITMENUPOPUP);
    ASSERT_EQ(init.size(), 2u);  // the popup, then the submenu once
    EXPECT_EQ(init[1].wParam, reinterpret_cast<WPARAM>(menu.format));
}

TEST_F(ApplicationTest, CommandNumberedLikeABitmapShowsItAndThePopupIsSeen) {
    Watchdog watchdog;
    PopupOwner owner;
    HMENU format = CreatePopupMenu();
    AppendMenuW(format, MF_STRING, TestMenu::kBold, L"&Bold\tCtrl+B");
    AppendMenuW(format, MF_STRING, TestMenu::kItalic, L"&Italic\tCtrl+I");
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kPick, L"&Pick colour");
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 451, L"&Checked");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 452, L"&Greyed");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(format), L"&Format");
    AppendMenuW(menu, MF_STRING, 453, L"E&xit");

    const COLORREF orange = RGB(250, 120, 0);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    int orangePixels = 0;
    int highlightedInRow = 0;
    int rowPixels = 0;
    String description;
    bool written = false;
    std::string path = helioscribe::testing::executableDirectory() + "\\popup_menu.bmp";
    HWND top = nullptr;
    Script script({[&](HWND capture) {
                       top = capture;
                       description = popupOf(capture)->GetEntry(0)->GetDescription();
                       PostMessageW(capture, WM_KEYDOWN, VK_UP, 1);  // Pick colour
                   },
                   key(VK_UP), key(VK_UP), key(VK_RIGHT), key(VK_DOWN), pause(), pause(),
                   [&](HWND capture) {
                       RECT area = Window::GetWindowRect(top);
                       RECT submenu = Window::GetWindowRect(capture);
                       UnionRect(&area, &area, &submenu);
                       InflateRect(&area, 8, 8);
                       ScreenShot shot(area);
                       written = shot.Save(path);
                       // The picture in the first row; the Format row
                       // highlighted (the submenu's item stays selected).
                       RECT first = Window::GetWindowRect(top);
                       POINT firstRow = itemPoint(top, 0);
                       first.bottom = firstRow.y + 10;
                       orangePixels = shot.Count(first, orange);
                       POINT formatRow = itemPoint(top, 4);
                       RECT row{formatRow.x + 30, formatRow.y - 2, Window::GetWindowRect(top).right - 20,
                                formatRow.y + 2};
                       rowPixels = (row.right - row.left) * (row.bottom - row.top);
                       highlightedInRow = shot.Count(row, highlight);
                   },
                   key(VK_ESCAPE), key(VK_ESCAPE)});
    EXPECT_EQ(trackTestPopup(owner, menu, kFlags), 2);
    EXPECT_EQ(description, String("Picks a colour"));
    std::vector<MenuMessage> selected = owner.Received(WM_MENUSELECT);
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected[0].wParam, MAKEWPARAM(kPick, MF_HILITE | MF_BITMAP));
    EXPECT_TRUE(written);
    EXPECT_GT(orangePixels, 100);  // 12 by 12 inside its frame
    EXPECT_GT(highlightedInRow, rowPixels / 2);
    DestroyMenu(menu);
}

} // namespace
