// The main frame's bars: the tool bar of the main commands, the status bar
// with its ready pane, and the display of running tasks in the status bar
// and the task-list pane.

#include "app/AppFrame.h"

#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "app/TornQuestions.h"
#include "views/HelioscribeStatusBar.h"
#include "views/ProgressDlg.h"

#include "hsres/Resources.h"

#include "tyx/Button.h"
#include "tyx/Menu.h"
#include "tyx/DockToolBar.h"
#include "tyx/ProgressBar.h"
#include "tyx/StatusPane.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Status panes of a task shown in the status bar.
constexpr int kTaskProgressPane = 1;
// AppFrameCommands.cpp defines the same number for the enabler that keeps this pane enabled, so
// the two must change together.
constexpr int kTaskTextPane = 32951;
constexpr UINT kTaskPaneStyle = tyx::StatusPane::kAlignLeft | tyx::StatusPane::kKeepLeft | tyx::StatusPane::kFlat;
// The framework's idle text.
constexpr unsigned kReadyText = 32900;

struct ToolButton {
    int command;  // 0: a separator
    int bitmap;
};
// SetupToolBar adds the entries in this order. An entry with command 0 becomes a separator and its
// bitmap number is never read.
constexpr ToolButton kToolButtons[] = {
    {CMD_FILE_OPEN, IDB_TOOLBAR_OPEN},
    {CMD_FILE_SAVE, IDB_TOOLBAR_SAVE},
    {0, 0},
    {CMD_EDIT_UNDO, IDB_TOOLBAR_UNDO},
    {CMD_EDIT_REDO, IDB_TOOLBAR_REDO},
    {0, 0},
    {CMD_IMAGE_RESIZE, IDB_TOOLBAR_RESIZE},
    {CMD_IMAGE_ROTATE_ARBITRARY, IDB_TOOLBAR_ROTATE},
    {0, 0},
    {CMD_VIEW_ZOOM_IN, IDB_TOOLBAR_ZOOM_IN},
    {CMD_VIEW_ZOOM_OUT, IDB_TOOLBAR_ZOOM_OUT},
    {CMD_VIEW_ACTUAL_SIZE, IDB_TOOLBAR_ACTUAL_SIZE},
    {CMD_VIEW_FIT, IDB_TOOLBAR_FIT},
};

} // namespace

// The frame's bars and pane as the task list sees them.
class AppFrame::TaskView : public TaskDisplay {
public:
    explicit TaskView(AppFrame& frame) : frame_(frame) {}
    // Both must exist before IsPaneVisible or ShowPane is called, since those two use the dock
    // manager and the pane without a test of their own.
    bool HasPane() const override { return frame_.taskPane_ && frame_.dockManager_; }
    // As in the other two row methods, the call is dropped when List() finds no list.
    void AddRow(hssdk::Progress* task) override {
        if (ProgressListWindow* list = List()) list->AddTask(task);
    }
    void RemoveRow(hssdk::Progress* task) override {
        if (ProgressListWindow* list = List()) list->RemoveTask(task);
    }
    void RefreshRow(hssdk::Progress* task) override {
        if (ProgressListWindow* list = List()) list->RefreshTask(task);
    }
    bool IsPaneVisible() const override { return frame_.dockManager_->IsBarVisible(PaneId()); }
    void ShowPane(bool show) override {
        if (show)
            frame_.dockManager_->ShowBar(PaneId());
        else
            frame_.dockManager_->HideBar(PaneId());
    }
    bool HasStatusDisplay() const override { return frame_.statusProgress_ != nullptr; }
    void ShowInStatusBar(hssdk::Progress* task) override { frame_.ShowTaskInStatusBar(task); }
    void HideFromStatusBar() override { frame_.HideTaskInStatusBar(); }
    // Maps the fraction to the range 0 to 10000 that ShowTaskInStatusBar gives the bar, so 0.25
    // becomes 2500. The cast drops what is left below one step.
    void SetStatusProgress(float fraction) override {
        if (frame_.statusProgress_) frame_.statusProgress_->SetPos(int(fraction * 10000));
    }
    void SetStatusText(const char* text) override {
        if (frame_.statusBar_)
            if (tyx::StatusPane* pane = frame_.statusBar_->GetPane(kTaskTextPane)) pane->SetText(text ? text : "");
    }
    void ShowStatusCancelling(hssdk::Progress* task) override { frame_.ShowTaskCancellingInStatusBar(task); }

private:
    short PaneId() const { return frame_.taskPane_->GetCommandId(); }
    // Null when the cast finds no ProgressDlg in the pane, so callers have to test the result.
    ProgressListWindow* List() const {
        auto* pane = tyx::DispatchCast::To<ProgressDlg>(static_cast<tyx::Window*>(frame_.taskPane_));
        return pane ? pane->GetList() : nullptr;
    }
    AppFrame& frame_;
};

// The order of the last two steps matters: the task list is built on the view, and the view keeps
// a reference to this frame.
void AppFrame::CreateBars() {
    tyx::Module* module = currentModule();
    const tyx::String toolBarTitle = module ? module->LoadString(IDS_TOOLBAR) : tyx::String();
    toolBar_ = new tyx::DockToolBar(this, kResourceId, 0x14E, tyx::currentApplication());
    toolBar_->tyx::DockControlInterface::SetFlags(0x303E);
    toolBar_->SetTitle(toolBarTitle);
    toolBar_->SetWideTitle(tyx::WideString(toolBarTitle.CStr()));
    statusBar_ = new HelioscribeStatusBar(this, kResourceId, 16);
    taskView_ = std::make_unique<TaskView>(*this);
    tasks_ = std::make_unique<TaskList>(*taskView_);
}

AppFrame::AppFrame(const char* title, tyx::MDIClient* client, DWORD style, DWORD exStyle, int x, int y, int width,
                   int height)
    : MDIFrame(title, MAKEINTRESOURCEA(kResourceId), client, style, exStyle, x, y, width, height),
      dockManager_(std::make_unique<tyx::DockManager>(tyx::currentApplication(), tyx::kDockAllAreas)),
      runner_({[] {
                   // The application is looked up at each call, so the runner holds no pointer to
                   // it and the wait cursor is left alone when there is none.
                   if (tyx::Application* app = tyx::currentApplication()) app->BeginWaitCursor();
               },
               [] {
                   if (tyx::Application* app = tyx::currentApplication()) app->EndWaitCursor();
               }}) {
    Attributes().accelerators = MAKEINTRESOURCEA(kResourceId);
    tornQuestions_ = std::make_unique<TornQuestions>(*this);
    CreateBars();
}

// The cancel glyph belongs to the frame. A button given a bitmap by BM_SETIMAGE does not free it,
// so it is deleted here, once, after serving every task.
AppFrame::~AppFrame() {
    if (dockManager_) dockManager_->Attach(nullptr);
    if (cancelGlyph_) DeleteObject(cancelGlyph_);
}

void AppFrame::SetupToolBar() {
    HWND bar = toolBar_->tyx::Window::GetHandle();
    // Both style words are read first and only added to. A mask of 0 in TB_SETEXTENDEDSTYLE
    // replaces the whole word, so writing the new bit alone would clear the others.
    const LRESULT extended = SendMessageW(bar, TB_GETEXTENDEDSTYLE, 0, 0);
    SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, extended | TBSTYLE_EX_DRAWDDARROWS);
    const LRESULT style = SendMessageW(bar, TB_GETSTYLE, 0, 0);
    SendMessageW(bar, TB_SETSTYLE, 0, style | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT);
    for (const ToolButton& button : kToolButtons) {
        // The typed null pointer selects the constructor that takes a Dib, while real buttons pass
        // a resource name.
        if (button.command == 0)
            toolBar_->AddButton(tyx::ToolBarButton(0, TBSTATE_ENABLED, BTNS_SEP, static_cast<const tyx::Dib*>(nullptr)));
        else
            toolBar_->AddButton(tyx::ToolBarButton(button.command, TBSTATE_ENABLED, BTNS_BUTTON,
                                                   MAKEINTRESOURCEW(button.bitmap)));
    }
}

// The pane gets the id 0, by which ShowTaskInStatusBar removes it again. HideTaskInStatusBar calls
// this to bring it back when the task display goes.
void AppFrame::AddReadyPane() {
    if (!statusBar_) return;
    tyx::Module* module = currentModule();
    const tyx::String ready = module ? module->LoadString(kReadyText) : tyx::String();
    auto* pane = new tyx::TextStatusPane(statusBar_, 0, ready.CStr(), 0x50015, 360);
    pane->Enable();
    statusBar_->AddPane(pane);
}

// Swaps the ready pane for a progress bar, a cancel button if the task can be cancelled, and the
// task's text. A non-null statusProgress_ marks the display as taken, so a second task is turned
// away until HideTaskInStatusBar has cleared it.
void AppFrame::ShowTaskInStatusBar(hssdk::Progress* task) {
    if (!statusBar_ || !task || statusProgress_) return;
    RECT barRect{};
    ::GetWindowRect(statusBar_->tyx::Window::GetHandle(), &barRect);
    const int width = barRect.right - barRect.left;
    statusBar_->RemovePane(0);

    auto* progress = new tyx::ProgressBar(statusBar_, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                          WS_EX_NOPARENTNOTIFY, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                          CW_USEDEFAULT, -1);
    statusProgress_ = progress;
    // The progress pane takes the bar's width less 30, but at most 287: a bar of 300 gives 270,
    // one of 800 gives 287.
    auto* progressPane = new tyx::ControlStatusPane(statusBar_, progress, kTaskProgressPane, kTaskPaneStyle,
                                                    std::min(width - 30, 287), 0);
    auto* textPane = new tyx::TextStatusPane(statusBar_, kTaskTextPane, "", kTaskPaneStyle, 340);
    tyx::ControlStatusPane* cancelPane = nullptr;
    tyx::Button* cancel = nullptr;
    if (task->isCancelable()) {
        // A flat push button with the cancel glyph; its click reaches the
        // status bar, which hands it on to the frame as a plain command.
        if (!cancelGlyph_)
            if (tyx::Module* module = currentModule())
                cancelGlyph_ = module->LoadBitmap(MAKEINTRESOURCEW(IDB_TASK_CANCEL));
        // CMD_TASK_CANCEL is the id of the button and of its pane alike: the click arrives as that
        // command, and the pane is later found, disabled and removed by it.
        cancel = new tyx::Button(statusBar_, "", WS_CHILD | BS_PUSHBUTTON | BS_BITMAP | BS_FLAT, 0, 0, 0, 18, 16,
                                 CMD_TASK_CANCEL);
        cancelPane = new tyx::ControlStatusPane(statusBar_, cancel, CMD_TASK_CANCEL, 17, 18, 0);
    }
    textPane->Enable();
    // Added together: the bar lays out and draws its panes at every one.
    std::vector<tyx::CountedRef<tyx::StatusPane>> panes{tyx::CountedRef<tyx::StatusPane>(progressPane)};
    // The order of the vector is the order in which the panes are handed over: progress, cancel,
    // text. Without a cancel pane the text follows the progress directly.
    if (cancelPane) panes.emplace_back(cancelPane);
    panes.emplace_back(textPane);
    statusBar_->AddPanes(panes);
    // The button was created without WS_VISIBLE and has to be shown explicitly. SW_SHOWNA does so
    // without activating it. If the glyph could not be loaded the button still appears, only
    // without its picture.
    if (cancelPane) {
        HWND button = cancel->tyx::Window::GetHandle();
        if (cancelGlyph_) SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(cancelGlyph_));
        ::ShowWindow(button, SW_SHOWNA);
    }

    // The range must match the factor of 10000 used here and in TaskView::SetStatusProgress;
    // changing one alone would show wrong progress.
    progress->SetRange(0, 10000);
    progress->SetPos(int(task->getProgress() * 10000));
    const char* text = task->getText();
    textPane->SetText(text ? text : "");
    HWND bar = progress->tyx::Window::GetHandle();
    ::ShowWindow(bar, SW_HIDE);
    ::ShowWindow(bar, SW_SHOWNA);
}

// Does nothing unless a task is displayed, so a repeated call cannot add a second ready pane.
void AppFrame::HideTaskInStatusBar() {
    if (!statusProgress_ || !statusBar_) return;
    // The cancel id is asked for even if the task could not be cancelled and no such pane was
    // added.
    for (int id : {CMD_TASK_CANCEL, kTaskTextPane, kTaskProgressPane}) statusBar_->RemovePane(id);
    AddReadyPane();
    // From here on HasStatusDisplay answers false and ShowTaskInStatusBar accepts the next task.
    statusProgress_ = nullptr;
}

// The display stays up while the task winds down; only its text changes and the cancel pane is
// disabled. The wording comes from ProgressListWindow::ShownText, the list window's own function.
void AppFrame::ShowTaskCancellingInStatusBar(hssdk::Progress* task) {
    if (!statusProgress_ || !statusBar_ || !task) return;
    if (tyx::StatusPane* pane = statusBar_->GetPane(kTaskTextPane))
        pane->SetText(ProgressListWindow::ShownText(task).c_str());
    if (tyx::StatusPane* pane = statusBar_->GetPane(CMD_TASK_CANCEL)) pane->Disable();
}

// The four task messages carry the task's pointer in lParam and pass it to the task list, which
// works back on the bars through TaskView.
LRESULT AppFrame::OnTaskAdded(WPARAM, LPARAM task) {
    tasks_->Added(reinterpret_cast<hssdk::Progress*>(task));
    return 0;
}

LRESULT AppFrame::OnTaskProgress(WPARAM, LPARAM task) {
    tasks_->ProgressChanged(reinterpret_cast<hssdk::Progress*>(task));
    return 0;
}

LRESULT AppFrame::OnTaskText(WPARAM, LPARAM task) {
    tasks_->TextChanged(reinterpret_cast<hssdk::Progress*>(task));
    return 0;
}

// Only a wParam of exactly 1 asks for the task's deletion; any other value passes false.
LRESULT AppFrame::OnTaskRemoved(WPARAM deleteTask, LPARAM task) {
    tasks_->Removed(reinterpret_cast<hssdk::Progress*>(task), deleteTask == 1);
    return 0;
}
