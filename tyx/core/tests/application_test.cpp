// The application: idle counts, nested loops and WM_QUIT, draining after
// the loop, thread messages, the delete-later list, the wait cursor, one
// application per process, a missing main window, the resource file's
// factories and the version texts.

#include "ApplicationFixture.h"
#include "RbWriter.h"
#include "TraceFixture.h"

#include "tyx/Links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::Watchdog;

namespace {

void postToThread(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
}

TEST_F(ApplicationTest, IdleCountsRestartAfterABurst) {
    Watchdog watchdog;
    std::vector<long> counts;
    app().onIdle = [&](long count) {
        counts.push_back(count);
        if (counts.size() == 3)
            postToThread(WM_APP + 1);  // a burst: the next pass starts again at 0
        if (counts.size() == 5)
            PostQuitMessage(3);
        return true;
    };
    EXPECT_EQ(app().MessageLoop(), 3u);
    EXPECT_EQ(counts, (std::vector<long>{0, 1, 2, 0, 1}));
}

TEST_F(ApplicationTest, KeyDownFetchedByTheWaitRestartsTheCount) {
    Watchdog watchdog;
    Window window(nullptr, "keys", WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50);
    window.Create();
    std::vector<long> counts;
    app().onIdle = [&](long count) {
        counts.push_back(count);
        if (counts.size() == 1)
            PostMessageW(window.GetHandle(), WM_NULL, 0, 0);
        else if (counts.size() == 2)
            PostMessageW(window.GetHandle(), WM_KEYDOWN, 'A', 0);
        else
            PostQuitMessage(0);
        return false;  // wait for the message
    };
    EXPECT_EQ(app().MessageLoop(), 0u);
    EXPECT_EQ(counts, (std::vector<long>{0, 1, 0}));
}

TEST_F(ApplicationTest, NestedPumpPostsQuitAgain) {
    Watchdog watchdog;
    bool nested = false;
    app().onIdle = [&](long) {
        PostQuitMessage(7);
        nested = app().PumpMessages();
        return false;  // the outer loop finds the quit posted again
    };
    EXPECT_EQ(app().MessageLoop(), 7u);
    EXPECT_TRUE(nested);
}

// A window that binds the message the application binds too, and counts
// its deletion.
class AppMessageWindow : public Window {
    TYX_DISPATCH_CLASS(AppMessageWindow)
public:
    explicit AppMessageWindow(int* deleted)
        : Window(nullptr, "app message", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10), deleted(deleted) {}
    ~AppMessageWindow() override { ++*deleted; }
    void OnAppMessage(WPARAM, LPARAM) { ++seen; }
    int* deleted;
    int seen = 0;
};

TYX_DISPATCH_TOKEN(AppMessageWindow)

void AppMessageWindow::RegisterEvents() {
    static LinkParam<AppMessageWindow> appMessage(&AppMessageWindow::OnAppMessage);
    AddLink(WM_APP + 1, &appMessage);
    Window::RegisterEvents();
}

void* AppMessageWindow::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : Window::CastTo(token);
}

TEST_F(ApplicationTest, ThreadMessagesReachOnlyTheApplicationsTable) {
    std::vector<LPARAM> seen;
    app().onAppMessage = [&](WPARAM wParam, LPARAM lParam) {
        seen.push_back(LPARAM(wParam));
        seen.push_back(lParam);
    };
    int deleted = 0;
    AppMessageWindow window(&deleted);
    window.Create();
    app().DeleteLater(new AppMessageWindow(&deleted));
    app().SetPendingFailure("parked");

    // A thread message: the application's binding only, and neither the
    // delete-later list nor the parked failure is touched.
    postToThread(WM_APP + 1, 11, 12);
    EXPECT_TRUE(app().PumpMessages());
    EXPECT_EQ(seen, (std::vector<LPARAM>{11, 12}));
    EXPECT_EQ(window.seen, 0);
    EXPECT_EQ(deleted, 0);

    // A window message: the window's binding, then both steps after it.
    PostMessageW(window.GetHandle(), WM_APP + 1, 0, 0);
    try {
        app().PumpMessages();
        ADD_FAILURE() << "the parked failure was not raised";
    } catch (const XBase& failure) {
        EXPECT_STREQ(failure.Text(), "parked");
    }
    EXPECT_EQ(window.seen, 1);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(deleted, 1);
}

TEST_F(ApplicationTest, AfterDispatchDeletesRaisesAndIdlesOnlyOnAnEmptyQueue) {
    std::vector<long> counts;
    app().onIdle = [&](long count) {
        counts.push_back(count);
        return false;
    };
    int deleted = 0;
    app().DeleteLater(new AppMessageWindow(&deleted));
    app().AfterDispatch();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(counts, std::vector<long>{0});

    postToThread(WM_APP + 1);  // something queued: no idle pass
    app().AfterDispatch();
    EXPECT_EQ(counts.size(), 1u);
    Drain();

    app().SetPendingFailure("parked");
    EXPECT_THROW(app().AfterDispatch(), XBase);
    EXPECT_EQ(counts.size(), 1u);
}

TEST_F(ApplicationTest, ExitCommandEndsRun) {
    Watchdog watchdog;
    app().createMainWindow = [] {
        app().SetMainWindow(new Window(nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100));
    };
    app().onIdle = [&](long count) {
        // The exit command destroys the main window, which ends the loop.
        if (count == 0)
            PostMessageW(app().GetMainWindow()->GetHandle(), WM_COMMAND, 24310, 0);
        return false;
    };
    EXPECT_EQ(app().Run(), 0);
    EXPECT_EQ(app().GetMainWindow()->GetHandle(), nullptr);
    EXPECT_FALSE(app().IsRunning());
}

TEST_F(ApplicationTest, DrainingStopsAtTheFirstPaint) {
    Window painted(nullptr, "painted", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 100, 100);
    painted.Create();
    app().SetMainWindow(&painted);  // already there: Run shows nothing
    UpdateWindow(painted.GetHandle());
    UINT_PTR timer = SetTimer(nullptr, 0, 1, nullptr);
    Sleep(20);
    postToThread(WM_QUIT, 5);
    postToThread(WM_APP + 1);
    InvalidateRect(painted.GetHandle(), nullptr, TRUE);
    EXPECT_EQ(app().Run(), 5);
    app().SetMainWindow(nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP + 1, WM_APP + 1, PM_REMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // behind the paint
    KillTimer(nullptr, timer);
}

TEST_F(ApplicationTest, DeleteLaterAndForget) {
    int deleted = 0;
    struct Counted : Window {
        Counted(Window* parent, int* deleted) : Window(parent, "counted", WS_CHILD, 0, 0, 0, 1, 1), deleted(deleted) {}
        ~Counted() override { ++*deleted; }
        int* deleted;
    };
    Window parent(nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10);
    auto* later = new Counted(&parent, &deleted);
    auto* forgotten = new Counted(nullptr, &deleted);
    app().DeleteLater(later);
    app().DeleteLater(forgotten);
    EXPECT_EQ(parent.FirstChild(), nullptr);  // it left its parent
    delete forgotten;                         // its owner was quicker
    EXPECT_EQ(deleted, 1);
    app().DeletePendingWindows();
    EXPECT_EQ(deleted, 2);
    app().ForgetWindow(nullptr);
}

// Closes itself (so it is handed to the delete-later list) and pumps the
// queue inside the same handler, as modal loops and long operations do.
class PumpingCloser : public Window {
    TYX_DISPATCH_CLASS(PumpingCloser)
public:
    PumpingCloser(bool* deleted, bool* aliveAfterPump, HWND busy)
        : Window(nullptr, "pumping", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10), deleted(deleted),
          aliveAfterPump(aliveAfterPump), busy(busy) {}
    ~PumpingCloser() override { *deleted = true; }
    void OnCloseAndPump() {
        // Only locals after the pump: with the fault the object is gone.
        bool* gone = deleted;
        bool* alive = aliveAfterPump;
        Application* application = GetApplication();
        OnClose();
        PostMessageW(busy, WM_NULL, 0, 0);
        application->PumpMessages();
        *alive = !*gone;
    }
    bool* deleted;
    bool* aliveAfterPump;
    HWND busy;
};

TYX_DISPATCH_TOKEN(PumpingCloser)

void PumpingCloser::RegisterEvents() {
    static LinkVoid<PumpingCloser> close(&PumpingCloser::OnCloseAndPump);
    AddLink(WM_CLOSE, &close);
    Window::RegisterEvents();
}

void* PumpingCloser::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, ANestedPumpNeverDeletesAWindowWhoseHandlerRuns) {
    Window busy(nullptr, "busy", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10);
    ASSERT_TRUE(busy.Create());
    bool deleted = false;
    bool aliveAfterPump = false;
    auto* closer = new PumpingCloser(&deleted, &aliveAfterPump, busy.GetHandle());
    ASSERT_TRUE(closer->Create());
    PostMessageW(closer->GetHandle(), WM_CLOSE, 0, 0);
    app().PumpMessages();
    EXPECT_TRUE(aliveAfterPump);
    EXPECT_TRUE(deleted);  // once the outermost dispatch returned
}

TEST_F(ApplicationTest, NestedWaitCursorsRestoreAtTheOutermostEnd) {
    HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    SetCursor(arrow);
    app().EndWaitCursor();  // without a begin: nothing
    EXPECT_FALSE(app().IsWaitCursor());
    app().BeginWaitCursor();
    app().BeginWaitCursor();
    app().EndWaitCursor();
    EXPECT_TRUE(app().IsWaitCursor());
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    app().EndWaitCursor();
    EXPECT_FALSE(app().IsWaitCursor());
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(ApplicationTest, OnlyOneApplication) {
    Application* slot = nullptr;
    try {
        Application second("second", GetModuleHandleW(nullptr), "", SW_SHOW, &slot);
        ADD_FAILURE() << "a second application";
    } catch (const XTyx& exception) {
        EXPECT_STREQ(exception.Text(), "cannot start application twice in same\n program scope!");
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(currentApplication(), &app());
}

TEST_F(ApplicationTest, MissingMainWindowIsReportedAndEndsRun) {
    Watchdog watchdog;
    app().createMainWindow = [] {};
    int result = 0;
    std::vector<std::string> traces = tyx::testing::tracesOf([&] { result = app().Run(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(traces, std::vector<std::string>{"Application : error : the main window is invalid\n"});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Invalid main window.");
}

} // namespace

namespace {

TEST(ApplicationPaths, ResourceFileTakesTheExtensionOfTheLastComponent) {
    struct Case {
        const char* path;
        const char* resourceFile;
    };
    for (const Case& c : {Case{"C:\\tools\\prog.exe", "C:\\tools\\prog.rb"},
                          Case{"C:\\tools.d\\prog", "C:\\tools.d\\prog.rb"},
                          Case{"C:\\tools\\.prog", "C:\\tools\\.prog.rb"},
                          Case{"prog", "prog.rb"},
                          Case{"a.b.exe", "a.b.rb"}})
        EXPECT_STREQ(Application::ResourceFilePath(c.path).CStr(), c.resourceFile) << c.path;
}

// A factory that makes nothing and counts its deletion.
class NamedFactory : public ResourceFactory {
public:
    NamedFactory(const char* name, int* deleted) : name(name), deleted(deleted) {}
    ~NamedFactory() override { ++*deleted; }
    void* Create(const ResourceSource&, ResourceTemplate*, void*) const override { return nullptr; }
    const char* GetTypeName() const override { return name; }
    const char* name;
    int* deleted;
};

// One test for the whole life of the program's resource file: the
// application keeps the first file it loaded.
TEST_F(ApplicationTest, ResourceFactoriesWaitForTheResourceFile) {
    std::string path = Application::ResourceFilePath(app().GetPath().CStr()).CStr();
    std::wstring widePath = utf8ToWide(path.c_str());
    DeleteFileW(widePath.c_str());  // left by a run that did not end
    int deleted = 0;
    std::vector<std::string> traces = tyx::testing::tracesOf([&] {
        EXPECT_FALSE(app().AddResourceFactory(new NamedFactory("Probe", &deleted)));
        EXPECT_FALSE(app().RemoveResourceFactory("Probe"));
        app().LoadResourceFile();
    });
    EXPECT_EQ(deleted, 1);  // taken, and not kept
    EXPECT_EQ(traces, (std::vector<std::string>{"Application : warning : can't register resource factory Probe\n",
                                                "Application : warning : resource factory Probe is notregistered\n",
                                                "TyxFileResource : warning : can't open file " + path + "\n",
                                                "Application : error : can't load resource file \"" + path + "\""}));

    {
        std::ofstream file(std::filesystem::path(widePath), std::ios::binary);
        file << tyx::testing::RbWriter(false).Type(50, "Probe", 0, {{kKindLong, "value"}}).Bytes();
    }
    app().LoadResourceFile();
    EXPECT_TRUE(app().AddResourceFactory(new NamedFactory("Probe", &deleted)));
    EXPECT_FALSE(app().AddResourceFactory(new NamedFactory("Probe", &deleted)));  // one per type name
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(app().RemoveResourceFactory("Probe"));
    EXPECT_EQ(deleted, 3);
    EXPECT_FALSE(app().RemoveResourceFactory("Probe"));
    // The application holds the file open; the test environment deletes it.
}

TEST(ApplicationTexts, VersionsHaveTheirForm) {
    // Wine reports its own version: only the form is fixed.
    std::string version = Application::GetOsVersionString().CStr();
    EXPECT_TRUE(std::regex_match(version, std::regex("(Win32s on Windows 3\\.1|Win32 on Windows 95|Windows NT|"
                                                     "Windows NT Beta) [0-9]+\\.[0-9]+ .*")))
        << version;
    EXPECT_TRUE(std::regex_match(std::string(Application::GetFrameworkVersion().CStr()), std::regex(".+ 1\\.0")));
}

// A window that counts the relayed message it receives.
class RelayTarget : public Window {
public:
    RelayTarget() : Window(nullptr, "relay", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == 0x7FFE)
            ++relayed;
        return Window::WindowProc(message, wParam, lParam);
    }
    int relayed = 0;
};

TEST_F(ApplicationTest, RelayNeverSendsToItself) {
    RelayTarget first;
    RelayTarget second;
    first.Create();
    second.Create();
    first.SendMessage(0x7FFE, reinterpret_cast<WPARAM>(second.GetHandle()), 0);
    EXPECT_EQ(first.relayed, 1);
    EXPECT_EQ(second.relayed, 1);
    first.SendMessage(0x7FFE, reinterpret_cast<WPARAM>(first.GetHandle()), 0);  // once, not for ever
    EXPECT_EQ(first.relayed, 2);
    first.SendMessage(0x7FFE, reinterpret_cast<WPARAM>(GetDesktopWindow()), 0);  // not ours
    EXPECT_EQ(first.relayed, 3);
}

} // namespace
