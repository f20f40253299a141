// The main frame's window: creation with the program's menu, accelerators
// and icon, the start-up messages, the records other threads post, and the
// placement saved when the window goes.

#include "app/AppFrame.h"

#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "views/HelioscribeStatusBar.h"

#include "helioscribe/system/Utf.h"
#include "tyx/DockDialog.h"
#include "tyx/DockToolBar.h"
#include "tyx/Links.h"
#include "tyx/WideString.h"

#include <commctrl.h>

#include <cstdlib>

TYX_DISPATCH_TOKEN(AppFrame)

void* AppFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : MDIFrame::CastTo(token); }

void AppFrame::RegisterEvents() {
    static tyx::LinkSize<AppFrame> size(&AppFrame::OnFrameSize);
    static tyx::LinkParamL<AppFrame> relayout(&AppFrame::OnRelayout);
    static tyx::LinkParamL<AppFrame> placeTaskPane(&AppFrame::OnPlaceTaskPane);
    static tyx::LinkParam<AppFrame> destroy(&AppFrame::OnDestroy);
    static tyx::LinkVoid<AppFrame> close(&AppFrame::OnCloseRequest);
    static tyx::LinkParam<AppFrame> closeNow(&AppFrame::OnCloseNow);
    static tyx::LinkParamL<AppFrame> loadPlugIns(&AppFrame::OnLoadPlugIns);
    static tyx::LinkParamL<AppFrame> initFiles(&AppFrame::OnInitFiles);
    static tyx::LinkParamL<AppFrame> showError(&AppFrame::OnShowError);
    static tyx::LinkParamL<AppFrame> callCallback(&AppFrame::OnCallWindowCallback);
    static tyx::LinkParamL<AppFrame> postCallback(&AppFrame::OnPostWindowCallback);
    static tyx::LinkParamL<AppFrame> taskAdded(&AppFrame::OnTaskAdded);
    static tyx::LinkParamL<AppFrame> taskProgress(&AppFrame::OnTaskProgress);
    static tyx::LinkParamL<AppFrame> taskText(&AppFrame::OnTaskText);
    static tyx::LinkParamL<AppFrame> taskRemoved(&AppFrame::OnTaskRemoved);
    static tyx::LinkParamL<AppFrame> droppedFiles(&AppFrame::OnDroppedFiles);
    static tyx::LinkParamL<AppFrame> statusText(&AppFrame::OnStatusText);
    static tyx::LinkNotify<AppFrame> toolTip(&AppFrame::OnToolTipText);
    static tyx::LinkNotify<AppFrame> dropDown(&AppFrame::OnToolBarDropDown);
    AddLink(WM_SIZE, &size);
    AddLink(tyx::DOCKM_RELAYOUT, &relayout);
    AddLink(AppFrameMessage::PlaceTaskPane, &placeTaskPane);
    AddLink(AppFrameMessage::LoadPlugIns, &loadPlugIns);
    AddLink(AppFrameMessage::InitFiles, &initFiles);
    AddLink(AppFrameMessage::CloseNow, &closeNow);
    AddLink(AppFrameMessage::ShowError, &showError);
    AddLink(AppFrameMessage::CallWindowCallback, &callCallback);
    AddLink(AppFrameMessage::PostWindowCallback, &postCallback);
    AddLink(AppFrameMessage::TaskAdded, &taskAdded);
    AddLink(AppFrameMessage::TaskProgress, &taskProgress);
    AddLink(AppFrameMessage::TaskText, &taskText);
    AddLink(AppFrameMessage::TaskRemoved, &taskRemoved);
    AddLink(AppFrameMessage::DroppedFiles, &droppedFiles);
    AddLink(AppFrameMessage::StatusText, &statusText);
    AddLink(tyx::EventKey(WM_NOTIFY, 0, 0xFFFF, int(TTN_GETDISPINFOW)), &toolTip);
    AddLink(tyx::EventKey(WM_NOTIFY, 0, 0xFFFF, int(TBN_DROPDOWN)), &dropDown);
    AddLink(WM_DESTROY, &destroy);
    AddLink(WM_CLOSE, &close);
    RegisterFileEvents();
    MDIFrame::RegisterEvents();
}

void AppFrame::FillWindowClass(WNDCLASSW& windowClass) const {
    MDIFrame::FillWindowClass(windowClass);
    if (tyx::Module* module = currentModule())
        if (HICON icon = LoadIconW(module->GetInstance(), MAKEINTRESOURCEW(kResourceId))) windowClass.hIcon = icon;
}

void AppFrame::SetupWindow() {
    MDIFrame::SetupWindow();
    LoadAccelerators();
    HWND own = Window::GetHandle();
    SetupToolBar();
    AddReadyPane();
    dockManager_->Attach(this);
    toolBar_->SetCommandId(short(kResourceId));
    // Without a top dock area the tool bar is the frame's own top strip.
    toolBarDocked_ = dockManager_->AddControl(tyx::kDockTop, toolBar_, 0, 0);
    if (!toolBarDocked_) ::ShowWindow(toolBar_->tyx::Window::GetHandle(), SW_SHOWNA);
    PostMessageW(own, AppFrameMessage::LoadPlugIns, 0, 0);
    if (tyx::Window* client = GetClient())
        SendMessageW(client->tyx::Window::GetHandle(), AppFrameMessage::CreatePanes, 0,
                     reinterpret_cast<LPARAM>(dockManager_.get()));
    if (HWND bar = statusBar_->tyx::Window::GetHandle()) {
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
    dropTarget_.revoke();
    UnloadPlugIns();
    Window::OnDestroy(wParam, lParam);
}

void AppFrame::OnCloseNow(WPARAM, LPARAM) { Window::OnClose(); }

void AppFrame::OnCloseRequest() {
    if (CloseAllDocuments()) PostMessageW(tyx::Window::GetHandle(), AppFrameMessage::CloseNow, 0, 0);
}

LRESULT AppFrame::OnShowError(WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<ErrorBoxRecord*>(lParam);
    if (!record) return 0;
    struct Free {
        ErrorBoxRecord* record;
        ~Free() {
            std::free(record->text);
            std::free(record->caption);
            std::free(record);
        }
    } free{record};
    MessageBox(record->text ? record->text : "", record->caption ? record->caption : "", MB_ICONERROR);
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

LRESULT AppFrame::OnStatusText(WPARAM id, LPARAM) {
    if (id == 0 || !statusBar_) return 0;
    tyx::Module* module = currentModule();
    std::string text = module ? module->LoadString(UINT(id)).CStr() : "";
    if (text.empty())
        if (const std::string* description = PlugInDescription(UINT(id))) text = *description;
    text = text.substr(0, text.find('\n'));
    SetWindowTextW(statusBar_->tyx::Window::GetHandle(), helioscribe::system::utf8ToWide(text).c_str());
    return 0;
}

int AppFrame::OnToolTipText(UINT, NMHDR* header) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    const UINT id = UINT(header->idFrom);
    std::string text;
    if (const std::string* description = PlugInDescription(id)) {
        text = *description;
    } else if (tyx::Module* module = currentModule()) {
        text = module->LoadString(id).CStr();
        const size_t newline = text.find('\n');
        if (newline != std::string::npos) text = text.substr(newline + 1);
    }
    toolTip_ = helioscribe::system::utf8ToWide(text);
    info->lpszText = toolTip_.data();
    return 0;
}
