#pragma once
// Driving popup menus without a user. A Script runs one step per tick of a
// thread timer; the popups' own loops dispatch it, so each step sees the
// popup that holds the capture at that moment and posts its key, character
// or mouse message there. The pointer is the cursor seam's, moved by the
// steps; a watchdog in every test ends a loop that would not end.
//
// PopupOwner records the menu messages a popup sends it, answers
// WM_MEASUREITEM for owner-drawn items (giving their entries a text when
// asked to) and decides the state of the
// commands: it greys Italic and leaves the rest as they are. The test
// menu:
//   0 "&Open" 101, 1 "&Save" 102 greyed, 2 separator,
//   3 "&Format" -> {0 "&Bold" 201, 1 "&Italic" 202}, 4 "E&xit" 103

#include "ApplicationFixture.h"
#include "Seams.h"

#include "tyx/Menu.h"
#include "tyx/MenuEntry.h"
#include "tyx/TyxPopupMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tyx::testing {

struct MenuMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class PopupOwner : public Window {
    TYX_DISPATCH_CLASS(PopupOwner)
public:
    // Hidden unless asked: Wine waits for a window manager when a shown
    // captioned window goes.
    explicit PopupOwner(bool shown = false)
        : Window(nullptr, "popup owner", WS_OVERLAPPEDWINDOW | (shown ? WS_VISIBLE : 0), 0, 600, 600, 200, 100) {
        Create();
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DecideCommand(CommandEnabler* enabler);

    // The messages of one kind, in order.
    std::vector<MenuMessage> Received(UINT message) const;
    // The command (WM_COMMAND or WM_SYSCOMMAND) posted to this window,
    // taken from the queue with any other; message 0 when none.
    MSG TakeCommand();

    std::vector<MenuMessage> messages;
    // The text an owner-drawn item's entry gets when it is measured.
    const char* ownerDrawnText = nullptr;
};

// Records the owner's callbacks; NextMenu, PreviousMenu and OnPopupMouse
// answer as set.
class PopupCallback : public TyxPopupMenuCallback {
public:
    bool OnPopupMouse(POINT) override { return record("mouse"), takesMouse; }
    bool NextMenu() override { return record("next"), nextMenu; }
    bool PreviousMenu() override { return record("previous"), previousMenu; }
    void OnPopupEnd(int endCode) override { record("end " + std::to_string(endCode)); }
    void OnPopupStart() override { record("start"); }

    bool takesMouse = false;
    bool nextMenu = false;
    bool previousMenu = false;
    std::vector<std::string> calls;

private:
    bool record(const std::string& call) {
        calls.push_back(call);
        return true;
    }
};

class TestMenu {
public:
    enum : UINT { kOpen = 101, kSave = 102, kExit = 103, kBold = 201, kItalic = 202 };
    TestMenu();
    ~TestMenu() { DestroyMenu(menu); }
    TestMenu(const TestMenu&) = delete;
    TestMenu& operator=(const TestMenu&) = delete;

    HMENU menu;
    HMENU format;
};

class Script {
public:
    using Step = std::function<void(HWND capture)>;
    explicit Script(std::vector<Step> steps, UINT interval = 30);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Steps that have run.
    size_t Done() const { return next_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    std::vector<Step> steps_;
    size_t next_ = 0;
    UINT_PTR timer_;
};

// The popup object of a window, or null.
TyxPopupMenu* popupOf(HWND window);
// The middle of an item's row on the screen (x 10 pixels into the row).
POINT itemPoint(HWND popup, int item);

// Steps.
Script::Step key(UINT virtualKey);
Script::Step character(char typed);
// Moves the seam's pointer to the screen point and posts WM_MOUSEMOVE there.
Script::Step moveTo(CursorAt& cursor, std::function<POINT(HWND)> where);
// The same, then WM_LBUTTONDOWN.
Script::Step pressAt(CursorAt& cursor, std::function<POINT(HWND)> where);
Script::Step overItem(CursorAt& cursor, int item);
Script::Step pause();

// Tracks the menu below an anchor near the top-left corner of the screen,
// owned and commanded by owner.
int trackTestPopup(PopupOwner& owner, HMENU menu, int flags, TyxPopupMenuCallback* callback = nullptr,
                   int positionInParent = 0);

} // namespace tyx::testing
