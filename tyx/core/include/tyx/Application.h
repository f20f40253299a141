#pragma once
// The one application object of a framework program: the program's module,
// its main window, the record of the message being handled, the framework
// exception parked while a handler ran, the windows to delete later, the
// wait cursor and the message loop with its idle processing. Exactly one may
// exist in a process at a time; all of it runs on the GUI thread.

#include "tyx/IDocManager.h"
#include "tyx/Module.h"
#include "tyx/String.h"
#include "tyx/TyxResourceFactoryRegistry.h"
#include "tyx/Window.h"

namespace tyx {

class ResourceFactory;
class TyxFileResource;

class TYX_API Application : public Module {
public:
    // Thrown when CreateMainWindow leaves no main window: string 32759.
    class TYX_API XInvalidMainWindow : public XTyx {
    public:
        XInvalidMainWindow();
        // Keeps its class (the framework's other exceptions clone as XTyx).
        XTyx* Clone() const override;
    };

    // Uses the start-up values recorded by SetStartupParameters.
    Application(const char* name, Application** slot);
    Application(const char* name, HINSTANCE instance, const char* commandLine, int show,
                Application** slot);
    ~Application() override;

    static void SetStartupParameters(HINSTANCE instance, const char* commandLine, int show);
    static const char* GetStartupCommandLine();

    // --- Hooks -------------------------------------------------------------------
    virtual bool CanClose();
    virtual int Run();
    virtual int Initialize();
    virtual WPARAM MessageLoop();
    virtual bool PreTranslateMessage(MSG* msg);
    // Before the main window's menu bar changes to menu: the document
    // manager's hook, then the bar is redrawn.
    virtual void UpdateMenus(HMENU menu);
    // A menu command no window took: the document manager's, {0, 0}
    // without one.
    virtual DispatchResult OnCommand(UINT id, UINT code);
    // The end of the command-state route: the document manager's.
    virtual DispatchResult OnCommandEnable(CommandEnabler* enabler);
    // Opens the program's resource file (its path with ".rb" in place of
    // the extension) and adds it, after the Win32 resources, to the
    // module's registry; traces when it cannot.
    virtual void LoadResourceFile();
    virtual void InitInstance();
    virtual void ShowMainWindow(int show);
    // The framework's: a FrameWindow titled with the application's name,
    // overlapped at the system's default place and size (made by the frames
    // part of the library).
    virtual void CreateMainWindow();
    virtual void OnMainWindowShown();
    virtual int ExitInstance(int exitCode);
    virtual bool OnIdle(long count);

    // The resource file of a program path: the extension of the last path
    // component (a '.' after its first character) replaced by ".rb", or
    // ".rb" appended.
    static String ResourceFilePath(const char* modulePath);
    // "<platform><major>.<minor> <service pack>", or "" when unknown.
    static String GetOsVersionString();
    // "<vendor> <major>.<minor>" of the framework.
    static String GetFrameworkVersion();

    // --- Factories of the resource file ------------------------------------------
    // Both work once LoadResourceFile found the file, and trace a warning
    // and answer false before. Add takes the factory (destroyed when it
    // cannot be registered, also when one of its type name is there).
    bool AddResourceFactory(ResourceFactory* factory);
    bool RemoveResourceFactory(const char* typeName);

    // --- Loop --------------------------------------------------------------------
    // False for WM_QUIT (posted again, for the loops further out).
    bool ProcessMessage(MSG* msg);
    // Handles what is queued; true when something was handled or WM_QUIT met.
    bool PumpMessages();
    // For a message dispatched outside the loop: the windows to delete, the
    // parked exception raised, then one idle pass at count 0 when nothing
    // else is queued.
    void AfterDispatch();
    bool IsRunning() const { return running_ != 0; }

    // --- Main window and document manager ---------------------------------------
    Window* SetMainWindow(Window* window);
    Window* GetMainWindow() const { return mainWindow_; }
    // Takes the manager (owned, deleted with the application) and hands the
    // previous one back to the caller. The frames part's DocManager is one.
    IDocManager* SetDocManager(IDocManager* manager);
    IDocManager* GetDocManager() const { return docManager_; }

    // --- Parked exceptions -------------------------------------------------------
    void SetPendingException(const XTyx& exception);
    void SetPendingFlags(int flags);
    // A handler failed with an exception of another kind: RethrowPending
    // raises an XBase with its text.
    void SetPendingFailure(const char* text);
    // Called inside a catch handler where nothing may unwind (a window
    // procedure, a hook): parks the exception being handled, a framework
    // exception as itself, any other with its text.
    void ParkCurrentException() noexcept;
    void RethrowPending();
    CurrentMessage& GetCurrentMessage() { return current_; }

    // --- Windows deleted later ---------------------------------------------------
    void DeleteLater(Window* window);
    void ForgetWindow(Window* window);
    // Deletes the windows on the list, but only when no window procedure is
    // running further up the stack: a handler that pumps messages may have
    // put its own window on the list.
    void DeletePendingWindows();
    // Kept by Window::CallWindowProc around every handler.
    void EnterDispatch() { ++dispatching_; }
    void LeaveDispatch() { --dispatching_; }
    bool IsDispatching() const { return dispatching_ != 0; }

    // --- Wait cursor -------------------------------------------------------------
    void BeginWaitCursor();
    void EndWaitCursor();
    bool IsWaitCursor() const { return waitCount_ != 0; }

private:
    void Start(Application** slot);

    int show_ = 0;
    int quit_ = 0;
    WPARAM exitCode_ = 0;
    HCURSOR savedCursor_ = nullptr;
    int waitCount_ = 0;
    int running_ = 0;
    IDocManager* docManager_ = nullptr;
    Window* mainWindow_ = nullptr;
    CurrentMessage current_;
    int pendingFlags_ = 0;
    XTyx* pending_ = nullptr;
    XBase pendingFailure_;
    // The "TYX" factories, known to the registry once the resource file opened.
    TyxResourceFactoryRegistry tyxFactories_;
    TyxFileResource* resourceFile_ = nullptr;
    Window* deleteLater_ = nullptr;
    int dispatching_ = 0;
};

// The application, or null when none exists.
TYX_API Application* currentApplication();

} // namespace tyx
