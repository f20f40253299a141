// The main frame at work on its own commands: status texts from the menu,
// tool tips, Undo and Redo grey under their plain texts, the View toggles
// with their checks, the Help commands through their seams, and a second
// tool-bar command dropped while the first one waits in a modal dialog.

#include "app/AppFrame.h"

#include "app/AppServices.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "views/HelioscribeStatusBar.h"
#include "views/HelioscribeView.h"

#include "ApplicationFixture.h"

#include "helioscribe/system/AllocatorServices.h"
#include "hssdk/Allocator.h"
#include "hssdk/App.h"
#include "tyx/DockToolBar.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the frame says about one command.
class Enabler : public tyx::CommandEnabler {
public:
    explicit Enabler(UINT id) : CommandEnabler(id, nullptr) {}
    void Enable(bool on) override {
        CommandEnabler::Enable(on);
        enabled = on ? 1 : 0;
    }
    void SetText(const char* t) override {
        CommandEnabler::SetText(t);
        text = t ? t : "";
    }
    void SetCheck(int c) override {
        CommandEnabler::SetCheck(c);
        check = c;
    }
    int enabled = -1;
    int check = -1;
    std::string text;
};

struct Seen {
    std::vector<std::string> calls;
};
Seen* seen = nullptr;

class AppFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousModule = currentModule();
        setCurrentModule(tyx::testing::testApplication());
        seen = &record;
        saved = AppFrame::HelpSeams();
        AppFrame::Seams& seams = AppFrame::HelpSeams();
        seams.about = [](HWND) { seen->calls.push_back("about"); };
        seams.text = [](HWND, const std::string& caption, const std::string& file) {
            seen->calls.push_back("text " + caption + " " + file);
        };
        seams.shell = [](HWND, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                         const wchar_t* folder, int show) {
            seen->calls.push_back("shell " + narrow(operation) + " " + narrow(file) + " " +
                                  (parameters || folder ? "args" : "-") + " " + std::to_string(show));
        };
        view = new HelioscribeView(nullptr, nullptr);
        frame = new AppFrame("Helioscribe", view, WS_OVERLAPPEDWINDOW, 0, 0, 0, 700, 500);
        ASSERT_TRUE(frame->Create());
        own = frame->tyx::Window::GetHandle();
        ShowWindow(own, SW_SHOWNA);
        // The task pane's place arrives posted.
        MSG msg;
        while (PeekMessageW(&msg, own, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    void TearDown() override {
        if (frame) frame->DestroyAndDelete();
        AppFrame::HelpSeams() = saved;
        setCurrentModule(previousModule);
        seen = nullptr;
    }

    static std::string narrow(const wchar_t* text) {
        std::string out;
        for (; text && *text; ++text) out += char(*text);
        return text ? out : "(null)";
    }
    std::string StatusText() const {
        wchar_t text[200]{};
        GetWindowTextW(frame->GetStatusBar()->tyx::Window::GetHandle(), text, 200);
        return narrow(text);
    }
    std::string Load(unsigned id) const { return currentModule()->LoadString(id).CStr(); }
    void Command(UINT id, HWND control = nullptr) {
        SendMessageW(own, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(control));
    }

    tyx::Module* previousModule = nullptr;
    AppFrame::Seams saved;
    Seen record;
    HelioscribeView* view = nullptr;
    AppFrame* frame = nullptr;
    HWND own = nullptr;
};

// Menu items show their status text up to the newline; separators and
// pop-ups leave it; a closed menu shows the idle text.
TEST_F(AppFrameTest, MenuSelectionSetsTheStatusText) {
    const struct {
        UINT id, flags;
        const char* expected;
    } cases[] = {
        {CMD_FILE_OPEN, MF_STRING, "Open document"},
        {0, MF_STRING, "Open document"},
        {CMD_APP_ABOUT, MF_POPUP, "Open document"},
        {CMD_APP_ABOUT, MF_SEPARATOR, "Open document"},
        {CMD_APP_ABOUT, MF_MENUBREAK, "Open document"},
        {CMD_HELP_LICENSE, MF_STRING | MF_HILITE, "Show the license"},
        {0, 0xFFFF, nullptr},
    };
    for (const auto& c : cases) {
        SendMessageW(own, WM_MENUSELECT, MAKEWPARAM(c.id, c.flags), 0);
        EXPECT_EQ(StatusText(), c.expected ? c.expected : AppFrame::StatusTextPart(Load(32900)))
            << c.id << " " << c.flags;
    }
    EXPECT_EQ(AppFrame::MenuSelectStatusId(5, 0xFFFF), 32900u);
    EXPECT_EQ(AppFrame::ToolTipPart("plain"), "plain");
}

TEST_F(AppFrameTest, ToolTipsTakeThePartAfterTheNewline) {
    const struct {
        UINT id;
        std::wstring expected;
    } cases[] = {
        {CMD_FILE_OPEN, L"Open"},
        {CMD_HELP_UPDATES, L"https://helioscribe.example/updates"},  // no newline: all of it
        {CMD_EDIT_UNDO, L"&Undo: \tCtrl+Z"},                          // no document: no state name
        {CMD_EDIT_REDO, L"&Redo: \tCtrl+Y"},
    };
    for (const auto& c : cases) {
        NMTTDISPINFOW info{};
        info.hdr.hwndFrom = own;
        info.hdr.idFrom = c.id;
        info.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(own, WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&info));
        ASSERT_NE(info.lpszText, nullptr) << c.id;
        EXPECT_EQ(std::wstring(info.lpszText), c.expected) << c.id;
    }
}

TEST_F(AppFrameTest, UndoAndRedoAreGreyUnderTheirPlainTexts) {
    for (UINT id : {UINT(CMD_EDIT_UNDO), UINT(CMD_EDIT_REDO)}) {
        Enabler enabler(id);
        frame->EnableCommand(&enabler);
        EXPECT_EQ(enabler.enabled, 0) << id;
        EXPECT_EQ(enabler.text, id == CMD_EDIT_UNDO ? "&Undo\tCtrl+Z" : "&Redo\tCtrl+Y");
    }
    for (UINT id : {UINT(CMD_APP_EXIT), UINT(CMD_FILE_OPEN), UINT(CMD_HELP_LICENSE), 32951u}) {
        Enabler enabler(id);
        frame->EnableCommand(&enabler);
        EXPECT_EQ(enabler.enabled, 1) << id;
    }
}

// Each View toggle flips its bar or pane and its check with it.
TEST_F(AppFrameTest, ViewCommandsToggleTheirBarsWithChecks) {
    ASSERT_NE(frame->GetTaskPane(), nullptr);
    const auto checked = [this](UINT id) {
        Enabler enabler(id);
        frame->EnableCommand(&enabler);
        EXPECT_EQ(enabler.enabled, 1) << id;
        return enabler.check;
    };
    for (UINT id : {UINT(CMD_VIEW_TOOLBAR), UINT(CMD_VIEW_STATUS_BAR), UINT(CMD_VIEW_TASK_LIST)}) {
        const int before = checked(id);
        Command(id);
        EXPECT_EQ(checked(id), 1 - before) << id;
        Command(id);
        EXPECT_EQ(checked(id), before) << id;
    }
    EXPECT_EQ(checked(CMD_VIEW_STATUS_BAR), 1);
    EXPECT_EQ(checked(CMD_VIEW_TASK_LIST), 0);
    // The client takes the status bar's strip while it is hidden.
    RECT area{}, client{};
    Command(CMD_VIEW_STATUS_BAR);
    GetClientRect(own, &area);
    GetWindowRect(view->tyx::Window::GetHandle(), &client);
    MapWindowPoints(nullptr, own, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(client.bottom, area.bottom);
}

// The task list floats at the frame's bottom left, 10 pixels in from the
// frame's left edge and 10 above its status bar.
TEST_F(AppFrameTest, TheTaskListFloatsAtTheFramesBottomLeft) {
    ASSERT_NE(frame->GetTaskPane(), nullptr);
    HWND container = GetAncestor(frame->GetTaskPane()->tyx::Window::GetHandle(), GA_ROOT);
    ASSERT_NE(container, own);
    RECT outer{}, box{}, status{};
    GetWindowRect(own, &outer);
    GetWindowRect(container, &box);
    GetWindowRect(frame->GetStatusBar()->tyx::Window::GetHandle(), &status);
    EXPECT_EQ(box.left, outer.left + 10);
    EXPECT_EQ(box.bottom, outer.bottom - (status.bottom - status.top) - 10);
}

TEST_F(AppFrameTest, HelpCommandsGoThroughTheirSeams) {
    const auto* savedApp = hssdk::appServices;
    const auto* savedAllocator = hssdk::allocatorServices;
    hssdk::appServices = &editorAppServices;
    hssdk::allocatorServices = reinterpret_cast<const hssdk::AllocatorServices*>(
        helioscribe::system::allocatorServiceTable);
    for (UINT id : {UINT(CMD_APP_ABOUT), UINT(CMD_HELP_LICENSE), UINT(CMD_HELP_CREDITS), UINT(CMD_HELP_UPDATES),
                    UINT(CMD_HELP_COMMUNITY)})
        Command(id);
    hssdk::appServices = savedApp;
    hssdk::allocatorServices = savedAllocator;
    // Without the licence folder property the files sit under "\".
    EXPECT_EQ(record.calls, (std::vector<std::string>{
                                "about", "text License \\license_en.txt", "text Credits \\credits_en.txt",
                                "shell open https://helioscribe.example/updates - 3",
                                "shell open https://helioscribe.example/forum - 1"}));
    EXPECT_EQ(AppFrame::HelpTextFile("C:\\lic", "", "de", "license"), "C:\\lic\\license_de.txt");
    EXPECT_EQ(AppFrame::HelpTextFile("C:\\lic", "en", "de", "credits"), "C:\\lic\\credits_en.txt");
    EXPECT_EQ(AppFrame::HelpTextFile(nullptr, "", nullptr, "license"), "\\license_.txt");
}

// While a command from the tool bar waits in a modal dialog, another click
// on the tool bar is dropped; menu commands and later clicks still run.
TEST_F(AppFrameTest, ASecondToolBarCommandIsDroppedWhileTheFirstWaits) {
    static HWND tools = nullptr;
    static HWND frameWindow = nullptr;
    tools = frame->GetToolBar()->tyx::Window::GetHandle();
    frameWindow = own;
    AppFrame::HelpSeams().about = [](HWND) {
        seen->calls.push_back("about");
        if (seen->calls.size() == 1) {
            SendMessageW(frameWindow, WM_COMMAND, MAKEWPARAM(CMD_APP_ABOUT, BN_CLICKED), reinterpret_cast<LPARAM>(tools));
            SendMessageW(frameWindow, WM_COMMAND, MAKEWPARAM(CMD_HELP_LICENSE, BN_CLICKED),
                         reinterpret_cast<LPARAM>(tools));
            SendMessageW(frameWindow, WM_COMMAND, MAKEWPARAM(CMD_HELP_CREDITS, 0), 0);
        }
    };
    Command(CMD_APP_ABOUT, tools);
    Command(CMD_APP_ABOUT, tools);
    EXPECT_EQ(record.calls, (std::vector<std::string>{"about", "text Credits \\credits_en.txt", "about"}));
}

} // namespace
