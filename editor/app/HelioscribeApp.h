#pragma once
// The editor's one framework application object. It owns the clients of the
// system and user property stores that the core plug-in publishes, keeps the
// files named on the command line until the main frame opens them, creates
// the main window and places it where the user left it.
//
// Placement: the saved show state and position texts (user properties
// "mainframe.show.state" and "mainframe.position") are turned into the moves
// and show commands for the window by PlanMainWindowPlacement, a pure
// function; the main frame saves both texts when it is destroyed
// (AppFrame::PositionText, AppFrame::ShowStateText).
//
// Life: made by the program's entry once the core plug-in is loaded, deleted
// after the message loop. GUI thread only.

#include "tyx/Application.h"
#include "tyx/DocManager.h"

#include "hssdk/Properties.h"
#include "helioscribe/system/ScratchFile.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace hssdk {
class ImageLoadAction;
}

class HelioscribeApp : public tyx::Application {
public:
    // Binds the property clients to the objects registered as
    // "hssdk::SystemProperties" and "hssdk::UserProperties" and makes the
    // application the program's current module. XTyx when an application
    // exists already.
    HelioscribeApp();
    ~HelioscribeApp() override;
    HelioscribeApp(const HelioscribeApp&) = delete;
    HelioscribeApp& operator=(const HelioscribeApp&) = delete;

    // The application the entry made, or null.
    static HelioscribeApp* Current();
    // The main window's own handle (a frame's GetHandle names its client),
    // or null while there is no application or main window.
    static HWND MainWindowHandle();

    // --- Properties ---------------------------------------------------------------
    hssdk::Properties& GetSystemProperties() { return systemProperties_; }
    hssdk::Properties& GetUserProperties() { return userProperties_; }
    // The stored text, or null when the key is not set.
    const char* GetSystemProperty(const char* key) const;
    const char* GetUserProperty(const char* key) const;
    // The stored text, or the default when the key is not set.
    std::string GetSystemProperty(const char* key, const std::string& defaultValue) const;
    std::string GetUserProperty(const char* key, const std::string& defaultValue) const;
    // True when the store took the text.
    bool SetSystemProperty(const char* key, const char* value);
    bool SetUserProperty(const char* key, const char* value);
    bool SetUserProperty(const std::string& key, const std::string& value) {
        return SetUserProperty(key.c_str(), value.c_str());
    }

    // --- Files of the command line (process-wide, never cleared) ------------------
    static void AddCommandLineFile(const char* path);
    static int GetCommandLineFileCount();
    // index below the count.
    static const char* GetCommandLineFile(int index);
    // Saves that ended midway, found at the start, for the user once the
    // main window is up; each holds what its warning needs until told.
    // Process-wide, taken once.
    static void AddStartNotice(helioscribe::system::TornSave&& torn);
    static std::vector<helioscribe::system::TornSave> TakeStartNotices();

    // --- Finished loads -----------------------------------------------------------
    // The finished load the main frame keeps for the path while it makes
    // the path's document, taken out of the main frame's list; null when
    // there is none.
    static hssdk::ImageLoadAction* TakePendingLoad(const char* path);

    // --- Main window --------------------------------------------------------------
    // The document manager with "MainTemplate", whose new document makes
    // the main frame, made the main window, then "ImageTemplate" for the
    // image documents in the frame's client window.
    void CreateMainWindow() override;
    // Adds "ImageTemplate" to the manager: image frames in mdiClient.
    static void AddImageTemplate(tyx::DocManager& manager, tyx::Window* mdiClient);
    // CreateMainWindow, then the window placed from the saved texts, shown
    // and updated. XInvalidMainWindow when no main window was made.
    void ShowMainWindow(int show) override;

    static constexpr const char* PositionKey = "mainframe.position";
    static constexpr const char* ShowStateKey = "mainframe.show.state";
    // Both texts before anything was saved: the window stays where the
    // framework made it.
    static constexpr const char* DefaultPosition = "-1, -1, -1, -1";
    static constexpr const char* DefaultShowState = "normal";
    // Whether the user left the bar or pane shown ("1") or hidden ("0");
    // before anything was saved the tool bar and the status bar are shown
    // and the task list is hidden.
    static constexpr const char* ToolBarShownKey = "mainframe.toolbar.shown";
    static constexpr const char* StatusBarShownKey = "mainframe.statusbar.shown";
    static constexpr const char* TaskListShownKey = "mainframe.tasklist.shown";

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
    // The same on an area of the desktop (a monitor's work area) in place
    // of the screen from 0, 0.
    static MainWindowPlacement PlanMainWindowPlacement(const RECT& current, const char* showState,
                                                       const char* position, int showCommand, const RECT& area,
                                                       SIZE fullScreen);

private:
    hssdk::Properties systemProperties_;
    hssdk::Properties userProperties_;
};

// The program's current module: the module over the program's own instance
// until the application exists, then the application. The editor's code
// loads its strings, icons and bitmaps through it.
tyx::Module* currentModule();
void setCurrentModule(tyx::Module* module);
// The program's string of the number through the current module; empty
// without a module or string.
std::string programText(unsigned id);
