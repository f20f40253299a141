// The editor's entry as a user starts it. Each case runs in a process of its
// own, in a scratch folder that holds exactly the libraries the case wants
// and a scratch user folder: the case starts this test program again there
// as a child (ProgramChild.Run), which runs the entry with the case's
// command line under a recorder of message boxes and a trace viewer, lets a
// driver thread look at the main window once it shows and close it, and
// writes what it saw to a report. A watchdog ends a child that hangs. The
// last case starts the real helioscribe.exe the same way and leaves a
// picture of its main window beside the tests.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/AppServices.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "app/Program.h"
#include "document/ImageDoc.h"
#include "views/HelioscribeView.h"
#include "views/OutputDlg.h"

#include "FileData.h"
#include "MenuText.h"
#include "Seams.h"

#include "helioscribe/plugin/PlugInCommandTree.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TraceViewer.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "hssdk/Properties.h"
#include "tyx/DocManager.h"
#include "tyx/DockToolBar.h"
#include "tyx/ProgressBar.h"
#include "hssdk/App.h"
#include "hssdk/AppProgress.h"
#include "views/HelioscribeStatusBar.h"
#include "views/HelioscribeView.h"
#include "views/OutputDlg.h"
#include "views/AboutDlg.h"
#include "views/FrameProgress.h"
#include "views/ProgressDlg.h"
#include "views/TextDlg.h"
#include "document/ImageDoc.h"
#include "helioscribe/image/BufferDescriptor.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"
#include "../../tyx/frames/tests/ScreenShot.h"
#include "ModalDriver.h"
#include "ProgramDriver.h"

#include <windows.h>

#include <cwchar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using helioscribe::testing::TempFolder;

using programdriver::afterPosted;
using programdriver::onFrame;
using programdriver::waitFor;

namespace {

const char* const kCase = "HELIO_PROGRAM_ARGS";
const char* const kReport = "HELIO_PROGRAM_REPORT";
// The child's user folder, or "-" for none at all.
const char* const kUser = "HELIO_PROGRAM_USER";
// Set: the child also drives tasks and output from a worker and leaves
// the picture of its window with one task at this path.
const char* const kWork = "HELIO_PROGRAM_WORK";
// What the driver does: "tasks" runs tasks and opens the help dialogs,
// "documents" lists the images open once the command line's have come,
// anything else looks at the window and its bars.
const char* const kDrive = "HELIO_PROGRAM_DRIVE";
// Where the driver leaves its pictures.
const char* const kPictures = "HELIO_PROGRAM_PICTURES";
// "plugins": the driver also looks at the plug-ins' menus, commands and
// drops.
const char* const kProbe = "HELIO_PROGRAM_PROBE";
// The images the plug-in probe drops: a new one, then one already open.
const char* const kDrop = "HELIO_PROGRAM_DROP";
const char* const kDropAgain = "HELIO_PROGRAM_DROP_AGAIN";
// The child's temporary folder (TMP and TEMP), when set.
const char* const kTemp = "HELIO_PROGRAM_TEMP";
const wchar_t* const kProgram = L"helioscribe_program_tests.exe";
constexpr DWORD kStuck = 0x5717;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// --- The child's side -----------------------------------------------------------

HWND shownWindow(DWORD process = GetCurrentProcessId()) { return helioscribe::testing::shownWindow(process); }

std::string text(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// What the driver sees of the running program, one "key value" line each.
// The check a command's menu item gets.
class CheckEnabler : public tyx::CommandEnabler {
public:
    CheckEnabler(UINT id, HWND target) : CommandEnabler(id, target) {}
    void SetCheck(int state) override {
        CommandEnabler::SetCheck(state);
        check = state;
    }
    int check = -1;
};

void step(const std::string& what);

// Returns once the GUI thread has handled what was posted to it before
// (afterPosted). What the driver sees after a wait that ran out proves
// nothing: that fails the child, and its steps, which the test prints,
// say where.
void awaitPosted(HWND window, const std::string& where) {
    const bool handled = afterPosted(window);
    if (!handled) step(where + ": " + programdriver::postedNotHandled(window));
    EXPECT_TRUE(handled) << where << ": " << programdriver::postedNotHandled(window);
}

std::vector<std::string> observe(HWND window) {
    std::vector<std::string> seen;
    wchar_t title[200]{};
    GetWindowTextW(window, title, 200);
    seen.push_back("title " + wideToUtf8(title));
    seen.push_back("menu " + std::to_string(GetMenuItemCount(GetMenu(window))));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
    seen.push_back("normal " + text(placement.rcNormalPosition));
    seen.push_back("zoomed " + std::to_string(IsZoomed(window) ? 1 : 0));
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    seen.push_back("window " + text(frame));
    seen.push_back("client " + text(client));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    seen.push_back("work " + text(monitor.rcWork));
    if (HelioscribeApp* app = HelioscribeApp::Current()) {
        for (const char* key : {"sse.support", "sse2.support", "user.config", "user.temp"}) {
            const char* value = app->GetSystemProperty(key);
            seen.push_back(std::string(key) + " " + (value ? value : "(unset)"));
        }
        for (int i = 0; i < HelioscribeApp::GetCommandLineFileCount(); ++i)
            seen.push_back(std::string("file ") + HelioscribeApp::GetCommandLineFile(i));
        // The open filters, one report line each ('|' for their line breaks).
        for (const char* key : {"read.all.filter", "read.all.8.filter"}) {
            std::string value = app->GetSystemProperty(key, "(unset)");
            std::replace(value.begin(), value.end(), '\n', '|');
            seen.push_back(std::string(key) + " " + value);
        }
    }
    for (const char* name : {"helio.sse.support", "helio.sse2.support"})
        seen.push_back(std::string(name) + " " + environment(name));
    step("observe: ticks");
    // Which of the tool bar, the status bar and the task list show, as the
    // View menu's ticks say.
    onFrame(window, [&](AppFrame& frame) {
        std::string shown = "shown";
        for (UINT id : {UINT(CMD_VIEW_TOOLBAR), UINT(CMD_VIEW_STATUS_BAR), UINT(CMD_VIEW_TASK_LIST)}) {
            CheckEnabler enabler(id, window);
            frame.EnableCommand(&enabler);
            shown += " " + std::to_string(enabler.check);
        }
        seen.push_back(shown);
    });
    // The table under "hssdk::App" is the core's, holding the editor's
    // window entries and its own property entries, which the editor's
    // copy holds too.
    const auto* table = static_cast<const hssdk::AppServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::App"));
    const bool merged = table && table != &editorAppServices && table->print == editorAppServices.print &&
                        table->messageBox == editorAppServices.messageBox &&
                        table->loadString == editorAppServices.loadString && table->getUserProperties &&
                        table->getUserProperties() &&
                        editorAppServices.getSystemProperties == table->getSystemProperties &&
                        editorAppServices.lastErrorText == table->lastErrorText;
    seen.push_back(std::string("merged ") + (merged ? "1" : "0"));
    return seen;
}

// A task that the frame shows; cancel() may come from the GUI thread while
// the driver waits for it.
class FakeTask : public hssdk::Progress {
public:
    explicit FakeTask(bool cancelable) : cancelable(cancelable) {}
    void begin() override {}
    void end() override {}
    void cancel() override { cancelled = true; }
    void setText(const char*) override {}
    const char* getText() override { return "merging"; }
    float getProgress() override { return 0.375f; }
    void setProgress(float) override {}
    void addProgress(float) override {}
    bool isCancelled() override { return cancelled; }
    bool isCancelable() override { return cancelable; }

    bool cancelable;
    std::atomic<bool> cancelled{false};
};

AppFrame* frameOf(void* window) {
    return tyx::DispatchCast::To<AppFrame>(tyx::windowFromHandle(static_cast<HWND>(window)));
}

// The status bar's panes as "id:text ..." (text panes only show a text).
std::string panes(AppFrame& frame) {
    std::string line;
    HelioscribeStatusBar& bar = *frame.GetStatusBar();
    for (size_t i = 0; i < bar.GetPaneCount(); ++i) {
        tyx::StatusPane* pane = bar.GetPaneAt(i);
        line += (line.empty() ? "" : " ") + std::to_string(pane->GetId());
        if (dynamic_cast<tyx::TextStatusPane*>(pane)) line += std::string(":") + pane->GetText();
    }
    return line;
}

// The frame's own child that holds the window: the window itself when the
// frame lays it out, else the dock bar it is docked in.
HWND frameChildHolding(HWND frame, HWND window) {
    while (window && GetParent(window) != frame) window = GetParent(window);
    return window;
}

// The frame's bars and its display of one task (first one that cannot be
// cancelled, then one that can, cancelled by its button) as report lines.
void observeBars(HWND window, std::vector<std::string>& seen) {
    step("bars: layout");
    onFrame(window, [&](AppFrame& frame) {
        tyx::DockToolBar& tools = *frame.GetToolBar();
        HWND toolWindow = tools.tyx::Window::GetHandle();
        std::string ids;
        for (int i = 0; i < tools.GetButtonCount(); ++i) ids += " " + std::to_string(tools.GetButtonId(i));
        seen.push_back("tools" + ids);
        const LRESULT style = SendMessageW(toolWindow, TB_GETSTYLE, 0, 0);
        const LRESULT extended = SendMessageW(toolWindow, TB_GETEXTENDEDSTYLE, 0, 0);
        seen.push_back(std::string("tools.style ") + ((style & 0x8800) == 0x8800 ? "flat" : "-") + " " +
                       ((style & 0x14E) == 0x14E ? "0x14E" : "-") + " " +
                       ((extended & TBSTYLE_EX_DRAWDDARROWS) ? "arrows" : "-"));
        RECT toolRect{};
        GetWindowRect(frameChildHolding(window, toolWindow), &toolRect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&toolRect), 2);
        seen.push_back("tools.at " + std::to_string(toolRect.left) + " " + std::to_string(toolRect.top) + " " +
                       std::to_string(IsWindowVisible(toolWindow) ? 1 : 0) + " " +
                       std::to_string(tools.tyx::DockControlInterface::GetFlags()) + " " +
                       std::to_string(tools.GetCommandId()) + " " + tools.tyx::DockControlInterface::GetTitle().CStr());
        seen.push_back("status " + panes(frame));

        // Layout: the client between the tool bar and the status bar, and
        // down to the bottom once the status bar is hidden.
        HWND client = frame.GetClient()->tyx::Window::GetHandle();
        HWND bar = frame.GetStatusBar()->tyx::Window::GetHandle();
        // The output pane shows in the bottom dock area once text arrived
        // (the loader's error when the plug-in folder holds none).
        HWND outputStrip = nullptr;
        if (auto* view = tyx::DispatchCast::To<HelioscribeView>(frame.GetClient()))
            if (OutputDlg* output = view->GetOutputPane())
                outputStrip = frameChildHolding(window, output->tyx::Window::GetHandle());
        seen.push_back(std::string("output.docked ") + (outputStrip && IsWindowVisible(outputStrip) ? "1" : "0"));
        auto layout = [&](const char* key) {
            RECT own{}, area{}, status{}, strip{};
            GetClientRect(window, &own);
            GetWindowRect(client, &area);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&area), 2);
            GetWindowRect(bar, &status);
            const int statusHeight = IsWindowVisible(bar) ? int(status.bottom - status.top) : 0;
            if (outputStrip && IsWindowVisible(outputStrip)) GetWindowRect(outputStrip, &strip);
            seen.push_back(std::string(key) + " " + std::to_string(area.top == toolRect.bottom ? 1 : 0) + " " +
                           std::to_string(own.bottom - area.bottom - statusHeight - (strip.bottom - strip.top)) +
                           " " +
                           std::to_string(statusHeight > 0 ? 1 : 0));
        };
        const bool statusShown = IsWindowVisible(bar) != FALSE;
        layout("layout");
        ShowWindow(bar, SW_HIDE);
        frame.Layout();
        layout("layout.hidden");
        ShowWindow(bar, statusShown ? SW_SHOW : SW_HIDE);
        frame.Layout();
    });

    for (bool cancelable : {false, true}) {
        const std::string key = cancelable ? "cancelable" : "plain";
        FakeTask task(cancelable);
        step("bars: task added " + key);
        onFrame(window, [&](AppFrame& frame) {
            SendMessageW(window, AppFrameMessage::TaskAdded, 0, reinterpret_cast<LPARAM>(&task));
            seen.push_back(key + " " + panes(frame));
            if (tyx::ProgressBar* progress = frame.GetStatusProgress()) {
                HWND bar = progress->tyx::Window::GetHandle();
                seen.push_back(key + ".range " + std::to_string(SendMessageW(bar, PBM_GETRANGE, TRUE, 0)) + " " +
                               std::to_string(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)) + " " +
                               std::to_string(SendMessageW(bar, PBM_GETPOS, 0, 0)));
            }
            if (cancelable)
                if (tyx::StatusPane* pane = frame.GetStatusBar()->GetPane(32950))
                    if (auto* control = dynamic_cast<tyx::ControlStatusPane*>(pane))
                        SendMessageW(control->GetControl()->tyx::Window::GetHandle(), BM_CLICK, 0, 0);
        });
        if (cancelable) {
            waitFor([&] { return task.cancelled.load(); });
            seen.push_back(key + ".cancelled " + std::to_string(task.cancelled ? 1 : 0));
        }
        step("bars: task removed " + key);
        onFrame(window, [&](AppFrame& frame) {
            SendMessageW(window, AppFrameMessage::TaskRemoved, 0, reinterpret_cast<LPARAM>(&task));
            seen.push_back(key + ".done " + panes(frame));
        });
    }
}

// Tasks and output from a worker, as a plug-in makes them through the
// SDK's "hssdk::AppProgress" and "hssdk::App": one task in the status bar,
// a second one moving both to the task list (405), back to one, the first
// cancelled by the status bar's command, an error box from the worker.
void observeWork(HWND window, std::vector<std::string>& seen, const std::string& picture) {
    const auto paneShown = [](AppFrame& frame) {
        tyx::DockDialog* pane = frame.GetTaskPane();
        return std::string(pane && frame.GetDockManager()->IsBarVisible(pane->GetCommandId()) ? " 405" : " -");
    };
    const auto position = [](AppFrame& frame) {
        tyx::ProgressBar* bar = frame.GetStatusProgress();
        return bar ? std::to_string(SendMessageW(bar->tyx::Window::GetHandle(), PBM_GETPOS, 0, 0)) : "-";
    };
    hssdk::AppProgress first(true);
    first.begin();
    first.setText("first");
    first.setProgress(0.5f);
    onFrame(window, [&](AppFrame& frame) {
        seen.push_back("work.one " + panes(frame) + paneShown(frame) + " " + position(frame));
    });
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    RECT area{};
    GetWindowRect(window, &area);
    tyx::testing::ScreenShot(area).Save(picture);

    {
        hssdk::AppProgress second(false);
        second.begin();
        second.setText("second");
        onFrame(window, [&](AppFrame& frame) {
            seen.push_back("work.two " + panes(frame) + paneShown(frame) + " " +
                           std::to_string(frame.GetTasks().Tasks().size()));
        });
        first.setText("first renamed");
        hssdk::App::print("from a worker\n");
        second.end();
    }
    onFrame(window, [&](AppFrame& frame) {
        seen.push_back("work.back " + panes(frame) + paneShown(frame) + " " + position(frame));
        auto* view = dynamic_cast<HelioscribeView*>(frame.GetClient());
        OutputDlg* output = view ? view->GetOutputPane() : nullptr;
        wchar_t text[200]{};
        if (output) GetWindowTextW(output->GetDlgItem(1062), text, 200);
        // The pane's line break, escaped so the report keeps one line.
        std::string shown = wideToUtf8(text);
        for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "\\r\\n");
        seen.push_back("work.output " + shown);
    });
    PostMessageW(window, WM_COMMAND, CMD_TASK_CANCEL, 0);
    waitFor([&] { return first.isCancelled(); });
    seen.push_back(std::string("work.cancelled ") + (first.isCancelled() ? "1" : "0"));
    // Shown being cancelled while its work goes on, its button off.
    onFrame(window, [&](AppFrame& frame) {
        std::string button = "-";
        if (tyx::StatusPane* pane = frame.GetStatusBar()->GetPane(CMD_TASK_CANCEL))
            if (auto* control = dynamic_cast<tyx::ControlStatusPane*>(pane))
                button = IsWindowEnabled(control->GetControl()->tyx::Window::GetHandle()) ? "enabled" : "disabled";
        seen.push_back("work.cancelling " + panes(frame) + " " + button);
    });
    AppFrame::PostError("Worker", "went wrong");
    hssdk::App::clearOutput();
    first.end();
    onFrame(window, [&](AppFrame& frame) {
        seen.push_back("work.done " + panes(frame) + paneShown(frame));
        auto* view = dynamic_cast<HelioscribeView*>(frame.GetClient());
        OutputDlg* output = view ? view->GetOutputPane() : nullptr;
        seen.push_back("work.cleared " + std::to_string(output ? GetWindowTextLengthW(output->GetDlgItem(1062)) : -1));
    });
}

// Runs the probe on the GUI thread later, from the frame's posted callback
// message, so that it may run a modal loop of its own.
template <typename Probe>
void postToFrame(HWND window, Probe probe) {
    auto* record = static_cast<WindowCallbackRecord*>(std::malloc(sizeof(WindowCallbackRecord)));
    *record = WindowCallbackRecord{window, 0, reinterpret_cast<intptr_t>(new Probe(std::move(probe))),
                                   [](void* w, uint64_t, intptr_t p) -> intptr_t {
                                       auto* posted = reinterpret_cast<Probe*>(p);
                                       if (AppFrame* frame = frameOf(w)) (*posted)(*frame);
                                       delete posted;
                                       return 0;
                                   }};
    PostMessageW(window, AppFrameMessage::PostWindowCallback, 0, reinterpret_cast<LPARAM>(record));
}

void savePicture(HWND window, const std::string& name) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    RECT area{};
    GetWindowRect(window, &area);
    tyx::testing::ScreenShot(area).Save(environment(kPictures) + "\\" + name);
}

std::string oneLine(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\r') c = L'|';
        else if (c == L'\n') c = L'/';
    return wideToUtf8(text);
}

std::wstring itemText(HWND window) {
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// A worker runs two tasks that can be cancelled and prints lines; the task
// list shows both, a posted click on the first one's cancel button cancels
// that task only; then the about box and the licence dialog (a UTF-16 file)
// open on the GUI thread as the Help commands open them. Pictures of the
// window, the task list and both dialogs stay beside the tests.
void driveTasks(HWND window, std::vector<std::string>& seen) {
    using helioscribe::progress::FrameProgress;
    using helioscribe::progress::WindowTarget;
    std::atomic<int> looked{0};
    std::vector<std::string> dialogs;
    helioscribe::testing::ModalDriver* driver = nullptr;
    onFrame(window, [&](AppFrame&) {
        driver = new helioscribe::testing::ModalDriver(
            [&](HWND dialog) {
                const std::wstring caption = itemText(dialog);
                RECT client{};
                GetClientRect(dialog, &client);
                if (caption == L"About Helioscribe") {
                    savePicture(dialog, "helioscribe_about.bmp");
                    dialogs.push_back("about.width " + std::to_string(client.right));
                } else {
                    savePicture(dialog, "helioscribe_license.bmp");
                    dialogs.push_back("license.text " + oneLine(itemText(GetDlgItem(dialog, 5011))));
                }
                dialogs.push_back("dialog " + wideToUtf8(caption));
                ++looked;
            },
            600);
    });

    WindowTarget* target = WindowTarget::For(window);
    auto* merging = new FrameProgress(target, true);
    auto* toning = new FrameProgress(target, true);
    merging->begin();
    toning->begin();
    merging->setText("Merging 5 exposures of the harbour at dusk into one radiance map");
    merging->setProgress(0.35f);
    toning->setText("Tone-mapping hall.hdr");
    toning->setProgress(0.8f);
    AppFrame::OutputText("qorvex: reading 5 exposures\n");
    AppFrame::OutputText("qorvex: aligned\nqorvex: merged\n");

    HWND pane = nullptr, list = nullptr;
    POINT button{};
    const bool shown = waitFor([&] {
        onFrame(window, [&](AppFrame& frame) {
            auto* tasks = tyx::DispatchCast::To<ProgressDlg>(static_cast<tyx::Window*>(frame.GetTaskPane()));
            if (!tasks || !tasks->GetList() || !IsWindowVisible(tasks->tyx::Window::GetHandle())) return;
            pane = tasks->tyx::Window::GetHandle();
            ProgressListWindow& rows = *tasks->GetList();
            list = rows.GetHandle();
            seen.push_back("tasks.rows " + std::to_string(rows.GetItemCount()));
            const RECT rect = rows.GetCancelButtonRect(rows.GetItemRect(0));
            button = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        });
        return pane != nullptr;
    });
    seen.push_back(std::string("tasks.shown ") + (shown ? "1" : "0"));
    onFrame(window, [&](AppFrame& frame) {
        auto* view = tyx::DispatchCast::To<HelioscribeView>(frame.GetClient());
        OutputDlg* output = view ? view->GetOutputPane() : nullptr;
        if (!output) return;
        seen.push_back(std::string("output.shown ") +
                       (IsWindowVisible(output->tyx::Window::GetHandle()) ? "1" : "0"));
        seen.push_back("output " + oneLine(itemText(output->GetDlgItem(1062))));
    });
    if (shown) {
        Sleep(300);
        savePicture(window, "helioscribe_tasks.bmp");
        savePicture(GetAncestor(pane, GA_ROOT), "helioscribe_task_list.bmp");
        // Posted as a user's click arrives, through the program's loop;
        // messages sent from here are handled before posted ones, so the
        // driver waits for what the click does.
        PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button.x, button.y));
        const bool pressed = waitFor(
            [&] {
                bool down = false;
                onFrame(window, [&](AppFrame& frame) {
                    auto* tasks = tyx::DispatchCast::To<ProgressDlg>(static_cast<tyx::Window*>(frame.GetTaskPane()));
                    down = tasks->GetList()->IsButtonPressed();
                });
                return down;
            });
        seen.push_back(std::string("pressed ") + (pressed ? "1" : "0"));
        PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(button.x, button.y));
        waitFor([&] { return merging->isCancelled(); });
        // Whatever else the click was to do is done.
        awaitPosted(window, "the task list's click");
    }
    seen.push_back(std::string("cancelled ") + (merging->isCancelled() ? "1" : "0") + " " +
                   (toning->isCancelled() ? "1" : "0"));

    // Both dialogs come from the Help commands, posted as the menu sends them.
    PostMessageW(window, WM_COMMAND, CMD_APP_ABOUT, 0);
    waitFor([&] { return looked.load() == 1; });
    // The licence in UTF-16 with its mark, where the Help command looks.
    std::string license;
    onFrame(window, [&](AppFrame&) {
        HelioscribeApp* app = HelioscribeApp::Current();
        const std::string folder = app->GetSystemProperty("licenses.dir", "");
        CreateDirectoryW(utf8ToWide(folder).c_str(), nullptr);
        license = AppFrame::HelpTextFile(folder.c_str(), "", app->GetSystemProperty("locale.ISO639"), "license");
    });
    std::ofstream(license, std::ios::binary)
        << std::string("\xFF\xFE" "H\0e\0l\0i\0o\0s\0c\0r\0i\0b\0e\0\r\0\n\0\xA9\0 \0" "2\0" "0\0" "2\0" "6\0", 40);
    PostMessageW(window, WM_COMMAND, CMD_HELP_LICENSE, 0);
    waitFor([&] { return looked.load() == 2; });
    onFrame(window, [&](AppFrame&) {
        delete driver;
        driver = nullptr;
    });
    seen.insert(seen.end(), dialogs.begin(), dialogs.end());

    for (FrameProgress* task : {merging, toning}) {
        task->end();
        task->Release();
    }
    onFrame(window, [&](AppFrame& frame) {
        seen.push_back("tasks.left " + std::to_string(frame.GetTasks().Tasks().size()));
    });
}

// --- The image view as a user drives it --------------------------------------------

const char* const kViewPhoto = "HELIO_PROGRAM_VIEW";

// The view of the active image window with its picture, once it shows.
struct ShownImage {
    ImageView* view = nullptr;
    HWND frame = nullptr;
    HWND window = nullptr;
};

ShownImage activeImage(HWND window) {
    ShownImage shown;
    onFrame(window, [&](AppFrame& frame) {
        HWND mdi = frame.GetClient()->tyx::Window::GetHandle();
        HWND child = reinterpret_cast<HWND>(SendMessageW(mdi, WM_MDIGETACTIVE, 0, 0));
        auto* image = child ? tyx::DispatchCast::To<ImageFrame>(tyx::windowFromHandle(child)) : nullptr;
        auto* view = image ? tyx::DispatchCast::To<ImageView>(image->GetClient()) : nullptr;
        if (view && view->GetDisplayBuffer().handle && IsWindowVisible(child))
            shown = ShownImage{view, child, view->tyx::Window::GetHandle()};
    });
    return shown;
}

// Opens the photograph, then: the fitted view; one wheel step in; three
// line steps right and a page down; a smaller window at the same zoom; a
// preview of the mirrored photograph whose tiles come from this (worker)
// thread. Each step's zoom, positions, pages and title become report
// lines; two pictures of the main window go beside the tests.
void driveImageView(HWND window, const std::string& photo, std::vector<std::string>& seen) {
    // Opened as File > Open does: the load runs as an action, the document
    // and its window come with its completion.
    onFrame(window, [&](AppFrame& frame) { frame.OpenImage(photo.c_str(), 1, nullptr, nullptr); });
    ShownImage shown;
    for (int waited = 0; !shown.view && waited < programdriver::patience; waited += 50)
        if (!(shown = activeImage(window)).view) Sleep(50);
    if (!shown.view) {
        seen.push_back("view none");
        return;
    }
    ImageView& view = *shown.view;
    // The posted wheel and scroll messages handled, and what they posted.
    auto report = [&](const std::string& key) {
        awaitPosted(window, key);
        onFrame(window, [&](AppFrame&) {
            SCROLLINFO h{sizeof h, SIF_ALL}, v{sizeof v, SIF_ALL};
            const LONG style = GetWindowLongW(shown.window, GWL_STYLE);
            if (!(style & WS_HSCROLL) || !GetScrollInfo(shown.window, SB_HORZ, &h)) h = SCROLLINFO{};
            if (!(style & WS_VSCROLL) || !GetScrollInfo(shown.window, SB_VERT, &v)) v = SCROLLINFO{};
            char line[300];
            std::snprintf(line, sizeof line, "%s %.7g %d %d %u %u %d %d", key.c_str(), view.GetZoom(), h.nPos, v.nPos,
                          h.nPage, v.nPage, h.nMax, v.nMax);
            seen.push_back(line);
            wchar_t title[200]{};
            GetWindowTextW(shown.frame, title, 200);
            seen.push_back(key + ".title " + wideToUtf8(title));
        });
    };
    auto picture = [&](const char* name) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        awaitPosted(window, name);
        RECT area{};
        GetWindowRect(window, &area);
        tyx::testing::ScreenShot(area).Save(environment(kPictures) + "\\" + name);
    };

    int available[2] = {0, 0};
    SendMessageW(shown.frame, ImageFrameMessage::QueryAvailableSize, 0, reinterpret_cast<LPARAM>(available));
    onFrame(window, [&](AppFrame&) {
        ImageDoc* doc = view.GetImageDoc();
        char line[100];
        std::snprintf(line, sizeof line, "view.expected %.7g",
                      ImageView::FitZoomStep(doc->GetWidth(), doc->GetHeight(), available[0], available[1]));
        seen.push_back(line);
    });
    report("view.fit");
    picture("image_view_editor_fitted.bmp");

    PostMessageW(shown.window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    report("view.wheel");
    for (int i = 0; i < 3; ++i) PostMessageW(shown.window, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    PostMessageW(shown.window, WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    report("view.scrolled");
    RECT outer{};
    GetWindowRect(shown.frame, &outer);
    SetWindowPos(shown.frame, nullptr, 0, 0, outer.right - outer.left - 80, outer.bottom - outer.top - 40,
                 SWP_NOMOVE | SWP_NOZORDER);
    report("view.resized");

    // A full-size preview of the mirrored photograph, tile by tile from here.
    hssdk::ImageBuffer mirrored(nullptr);
    onFrame(window, [&](AppFrame&) {
        const hssdk::ImageBuffer image = view.GetImageDoc()->GetImageBuffer();
        const int width = hssdk::imageBufferServices->getWidth(image.handle);
        const int height = hssdk::imageBufferServices->getHeight(image.handle);
        mirrored = hssdk::ImageBuffer(width, height, 3, 32, helioscribe::image::sampleFormatFloat, 2, "mirrored",
                                      nullptr, 0);
        std::vector<float> row(size_t(width) * 3), flipped(row.size());
        for (int y = 0; y < height; ++y) {
            hssdk::imageBufferServices->read(image.handle, 0, y, width, 1, row.data(), 0);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) flipped[size_t(width - 1 - x) * 3 + c] = row[size_t(x) * 3 + c];
            hssdk::imageBufferServices->write(mirrored.handle, 0, y, width, 1, flipped.data(), 0);
        }
        view.ZoomOut();  // back to the whole picture
        seen.push_back("view.preview.begin " +
                       std::to_string(tyx::View::SendViewEvent(&view, ImageDocHint::BeginPreview,
                                                               reinterpret_cast<LPARAM>(&mirrored))
                                          .result));
    });
    const int width = hssdk::imageBufferServices->getWidth(mirrored.handle);
    const int height = hssdk::imageBufferServices->getHeight(mirrored.handle);
    int tiles = 0;
    for (int y = 0; y < height; y += 64)
        for (int x = 0; x < width; x += 64) {
            RECT rect{x, y, std::min(x + 64, width), std::min(y + 64, height)};
            auto* region = hssdk::imageBufferServices->lock(mirrored.handle, rect.left, rect.top,
                                                            rect.right - rect.left, rect.bottom - rect.top,
                                                            helioscribe::image::lockModeRead);
            PreviewUpdateRecord record{reinterpret_cast<hssdk::ImageBuffer*>(region), &rect, 1};
            tiles += int(tyx::View::SendViewEvent(&view, ImageDocHint::UpdatePreview,
                                                  reinterpret_cast<LPARAM>(&record))
                             .result);
            hssdk::imageBufferServices->unlock(mirrored.handle);
        }
    seen.push_back("view.preview.tiles " + std::to_string(tiles));
    report("view.preview");
    picture("image_view_editor_preview.bmp");
    onFrame(window, [&](AppFrame&) {
        int64_t keep = 0;
        tyx::View::SendViewEvent(&view, ImageDocHint::EndPreview, reinterpret_cast<LPARAM>(&keep));
    });
}

// What the test plug-ins report ("filter:Sharpen@none", "filter:exit").
std::vector<std::string>& plugInEvents() {
    static std::vector<std::string> events;
    return events;
}
struct PlugInLog {
    void (*append)(const char* event);
} plugInLog = {[](const char* event) { plugInEvents().emplace_back(event); }};

// The child's steps, each appended to "<report>.steps" as it is reached:
// what the test prints when the child fails or is ended.
void step(const std::string& what) {
    std::ofstream(environment(kReport) + ".steps", std::ios::app) << GetTickCount64() << " " << what << std::endl;
}

// The image documents open now, in the order they opened, by title;
// waits (up to a minute) until there are at least count of them.
std::vector<std::string> openImages(HWND window, size_t count) {
    std::vector<std::string> titles;
    for (int waited = 0; waited < programdriver::patience; waited += 50) {
        titles.clear();
        onFrame(window, [&](AppFrame&) {
            auto* manager = dynamic_cast<tyx::DocManager*>(HelioscribeApp::Current()->GetDocManager());
            tyx::Document** documents = manager ? manager->GetDocuments() : nullptr;
            for (tyx::Document** d = documents; d && *d; ++d)
                if (auto* image = tyx::DispatchCast::To<ImageDoc>(*d)) titles.push_back(image->GetTitle());
            std::free(documents);
        });
        if (titles.size() >= count && AppFrame::PendingFileActions() == 0) break;
        Sleep(50);
    }
    return titles;
}

std::string activeTitle(AppFrame& frame) {
    ImageDoc* document = frame.ActiveImageDoc();
    return document ? document->GetTitle() : "(none)";
}


class StateEnabler : public tyx::CommandEnabler {
public:
    StateEnabler(UINT id, HWND target) : CommandEnabler(id, target) {}
    void Enable(bool enable) override {
        CommandEnabler::Enable(enable);
        state = enable ? 1 : 0;
    }
    int state = -1;
};

// The plug-ins in the running frame: menus, accelerators, commands and
// their texts, the tool bar's drop-down, and drops.
void observePlugIns(HWND window, std::vector<std::string>& seen) {
    awaitPosted(window, "plug-ins");
    // The two images of the command line, in order.
    step("plug-ins: command line images");
    for (const std::string& title : openImages(window, 2)) seen.push_back("document " + title);
    step("plug-ins: menus");
    namespace plugin = helioscribe::plugin;
    int64_t sharpen = 0, soften = 0;
    onFrame(window, [&](AppFrame& frame) {
        seen.push_back("menubar " + editortest::describe(GetMenu(window)));
        seen.push_back(std::string("drop.registered ") + (frame.GetDropTarget().window() == window ? "1" : "0"));
        const plugin::PlugInCommand* filter = AppFrame::PlugInCommands().findCategory("filter");
        if (!filter || !filter->next) return;
        sharpen = filter->id;
        soften = filter->next->id;
        seen.push_back("sharpen " + std::to_string(sharpen));
        HACCEL table = frame.GetAccelerators();
        std::vector<ACCEL> entries(size_t(CopyAcceleratorTableW(table, nullptr, 0)));
        CopyAcceleratorTableW(table, entries.data(), int(entries.size()));
        for (const ACCEL& entry : entries)
            if (AppFrame::PlugInCommands().findCommand(entry.cmd))
                seen.push_back("accel " + std::to_string(entry.cmd) + " " + std::to_string(entry.fVirt) + " " +
                               std::string(1, char(entry.key)));
        HWND tools = frame.GetToolBar()->tyx::Window::GetHandle();
        TBBUTTONINFOW button{};
        button.cbSize = sizeof button;
        button.dwMask = TBIF_STYLE;
        SendMessageW(tools, TB_GETBUTTONINFOW, WPARAM(sharpen), reinterpret_cast<LPARAM>(&button));
        seen.push_back(std::string("sharpen.dropdown ") + ((button.fsStyle & BTNS_DROPDOWN) ? "1" : "0"));
        for (int64_t id : {sharpen, soften}) {
            StateEnabler enabler(UINT(id), window);
            frame.EnableCommand(&enabler);
            seen.push_back("enabled " + std::to_string(id) + " " + std::to_string(enabler.state));
        }
        SendMessageW(window, AppFrameMessage::StatusText, WPARAM(soften), 0);
        seen.push_back("status.soften " + panes(frame));
        NMTTDISPINFOW tip{};
        tip.hdr = NMHDR{tools, UINT_PTR(sharpen), UINT(TTN_GETDISPINFOW)};
        SendMessageW(window, WM_NOTIFY, WPARAM(sharpen), reinterpret_cast<LPARAM>(&tip));
        seen.push_back("tip " + wideToUtf8(tip.lpszText ? tip.lpszText : L"(none)"));
        if (auto* view = tyx::DispatchCast::To<HelioscribeView>(frame.GetClient()))
            if (OutputDlg* output = view->GetOutputPane()) {
                wchar_t text[2000] = {};
                GetWindowTextW(output->GetDlgItem(1062), text, 2000);
                seen.push_back("output " + wideToUtf8(text).substr(0, 60));
            }
    });
    if (!sharpen) return;
    step("plug-ins: sharpen");
    // A menu command on the active document, and a child of the tool bar's
    // drop-down.
    onFrame(window, [&](AppFrame& frame) { seen.push_back("active " + activeTitle(frame)); });
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(UINT(sharpen), 0), 0);
    awaitPosted(window, "plug-ins: the sharpen command");
    onFrame(window, [&](AppFrame& frame) {
        tyx::testing::PopupTracking tracking(TRUE);
        tracking.ChooseItem(1);
        HWND tools = frame.GetToolBar()->tyx::Window::GetHandle();
        NMTOOLBARW notice{};
        notice.hdr = NMHDR{tools, UINT_PTR(GetDlgCtrlID(tools)), UINT(TBN_DROPDOWN)};
        notice.iItem = int(sharpen);
        SendMessageW(window, WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
        std::string ids;
        for (const MENUITEMINFOW& item : tracking.LastCall().items) ids += " " + std::to_string(item.wID);
        seen.push_back("dropdown" + ids);
    });
    awaitPosted(window, "plug-ins: the drop-down");
    step("plug-ins: drop");
    // A drop of a third image; a second drop before the first is handled,
    // and one while File > Open runs, are refused.
    const std::wstring third = utf8ToWide(environment(kDrop));
    onFrame(window, [&](AppFrame& frame) {
        editortest::FileData data({third});
        DropTarget& target = frame.GetDropTarget();
        DWORD effect = DROPEFFECT_COPY;
        target.DragEnter(&data, 0, POINTL{20, 20}, &effect);
        seen.push_back("drop.enter " + std::to_string(effect));
        effect = DROPEFFECT_COPY;
        target.Drop(&data, 0, POINTL{20, 20}, &effect);
        effect = DROPEFFECT_COPY;
        target.DragEnter(&data, 0, POINTL{20, 20}, &effect);
        seen.push_back("drop.again " + std::to_string(effect));
        target.DragLeave();
    });
    awaitPosted(window, "plug-ins: the drops");
    onFrame(window, [&](AppFrame& frame) {
        frame.SetDropEnabled(false);
        editortest::FileData data({L"C:\\dropped\\fourth.tif"});
        DWORD effect = DROPEFFECT_COPY;
        frame.GetDropTarget().DragEnter(&data, 0, POINTL{20, 20}, &effect);
        seen.push_back("drop.opening " + std::to_string(effect));
        frame.GetDropTarget().DragLeave();
        frame.SetDropEnabled(true);
    });
    step("plug-ins: dropped image");
    for (const std::string& title : openImages(window, 3)) seen.push_back("dropped " + title);
    step("plug-ins: drop again");
    // The first image dropped again comes forward; no new document.
    const std::wstring first = utf8ToWide(environment(kDropAgain));
    onFrame(window, [&](AppFrame& frame) {
        editortest::FileData data({first});
        DWORD effect = DROPEFFECT_COPY;
        frame.GetDropTarget().DragEnter(&data, 0, POINTL{20, 20}, &effect);
        frame.GetDropTarget().Drop(&data, 0, POINTL{20, 20}, &effect);
    });
    awaitPosted(window, "plug-ins: the drop again");
    step("plug-ins: documents after");
    seen.push_back("documents.after " + std::to_string(openImages(window, 3).size()));
    onFrame(window, [&](AppFrame& frame) { seen.push_back("active.after " + activeTitle(frame)); });
}

// Boxes of the system library's road (the host's and the program's own
// library code), recorded like the framework's.
std::vector<std::string>& systemBoxes() {
    static std::vector<std::string> boxes;
    return boxes;
}

int recordSystemBox(const char* text, const char* caption, unsigned) {
    systemBoxes().push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    return IDOK;
}

TEST(ProgramChild, Run) {
    if (!std::getenv(kReport)) GTEST_SKIP() << "runs only as the child of a program test";
    // Wine gives every new process the prefix's own folders, so the user
    // folder is set here, before the core reads the environment.
    const std::wstring user = utf8ToWide(environment(kUser));
    if (user == L"-") {
        for (const wchar_t* name : {L"APPDATA", L"HELIO_USER_DIR", L"USERPROFILE", L"HOME"})
            SetEnvironmentVariableW(name, nullptr);
    } else {
        SetEnvironmentVariableW(L"APPDATA", user.c_str());
        SetEnvironmentVariableW(L"HELIO_USER_DIR", user.c_str());
    }
    if (const std::string temp = environment(kTemp); !temp.empty())
        for (const wchar_t* name : {L"TMP", L"TEMP"}) SetEnvironmentVariableW(name, utf8ToWide(temp).c_str());
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
    helioscribe::system::setMessageBoxHandler(&recordSystemBox);
    helioscribe::testing::TraceViewer trace;
    const bool probePlugIns = environment(kProbe) == "plugins";
    helioscribe::system::NamingService::instance()->add("test::Log", &plugInLog);

    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    std::thread driver([&] {
        for (int waited = 0; !done && waited < 60000; waited += 20) {
            if (HWND window = shownWindow()) {
                // The start-up messages were posted before the window showed:
                // once this answers, they are behind.
                DWORD_PTR answer = 0;
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);
                // Sent messages come before posted ones: wait for the
                // posted start-up messages and what they posted.
                awaitPosted(window, "start-up");
                step("window shown");
                seen = observe(window);
                if (const std::string picture = environment(kWork); !picture.empty())
                    observeWork(window, seen, picture);
                else if (environment(kDrive) == "tasks")
                    driveTasks(window, seen);
                else if (environment(kDrive) == "documents")
                    for (const std::string& title : openImages(window, HelioscribeApp::GetCommandLineFileCount()))
                        seen.push_back("document " + title);
                else if (!environment(kViewPhoto).empty())
                    driveImageView(window, environment(kViewPhoto), seen);
                else {
                    observeBars(window, seen);
                    if (probePlugIns) observePlugIns(window, seen);
                }
                step("closing");
                PostMessageW(window, WM_CLOSE, 0, 0);
                return;
            }
            Sleep(20);
        }
        if (!done) {
            step("no window");
            ExitProcess(kStuck);
        }
    });
    const std::wstring line = L"helioscribe " + utf8ToWide(environment(kCase));
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), line.c_str(), SW_SHOWNORMAL);
    done = true;
    step("ended " + std::to_string(exitCode));
    driver.join();
    // A start that fails before its main loop returns without the trace's
    // last line; the writes it made are in by then.
    trace.WaitForWrite("leave main\n", exitCode == 0 ? programdriver::patience : 2000);

    std::ofstream report(environment(kReport));
    report << "exit " << exitCode << "\n";
    for (const std::string& line : seen) report << line << "\n";
    for (const auto& box : boxes.Boxes()) {
        report << "box " << wideToUtf8(box.caption) << "|" << wideToUtf8(box.text) << "\n";
        report << "boxicon " << wideToUtf8(box.caption) << " " << (box.type & MB_ICONMASK) << "\n";
    }
    for (const std::string& box : systemBoxes()) report << "box " << box << "\n";
    for (const std::string& event : plugInEvents()) report << "log " << event << "\n";
    for (const std::string& write : trace.Writes())
        if (write == "enter main\n" || write == "leave main\n" || write.rfind("command: ", 0) == 0)
            report << "trace " << write;
}

// --- The test's side -------------------------------------------------------------

struct Outcome {
    DWORD exitCode = 0;
    std::vector<std::string> lines;

    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // The rest of the first line that starts with key and a blank; "" when none.
    std::string Value(const std::string& key) const {
        for (const std::string& line : lines)
            if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
        return {};
    }
    std::vector<std::string> All(const std::string& key) const {
        std::vector<std::string> values;
        for (const std::string& line : lines)
            if (line.rfind(key + " ", 0) == 0) values.push_back(line.substr(key.size() + 1));
        return values;
    }
};

// Sets variables for the children started in its scope, then puts them back.
using ChildEnvironment = helioscribe::testing::ScopedVariables;

const std::vector<std::string> kAll = {"tyx220.dll", "hscore.dll", "hsimageio.dll", "hsres.dll"};
// A PFM of 2 x 2 grey pixels.
std::string smallPfm() {
    std::string bytes = "PF\n2 2\n-1.0\n";
    const float grey = 0.5f;
    for (int i = 0; i < 12; ++i) bytes.append(reinterpret_cast<const char*>(&grey), sizeof grey);
    return bytes;
}

// The test plug-ins: one "create", two "tonemap", one "filter" and one the
// loader refuses.
const std::vector<std::string> kTestPlugIns = {"plugin_create.dll", "plugin_tonemap_a.dll", "plugin_tonemap_b.dll",
                                               "plugin_filter.dll", "plugin_broken.dll"};

class Program : public ::testing::Test {
protected:
    // The user properties file of the scratch user folder.
    std::string UserConf() const { return folder.file("user\\Helioscribe\\user.conf"); }
    std::string ReadUserConf() const {
        std::ifstream in(UserConf());
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void WriteUserConf(const std::string& lines) const {
        CreateDirectoryW(utf8ToWide(folder.file("user")).c_str(), nullptr);
        CreateDirectoryW(utf8ToWide(folder.file("user\\Helioscribe")).c_str(), nullptr);
        std::ofstream(UserConf()) << lines;
    }

    // Copies program and libraries into a fresh program folder, and the
    // plug-ins into its "plug-ins" folder.
    std::string Install(const std::wstring& program, const std::vector<std::string>& libraries,
                        const std::vector<std::string>& plugIns = {}) {
        const std::string programs = folder.file("program" + std::to_string(++installs));
        CreateDirectoryW(utf8ToWide(programs).c_str(), nullptr);
        const std::string from = executableDirectory();
        EXPECT_TRUE(CopyFileW(utf8ToWide(from + "\\" + wideToUtf8(program)).c_str(),
                              utf8ToWide(programs + "\\" + wideToUtf8(program)).c_str(), FALSE));
        for (const std::string& library : libraries)
            EXPECT_TRUE(CopyFileW(utf8ToWide(from + "\\" + library).c_str(),
                                  utf8ToWide(programs + "\\" + library).c_str(), FALSE))
                << library;
        if (!plugIns.empty()) CreateDirectoryW(utf8ToWide(programs + "\\plug-ins").c_str(), nullptr);
        for (const std::string& plugIn : plugIns)
            EXPECT_TRUE(CopyFileW(utf8ToWide(from + "\\" + plugIn).c_str(),
                                  utf8ToWide(programs + "\\plug-ins\\" + plugIn).c_str(), FALSE))
                << plugIn;
        return programs;
    }

    // Starts the program of the folder with the command line.
    PROCESS_INFORMATION Start(const std::string& programs, const std::wstring& program, const std::wstring& line) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::wstring command = L"\"" + utf8ToWide(programs) + L"\\" + program + L"\" " + line;
        const std::wstring directory = utf8ToWide(programs);
        // The child's own test output is not this test's.
        startup.dwFlags = STARTF_USESTDHANDLES;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE nothing = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        startup.hStdOutput = startup.hStdError = nothing;
        EXPECT_TRUE(helioscribe::testing::startProcess(nullptr, command.data(), TRUE, 0, directory.c_str(), &startup,
                                                       &process));
        CloseHandle(nothing);
        return process;
    }

    // Waits for the child; one that is not over after three of its own
    // longest waits is ended.
    static DWORD Finish(const PROCESS_INFORMATION& process) {
        if (WaitForSingleObject(process.hProcess, 3 * programdriver::patience) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, kStuck);
            WaitForSingleObject(process.hProcess, 5000);
        }
        DWORD code = kStuck;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }

    // One run of the entry in a child with the libraries and arguments.
    // With plug-ins the driver probes them too.
    Outcome Run(const std::string& arguments, const std::vector<std::string>& libraries = kAll,
                bool userFolder = true, const std::vector<std::string>& plugIns = {}) {
        const std::string programs = Install(kProgram, libraries, plugIns);
        const std::string report = folder.file("report" + std::to_string(installs) + ".txt");
        ChildEnvironment env;
        env.set(kCase, arguments);
        env.set(kReport, report);
        env.set(kProbe, plugIns.empty() ? "" : "plugins");
        // A user folder exists, as APPDATA always does.
        if (userFolder) CreateDirectoryW(utf8ToWide(folder.file("user")).c_str(), nullptr);
        env.set(kUser, userFolder ? folder.file("user") : "-");
        // The test's own temporary folder, unless it names another: no
        // program of another test reads or removes what the child leaves.
        if (GetEnvironmentVariableA(kTemp, nullptr, 0) == 0) {
            CreateDirectoryW(utf8ToWide(folder.file("temp")).c_str(), nullptr);
            env.set(kTemp, folder.file("temp"));
        }
        const DWORD code = Finish(Start(programs, kProgram, L"--gtest_filter=ProgramChild.Run"));
        EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code)
                            << ": the child test failed or hung; its steps (ms):\n"
                            << helioscribe::testing::readFileBytes(report + ".steps");
        Outcome outcome;
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) outcome.lines.push_back(line);
        outcome.exitCode = DWORD(std::stoi(outcome.Value("exit").empty() ? "-99" : outcome.Value("exit")));
        return outcome;
    }

    TempFolder folder;
    int installs = 0;
};

TEST(StartupArguments, NoSseOnlyFirstAndExactlyElseFiles) {
    const struct {
        std::vector<const char*> argv;
        bool noSse;
        std::vector<std::string> files;
    } cases[] = {
        {{"helioscribe"}, false, {}},
        {{"helioscribe", "-nosse"}, true, {}},
        {{"helioscribe", "-nosse", "a.tif", "b.exr"}, true, {"a.tif", "b.exr"}},
        {{"helioscribe", "a.tif", "-nosse"}, false, {"a.tif", "-nosse"}},
        {{"helioscribe", "-NOSSE"}, false, {"-NOSSE"}},
        {{"helioscribe", "-nosse", "-nosse"}, true, {"-nosse"}},
    };
    for (const auto& c : cases) {
        const StartupArguments arguments = readStartupArguments(int(c.argv.size()), c.argv.data());
        EXPECT_EQ(arguments.noSse, c.noSse) << c.argv.size();
        EXPECT_EQ(arguments.files, c.files) << c.argv.size();
    }
}

TEST_F(Program, StartsShowsItsWindowAndSavesItsPlacementWhenClosed) {
    const Outcome run = Run("");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("title"), "Helioscribe 1.0");
    // Without filter plug-ins the Filter menu goes.
    EXPECT_EQ(run.Value("menu"), "5");
    EXPECT_EQ(run.Value("merged"), "1");
    EXPECT_TRUE(run.All("file").empty());
    EXPECT_TRUE(run.All("box").empty()) << run.Value("box");
    EXPECT_TRUE(run.Has("trace enter main"));
    EXPECT_TRUE(run.Has("trace leave main"));
    // What the frame saved is where it was.
    const std::string conf = ReadUserConf();
    std::istringstream normal(run.Value("normal"));
    int l, t, r, b;
    normal >> l >> t >> r >> b;
    EXPECT_NE(conf.find("mainframe.position=" + std::to_string(l) + ", " + std::to_string(t) + ", " +
                        std::to_string(r) + ", " + std::to_string(b)),
              std::string::npos)
        << conf;
    EXPECT_NE(conf.find("mainframe.show.state=normal"), std::string::npos) << conf;
}

// The rectangles of a report line "key left top right bottom".
RECT rectOf(const Outcome& run, const std::string& key) {
    std::istringstream in(run.Value(key));
    RECT r{};
    in >> r.left >> r.top >> r.right >> r.bottom;
    return r;
}

// A rectangle with room, within the other one.
bool onArea(const RECT& inner, const RECT& outer) {
    return programdriver::inside(inner, outer) && inner.left < inner.right && inner.top < inner.bottom;
}

// Whatever placement was stored, the window comes back on the work area of
// its monitor: restored there, or maximised as the system maximises it,
// the frame overhanging each edge by the same border and the client area
// (menu, bars, status bar) wholly on the work area.
TEST_F(Program, AStoredPlacementComesBackOnTheWorkArea) {
    const struct {
        const char* what;
        const char* state;
        const char* position;
    } cases[] = {
        {"maximised, restored rectangle as saved from a maximised frame", "maximized", "-8, -8, 1288, 1032"},
        {"maximised, restored rectangle larger than the screen", "maximized", "0, 0, 1608, 1208"},
        {"maximised, restored rectangle off the screen", "maximized", "3000, 2500, 3600, 2900"},
        {"normal, larger than the screen", "normal", "-20, -10, 5000, 4000"},
        {"normal, off the screen at the bottom right", "normal", "3000, 2500, 3600, 2900"},
        {"normal, on the screen: where it was", "normal", "40, 30, 640, 530"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteUserConf(std::string("mainframe.show.state=") + c.state + "\nmainframe.position=" + c.position + "\n");
        const Outcome run = Run("");
        ASSERT_EQ(run.exitCode, 0u);
        const RECT work = rectOf(run, "work"), frame = rectOf(run, "window"), client = rectOf(run, "client");
        const RECT normal = rectOf(run, "normal");
        ASSERT_LT(work.left, work.right);
        EXPECT_TRUE(onArea(normal, work)) << run.Value("normal") << " on " << run.Value("work");
        EXPECT_TRUE(onArea(client, work)) << run.Value("client") << " on " << run.Value("work");
        if (std::string(c.state) == "maximized") {
            EXPECT_EQ(run.Value("zoomed"), "1");
            const LONG border = work.left - frame.left;
            EXPECT_GE(border, 0) << run.Value("window");
            EXPECT_EQ(work.top - frame.top, border) << run.Value("window");
            EXPECT_EQ(frame.right - work.right, border) << run.Value("window");
            EXPECT_EQ(frame.bottom - work.bottom, border) << run.Value("window");
        } else {
            EXPECT_EQ(run.Value("zoomed"), "0");
            EXPECT_TRUE(onArea(frame, work)) << run.Value("window") << " on " << run.Value("work");
            if (std::string(c.position) == "40, 30, 640, 530") {
                EXPECT_EQ(run.Value("window"), "40 30 640 530");
            }
        }
    }
}

// The tool bar, the status bar and the task list come back shown or
// hidden as the user left them, and are saved again so when the program
// closes; before anything was saved (or with a value it does not know)
// the two bars show and the task list does not.
TEST_F(Program, ItsBarsAndTheTaskListComeBackAsTheUserLeftThem) {
    const struct {
        const char* saved;  // the user properties' lines
        const char* shown;  // tool bar, status bar, task list
    } cases[] = {
        {"", "1 1 0"},
        {"mainframe.toolbar.shown=0\nmainframe.statusbar.shown=0\nmainframe.tasklist.shown=1\n", "0 0 1"},
        {"mainframe.toolbar.shown=1\nmainframe.statusbar.shown=1\nmainframe.tasklist.shown=1\n", "1 1 1"},
        {"mainframe.toolbar.shown=no\nmainframe.statusbar.shown=\nmainframe.tasklist.shown=yes\n", "1 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        WriteUserConf(c.saved);
        const Outcome run = Run("");
        ASSERT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.Value("shown"), c.shown);
        std::istringstream shown(c.shown);
        std::string toolBar, statusBar, taskList;
        shown >> toolBar >> statusBar >> taskList;
        const std::string conf = ReadUserConf();
        EXPECT_NE(conf.find("mainframe.toolbar.shown=" + toolBar), std::string::npos) << conf;
        EXPECT_NE(conf.find("mainframe.statusbar.shown=" + statusBar), std::string::npos) << conf;
        EXPECT_NE(conf.find("mainframe.tasklist.shown=" + taskList), std::string::npos) << conf;
    }
}

TEST_F(Program, HasItsBarsAndShowsOneTaskInTheStatusBar) {
    const Outcome run = Run("");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("tools"), "24332 24333 0 24321 24320 0 32977 24353 0 32940 32941 32944 32942");
    EXPECT_EQ(run.Value("tools.style"), "flat 0x14E arrows");
    // At the frame's top left, shown, dockable everywhere but not sizable,
    // under its command id and title.
    EXPECT_EQ(run.Value("tools.at"), "0 0 1 12350 112 Toolbar");
    EXPECT_EQ(run.Value("status"), "0:Ready");
    // The client fills what the tool bar and the status bar leave, and
    // takes the status bar's strip when it is hidden.
    // The client also leaves the bottom dock area to the output pane, which
    // shows the loader's error: the plug-in folder holds no plug-ins.
    EXPECT_EQ(run.Value("output.docked"), "1");
    EXPECT_EQ(run.Value("layout"), "1 0 1");
    EXPECT_EQ(run.Value("layout.hidden"), "1 0 0");
    // Progress and text in place of "Ready", a cancel button only for a
    // task that can be cancelled; "Ready" again once the task is gone.
    EXPECT_EQ(run.Value("plain"), "1 32951:merging");
    EXPECT_EQ(run.Value("plain.range"), "0 10000 3750");
    EXPECT_EQ(run.Value("plain.done"), "0:Ready");
    EXPECT_EQ(run.Value("cancelable"), "1 32950 32951:merging");
    EXPECT_EQ(run.Value("cancelable.cancelled"), "1");
    EXPECT_EQ(run.Value("cancelable.done"), "0:Ready");
    EXPECT_TRUE(run.All("box").empty()) << run.Value("box");
}

// Tasks a worker makes through the SDK: the first alone in the status bar,
// a second one moves both into the task list, which goes again when one is
// left; text printed from the worker reaches the output pane; the status
// bar's cancel command cancels the first task, which shows so at once,
// while it runs on; an error box from a worker.
// The picture of the window with one task stays beside the tests
// ("helioscribe_one_task.bmp").
TEST_F(Program, TasksAndOutputFromAWorkerReachTheFrame) {
    ChildEnvironment env;
    env.set(kWork, executableDirectory() + "\\helioscribe_one_task.bmp");
    const Outcome run = Run("");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("work.one"), "1 32950 32951:first - 5000");
    EXPECT_EQ(run.Value("work.two"), "0:Ready 405 2");
    EXPECT_EQ(run.Value("work.back"), "1 32950 32951:first renamed - 5000");
    EXPECT_EQ(run.Value("work.output"), "from a worker\\r\\n");
    EXPECT_EQ(run.Value("work.cancelled"), "1");
    EXPECT_EQ(run.Value("work.cancelling"), "1 32950 32951:Cancelling: first renamed disabled");
    EXPECT_EQ(run.Value("work.done"), "0:Ready -");
    EXPECT_EQ(run.Value("work.cleared"), "0");
    EXPECT_EQ(run.All("box"), std::vector<std::string>{"Worker|went wrong"});
    EXPECT_EQ(run.Value("boxicon"), "Worker " + std::to_string(MB_ICONERROR));
}

TEST_F(Program, PlugInsFillTheMenusRunTheirCommandsAndFilesOpenFromTheCommandLineAndDrops) {
    // Three small images, two on the command line and one to drop.
    for (const char* name : {"first.pfm", "second.pfm", "third.pfm"}) folder.write(name, smallPfm());
    // The tool bar is also rebuilt after the plug-ins' buttons came.
    ChildEnvironment env;
    env.set("tyx.recreate.toolbar", "1");
    env.set(kDrop, folder.file("third.pfm"));
    env.set(kDropAgain, folder.file("first.pfm"));
    const Outcome run = Run("\"" + folder.file("first.pfm") + "\" \"" + folder.file("second.pfm") + "\"", kAll, true,
                            kTestPlugIns);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.All("box").empty()) << run.Value("box");
    const std::string bar = run.Value("menubar");
    EXPECT_EQ(bar.rfind("&File{New Series{From Files|From Folder}|-|O&pen...\tCtrl+O|", 0), 0u) << bar;
    EXPECT_TRUE(bar.find("|Tone-Mapping{Tone A|Tone B}|") != std::string::npos ||
                bar.find("|Tone-Mapping{Tone B|Tone A}|") != std::string::npos)
        << bar;
    EXPECT_NE(bar.find("|&Filter{Sharpen|Soften|Glow}|&View{"), std::string::npos) << bar;
    // The loader's error in the output pane; the good plug-ins still came.
    EXPECT_EQ(run.Value("output").rfind("plugin error : ", 0), 0u) << run.Value("output");

    const std::string sharpen = run.Value("sharpen");
    ASSERT_FALSE(sharpen.empty());
    const std::string soften = std::to_string(std::stoi(sharpen) + 3);  // after the two drop-down entries
    // Only the filter has a 24 x 24 picture: its button before Resize Image.
    EXPECT_EQ(run.Value("tools"), "24332 24333 0 24321 24320 0 " + sharpen + " 32977 24353 0 32940 32941 32944 32942");
    EXPECT_EQ(run.Value("sharpen.dropdown"), "1");
    EXPECT_EQ(run.All("accel"), (std::vector<std::string>{sharpen + " 11 T", soften + " 15 S"}));
    EXPECT_EQ(run.All("enabled"), (std::vector<std::string>{sharpen + " 1", soften + " 0"}));
    EXPECT_EQ(run.Value("status.soften"), "0:Soften");
    EXPECT_EQ(run.Value("tip"), "Sharpen");

    // The command-line images opened in order; the command ran on the
    // active one, traced; the drop-down listed the two entries and the
    // chosen one ran as a command.
    EXPECT_EQ(run.All("document"), (std::vector<std::string>{"first.pfm", "second.pfm"}));
    EXPECT_EQ(run.Value("active"), "second.pfm");
    EXPECT_TRUE(run.Has("log filter:Sharpen@doc"));
    EXPECT_TRUE(run.Has("trace command: " + sharpen + "  document: second.pfm"));
    EXPECT_EQ(run.Value("dropdown"), std::to_string(std::stoi(sharpen) + 1) + " " + std::to_string(std::stoi(sharpen) + 2));
    EXPECT_TRUE(run.Has("log filter:Sharpen Less@doc"));

    // The dropped image opened; the second drop before the first was
    // handled and the drop during File > Open were refused; the first
    // image dropped again came forward without a new document.
    EXPECT_EQ(run.Value("drop.registered"), "1");
    EXPECT_EQ(run.Value("drop.enter"), "1");
    EXPECT_EQ(run.Value("drop.again"), "0");
    EXPECT_EQ(run.Value("drop.opening"), "0");
    EXPECT_EQ(run.All("dropped"), (std::vector<std::string>{"first.pfm", "second.pfm", "third.pfm"}));
    EXPECT_EQ(run.Value("documents.after"), "3");
    EXPECT_EQ(run.Value("active.after"), "first.pfm");

    // Unloaded when the window went: the last loaded first.
    std::vector<std::string> inits, exits;
    for (const std::string& event : run.All("log")) {
        const size_t colon = event.find(':');
        if (colon == std::string::npos) continue;
        if (event.substr(colon + 1) == "init") inits.push_back(event.substr(0, colon));
        if (event.substr(colon + 1) == "exit") exits.insert(exits.begin(), event.substr(0, colon));
    }
    EXPECT_EQ(inits.size(), 4u);
    EXPECT_EQ(exits, inits);
}

TEST_F(Program, NoSseFirstTurnsBothOffAndQueuesTheRestInOrder) {
    const Outcome run = Run("-nosse first.tif -nosse");
    EXPECT_EQ(run.exitCode, 0u);
    for (const char* key : {"sse.support", "sse2.support", "helio.sse.support", "helio.sse2.support"})
        EXPECT_EQ(run.Value(key), "0") << key;
    EXPECT_EQ(run.All("file"), (std::vector<std::string>{"first.tif", "-nosse"}));
    // The image goes to the editor's handler (it does not exist: its load
    // fails on the action queue); the second "-nosse", no image name, is
    // said at once.
    const std::vector<std::string> boxes = run.All("box");
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Open|The file '-nosse' does not exist."), boxes.end())
        << run.Value("box");
}

// The start stores the open filters of the image formats: all formats
// first, then one line per format with its upper-case patterns; the 8-bit
// filter lists only the formats that write 8-bit RGB.
TEST_F(Program, StoresTheOpenFiltersOfItsImageFormatsAtStart) {
    const Outcome run = Run("");
    EXPECT_EQ(run.exitCode, 0u);
    auto linesOf = [](const std::string& value) {
        std::vector<std::string> lines;
        std::istringstream in(value);
        for (std::string line; std::getline(in, line, '|');) lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> all = linesOf(run.Value("read.all.filter"));
    const std::vector<std::string> eight = linesOf(run.Value("read.all.8.filter"));
    ASSERT_GE(all.size(), 3u) << run.Value("read.all.filter");
    ASSERT_GE(eight.size(), 2u) << run.Value("read.all.8.filter");
    EXPECT_LT(eight.size(), all.size()) << "a float-only format opens but is no 8-bit format";
    EXPECT_EQ(all[0].rfind("All_formats *.", 0), 0u) << all[0];
    std::string patterns;
    for (size_t i = 1; i < all.size(); ++i) {
        const std::string& line = all[i];
        SCOPED_TRACE(line);
        // "Name_(*.A;*.B) *.A;*.B": blanks of the name as '_', one blank
        // before the patterns, which the display text repeats.
        const size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos);
        EXPECT_EQ(line.find(' ', blank + 1), std::string::npos);
        const std::string list = line.substr(blank + 1);
        EXPECT_EQ(line.substr(0, blank).size() >= list.size() + 3 &&
                      line.compare(blank - list.size() - 1, list.size() + 1, list + ")") == 0,
                  true);
        EXPECT_EQ(list.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
        patterns += (patterns.empty() ? "" : ";") + list;
    }
    EXPECT_EQ(all[0], "All_formats " + patterns);
    EXPECT_NE(std::find(all.begin(), all.end(), "Tagged_Image_File_Format_(*.TIF;*.TIFF) *.TIF;*.TIFF"), all.end());
    EXPECT_NE(std::find(eight.begin(), eight.end(), "Tagged_Image_File_Format_(*.TIF;*.TIFF) *.TIF;*.TIFF"), eight.end());
    for (size_t i = 1; i < eight.size(); ++i)
        EXPECT_NE(std::find(all.begin(), all.end(), eight[i]), all.end()) << eight[i];
}

// A temporary folder too long for the system even by its short name: the
// picture on the command line opens all the same, and the start's one box
// names the folder and why. One whose short name fits is taken by that
// name, the run's own folder in it, without a box.
TEST_F(Program, ATemporaryFolderTooLongIsNamedOnceAndThePictureStillOpens) {
    std::string longNames = folder.path(), eightLetters = folder.path();
    while (longNames.size() <= MAX_PATH)
        CreateDirectoryW(utf8ToWide(longNames += "\\a folder name longer than eight letters").c_str(), nullptr);
    // Eight-letter names are their own short names: these alone are too long.
    while (eightLetters.size() <= folder.path().size() + MAX_PATH)
        CreateDirectoryW(utf8ToWide(eightLetters += "\\abcdefgh").c_str(), nullptr);
    folder.write("picture.pfm", smallPfm());
    const std::string tooLong = "Helioscribe|The temporary folder '" + eightLetters +
                                "' cannot be used: its path is too long, even in its short form.";
    const struct {
        const std::string& temp;
        std::vector<std::string> boxes;
    } cases[] = {
        {eightLetters, {tooLong}},
        {longNames, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temp);
        ChildEnvironment env;
        env.set(kTemp, c.temp);
        env.set(kDrive, "documents");
        const Outcome run = Run("\"" + folder.file("picture.pfm") + "\"");
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.All("document"), std::vector<std::string>{"picture.pfm"});
        // The box's text goes on with a line saying what to do.
        EXPECT_EQ(run.All("box"), c.boxes);
        if (!c.boxes.empty()) {
            EXPECT_TRUE(run.Has("Set TMP and TEMP to a folder with a shorter path."));
        } else {
            const std::string temp = run.Value("user.temp");
            EXPECT_LT(temp.size(), size_t(MAX_PATH)) << temp;
            EXPECT_NE(temp.find("\\~~helio~session~"), std::string::npos) << temp;
        }
    }
}

// The names of the temporary folder's entries.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(utf8ToWide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = wideToUtf8(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The run's own folder in the temporary folder, and its lock beside it,
// go at a normal quit, on an ordinary path as on one of 328 characters,
// which the run takes by its short name.
TEST_F(Program, ARunLeavesNoFolderOrLockInTheTemporaryFolderOfAnyPath) {
    const std::string name = "\\a folder name longer than eight letters";
    std::string longPath = folder.path();
    while (longPath.size() + name.size() + 2 < 328)
        CreateDirectoryW(utf8ToWide(longPath += name).c_str(), nullptr);
    longPath += "\\" + std::string(327 - longPath.size(), 'x');
    ASSERT_EQ(longPath.size(), 328u);
    ASSERT_TRUE(CreateDirectoryW(utf8ToWide(longPath).c_str(), nullptr));
    const std::string ordinary = folder.file("ordinary");
    CreateDirectoryW(utf8ToWide(ordinary).c_str(), nullptr);
    for (const std::string& temp : {ordinary, longPath}) {
        SCOPED_TRACE(temp);
        ChildEnvironment env;
        env.set(kTemp, temp);
        const Outcome run = Run("");
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_NE(run.Value("user.temp").find("\\~~helio~session~"), std::string::npos) << run.Value("user.temp");
        EXPECT_EQ(entriesOf(temp), std::vector<std::string>{});
    }
}

TEST_F(Program, WithoutTheCorePlugInShowsTheLoaderTextAndEndsWithOne) {
    const Outcome run = Run("", {"tyx220.dll", "hsimageio.dll", "hsres.dll"});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.Value("title").empty()) << "a main window showed";
    const std::string box = run.Value("box");
    EXPECT_EQ(box.rfind("Helioscribe|plugin error : no plug-in with name '", 0), 0u) << box;
    EXPECT_NE(box.find("hscore*"), std::string::npos) << box;
}

TEST_F(Program, WithoutTheResourceModuleReportsTheExceptionAndEndsWithMinusOne) {
    const Outcome run = Run("", {"tyx220.dll", "hscore.dll", "hsimageio.dll"});
    EXPECT_EQ(int(run.exitCode), -1);
    EXPECT_TRUE(run.Value("title").empty()) << "a main window showed";
    EXPECT_EQ(run.Value("box").rfind("Exception|", 0), 0u) << run.Value("box");
}

TEST_F(Program, WithoutAUserFolderWritesNoProperties) {
    const Outcome run = Run("", kAll, false);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("user.config"), "(unset)");
    EXPECT_EQ(GetFileAttributesW(utf8ToWide(folder.file("user")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Program, PlacesItsWindowWhereTheUserLeftIt) {
    const std::string screenWidth = std::to_string(GetSystemMetrics(SM_CXSCREEN));
    const std::string wide = "100 100 " + screenWidth + " 700";
    const struct {
        const char *state, *position;
        const char* normal;  // null: anywhere but the saved rectangle
        const char* zoomed;
    } cases[] = {
        {"normal", "-50, -20, 400, 300", "0 0 450 320", "0"},
        {"normal", "100, 100, 9000, 700", wide.c_str(), "0"},
        {"maximized", "10, 20, 800, 600", "10 20 800 600", "1"},
        {"maximized", "-1, -1, -1, -1", nullptr, "1"},  // restores to where it was made
        {"sideways", "10, 20, 800, 600", nullptr, "0"},  // unknown state: unmoved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.position);
        WriteUserConf(std::string("mainframe.show.state=") + c.state + "\nmainframe.position=" + c.position + "\n");
        const Outcome run = Run("");
        EXPECT_EQ(run.exitCode, 0u);
        if (c.normal) {
            EXPECT_EQ(run.Value("normal"), c.normal);
        } else {
            EXPECT_NE(run.Value("normal"), "10 20 800 600");
            EXPECT_NE(run.Value("normal"), "-1 -1 -1 -1");
        }
        EXPECT_EQ(run.Value("zoomed"), c.zoomed);
    }
}

TEST_F(Program, RunsTasksInItsPanesAndOpensTheHelpDialogs) {
    ChildEnvironment env;
    env.set(kDrive, "tasks");
    env.set(kPictures, executableDirectory());
    const Outcome run = Run("");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("tasks.shown"), "1");
    EXPECT_EQ(run.Value("tasks.rows"), "2");
    EXPECT_EQ(run.Value("pressed"), "1");
    EXPECT_EQ(run.Value("cancelled"), "1 0") << "the first task's button, that task only";
    EXPECT_EQ(run.Value("output.shown"), "1");
    EXPECT_EQ(run.Value("output"), "qorvex: reading 5 exposures|/qorvex: aligned|/qorvex: merged|/");
    EXPECT_EQ(run.All("dialog"), (std::vector<std::string>{"About Helioscribe", "License"}));
    EXPECT_NE(run.Value("about.width"), "");
    EXPECT_EQ(run.Value("license.text"), "Helioscribe|/\xC2\xA9 2026");
    EXPECT_EQ(run.Value("tasks.left"), "0");
    EXPECT_TRUE(run.All("box").empty()) << run.Value("box");
}

// Puts a file's bytes back (or removes the file) at the end of the scope.
class KeptFile {
public:
    explicit KeptFile(std::string path) : path_(std::move(path)) {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;
        std::stringstream bytes;
        bytes << in.rdbuf();
        bytes_ = bytes.str();
    }
    ~KeptFile() {
        if (bytes_)
            std::ofstream(path_, std::ios::binary) << *bytes_;
        else
            DeleteFileW(utf8ToWide(path_).c_str());
    }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

private:
    std::string path_;
    std::optional<std::string> bytes_;
};

// The real program, started and closed as a user does, with the filter
// plug-in; the picture of its main window, the filter's button on the tool
// bar, stays beside the tests ("helioscribe_main_window.bmp"). It
// keeps its properties in the user's own folder (Wine sets APPDATA for
// every process), whose file the test puts back afterwards.
TEST_F(Program, ShowsAnHdrPhotographInItsImageView) {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) GTEST_SKIP() << "HELIO_SAMPLES_DIR names no sample data";
    // A Unix path as Wine's Z: drive sees it.
    const std::string photo = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/courtyard.pfm";
    ChildEnvironment env;
    env.set(kViewPhoto, photo);
    env.set(kPictures, executableDirectory());
    const Outcome run = Run("");
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_NE(run.Value("view.fit"), "") << "no image window showed";
    struct Step {
        double zoom;
        int h, v;
        unsigned hPage, vPage;
        int hMax, vMax;
    };
    auto step = [&run](const char* key) {
        Step s{};
        std::istringstream(run.Value(key)) >> s.zoom >> s.h >> s.v >> s.hPage >> s.vPage >> s.hMax >> s.vMax;
        return s;
    };
    // Fitted into the room the frame offers, the whole picture at a step.
    const Step fit = step("view.fit");
    EXPECT_EQ(fit.zoom, std::stod(run.Value("view.expected")));
    EXPECT_EQ(fit.hMax, 0) << "no scroll bars at the fit";
    char percent[32];
    std::snprintf(percent, sizeof percent, "%g", ImageView::ZoomPercent(fit.zoom));
    EXPECT_EQ(run.Value("view.fit.title"), std::string("courtyard.pfm (") + percent + "%|RGB|32-Bit)");
    // One wheel step in, around the centre: both bars, centred.
    const Step wheel = step("view.wheel");
    EXPECT_EQ(wheel.zoom, ImageView::ZoomInStep(fit.zoom));
    EXPECT_EQ(wheel.hMax, int(1024 * wheel.zoom) * 10);
    EXPECT_GT(wheel.h, 0);
    EXPECT_LT(wheel.h, wheel.hMax - int(wheel.hPage));
    EXPECT_GT(wheel.v, 0);
    // Three lines right (one image pixel each) and a page down.
    const Step scrolled = step("view.scrolled");
    EXPECT_EQ(scrolled.h, wheel.h + 3 * ImageView::LineStep(wheel.zoom));
    EXPECT_EQ(scrolled.v, std::min(wheel.v + int(wheel.vPage), wheel.vMax - int(wheel.vPage)));
    // A smaller window at the same zoom keeps the positions.
    const Step resized = step("view.resized");
    EXPECT_EQ(resized.zoom, wheel.zoom);
    EXPECT_EQ(resized.h, scrolled.h);
    EXPECT_EQ(resized.v, scrolled.v);
    EXPECT_LT(resized.hPage, scrolled.hPage);
    // Every tile of the preview arrived from the driver's thread.
    EXPECT_EQ(run.Value("view.preview.begin"), "1");
    EXPECT_EQ(run.Value("view.preview.tiles"), std::to_string(16 * 8));
    EXPECT_TRUE(run.All("box").empty()) << run.Value("box");
}

// A DWAB-compressed OpenEXR photograph opens as File > Open opens it; its
// picture is kept beside the tests in "exr\\image_view_editor_fitted.bmp".
TEST_F(Program, OpensTheSampleOpenExrPhotograph) {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) GTEST_SKIP() << "HELIO_SAMPLES_DIR names no sample data";
    const std::string photo = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/courtyard.exr";
    const std::string pictures = executableDirectory() + "\\exr";
    CreateDirectoryW(utf8ToWide(pictures).c_str(), nullptr);
    ChildEnvironment env;
    env.set(kViewPhoto, photo);
    env.set(kPictures, pictures);
    const Outcome run = Run("");
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_NE(run.Value("view.fit"), "") << "no image window showed";
    double zoom = 0.0;
    std::istringstream(run.Value("view.fit")) >> zoom;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%g", ImageView::ZoomPercent(zoom));
    EXPECT_EQ(run.Value("view.fit.title"), std::string("courtyard.exr (") + percent + "%|RGB|32-Bit)");
    EXPECT_TRUE(run.All("box").empty()) << run.Value("box");
}

TEST_F(Program, TheProgramStartsClosesAndComesBackWhereItWas) {
    const std::string programs = Install(L"helioscribe.exe", kAll, {"plugin_filter.dll"});
    const std::string conf = environment("APPDATA") + "\\Helioscribe\\user.conf";
    KeptFile kept(conf);
    DeleteFileW(utf8ToWide(conf).c_str());
    auto readConf = [&conf] {
        std::ifstream in(conf);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    std::string saved;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const PROCESS_INFORMATION process = Start(programs, L"helioscribe.exe", L"");
        EXPECT_EQ(WaitForInputIdle(process.hProcess, programdriver::patience), 0u);
        HWND window = nullptr;
        for (int waited = 0; !window && waited < programdriver::patience; waited += 50)
            if (!(window = shownWindow(process.dwProcessId))) Sleep(50);
        ASSERT_NE(window, nullptr);
        RECT area{};
        GetWindowRect(window, &area);
        if (round == 0) {
            POINT origin{0, 0};
            ClientToScreen(window, &origin);
            RECT client{};
            GetClientRect(window, &client);
            OffsetRect(&client, origin.x, origin.y);
            HWND tools = nullptr;
            EnumChildWindows(
                window,
                [](HWND child, LPARAM found) -> BOOL {
                    wchar_t name[32] = {};
                    GetClassNameW(child, name, 32);
                    if (wcscmp(name, L"ToolbarWindow32") != 0) return TRUE;
                    *reinterpret_cast<HWND*>(found) = child;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&tools));
            HWND status = FindWindowExW(window, nullptr, L"TYX:StatusBar", nullptr);
            EXPECT_TRUE(tools && status);
            // The plug-ins load after the window shows; the filter's tool-bar
            // button comes with them.
            auto buttons = [tools] {
                DWORD_PTR count = 0;
                SendMessageTimeoutW(tools, TB_BUTTONCOUNT, 0, 0, SMTO_BLOCK, programdriver::patience, &count);
                return int(count);
            };
            if (tools) waitFor([&] { return buttons() == 14; });
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
            // The menu bar's light face below the caption; the main view
            // filling the rest in the workspace colour. What the program
            // painted reaches the screen a moment after it painted it.
            const POINT menuBar{area.left + (area.right - area.left) / 2,
                                area.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2 + 4};
            const POINT workspace{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
            std::optional<tyx::testing::ScreenShot> shot;
            waitFor([&] {
                shot.emplace(area);
                return shot->Pixel(menuBar) == GetSysColor(COLOR_MENU) &&
                       shot->Pixel(workspace) == GetSysColor(COLOR_APPWORKSPACE);
            });
            shot->Save(executableDirectory() + "\\helioscribe_main_window.bmp");
            EXPECT_EQ(shot->Pixel(menuBar), GetSysColor(COLOR_MENU));
            EXPECT_EQ(shot->Pixel(workspace), GetSysColor(COLOR_APPWORKSPACE));
            // The tool bar across the top of the client area and the status
            // bar across its bottom, both in the button face beyond their
            // items; the Open button at the left shows its picture.
            // (No ASSERT here: the window must still be closed below.)
            if (tools && status) {
                RECT toolRect{}, statusRect{}, toolStrip{};
                GetWindowRect(tools, &toolRect);
                GetWindowRect(frameChildHolding(window, tools), &toolStrip);
                GetWindowRect(status, &statusRect);
                EXPECT_EQ(toolStrip.top, client.top);
                EXPECT_EQ(statusRect.bottom, client.bottom);
                const COLORREF face = GetSysColor(COLOR_BTNFACE);
                EXPECT_EQ(shot->Pixel(POINT{client.right - 40, (toolRect.top + toolRect.bottom) / 2}), face);
                EXPECT_EQ(shot->Pixel(POINT{(client.left + client.right) / 2, (statusRect.top + statusRect.bottom) / 2}),
                          face);
                // The first button is about as wide as the bar is high.
                EXPECT_EQ(buttons(), 14);  // the filter's among them
                const LONG side = toolRect.bottom - toolRect.top;
                EXPECT_GT(side, 8);
                const RECT open{toolRect.left + 4, toolRect.top + 4, toolRect.left + side - 4, toolRect.bottom - 4};
                EXPECT_LT(shot->Count(open, face), (open.right - open.left) * (open.bottom - open.top) * 9 / 10);
            }
        } else {
            WINDOWPLACEMENT placement{};
            placement.length = sizeof placement;
            GetWindowPlacement(window, &placement);
            const RECT& r = placement.rcNormalPosition;
            EXPECT_NE(saved.find("mainframe.position=" + std::to_string(r.left) + ", " + std::to_string(r.top) +
                                 ", " + std::to_string(r.right) + ", " + std::to_string(r.bottom)),
                      std::string::npos)
                << saved;
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        const DWORD code = Finish(process);
        EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
        saved = readConf();
        EXPECT_NE(saved.find("mainframe.position="), std::string::npos) << saved;
        EXPECT_NE(saved.find("mainframe.show.state=normal"), std::string::npos) << saved;
    }
}

} // namespace
