// The main frame's message table and the commands it answers itself: the
// status text and tool tips, the View toggles, the Help commands and the
// cancel of the task shown in the status bar.

#include "app/AppFrame.h"

#include "app/AppFrameMessage.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "document/ImageDoc.h"
#include "views/AboutDlg.h"
#include "views/HelioscribeStatusBar.h"
#include "views/TextDlg.h"

#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "tyx/DockToolBar.h"
#include "tyx/Links.h"
#include "tyx/MessageBox.h"
#include "tyx/WideString.h"

#include <commctrl.h>
#include <shellapi.h>

#include <exception>

namespace {

// The framework's idle text, shown when a menu closes.
constexpr unsigned kReadyText = 32900;
// Texts of the frame.
constexpr unsigned kUndoNamedText = 32999;
constexpr unsigned kRedoNamedText = 33002;
// The text with this number is the language part of the help file names; when it is empty,
// HelpTextFile falls back to the locale.
constexpr unsigned kHelpLanguage = 33028;
constexpr unsigned kCreditsCaption = 33030;
constexpr unsigned kLicenseCaption = 33031;
// The status pane of a task's text.
constexpr UINT kTaskTextPane = 32951;

// A missing application and a missing property both give an empty string, so callers never meet a
// null pointer.
std::string systemProperty(const char* key) {
    HelioscribeApp* app = HelioscribeApp::Current();
    const char* value = app ? app->GetSystemProperty(key) : nullptr;
    return value ? value : "";
}

// The named form of Undo or Redo: "%s" of the text replaced by the name.
std::string namedText(const std::string& format, const std::string& name) {
    std::string text = format;
    // Only the first "%s" is replaced: "Undo %s" with "Crop" gives "Undo Crop". A format without
    // it comes back unchanged.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

std::wstring wide(const std::string& text) { return helioscribe::system::utf8ToWide(text); }

} // namespace

// Builds one link object for each handler and ties it to its messages and commands. The links are
// static because AddLink is given their addresses, which must stay valid after this method
// returns.
void AppFrame::RegisterEvents() {
    using tyx::EventKey;
    static tyx::LinkSize<AppFrame> size(&AppFrame::OnFrameSize);
    static tyx::LinkMenuSelect<AppFrame> menuSelect(&AppFrame::OnMenuSelect);
    static tyx::LinkCommandEnable<AppFrame> always(&AppFrame::EnableAlways);
    static tyx::LinkVoid<AppFrame> exit(&AppFrame::OnCloseRequest);
    static tyx::LinkVoid<AppFrame> about(&AppFrame::OnAbout);
    static tyx::LinkVoid<AppFrame> credits(&AppFrame::OnCredits);
    static tyx::LinkVoid<AppFrame> license(&AppFrame::OnLicense);
    static tyx::LinkVoid<AppFrame> community(&AppFrame::OnCommunity);
    static tyx::LinkVoid<AppFrame> updates(&AppFrame::OnUpdates);
    static tyx::LinkVoid<AppFrame> cancelTask(&AppFrame::OnCancelTask);
    static tyx::LinkNotify<AppFrame> toolTip(&AppFrame::OnToolTipText);
    static tyx::LinkParamL<AppFrame> relayout(&AppFrame::OnRelayout);
    static tyx::LinkCommandEnable<AppFrame> enableToolbar(&AppFrame::EnableToolbar);
    static tyx::LinkVoid<AppFrame> viewToolbar(&AppFrame::OnViewToolbar);
    static tyx::LinkCommandEnable<AppFrame> enableTaskList(&AppFrame::EnableTaskList);
    static tyx::LinkVoid<AppFrame> viewTaskList(&AppFrame::OnViewTaskList);
    static tyx::LinkParamL<AppFrame> statusText(&AppFrame::OnStatusText);
    static tyx::LinkParamL<AppFrame> placeTaskPane(&AppFrame::OnPlaceTaskPane);
    static tyx::LinkCommandEnable<AppFrame> enableStatusBar(&AppFrame::EnableStatusBar);
    static tyx::LinkVoid<AppFrame> viewStatusBar(&AppFrame::OnViewStatusBar);
    static tyx::LinkParamL<AppFrame> loadPlugIns(&AppFrame::OnLoadPlugIns);
    static tyx::LinkParamL<AppFrame> initFiles(&AppFrame::OnInitFiles);
    static tyx::LinkParam<AppFrame> closeNow(&AppFrame::OnCloseNow);
    static tyx::LinkParamL<AppFrame> runAction(&AppFrame::OnRunAction);
    static tyx::LinkParamL<AppFrame> taskAdded(&AppFrame::OnTaskAdded);
    static tyx::LinkParamL<AppFrame> taskRemoved(&AppFrame::OnTaskRemoved);
    static tyx::LinkParamL<AppFrame> taskProgress(&AppFrame::OnTaskProgress);
    static tyx::LinkParamL<AppFrame> taskText(&AppFrame::OnTaskText);
    static tyx::LinkParamL<AppFrame> actionDone(&AppFrame::OnActionDone);
    static tyx::LinkParamL<AppFrame> showError(&AppFrame::OnShowError);
    static tyx::LinkParamL<AppFrame> droppedFiles(&AppFrame::OnDroppedFiles);
    static tyx::LinkParamL<AppFrame> callCallback(&AppFrame::OnCallWindowCallback);
    static tyx::LinkParamL<AppFrame> postCallback(&AppFrame::OnPostWindowCallback);
    static tyx::LinkParamL<AppFrame> notify(&AppFrame::OnNotify);
    static tyx::LinkParam<AppFrame> destroy(&AppFrame::OnDestroy);
    static tyx::LinkVoid<AppFrame> close(&AppFrame::OnCloseRequest);

    // A command takes two entries under its id: this one, with the key 0x7FFF, for the enabler
    // that sets its state, and one under WM_COMMAND for the handler that runs it.
    const auto enable = [this](UINT id, tyx::Link* link) { AddLink(EventKey(0x7FFF, id, id, 0), link); };
    const auto command = [this](UINT id, tyx::Link* link) { AddLink(EventKey(WM_COMMAND, id, id, 0), link); };
    // In this order: the first registration of a message or key wins.
    AddLink(WM_SIZE, &size);
    AddLink(WM_MENUSELECT, &menuSelect);
    command(CMD_APP_EXIT, &exit);
    enable(CMD_APP_EXIT, &always);
    enable(CMD_APP_ABOUT, &always);
    command(CMD_APP_ABOUT, &about);
    enable(CMD_HELP_CREDITS, &always);
    command(CMD_HELP_CREDITS, &credits);
    enable(CMD_HELP_LICENSE, &always);
    command(CMD_HELP_LICENSE, &license);
    enable(CMD_HELP_COMMUNITY, &always);
    command(CMD_HELP_COMMUNITY, &community);
    enable(CMD_HELP_UPDATES, &always);
    command(CMD_HELP_UPDATES, &updates);
    command(CMD_TASK_CANCEL, &cancelTask);
    // Covers control ids 0 to 65535, so one handler serves all tool tips. It has to stand before
    // the general WM_NOTIFY link further down, or OnNotify would get these requests first.
    AddLink(EventKey(WM_NOTIFY, 0, 65535, TTN_GETDISPINFOW), &toolTip);
    AddLink(tyx::DOCKM_RELAYOUT, &relayout);
    enable(CMD_VIEW_TOOLBAR, &enableToolbar);
    command(CMD_VIEW_TOOLBAR, &viewToolbar);
    // The text pane runs no command, so it has an enabler but no handler.
    enable(kTaskTextPane, &always);
    enable(CMD_VIEW_TASK_LIST, &enableTaskList);
    command(CMD_VIEW_TASK_LIST, &viewTaskList);
    AddLink(AppFrameMessage::StatusText, &statusText);
    AddLink(AppFrameMessage::PlaceTaskPane, &placeTaskPane);
    enable(CMD_VIEW_STATUS_BAR, &enableStatusBar);
    command(CMD_VIEW_STATUS_BAR, &viewStatusBar);
    AddLink(AppFrameMessage::LoadPlugIns, &loadPlugIns);
    AddLink(AppFrameMessage::InitFiles, &initFiles);
    AddLink(AppFrameMessage::CloseNow, &closeNow);
    AddLink(AppFrameMessage::RunAction, &runAction);
    AddLink(AppFrameMessage::TaskAdded, &taskAdded);
    AddLink(AppFrameMessage::TaskRemoved, &taskRemoved);
    AddLink(AppFrameMessage::TaskProgress, &taskProgress);
    AddLink(AppFrameMessage::TaskText, &taskText);
    AddLink(AppFrameMessage::ActionDone, &actionDone);
    AddLink(AppFrameMessage::ShowError, &showError);
    AddLink(AppFrameMessage::CallWindowCallback, &callCallback);
    AddLink(AppFrameMessage::PostWindowCallback, &postCallback);
    AddLink(WM_NOTIFY, &notify);
    AddLink(AppFrameMessage::DroppedFiles, &droppedFiles);
    AddLink(WM_DESTROY, &destroy);
    // Closing the window and CMD_APP_EXIT both end in OnCloseRequest, so the two ways out behave
    // alike.
    AddLink(WM_CLOSE, &close);
    RegisterFileEvents();
    // The base class registers last, which lets the frame's own entries win over the framework's
    // for the same key.
    MDIFrame::RegisterEvents();
}

// --- Routing -------------------------------------------------------------------------

LRESULT AppFrame::OnCommand(UINT id, HWND control, UINT code) {
    // Only commands sent by the tool bar's window count here. Those from menus and accelerators
    // have no control and pass the guard below.
    const bool fromToolBar = control && toolBar_ && control == toolBar_->tyx::Window::GetHandle();
    if (fromToolBar) {
        // A tool-bar command that arrives while another is still running, for instance from the
        // message loop of a dialog it opened, is dropped.
        if (toolBarCommands_ != 0) return 0;
        toolBarCommands_ = 1;
    }
    // Frees the tool bar again on every way out, exceptions included. For a command from elsewhere
    // active is false, so a nested menu command cannot lift the guard of the tool-bar command
    // around it.
    struct Lower {
        int& counter;
        bool active;
        ~Lower() {
            if (active && counter > 0) --counter;
        }
    } lower{toolBarCommands_, fromToolBar};
    // The framework goes first and the plug-ins are asked afterwards, whatever it returned. If a
    // plug-in ran the command, its 0 replaces the framework's result. The guard still holds during
    // both.
    LRESULT result = MDIFrame::OnCommand(id, control, code);
    // Menu, accelerator and tool-bar commands of the plug-ins.
    if (!control || fromToolBar)
        if (RunPlugInCommand(id)) result = 0;
    return result;
}

LRESULT AppFrame::EnableCommand(tyx::CommandEnabler* enabler) {
    // Plug-ins come first: once one has set the state, neither the Undo and Redo case nor the
    // framework touches it.
    if (enabler && EnablePlugInCommand(enabler)) return 0;
    if (enabler && (enabler->id == CMD_EDIT_UNDO || enabler->id == CMD_EDIT_REDO)) {
        // Undo and Redo take both their text and their state from the active document, so they are
        // worked out anew at each request.
        const UndoMenuState item = UndoMenuItem(enabler->id == CMD_EDIT_UNDO, ActiveImageDoc());
        enabler->SetText(item.text.c_str());
        enabler->Enable(item.enabled);
        return 0;
    }
    return MDIFrame::EnableCommand(enabler);
}

bool AppFrame::OnIdle(long count) {
    // Only the first idle call of a round looks at the text. OnMenuSelect does not set
    // shownStatus_, so a newly selected text is sent once more here, after which the two ids agree
    // and nothing is sent.
    if (count == 0 && wantedStatus_ != shownStatus_) {
        SendMessageW(Window::GetHandle(), AppFrameMessage::StatusText, wantedStatus_, 0);
        shownStatus_ = wantedStatus_;
    }
    return MDIFrame::OnIdle(count);
}

// --- Status text and tool tips ---------------------------------------------------------

unsigned AppFrame::MenuSelectStatusId(unsigned id, unsigned flags) {
    // Windows reports a closed menu with all flag bits set. This test must come first, because
    // 0xFFFF also contains the bits tested next and would give 0 instead of the ready text.
    if (flags == 0xFFFF) return kReadyText;
    // Submenus, separators and breaks have no text of their own. OnStatusText ignores the 0, so
    // the previous text stays in the bar.
    if (id == 0 || (flags & (MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR))) return 0;
    return id;
}

// A program text can hold two parts split by a line break: "Open an image\nOpen" gives "Open an
// image" here and "Open" in ToolTipPart. Without a break both return the whole text.
std::string AppFrame::StatusTextPart(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string AppFrame::ToolTipPart(const std::string& text) {
    const size_t newline = text.find('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

void AppFrame::OnMenuSelect(UINT id, UINT flags, HMENU) {
    wantedStatus_ = MenuSelectStatusId(id, flags);
    SendMessageW(Window::GetHandle(), AppFrameMessage::StatusText, wantedStatus_, 0);
}

// The program's own text is tried first, and a plug-in's description only if that is empty. An id
// of 0 leaves the bar as it is.
LRESULT AppFrame::OnStatusText(WPARAM id, LPARAM) {
    if (id == 0 || !statusBar_) return 0;
    std::string text = programText(unsigned(id));
    if (text.empty())
        if (const std::string* description = PlugInDescription(UINT(id))) text = *description;
    text = StatusTextPart(text);
    if (HWND bar = statusBar_->tyx::Window::GetHandle()) SetWindowTextW(bar, wide(text).c_str());
    return 0;
}

int AppFrame::OnToolTipText(UINT, NMHDR* header) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    if (!info) return 0;
    const UINT id = UINT(info->hdr.idFrom);
    std::string text;
    // The tip for Undo or Redo names the newest state in that direction. With no document or no
    // such state the name is empty.
    if (id == CMD_EDIT_UNDO || id == CMD_EDIT_REDO) {
        ImageDoc* document = ActiveImageDoc();
        const BackupRef newest = document ? document->NewestState(id == CMD_EDIT_UNDO) : BackupRef();
        text = namedText(programText(id == CMD_EDIT_UNDO ? kUndoNamedText : kRedoNamedText),
                         newest ? newest->getName() : "");
    } else if (const std::string* description = PlugInDescription(id)) {
        // Here the plug-in's description comes before the program text, the reverse of
        // OnStatusText, and it is used whole rather than cut at a line break.
        text = *description;
    } else {
        text = ToolTipPart(programText(id));
    }
    // The tool tip reads the text through lpszText after this method has returned, so it must live
    // in a member; a local string would be gone by then. The next request overwrites it.
    toolTip_ = wide(text);
    info->lpszText = toolTip_.data();
    return 0;
}

LRESULT AppFrame::OnNotify(WPARAM, LPARAM lParam) {
    // The tool bar's drop-down menus belong to plug-in commands; everything
    // else is the framework's.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == UINT(TBN_DROPDOWN)) return OnToolBarDropDown(UINT(header->idFrom), header);
    return DefaultHandler();
}

// --- View ---------------------------------------------------------------------------

void AppFrame::EnableAlways(tyx::CommandEnabler* enabler) { enabler->Enable(true); }

// The check mark follows the window's real visibility instead of a stored flag, so it stays right
// however the bar was shown or hidden.
void AppFrame::EnableToolbar(tyx::CommandEnabler* enabler) {
    enabler->Enable(true);
    HWND bar = toolBar_ ? toolBar_->tyx::Window::GetHandle() : nullptr;
    enabler->SetCheck(bar && IsWindowVisible(bar) ? 1 : 0);
}

void AppFrame::EnableStatusBar(tyx::CommandEnabler* enabler) {
    enabler->Enable(true);
    HWND bar = statusBar_ ? statusBar_->tyx::Window::GetHandle() : nullptr;
    enabler->SetCheck(bar && IsWindowVisible(bar) ? 1 : 0);
}

void AppFrame::EnableTaskList(tyx::CommandEnabler* enabler) {
    enabler->Enable(true);
    // The dock manager is asked only if there is a pane; without one the item stays enabled but
    // unchecked.
    enabler->SetCheck(taskPane_ && dockManager_->IsBarVisible(taskPane_->GetCommandId()) ? 1 : 0);
}

void AppFrame::OnViewToolbar() {
    // A docked bar is switched through the dock manager, which knows it by kResourceId; otherwise
    // its window is shown or hidden directly.
    if (toolBarDocked_) {
        if (dockManager_->IsBarVisible(short(kResourceId)))
            dockManager_->HideBar(short(kResourceId));
        else
            dockManager_->ShowBar(short(kResourceId));
    } else if (HWND bar = toolBar_->tyx::Window::GetHandle()) {
        ::ShowWindow(bar, IsWindowVisible(bar) ? SW_HIDE : SW_SHOW);
    }
    // The frame is laid out again because the bar has just taken up or given back space.
    Layout();
}

void AppFrame::OnViewStatusBar() {
    // Without a status bar the handle is null and only the layout runs.
    if (HWND bar = statusBar_ ? statusBar_->tyx::Window::GetHandle() : nullptr)
        ::ShowWindow(bar, IsWindowVisible(bar) ? SW_HIDE : SW_SHOW);
    Layout();
}

void AppFrame::OnViewTaskList() {
    if (!taskPane_) return;
    // The task list learns that the user chose the pane's state before that state changes, because
    // it also shows and hides the pane itself through TaskView::ShowPane.
    tasks_->PaneChosenByUser();
    const short id = taskPane_->GetCommandId();
    if (!dockManager_->IsBarVisible(id)) {
        dockManager_->ShowBar(id);
    } else {
        dockManager_->HideBar(id);
        // Paints what is pending in the frame at once instead of waiting for the message loop to
        // get to it.
        UpdateWindow(Window::GetHandle());
    }
}

// --- Help -----------------------------------------------------------------------------

AppFrame::Seams& AppFrame::HelpSeams() {
    static Seams seams{
        &AboutDlg::Show,
        &TextDlg::Show,
        [](HWND owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
           const wchar_t* folder, int show) { ShellExecuteW(owner, operation, file, parameters, folder, show); },
    };
    return seams;
}

std::string AppFrame::HelpTextFile(const char* folder, const std::string& language, const char* locale,
                                   const char* stem) {
    // A language that is not empty wins over the locale. With folder "C:\help", no language,
    // locale "de" and stem "license" the result is "C:\help\license_de.txt". Null for folder or
    // locale counts as empty.
    const std::string chosen = language.empty() ? std::string(locale ? locale : "") : language;
    return std::string(folder ? folder : "") + "\\" + stem + "_" + chosen + ".txt";
}

void AppFrame::ShowTextFile(const char* stem, unsigned captionId) {
    // The strings behind both c_str() calls are temporaries that live until the end of this
    // statement, long enough because HelpTextFile returns a string of its own.
    const std::string file = HelpTextFile(systemProperty("licenses.dir").c_str(), programText(kHelpLanguage),
                                          systemProperty("locale.ISO639").c_str(), stem);
    if (const Seams& seams = HelpSeams(); seams.text) seams.text(Window::GetHandle(), programText(captionId), file);
}

void AppFrame::OnAbout() {
    if (const Seams& seams = HelpSeams(); seams.about) seams.about(Window::GetHandle());
}

void AppFrame::OnLicense() { ShowTextFile("license", kLicenseCaption); }

void AppFrame::OnCredits() { ShowTextFile("credits", kCreditsCaption); }

void AppFrame::OnUpdates() {
    // The address is the program text with the command's own id, so it is also what OnStatusText
    // shows when the menu item is selected.
    const std::wstring address = wide(programText(CMD_HELP_UPDATES));
    if (const Seams& seams = HelpSeams(); seams.shell)
        seams.shell(Window::GetHandle(), L"open", address.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

// Through the SDK, as a plug-in would: the string and the shell entry of
// the application table.
void AppFrame::OnCommunity() {
    const hssdk::AppServices* app = hssdk::appServices;
    // With no service table, or no shell entry in it, the command quietly does nothing.
    if (!app || !app->shellExecute) return;
    std::string address;
    try {
        // A string that cannot be loaded is reported by an exception. It is caught here so that it
        // does not leave the command handler, and nothing is opened.
        address = hssdk::App::loadString(CMD_HELP_COMMUNITY);
    } catch (const std::exception&) {
        return;
    }
    app->shellExecute("open", address.c_str(), nullptr, nullptr);
}

// The command names no task, so the choice is left to the task list, which cancels its first.
void AppFrame::OnCancelTask() { tasks_->CancelFirst(); }
