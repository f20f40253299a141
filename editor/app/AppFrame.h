#pragma once
// The editor's main frame: the MDI frame with the menu bar and accelerators
// 112 that the template "MainTemplate" makes around the main view (the MDI
// client area) and the application makes its main window. Its docking
// manager (all five sides) holds the main view's panes; the layout gives
// the dock areas their strips and the client the rest. It starts the loading of
// the plug-ins and of the command-line files with two posted messages,
// takes error boxes and plug-in window callbacks from other threads, and
// saves its placement as user properties when it is destroyed.
//
// Its bars: the tool bar of the main commands at the top and the status
// bar at the bottom, whose text pane says "Ready" while no task runs. The
// frame keeps the list of running tasks: one alone is shown in the status
// bar (progress, text and, when it can be cancelled, a cancel button whose
// click comes back as the command CMD_TASK_CANCEL), more in the task-list
// pane.
//
// The header also holds window-free parts as static members: the texts the
// placement is saved in, and the file-name rules of Save As, which the
// dialog hook (asking before a file is overwritten) and the final path
// share, so the file written is the file the question named.
//
// Ownership: the application owns the frame (main window); the frame owns
// its children. GUI thread only; other threads reach it through the
// messages of AppFrameMessage.

#include "app/ActionRunner.h"
#include "app/DropTarget.h"
#include "app/TaskList.h"

#include "hssdk/App.h"
#include "hssdk/ImageActions.h"
#include "hssdk/TornSave.h"
#include "hssdk/gui/WindowEvents.h"
#include "tyx/DockDialog.h"
#include "tyx/DockManager.h"
#include "tyx/MDIFrame.h"
#include "tyx/CommandEnabler.h"
#include "tyx/Resources.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EditorDropHandler;
class HelioscribeStatusBar;
class TornQuestions;
class ImageDoc;
namespace helioscribe::plugin {
class PlugInCommandTree;
class Registry;
struct PlugInCommand;
} // namespace helioscribe::plugin
namespace hssdk {
class ImageAction;
class ImageFormatRegistry;
class ImageLoadAction;
class ImageSaveOptions;
struct FileDialogEvent;
} // namespace hssdk
namespace tyx {
class CommandEnabler;
class DockToolBar;
class Menu;
class ProgressBar;
} // namespace tyx

// The record of AppFrameMessage::ShowError: both texts malloc'ed, like
// the record itself; the frame frees all three after its box. type: the
// box's buttons and icon (MB_ flags). answered, when not null, runs once
// with data and the user's answer, the box being a torn save's warning:
// putBack for Yes, keep for No or OK; unanswered where the box ended any
// other way (its close button, WM_CLOSE to it, the program's close) or
// never came up.
using ErrorBoxAnswered = void (*)(void* data, hssdk::TornSaveAnswer answer);
struct ErrorBoxRecord {
    char* text;
    char* caption;
    unsigned type;
    ErrorBoxAnswered answered;
    void* data;
};

// The record of AppFrameMessage::CallWindowCallback and PostWindowCallback:
// the callback is run as callback(window, event, parameter) on the GUI
// thread; a posted record is malloc'ed and freed by the frame.
using WindowCallbackRecord = hssdk::WindowCallbackRecord;

// The wParam of AppFrameMessage::SaveDocument and SaveDocumentAs (or
// null): the caller's callback and its data.
struct SaveRequest {
    void (*callback)(void* data, int64_t failed, int64_t cancelled);
    void* data;
};

// The request of a window whose close waits for a save: once the document
// is saved, WM_CLOSE is posted to the window, so that its close starts
// again; a save that fails or is cancelled leaves the window open.
SaveRequest CloseAfterSave(HWND window);

class AppFrame : public tyx::MDIFrame, public DropTargetFileListener {
    TYX_DISPATCH_CLASS(AppFrame)
public:
    // The resource number of the menu bar, the accelerators, the class icon
    // and the caption.
    static constexpr unsigned kResourceId = 112;

    // A top-level frame made later by Create, with the menu and accelerators
    // kResourceId of the current module, around the client when it is an
    // MDI client (else around a new one).
    AppFrame(const char* title, tyx::MDIClient* client, DWORD style, DWORD exStyle, int x, int y, int width,
             int height);
    ~AppFrame() override;

    // --- Framework hooks ----------------------------------------------------------
    // The frame's set-up, its accelerators, then LoadPlugIns and InitFiles
    // posted to itself, in that order.
    void SetupWindow() override;
    // The class icon kResourceId of the current module.
    void FillWindowClass(WNDCLASSW& windowClass) const override;

    // The dock areas take their strips from the client rectangle, the
    // client window the rest; nothing without a client window.
    // Also the status bar's strip at the bottom while it is visible, and
    // the tool bar's at the top while it is not in a dock area.
    void Layout();
    tyx::DockManager* GetDockManager() const { return dockManager_.get(); }
    HelioscribeStatusBar* GetStatusBar() const { return statusBar_; }
    tyx::DockToolBar* GetToolBar() const { return toolBar_; }
    // Whether the dock manager took the tool bar into its top area; else
    // the frame places it as its own top strip.
    bool IsToolBarDocked() const { return toolBarDocked_; }
    const TaskList& GetTasks() const { return *tasks_; }

    // The status pane 0 with the framework's idle text "Ready".
    void AddReadyPane();
    // The status bar's display of one task, in place of the ready pane.
    void ShowTaskInStatusBar(hssdk::Progress* task);
    // The ready pane back; nothing while no task is shown.
    void HideTaskInStatusBar();
    // The task shown in the status bar is being cancelled: its text marked
    // (ProgressListWindow::ShownText), its cancel button disabled.
    void ShowTaskCancellingInStatusBar(hssdk::Progress* task);
    // The progress bar of the task shown in the status bar, or null.
    tyx::ProgressBar* GetStatusProgress() const { return statusProgress_; }

    // A command from the tool bar is dropped while another one from it is
    // still being handled (for example in a modal dialog it opened); the
    // rest as the framework's frame.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    // Undo and Redo follow the active image document (UndoMenuItem); the
    // rest as the framework's frame.
    LRESULT EnableCommand(tyx::CommandEnabler* enabler) override;
    // The image document of the active image window, or null.
    ImageDoc* ActiveImageDoc() const;
    // Undo (undo true) or Redo as the menu shows it for the document (may
    // be null): grey under the plain text without a document, in preview
    // mode, while an action of it runs or with an empty list; else enabled
    // and named after the newest state ("&Undo: <name>\tCtrl+Z").
    struct UndoMenuState {
        std::string text;
        bool enabled;
    };
    static UndoMenuState UndoMenuItem(bool undo, ImageDoc* document);
    // At count 0 the wanted status text, when it changed, then the
    // framework's idle work.
    bool OnIdle(long count) override;

    // --- Status texts and tool tips ---------------------------------------------
    // The status text a WM_MENUSELECT asks for: 32900 ("Ready") when the menu
    // closed (flags 0xFFFF), 0 (leave the text) for no item, pop-ups,
    // separators and breaks, else the item's id.
    static unsigned MenuSelectStatusId(unsigned id, unsigned flags);
    // A command's string: the status text is the part before the first
    // newline, the tool tip the part after it (all of it without one).
    static std::string StatusTextPart(const std::string& text);
    static std::string ToolTipPart(const std::string& text);
    // The status id the frame shows at its next idle pass.
    unsigned GetWantedStatusId() const { return wantedStatus_; }

    // --- Help --------------------------------------------------------------------
    // The licence or credits file: folder + "\" + stem + "_" + language +
    // ".txt", the language being the program's string when not empty, else
    // the locale (null counts as empty).
    static std::string HelpTextFile(const char* folder, const std::string& language, const char* locale,
                                    const char* stem);
    // What the Help commands open, replaceable by tests (and by a fuller
    // dialog): each runs modally with the frame as parent. By default the
    // about and text boxes are the framework's message box, the shell
    // ShellExecuteW.
    struct Seams {
        std::function<void(HWND parent)> about;
        std::function<void(HWND parent, const std::string& caption, const std::string& file)> text;
        std::function<void(HWND owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                           const wchar_t* folder, int show)>
            shell;
    };
    static Seams& HelpSeams();
    // The task-list pane the main view announced, or null.
    tyx::DockDialog* GetTaskPane() const { return taskPane_; }

    // --- Work from any thread ------------------------------------------------------
    // Runs an action through the frame's runner (see ActionRunner::Run);
    // its completion and callback come back on the GUI thread. Always true.
    bool RunAction(hssdk::ImageAction* action, int async, ActionCallback callback, void* data,
                   ActionCompletion completion, void* owner);
    ActionRunner& GetActionRunner() { return runner_; }
    // An error box owned by the main window, from any thread: both texts
    // copied and posted as ShowError. Nothing without a main window.
    static void PostError(const char* caption, const char* text);
    // The same; answered(data, answer) runs once the box has ended
    // (ErrorBoxRecord).
    static void PostError(const char* caption, const char* text, ErrorBoxAnswered answered, void* data,
                          unsigned type = MB_ICONERROR);
    // The warnings of torn saves, asked one at a time.
    TornQuestions& GetTornQuestions() { return *tornQuestions_; }
    // Text to and clearing of the Text output pane from any thread;
    // nothing for an empty text or without a client window.
    static void OutputText(const char* text);
    static void ClearOutput();
    // Cancels every running task, in list order; they stay listed until
    // their owners release them.
    void CancelAllTasks();

    // --- Message handlers ---------------------------------------------------------
    void OnMenuSelect(UINT id, UINT flags, HMENU menu);
    LRESULT OnStatusText(WPARAM id, LPARAM);
    int OnToolTipText(UINT id, NMHDR* header);
    LRESULT OnNotify(WPARAM id, LPARAM header);
    void EnableAlways(tyx::CommandEnabler* enabler);
    void EnableToolbar(tyx::CommandEnabler* enabler);
    void EnableStatusBar(tyx::CommandEnabler* enabler);
    void EnableTaskList(tyx::CommandEnabler* enabler);
    void OnViewToolbar();
    void OnViewStatusBar();
    void OnViewTaskList();
    void OnAbout();
    void OnLicense();
    void OnCredits();
    void OnUpdates();
    void OnCommunity();
    void OnCancelTask();
    LRESULT OnRunAction(WPARAM, LPARAM record);
    LRESULT OnActionDone(WPARAM, LPARAM wrapper);
    void OnFrameSize(UINT type, SIZE size);
    LRESULT OnRelayout(WPARAM, LPARAM);
    LRESULT OnPlaceTaskPane(WPARAM, LPARAM pane);
    // Placement saved as the user properties, then the framework's handling.
    void OnDestroy(WPARAM wParam, LPARAM lParam);
    // WM_CLOSE and Exit: CloseAllDocuments, then CloseNow posted when it
    // agrees.
    void OnCloseRequest();
    void OnCloseNow(WPARAM, LPARAM);
    LRESULT OnShowError(WPARAM, LPARAM record);
    LRESULT OnCallWindowCallback(WPARAM, LPARAM record);
    LRESULT OnPostWindowCallback(WPARAM, LPARAM record);
    // The plug-ins of "plug-ins.dir" and its sub-folders loaded, their
    // commands placed, loader errors written to the output pane, the
    // editor's drop handler registered.
    LRESULT OnLoadPlugIns(WPARAM, LPARAM);
    // The open filters stored, then the command-line files offered as a drop.
    LRESULT OnInitFiles(WPARAM, LPARAM);
    // The task messages TaskAdded to TaskRemoved; lParam the task.
    LRESULT OnTaskAdded(WPARAM, LPARAM task);
    LRESULT OnTaskProgress(WPARAM, LPARAM task);
    LRESULT OnTaskText(WPARAM, LPARAM task);
    LRESULT OnTaskRemoved(WPARAM deleteTask, LPARAM task);

    // --- Plug-ins (AppFramePlugIns.cpp) -----------------------------------------
    // The process-wide plug-in registry and command tree of the frame.
    static helioscribe::plugin::Registry& PlugIns();
    static helioscribe::plugin::PlugInCommandTree& PlugInCommands();
    // A new framework Menu over the window's menu bar in place of the old.
    void RefreshMenu();
    void BuildCreateMenu();
    void BuildToneMapMenu();
    void BuildFilterMenu();
    void InsertPlugInItems(HMENU menu, helioscribe::plugin::PlugInCommand* first, int position);
    // The button of a kind's first command: its first 24 x 24 bitmap,
    // before Resize Image, drop-down style when it has a drop-down list.
    void AddPlugInToolButton(const char* kind, helioscribe::plugin::PlugInCommand* first);
    // The plug-in command's execute with the active document; false when
    // the id is no plug-in command.
    bool RunPlugInCommand(UINT id);
    // The plug-in command's is-enabled; false when it has no command table.
    bool EnablePlugInCommand(tyx::CommandEnabler* enabler);
    // The command tree emptied, then every plug-in unloaded, the last
    // loaded first.
    void UnloadPlugIns();
    // The description of the plug-in command, null for other ids: the
    // status text when the program has no string of the id, and the tool tip.
    static const std::string* PlugInDescription(UINT id);
    // TBN_DROPDOWN: a pop-up of the command's drop-down entries at its
    // button; a chosen entry comes back as WM_COMMAND.
    int OnToolBarDropDown(UINT id, NMHDR* header);

    // --- Dropped files (AppFrameDrop.cpp) ---------------------------------------
    // The chosen handler of the drag, or false when the frame takes no drop
    // now or no handler accepts.
    bool acceptFiles(FileList files) override;
    // Posts the list to the frame as DroppedFiles and keeps nothing.
    bool dropFiles(FileList files) override;
    LRESULT OnDroppedFiles(WPARAM, LPARAM files);
    // Off while a drop waits for its handler and while File > Open runs.
    void SetDropEnabled(bool enabled) { dropEnabled_ = enabled; }
    bool IsDropEnabled() const { return dropEnabled_; }
    DropTarget& GetDropTarget() { return dropTarget_; }
    // The editor's own handler, which opens images with OpenImage.
    EditorDropHandler& ConnectDropHandler();

    // --- Placement, saved when the frame is destroyed --------------------------

    // The normal rectangle as the user property "mainframe.position" holds
    // it: "%d, %d, %d, %d" (left, top, right, bottom).
    static std::string PositionText(const RECT& normal);
    // "maximized" when zoomed, else "minimized" when iconic, else "normal".
    static const char* ShowStateText(bool zoomed, bool iconic);
    // A bar's shown state as its user property holds it ("1" or "0"), and
    // back: any other text, or none, gives the fallback.
    static const char* ShownText(bool shown) { return shown ? "1" : "0"; }
    static bool ShownFromText(const char* text, bool fallback);

    // --- Save As file names ----------------------------------------------------
    // An extension is the text after the last '.' of the file-name part of a
    // path; only that last extension is ever replaced, so "shot.final.tif"
    // keeps "shot.final".

    // Tells whether an extension belongs to a set (compared without regard
    // to case): the extensions any line of the save filter lists, or those
    // of every image format known.
    using ExtensionTest = std::function<bool(const std::string& extension)>;

    // The name a confirmed Save As writes, or nothing when it must not be
    // written. The typed extension decides the format: a name whose
    // extension the save filter lists is written as typed, in that format,
    // whatever type is chosen; a name whose extension belongs to another
    // known format (one that cannot hold the image) gives nothing. Any other
    // name is written in the chosen type: without an extension (or with a
    // trailing '.') it takes "." and the chosen filter line's first
    // extension; an extension no format knows is part of the name, so
    // "photo.v2" becomes "photo.v2.exr". Without a chosen extension the
    // typed name stays.
    static std::optional<std::string> SaveAsFileName(const std::string& name, const ExtensionTest& filterLists,
                                                     const ExtensionTest& knownFormat,
                                                     const std::string& chosenExtension);
    // The dialog's name after the file type changed: the name's extension,
    // if any, replaced by the chosen line's first extension.
    static std::string TypeChangeFileName(const std::string& name, const std::string& chosenExtension);
    // The name Save As proposes for a document title: its file-name part
    // with the chosen extension in place of its own.
    static std::string DefaultSaveName(const std::string& title, const std::string& extension);
    // The curve side file saved beside an image: the image path with ".crv"
    // in place of its extension (the core's save writes this file).
    static std::string CurveFileName(const std::string& imagePath);

    // --- Image files ---------------------------------------------------------------
    // Loads, opens and saves run as actions; a caller's callback runs as
    // callback(data, 0, cancelled) on this thread after its action ended.
    // Load contexts: 0 open (named after the file), LoadNew load (a new
    // untitled document); with LoadTorn the document shows a torn file kept
    // as it is, and counts as unsaved from the start. Save flags: SaveTakesPath gives the document the saved
    // path, SaveWritesCurves writes pending curves beside the image,
    // SaveShowsTask shows the save in the task list, SaveAsks asks for name,
    // format and options.
    enum : int { SaveTakesPath = 1, SaveWritesCurves = 2, SaveShowsTask = 4, SaveAsks = 8 };
    enum : int { LoadNew = 1, LoadTorn = 2 };

    using FileCallback = void (*)(void* data, int64_t failed, int64_t cancelled);

    // Opens the file as a document named after it; when the file is open
    // under any of its names (isSameFile), brings that document's window
    // forward instead (with async 0 the callback runs at once) and returns
    // it. Null while the load runs. A torn save of the file is asked about
    // before the file is read (the caller hears a cancel): what opens after
    // the answer is what the file then holds (OpenAfterAnswer); so it is
    // while such a question of the file is up already.
    ImageDoc* OpenImage(const char* path, int async, FileCallback callback, void* data);
    // Opens (or with LoadNew loads) the file in the background after a torn
    // save's box was answered, the load context as given.
    void OpenAfterAnswer(const std::string& path, int context);
    // Reads the file into a new untitled document; returns the document
    // that holds the file already (under any of its names), if any. A torn
    // save of the file is asked about first, as for OpenImage.
    ImageDoc* LoadImage(const char* path, int async, FileCallback callback, void* data);
    // Saves under the document's own path and format (with the Save As
    // dialog when the save filter does not list its format); false when
    // nothing was started. Where the file is no longer the file the
    // document read or last saved (written since by another program or
    // editor, replaced, its old picture put back), it asks first whether to
    // save over it.
    bool SaveImage(ImageDoc* document, int async, FileCallback callback, void* data);
    // False when nothing was started: the document is busy, the dialogs
    // were cancelled, no format writes the chosen extension, or the path
    // given or chosen is the file of another open document under any of
    // its names (a box says so, naming the file as that document does).
    bool SaveImageAs(ImageDoc* document, const char* path, const char* format, int flags, int async,
                     FileCallback callback, void* data);
    // Turns a finished load into a document: context 0 opens it under its
    // path, LoadNew makes a new untitled document of it; LoadTorn as above.
    // Null when none was made.
    ImageDoc* OpenLoadedImage(hssdk::ImageLoadAction* action, int context);

    // File > Open (command and AppFrameMessage::OpenDialog): the open
    // dialog over "read.all.filter"; nothing while that is not set.
    void OnFileOpen();
    // Grey while an open, load or save is under way.
    void EnableFileOpen(tyx::CommandEnabler* enabler);
    // Opens, loads and saves started and not yet completed (process-wide).
    static int PendingFileActions();
    // The open filters built from the image formats, stored as the system
    // properties "read.all.8.filter" and "read.all.filter" when not empty.
    void StoreOpenFilters();

    // The message box of a failed load: the text for its error code.
    static std::string LoadErrorText(hssdk::LoadError code, const std::string& message);
    // The message box of a failed open of the path: the text for its error
    // code, after a line naming the file unless that text names it
    // already; a folder is said to be one.
    static std::string OpenErrorText(const std::string& path, hssdk::LoadError code, const std::string& message);
    // The message box of a failed save to the target: for failed (the
    // target kept as it was) that the picture was not saved, then the
    // save's message; for refused (the target could not be replaced)
    // whether the target is read-only or held by another program; else the
    // save's message.
    static std::string SaveErrorText(const std::string& target, hssdk::SaveError code, const std::string& message);
    // Why a file named on the command line is not opened as an image (a
    // folder; a name whose extension the open filter does not list, or,
    // when it does not exist, that); empty for a file to open.
    static std::string CommandLineFileProblem(const std::string& path, const std::string& filter);
    // The save options of a document: a copy of its "image" directory with
    // the layout tags written anew, its EXIF and GPS directories, mode "w".
    static hssdk::ImageSaveOptions MakeSaveOptions(ImageDoc& document);
    // The hook data of the Save As dialog; without formats no typed
    // extension is taken for a format the filter does not list.
    struct SaveDialogData {
        ImageDoc* document;
        std::string filter;
        const hssdk::ImageFormatRegistry* formats;
    };
    // The Save As dialog's hook: the name follows the chosen type; a name
    // whose extension names a format that cannot hold the image is refused
    // with a box that says why, and the dialog stays open, as is the file
    // of another open document (under any of its names); a name that
    // exists, or whose curve file exists, is asked about first.
    static intptr_t SaveDialogHook(void* dialog, int64_t code, hssdk::FileDialogEvent* event);

    // Calls the document's close and deletes its views that are neither
    // window views nor MDI-client views.
    void PurgeDocumentViews(tyx::Document* document);
    // Asks about busy documents, the busy batch and every unsaved document,
    // then closes them unless an answer was Cancel; true when the main
    // window may close. A call while another one's question is up brings
    // that question to the front and answers false.
    bool CloseAllDocuments();

    LRESULT OnOpenDialog(WPARAM, LPARAM);
    LRESULT OnSaveDocument(WPARAM completion, LPARAM document);
    LRESULT OnSaveDocumentAs(WPARAM completion, LPARAM document);
    LRESULT OnPurgeDocumentViews(WPARAM, LPARAM document);

private:
    class TaskView;
    void RegisterFileEvents();
    // Every task asked to cancel; back once the action queue is idle.
    void CancelRunningWork();
    // The action handed to the action runner; completion(owner, action,
    // cancelled) runs first, the caller's callback second.
    using FileCompletion = void (*)(void* owner, hssdk::ImageAction* action, bool cancelled);
    void RunFileAction(hssdk::ImageAction* action, int async, FileCallback callback, void* data,
                       FileCompletion completion, void* owner);
    static void OnLoadActionDone(void* owner, hssdk::ImageAction* action, bool cancelled);
    static void OnSaveActionDone(void* owner, hssdk::ImageAction* action, bool cancelled);
    static hssdk::ImageLoadAction* CreateLoadAction(const char* path, bool cancelable, int context);
    // The steps of SaveImageAs. The Save As dialogs fill the choice (false
    // when nothing is to be saved): the dialog for the name and type, then
    // the format's option dialog (false when cancelled); the save action
    // then starts.
    struct SaveChoice;
    bool AskSaveChoice(ImageDoc& document, SaveChoice& choice);
    bool AskSaveName(ImageDoc& document, const std::string& filter, const hssdk::ImageFormatRegistry& registry,
                     hssdk::ImageSaveOptions& options);
    bool AskFormatOptions(const hssdk::ImageFormatRegistry& registry, const std::string& path,
                          hssdk::ImageSaveOptions& options);
    bool StartSave(ImageDoc& document, SaveChoice& choice, int flags, int async, FileCallback callback, void* data);
    void CreateBars();
    void SetupToolBar();

    std::unique_ptr<tyx::DockManager> dockManager_;
    tyx::DockDialog* taskPane_ = nullptr;
    // Children of the frame, deleted with it.
    tyx::DockToolBar* toolBar_ = nullptr;
    HelioscribeStatusBar* statusBar_ = nullptr;
    bool toolBarDocked_ = false;
    // Owned by its status pane.
    tyx::ProgressBar* statusProgress_ = nullptr;
    HBITMAP cancelGlyph_ = nullptr;
    std::unique_ptr<TaskView> taskView_;
    std::unique_ptr<TaskList> tasks_;
    std::unique_ptr<TornQuestions> tornQuestions_;
    ActionRunner runner_;
    unsigned wantedStatus_ = 0;
    unsigned shownStatus_ = 0;
    // Above 0 while a tool-bar command is being handled.
    int toolBarCommands_ = 0;
    // The last tool tip's text, which the tool tip reads until the next.
    std::wstring toolTip_;
    void ShowTextFile(const char* stem, unsigned captionId);
    // Plug-ins and drops.
    std::unique_ptr<tyx::Menu> menu_;
    DropTarget dropTarget_;
    bool dropEnabled_ = true;
    // Set while CloseAllDocuments runs (its questions run message loops).
    bool closing_ = false;
    // Set once the window is to close: boxes still to come are not shown.
    bool closeRequested_ = false;
    std::string dropLabel_;
    void* dropUserData_ = nullptr;
    const hssdk::DropFileHandlerCallbacks* dropCallbacks_ = nullptr;
};

// The frame creator of "ImageTemplate": a heap TFrame (ImageFrame) in the
// MDI client it was given, around the view the template made, overlapped at
// the system's default place.
template <typename TFrame>
class FrameCreatorT : public tyx::FrameCreator {
public:
    explicit FrameCreatorT(tyx::Window* mdiClient) : FrameCreator(mdiClient) {}
    tyx::Window* Create(const char* text, tyx::Window* client, int, DWORD, DWORD, int, int, int, int, HMENU,
                        const void*) override {
        return new TFrame(parent_, text, client, false, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    }
    tyx::WindowCreator* Clone() const override { return new FrameCreatorT(parent_); }
};

// The frame creator of "MainTemplate": a heap TFrame (AppFrame) around the
// client the template made when it is an MDI client; another client is
// deleted and the frame makes its own.
template <typename TFrame>
class AppFrameCreatorT : public tyx::FrameCreator {
public:
    AppFrameCreatorT() : FrameCreator(nullptr) {}
    tyx::Window* Create(const char* text, tyx::Window* client, int, DWORD style, DWORD exStyle, int x, int y,
                        int cx, int cy, HMENU, const void*) override {
        auto* mdiClient = dynamic_cast<tyx::MDIClient*>(client);
        if (client && !mdiClient) delete client;
        return new TFrame(text, mdiClient, style ? style : WS_OVERLAPPEDWINDOW, exStyle, x, y, cx, cy);
    }
    tyx::WindowCreator* Clone() const override { return new AppFrameCreatorT; }
};
