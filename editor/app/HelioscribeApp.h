#pragma once
// The editor's application object: it owns the system and user property
// stores, builds the document templates and creates and places the main
// window where the user left it.
//
// This header holds the placement of the main window as a static member:
// the saved show state and position texts (user properties
// "mainframe.show.state" and "mainframe.position") turned into the moves and
// show commands for the window. The main frame saves both texts when it is
// destroyed (AppFrame::PositionText, AppFrame::ShowStateText).
//
// GUI thread only.

#include <windows.h>

#include <optional>

class HelioscribeApp {
public:
    static constexpr const char* PositionKey = "mainframe.position";
    static constexpr const char* ShowStateKey = "mainframe.show.state";
    // Both texts before anything was saved: the window stays where the
    // framework made it.
    static constexpr const char* DefaultPosition = "-1, -1, -1, -1";
    static constexpr const char* DefaultShowState = "normal";

    // A MoveWindow without repainting.
    struct WindowMove {
        int x, y, width, height;
    };
    // What ShowMainWindow does with the main window, in this order.
    struct MainWindowPlacement {
        std::optional<WindowMove> move;   // before showing
        int showCommand = SW_SHOWNORMAL;  // Window::Show
        // After showing: SetWindowPlacement with this normal (restore)
        // rectangle and showCommand.
        std::optional<RECT> restore;
    };

    // The placement for the saved texts (null: not saved). current is the
    // window's normal rectangle now; fields the position text does not
    // supply keep its values. Unless all four are -1 the rectangle is moved
    // onto the screen at the left and top, and a side longer than the screen
    // ends at the screen's size. "normal" moves the window there (not when
    // right is -1) and shows it with showCommand (SW_SHOWNORMAL for 0);
    // "maximized" fills fullScreen (SM_CXFULLSCREEN, SM_CYFULLSCREEN) and
    // restores to the rectangle, "minimized" only restores to it (to current
    // when right is -1); any other state shows the window unmoved.
    static MainWindowPlacement PlanMainWindowPlacement(const RECT& current, const char* showState,
                                                       const char* position, int showCommand, SIZE screen,
                                                       SIZE fullScreen);
};
