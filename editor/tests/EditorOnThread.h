#pragma once
// The editor program on a thread of its own for a whole test executable:
// a GoogleTest environment starts it with user and temporary folders of its
// own (helioscribe::testing::ProgramFolders), waits for its main window and
// its plug-ins, and closes it at the end (its exit code must be 0). Boxes
// are recorded and answered No; any box left in the record at the end
// fails the run, so a test that expects one takes it out.

#include "app/AppFrame.h"
#include "app/Program.h"

#include "ProgramDriver.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "tyx/MessageBox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace programdriver {

class EditorOnThread : public ::testing::Environment {
public:
    // readyName: a name the plug-ins publish, looked up until it is there.
    explicit EditorOnThread(std::string readyName) : readyName_(std::move(readyName)) {}

    void SetUp() override {
        folder_ = std::make_unique<helioscribe::testing::TempFolder>();
        folders_ = std::make_unique<helioscribe::testing::ProgramFolders>(*folder_);
        tyx::setMessageBoxFunction(&recordBox);
        program_ = std::thread([this] {
            exitCode_ = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
        });
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            if (!window) Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        // The plug-ins are loaded once the window shows; without them no
        // test has what it drives.
        ASSERT_TRUE(waitOnFrame(window, [this](AppFrame&) {
            return helioscribe::system::NamingService::instance()->lookup(readyName_.c_str()) != nullptr;
        })) << "the plug-ins did not publish '" << readyName_ << "' within a minute";
    }
    void TearDown() override {
        PostMessageW(window, WM_CLOSE, 0, 0);
        program_.join();
        EXPECT_EQ(exitCode_, 0);
        for (const std::string& box : takeBoxes()) ADD_FAILURE() << "box: " << box;
    }

    // The boxes shown so far ("caption|text"), taken out of the record.
    static std::vector<std::string> takeBoxes() {
        std::lock_guard<std::mutex> guard(boxLock());
        return std::move(boxes());
    }

    static inline HWND window = nullptr;

private:
    static std::mutex& boxLock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& boxes() {
        static std::vector<std::string> shown;
        return shown;
    }
    static int recordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
        std::lock_guard<std::mutex> guard(boxLock());
        boxes().push_back(helioscribe::system::wideToUtf8(caption ? caption : L"") + "|" +
                          helioscribe::system::wideToUtf8(text ? text : L""));
        return IDNO;
    }

    std::string readyName_;
    std::unique_ptr<helioscribe::testing::TempFolder> folder_;
    std::unique_ptr<helioscribe::testing::ProgramFolders> folders_;
    std::thread program_;
    int exitCode_ = -1;
};

} // namespace programdriver
