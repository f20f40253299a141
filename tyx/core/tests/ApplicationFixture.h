#pragma once
// The one Application of a window test program, made by a gtest environment
// before the first test and destroyed after the last. Its hooks are plain
// function members that a test sets and the fixture clears again. Every box
// goes to a recorder; a watchdog ends a loop that would otherwise wait for
// ever and marks the test failed.

#include "tyx/Application.h"
#include "tyx/DocManager.h"

#include "helioscribe/testing/TyxMessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tyx::testing {

class TestApplication : public Application {
    TYX_DISPATCH_CLASS(TestApplication)
public:
    TestApplication() : Application("WindowTests", GetModuleHandleW(nullptr), "", SW_SHOWNORMAL, &self) {}

    std::function<void()> createMainWindow;
    std::function<bool(long)> onIdle;
    std::function<DispatchResult(UINT, UINT)> onCommand;
    // Thread messages reach the application's table: WM_APP + 1 lands here.
    std::function<void(WPARAM, LPARAM)> onAppMessage;

    void CreateMainWindow() override {
        if (createMainWindow)
            createMainWindow();
        else
            Application::CreateMainWindow();
    }
    bool OnIdle(long count) override { return onIdle ? onIdle(count) : Application::OnIdle(count); }
    DispatchResult OnCommand(UINT id, UINT code) override {
        return onCommand ? onCommand(id, code) : Application::OnCommand(id, code);
    }
    void OnAppMessage(WPARAM wParam, LPARAM lParam) {
        if (onAppMessage)
            onAppMessage(wParam, lParam);
    }
    void Reset() {
        createMainWindow = nullptr;
        onIdle = nullptr;
        onCommand = nullptr;
        onAppMessage = nullptr;
    }

private:
    Application* self = nullptr;
};

inline TestApplication*& testApplication() {
    static TestApplication* application = nullptr;
    return application;
}

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testApplication() = new TestApplication; }
    // The application deletes its document manager; then there is no
    // current application, and there never can be another one. A resource
    // file a test wrote goes once the application let it go.
    void TearDown() override {
        struct Manager : DocManager {
            explicit Manager(bool* deleted) : deleted(deleted) {}
            ~Manager() override { *deleted = true; }
            bool* deleted;
        };
        bool managerDeleted = false;
        testApplication()->SetDocManager(new Manager(&managerDeleted));
        std::wstring resourceFile =
            utf8ToWide(Application::ResourceFilePath(testApplication()->GetPath().CStr()).CStr());
        delete testApplication();
        testApplication() = nullptr;
        DeleteFileW(resourceFile.c_str());
        EXPECT_TRUE(managerDeleted);
        EXPECT_EQ(currentApplication(), nullptr);
        Application* slot = nullptr;
        EXPECT_THROW(Application("again", GetModuleHandleW(nullptr), "", SW_SHOWNORMAL, &slot), XTyx);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(currentApplication(), nullptr);
    }
};

// Ends the thread's message loop after a time and records that it had to.
// The timer belongs to a message-only window of its own: the application's
// loop hands messages without a window to the application's table, where a
// thread timer's procedure would never run. The time only bounds a loop
// that hangs, so it is a generous one: on a machine whose processors are
// all busy a loop that ends can take many seconds.
class Watchdog {
public:
    explicit Watchdog(UINT milliseconds = 60000) {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Watchdog::Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"HelioTestWatchdog";
            return RegisterClassW(&windowClass);
        }();
        fired() = false;
        window_ = CreateWindowExW(0, MAKEINTATOM(atom), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window_, nullptr);
        SetTimer(window_, 1, milliseconds, nullptr);
    }
    ~Watchdog() {
        DestroyWindow(window_);
        EXPECT_FALSE(fired()) << "the message loop had to be stopped by the watchdog";
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static bool& fired() {
        static bool value = false;
        return value;
    }
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_TIMER)
            return DefWindowProcW(window, message, wParam, lParam);
        KillTimer(window, wParam);
        fired() = true;
        PostQuitMessage(99);
        return 0;
    }
    HWND window_;
};

// The framework string number of what run throws; -1 when it throws nothing.
inline int thrownCode(const std::function<void()>& run) {
    try {
        run();
    } catch (const XTyx& exception) {
        return exception.Code();
    }
    return -1;
}

// Every test starts with an empty queue, plain hooks and a box recorder.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        app().Reset();
        Drain();
    }
    void TearDown() override {
        app().Reset();
        delete app().SetMainWindow(nullptr);
        app().DeletePendingWindows();
        Drain();
    }
    static TestApplication& app() { return *testApplication(); }
    static void Drain() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    helioscribe::testing::TyxMessageBoxRecorder boxes;
};

} // namespace tyx::testing
