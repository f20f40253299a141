// The dockable menu bar under keyboard and mouse: Alt through the dock
// manager's pre-translation, keyboard mode and its hot mark, popups opened
// by Down, a click or a mnemonic, moving between open popups by arrow keys
// (skipping an entry without popup) and by the mouse, Escape back to
// keyboard mode, a chosen command reaching the frame, and a menu edit that
// closes an open popup. Popups run their own loops; scripts drive them from
// a thread timer and a watchdog ends a loop that would hang.

#include "DockMenuFixture.h"

#include <gtest/gtest.h>

using namespace tyx;
using namespace tyx::testing;

namespace {

// A point far from the bar and from every popup.
constexpr POINT kAway{900, 700};

LRESULT send(Window* window, UINT message, UINT virtualKey) { return window->SendMessage(message, virtualKey, 0); }

} // namespace

class DockMenuKeysTest : public DockMenuTest {
protected:
    // Alt down at the pane, offered to the application's pre-translation;
    // then Alt up at the window with the focus.
    bool PressAlt() {
        MSG down{frame->pane->Window::GetHandle(), WM_SYSKEYDOWN, VK_MENU, 0x20000001};
        bool taken = app().PreTranslateMessage(&down);
        SendMessageW(GetFocus(), WM_SYSKEYUP, VK_MENU, LPARAM(0xC0000001));
        return taken;
    }
};

TEST_F(DockMenuKeysTest, AltEntersKeyboardModeAndArrowsMoveTheHotMark) {
    CursorAt cursor(kAway);
    MakeBar(makeBarMenu());
    HWND pane = frame->pane->Window::GetHandle();
    SetFocus(pane);
    // A held Alt repeats: the bar still gives the focus back to the pane.
    MSG repeated{pane, WM_SYSKEYDOWN, VK_MENU, 0x60000001};
    EXPECT_TRUE(app().PreTranslateMessage(&repeated));
    EXPECT_TRUE(PressAlt());
    EXPECT_EQ(GetFocus(), bar->Window::GetHandle());
    EXPECT_TRUE(bar->IsKeyboardMode());
    EXPECT_EQ(bar->FindHotEntry(), 0);
    // In keyboard mode the pre-translation leaves every key alone.
    MSG again{pane, WM_SYSKEYDOWN, VK_MENU, 0};
    EXPECT_FALSE(bar->PreTranslateMessage(static_cast<const MSG*>(&again)));

    struct Step {
        UINT key;
        int hot;
    } steps[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 3}, {VK_RIGHT, 0}, {VK_LEFT, 3}, {VK_LEFT, 2}};
    for (const Step& step : steps) {
        send(bar, WM_KEYDOWN, step.key);
        EXPECT_EQ(bar->FindHotEntry(), step.hot) << step.key;
    }
    // Down on an entry without popup opens nothing.
    send(bar, WM_KEYDOWN, VK_DOWN);
    EXPECT_FALSE(bar->IsTracking());
    // Escape leaves keyboard mode and gives the focus back.
    send(bar, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(bar->IsKeyboardMode());
    EXPECT_EQ(bar->FindHotEntry(), -1);
    EXPECT_EQ(GetFocus(), pane);
    // So does a second Alt.
    EXPECT_TRUE(PressAlt());
    EXPECT_TRUE(bar->IsKeyboardMode());
    send(bar, WM_SYSKEYUP, VK_MENU);
    EXPECT_FALSE(bar->IsKeyboardMode());
    EXPECT_EQ(GetFocus(), pane);

    // A single entry stays hot.
    HMENU one = CreateMenu();
    AppendMenuW(one, MF_STRING, 9, L"&Only");
    MakeBar(one);
    EXPECT_TRUE(PressAlt());
    for (UINT arrow : {VK_LEFT, VK_RIGHT}) {
        send(bar, WM_KEYDOWN, arrow);
        EXPECT_EQ(bar->FindHotEntry(), 0);
    }
    send(bar, WM_KEYDOWN, VK_ESCAPE);
}

TEST_F(DockMenuKeysTest, ArrowsMoveBetweenOpenPopupsAndEscapeReturnsToTheEntry) {
    Watchdog watchdog;
    CursorAt cursor(kAway);
    MakeBar(makeBarMenu());
    HWND pane = frame->pane->Window::GetHandle();
    SetFocus(pane);
    ASSERT_TRUE(PressAlt());
    // File; Left from the first entry to the last (View), Right around to
    // File, Right to Edit, Right past Help (no popup) to View, Left back
    // past Help to Edit, Escape.
    Script script({key(VK_LEFT), key(VK_RIGHT), key(VK_RIGHT), key(VK_RIGHT), key(VK_LEFT), key(VK_ESCAPE)});
    PostMessageW(bar->Window::GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
    PumpUntil([&] { return script.Done() == 6 && !bar->IsTracking(); });

    HMENU file = bar->GetSubMenu(0);
    HMENU edit = bar->GetSubMenu(1);
    HMENU view = bar->GetSubMenu(3);
    std::vector<HMENU> expected{file, view, file, edit, view, edit};
    EXPECT_EQ(OpenedMenus(), expected);
    // Escape with the mouse away: keyboard mode on the same entry, the
    // focus on the bar.
    EXPECT_TRUE(bar->IsKeyboardMode());
    EXPECT_EQ(bar->FindHotEntry(), 1);
    EXPECT_EQ(bar->FindPressedEntry(), -1);
    EXPECT_EQ(GetFocus(), bar->Window::GetHandle());
    // A second Escape restores the focus.
    send(bar, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(bar->IsKeyboardMode());
    EXPECT_EQ(GetFocus(), pane);
}

TEST_F(DockMenuKeysTest, EnterSendsTheCommandToTheFrame) {
    Watchdog watchdog;
    CursorAt cursor(kAway);
    MakeBar(makeBarMenu());
    SetFocus(frame->pane->Window::GetHandle());
    ASSERT_TRUE(PressAlt());
    send(bar, WM_KEYDOWN, VK_RIGHT);
    // The first item is selected when the popup opens from the keyboard.
    Script script({key(VK_RETURN)});
    PostMessageW(bar->Window::GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
    PumpUntil([&] { return !frame->Received(WM_COMMAND).empty() && !bar->IsTracking(); });
    ASSERT_EQ(frame->Received(WM_COMMAND).size(), 1u);
    EXPECT_EQ(frame->Received(WM_COMMAND)[0].wParam, WPARAM(1201));
    EXPECT_FALSE(bar->IsKeyboardMode());
    EXPECT_EQ(bar->FindPressedEntry(), -1);
}

TEST_F(DockMenuKeysTest, MnemonicsOpenTheirEntryInEitherCase) {
    Watchdog watchdog;
    CursorAt cursor(kAway);
    MakeBar(makeBarMenu());
    EXPECT_EQ(bar->FindMnemonic('e'), 1);
    EXPECT_EQ(bar->FindMnemonic('E'), 1);
    EXPECT_EQ(bar->FindMnemonic('h'), -1);  // Help opens no popup
    EXPECT_EQ(bar->FindMnemonic('x'), -1);
    {
        Script script({key(VK_ESCAPE)});
        send(bar, WM_CHAR, 'v');
    }
    {
        Script script({key(VK_ESCAPE)});
        send(bar, WM_SYSCHAR, 'E');
    }
    EXPECT_EQ(OpenedMenus(), (std::vector<HMENU>{bar->GetSubMenu(3), bar->GetSubMenu(1)}));
}

TEST_F(DockMenuTest, TheMouseMovesBetweenOpenPopups) {
    Watchdog watchdog;
    MakeBar(makeBarMenu());
    CursorAt cursor(EntryPoint(0));
    // A press on the plain command does nothing; on the empty part of the
    // bar it goes to the wrapper.
    FakeWrapper wrapper(bar, 10, 10);
    RECT help = bar->GetEntryRect(2);
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(help.left + 2, help.top + 2));
    EXPECT_FALSE(bar->IsTracking());
    RECT view = bar->GetEntryRect(3);
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(view.right + 5, view.top + 2));
    EXPECT_EQ(wrapper.changes, (std::vector<std::string>{"press 513"}));

    POINT edit = EntryPoint(1);
    Script script({moveTo(cursor, [edit](HWND) { return edit; }), key(VK_ESCAPE)});
    RECT file = bar->GetEntryRect(0);
    PostMessageW(bar->Window::GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(file.left + 3, file.top + 3));
    PumpUntil([&] { return script.Done() == 2 && !bar->IsTracking(); });
    EXPECT_EQ(OpenedMenus(), (std::vector<HMENU>{bar->GetSubMenu(0), bar->GetSubMenu(1)}));
    // Escape with the mouse over an entry: no keyboard mode, that entry hot.
    EXPECT_FALSE(bar->IsKeyboardMode());
    EXPECT_EQ(bar->FindHotEntry(), 1);
    EXPECT_EQ(bar->FindPressedEntry(), -1);
}

TEST_F(DockMenuTest, AMenuEditClosesTheOpenPopup) {
    Watchdog watchdog;
    CursorAt cursor(kAway);
    MakeBar(makeBarMenu());
    bool edited = false;
    Script script({[&](HWND) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<wchar_t*>(L"&Document");
        edited = bar->SetItemInfo(0, true, &info, true);
    }});
    bar->SendMessage(WM_CHAR, 'f', 0);
    PumpUntil([&] { return edited && !bar->IsTracking(); });
    EXPECT_TRUE(edited);
    EXPECT_EQ(bar->GetEntry(0)->GetText(), String("&Document"));
    EXPECT_EQ(bar->FindPressedEntry(), -1);
    EXPECT_EQ(OpenedMenus().size(), 1u);
}
