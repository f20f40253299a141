// The main frame's window: creation with the program's menu, accelerators
// and icon, the start-up messages, the records other threads post, and the
// placement saved when the window goes.

#include "app/AppFrame.h"

#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "app/FormatText.h"
#include "app/ResourceIds.h"
#include "services/ModalLoop.h"
#include "views/HelioscribeStatusBar.h"

#include "helioscribe/system/Utf.h"
#include "tyx/DockDialog.h"
#include "tyx/DockToolBar.h"
#include "tyx/Links.h"
#include "tyx/MessageBox.h"
#include "tyx/WideString.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

TYX_DISPATCH_TOKEN(AppFrame)

void* AppFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : MDIFrame::CastTo(token); }

void AppFrame::FillWindowClass(WNDCLASSW& windowClass) const {
    MDIFrame::FillWindowClass(windowClass);
    if (tyx::Module* module = currentModule())
        if (HICON icon = LoadIconW(module->GetInstance(), MAKEINTRESOURCEW(kResourceId))) windowClass.hIcon = icon;
}

void AppFrame::SetupWindow() {
    MDIFrame::SetupWindow();
    LoadAccelerators();
    HWND own = Window::GetHandle();
    runner_.SetTarget(own);
    SetupToolBar();
    AddReadyPane();
    dockManager_->Attach(this);
    toolBar_->SetCommandId(short(kResourceId));
    // Without a top dock area the tool bar is the frame's own top strip.
    toolBarDocked_ = dockManager_->AddControl(tyx::kDockTop, toolBar_, 0, 0);
    // The bars come back as the user left them.
    HelioscribeApp* app = HelioscribeApp::Current();
    const auto storedShown = [app](const char* key, bool fallback) {
        return ShownFromText(app ? app->GetUserProperty(key) : nullptr, fallback);
    };
    const bool toolBarShown = storedShown(HelioscribeApp::ToolBarShownKey, true);
    if (!toolBarDocked_)
        ::ShowWindow(toolBar_->tyx::Window::GetHandle(), toolBarShown ? SW_SHOWNA : SW_HIDE);
    else if (!toolBarShown)
        dockManager_->HideBar(short(kResourceId));
    PostMessageW(own, AppFrameMessage::LoadPlugIns, 0, 0);
    if (tyx::Window* client = GetClient())
        SendMessageW(client->tyx::Window::GetHandle(), AppFrameMessage::CreatePanes, 0,
                     reinterpret_cast<LPARAM>(dockManager_.get()));
    if (HWND bar = statusBar_->tyx::Window::GetHandle(); bar && !storedShown(HelioscribeApp::StatusBarShownKey, true)) {
        ::ShowWindow(bar, SW_HIDE);
    } else if (bar) {
        RECT rect{};
        ::GetWindowRect(bar, &rect);
        MapWindowPoints(nullptr, own, reinterpret_cast<POINT*>(&rect), 2);
        ::SetWindowPos(bar, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_SHOWWINDOW | SWP_NOZORDER);
    }
    Layout();
    dropTarget_.registerWindow(own, this);
    PostMessageW(own, AppFrameMessage::InitFiles, 0, 0);
}

namespace {

bool hasVisibleStyle(HWND window) { return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE); }

} // namespace

void AppFrame::Layout() {
    tyx::Window* client = GetClient();
    HWND own = Window::GetHandle();
    if (!client || !own) return;
    RECT area{};
    ::GetClientRect(own, &area);
    const int width = area.right - area.left;
    if (HWND bar = statusBar_->tyx::Window::GetHandle(); hasVisibleStyle(bar)) {
        RECT rect{};
        ::GetWindowRect(bar, &rect);
        const int height = rect.bottom - rect.top;
        area.bottom -= height;
        ::SetWindowPos(bar, nullptr, area.left, area.bottom, width, height, SWP_SHOWWINDOW | SWP_NOZORDER);
    }
    if (HWND bar = toolBar_->tyx::Window::GetHandle(); !toolBarDocked_ && hasVisibleStyle(bar)) {
        SIZE row{};
        toolBar_->CalcRowSize(&row);
        ::SetWindowPos(bar, nullptr, area.left, area.top, width, row.cy, SWP_SHOWWINDOW | SWP_NOZORDER);
        area.top += row.cy;
    }
    dockManager_->LayoutAreas(&area, 0);
    ::SetWindowPos(client->tyx::Window::GetHandle(), nullptr, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_SHOWWINDOW | SWP_NOZORDER);
}

void AppFrame::OnFrameSize(UINT type, SIZE size) {
    FrameWindow::OnSize(type, size);
    if (type != SIZE_MINIMIZED) Layout();
}

LRESULT AppFrame::OnRelayout(WPARAM, LPARAM) {
    Layout();
    return 0;
}

LRESULT AppFrame::OnPlaceTaskPane(WPARAM, LPARAM pane) {
    taskPane_ = tyx::DispatchCast::To<tyx::DockDialog>(reinterpret_cast<tyx::Window*>(pane));
    // Its floating container goes to the frame's bottom left, above the
    // status bar, keeping its size.
    HWND own = Window::GetHandle();
    HWND container = taskPane_ ? GetAncestor(taskPane_->tyx::Window::GetHandle(), GA_ROOT) : nullptr;
    if (!container || container == own) return 0;
    RECT frame{}, box{}, status{};
    ::GetWindowRect(own, &frame);
    ::GetWindowRect(container, &box);
    if (HWND bar = statusBar_ ? statusBar_->tyx::Window::GetHandle() : nullptr) ::GetWindowRect(bar, &status);
    ::SetWindowPos(container, nullptr, frame.left + 10,
                   frame.bottom - (status.bottom - status.top) - 10 - (box.bottom - box.top), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // Shown when the user left it shown; it is the user's then, not the
    // tasks'.
    HelioscribeApp* app = HelioscribeApp::Current();
    if (ShownFromText(app ? app->GetUserProperty(HelioscribeApp::TaskListShownKey) : nullptr, false) &&
        !dockManager_->IsBarVisible(taskPane_->GetCommandId())) {
        dockManager_->ShowBar(taskPane_->GetCommandId());
        tasks_->PaneChosenByUser();
    }
    return 0;
}

void AppFrame::OnDestroy(WPARAM wParam, LPARAM lParam) {
    HWND own = Window::GetHandle();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (HelioscribeApp* app = HelioscribeApp::Current(); app && GetWindowPlacement(own, &placement)) {
        app->SetUserProperty(HelioscribeApp::PositionKey, PositionText(placement.rcNormalPosition));
        app->SetUserProperty(HelioscribeApp::ShowStateKey, ShowStateText(IsZoomed(own), IsIconic(own)));
    }
    // The bars' own states: the frame is hidden by now. A task list shown
    // only for running tasks counts as hidden.
    if (HelioscribeApp* app = HelioscribeApp::Current()) {
        HWND tools = toolBar_->tyx::Window::GetHandle();
        const bool toolBarShown =
            toolBarDocked_ ? dockManager_->IsBarVisible(short(kResourceId)) : hasVisibleStyle(tools);
        app->SetUserProperty(HelioscribeApp::ToolBarShownKey, ShownText(toolBarShown));
        app->SetUserProperty(HelioscribeApp::StatusBarShownKey,
                             ShownText(hasVisibleStyle(statusBar_->tyx::Window::GetHandle())));
        if (taskPane_)
            app->SetUserProperty(HelioscribeApp::TaskListShownKey,
                                 ShownText(dockManager_->IsBarVisible(taskPane_->GetCommandId()) &&
                                           !tasks_->PaneShownForTasks()));
    }
    dropTarget_.revoke();
    UnloadPlugIns();
    Window::OnDestroy(wParam, lParam);
}

void AppFrame::OnCloseNow(WPARAM, LPARAM) { Window::OnClose(); }

void AppFrame::OnCloseRequest() {
    // A modal dialog is up (and the close came around it): its loop must
    // return first. The box says which one, in front of it.
    if (const ModalLoop* loop = ModalLoop::Innermost()) {
        const std::string text = formatText(programText(IDS_CLOSE_DIALOG_OPEN).c_str(), loop->Name().c_str());
        const char* caption = GetText();
        HWND owner = loop->Window();
        if (!owner) owner = GetActiveWindow();
        tyx::showMessageBox(owner ? owner : Window::GetHandle(), tyx::utf8ToWide(text.c_str()).c_str(),
                            tyx::utf8ToWide(caption ? caption : "").c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (CloseAllDocuments()) {
        closeRequested_ = true;
        PostMessageW(tyx::Window::GetHandle(), AppFrameMessage::CloseNow, 0, 0);
    }
}

namespace {

struct ErrorBox {
    std::string text;
    std::string caption;
    unsigned type = MB_ICONERROR;
    ErrorBoxAnswered answered = nullptr;
    void* data = nullptr;
};

// Errors that came while a box was up. A box opened inside another one's
// loop would end behind the main window: closing a box gives the
// activation back to its owner, which then covers the boxes still open.
// So each box opens only once the one before it has closed, while the main
// window is active again, and comes up in front of it.
std::deque<ErrorBox> waitingErrors;
bool errorBoxShown = false;

// A box's button as the answer to a torn save's warning: only the box's own
// buttons answer; IDCANCEL, which its close button and WM_CLOSE give, does
// not.
hssdk::TornSaveAnswer answerOf(int button) {
    switch (button) {
    case IDYES: return hssdk::TornSaveAnswer::putBack;
    case IDNO:
    case IDOK: return hssdk::TornSaveAnswer::keep;
    default: return hssdk::TornSaveAnswer::unanswered;
    }
}

} // namespace

LRESULT AppFrame::OnShowError(WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<ErrorBoxRecord*>(lParam);
    if (!record) return 0;
    waitingErrors.push_back({record->text ? record->text : "", record->caption ? record->caption : "",
                             record->type, record->answered, record->data});
    std::free(record->text);
    std::free(record->caption);
    std::free(record);
    if (errorBoxShown) return 0;
    errorBoxShown = true;
    // The frame may go while a box is up: only its handle is used here.
    const HWND own = Window::GetHandle();
    while (!waitingErrors.empty() && IsWindow(own) && !closeRequested_) {
        const ErrorBox box = std::move(waitingErrors.front());
        waitingErrors.pop_front();
        const int button = tyx::showMessageBox(own, helioscribe::system::utf8ToWide(box.text).c_str(),
                                               helioscribe::system::utf8ToWide(box.caption).c_str(), box.type);
        // A close of the program (a task manager's, the taskbar's) ends the
        // box with the window that owns it: that is no answer, and what the
        // box tells stays to be told by the next start.
        const bool answered = IsWindow(own) && !closeRequested_;
        if (box.answered) box.answered(box.data, answered ? answerOf(button) : hssdk::TornSaveAnswer::unanswered);
    }
    for (const ErrorBox& box : waitingErrors)
        if (box.answered) box.answered(box.data, hssdk::TornSaveAnswer::unanswered);
    waitingErrors.clear();
    errorBoxShown = false;
    return 0;
}

LRESULT AppFrame::OnCallWindowCallback(WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<WindowCallbackRecord*>(lParam);
    if (!record || !record->callback) return 0;
    return record->callback(record->window, record->event, record->parameter);
}

LRESULT AppFrame::OnPostWindowCallback(WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<WindowCallbackRecord*>(lParam);
    if (!record) return 0;
    struct Free {
        WindowCallbackRecord* record;
        ~Free() { std::free(record); }
    } free{record};
    return record->callback ? record->callback(record->window, record->event, record->parameter) : 0;
}

bool AppFrame::RunAction(hssdk::ImageAction* action, int async, ActionCallback callback, void* data,
                         ActionCompletion completion, void* owner) {
    return runner_.Run(action, async, callback, data, completion, owner);
}

LRESULT AppFrame::OnRunAction(WPARAM, LPARAM lParam) {
    if (const auto* record = reinterpret_cast<const ActionRunRecord*>(lParam)) runner_.Run(*record);
    return 1;
}

LRESULT AppFrame::OnActionDone(WPARAM, LPARAM wrapper) {
    ActionRunner::Complete(wrapper);
    return 0;
}

namespace {

char* heapCopy(const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

HWND outputWindow() {
    HelioscribeApp* app = HelioscribeApp::Current();
    AppFrame* frame = tyx::DispatchCast::To<AppFrame>(app ? app->GetMainWindow() : nullptr);
    tyx::Window* client = frame ? frame->GetClient() : nullptr;
    return client ? client->tyx::Window::GetHandle() : nullptr;
}

// Sent on the GUI thread; from other threads delivered without waiting,
// with a heap copy of the text the receiver frees (wParam 1).
void deliverOutput(UINT message, const char* text) {
    HWND client = outputWindow();
    if (!client) return;
    if (GetCurrentThreadId() == userInterfaceThread()) {
        SendMessageW(client, message, 0, reinterpret_cast<LPARAM>(text));
        return;
    }
    char* copy = nullptr;
    if (text) {
        copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
    }
    if (!SendNotifyMessageW(client, message, copy ? 1 : 0, reinterpret_cast<LPARAM>(copy))) delete[] copy;
}

} // namespace

void AppFrame::PostError(const char* caption, const char* text) { PostError(caption, text, nullptr, nullptr); }

void AppFrame::PostError(const char* caption, const char* text, ErrorBoxAnswered answered, void* data,
                         unsigned type) {
    HWND main = HelioscribeApp::MainWindowHandle();
    auto* record = main ? static_cast<ErrorBoxRecord*>(std::malloc(sizeof(ErrorBoxRecord))) : nullptr;
    if (!record) {
        if (answered) answered(data, hssdk::TornSaveAnswer::unanswered);
        return;
    }
    record->text = heapCopy(text ? text : "");
    record->caption = heapCopy(caption ? caption : "");
    record->type = type;
    record->answered = answered;
    record->data = data;
    if (!PostMessageW(main, AppFrameMessage::ShowError, 0, reinterpret_cast<LPARAM>(record))) {
        std::free(record->text);
        std::free(record->caption);
        std::free(record);
        if (answered) answered(data, hssdk::TornSaveAnswer::unanswered);
    }
}

void AppFrame::OutputText(const char* text) {
    if (text && *text) deliverOutput(AppFrameMessage::OutputText, text);
}

void AppFrame::ClearOutput() { deliverOutput(AppFrameMessage::ClearOutput, nullptr); }

void AppFrame::CancelAllTasks() { tasks_->CancelAll(); }
