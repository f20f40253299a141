// The editor running with a plug-in that has windows: the program's entry
// runs in this process, in a folder holding the core, the image formats,
// the resource module and the test plug-in. A driver thread loads the
// plug-in on the GUI thread (through the main frame's callback message),
// has it open its form in a window of its own, posts mouse, key and close
// messages to them, runs its modal dialog (ended by an OK posted from the
// dialog's created handler) and reads the plug-in's event log. A picture
// of the plug-in's window is left beside the test.

#include "TestPlugIn.h"
#include "../../tests/ProgramDriver.h"

#include "app/AppFrameMessage.h"
#include "app/Program.h"

#include "helioscribe/system/MessageBox.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "hssdk/gui/WindowEvents.h"
#include "tyx/Window.h"
#include "../../../tyx/frames/tests/ScreenShot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

using helioscribe::testing::executableDirectory;

// Runs the function on the GUI thread, inside the main frame's callback
// message, as a worker's sendEvent does.
int recordSystemBox(const char*, const char*, unsigned) { return IDOK; }

TEST(PlugInWindowsInTheEditor, AFormAndAModalDialogDeliverTheirEvents) {
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
    helioscribe::system::setMessageBoxHandler(&recordSystemBox);

    std::unique_ptr<TestPlugIn> plugIn;
    std::string formLog, dialogLog, picture;
    intptr_t dialogResult = -1;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        HWND main = nullptr;
        for (int waited = 0; !main && waited < 60000; waited += 20) {
            main = helioscribe::testing::shownWindow(GetCurrentProcessId());
            if (!main) Sleep(20);
        }
        if (!main) helioscribe::testing::endStuckRun("the main window did not show");
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);

        using Log = const char* (*)();
        HWND form = nullptr, holder = nullptr;
        Log log = nullptr;
        onGuiThread(main, [&] {
            plugIn = std::make_unique<TestPlugIn>(executableDirectory());
            log = plugIn->Export<Log>("guiTestLog");
            void* handle = plugIn->Export<void* (*)()>("guiTestOpenForm")();
            form = handle ? static_cast<tyx::Window*>(handle)->GetHandle() : nullptr;
            holder = GetParent(form);
        });
        auto waitFor = [&](const char* entry) {
            programdriver::waitFor(
                [&] {
                    std::string seen;
                    onGuiThread(main, [&] { seen = log ? log() : ""; });
                    return seen.find(entry) != std::string::npos;
                },
                programdriver::patience, 20);
        };
        if (form) {
            RECT client{};
            GetClientRect(form, &client);
            POINT inside{20, 20};
            ClientToScreen(form, &inside);
            SetCursorPos(inside.x, inside.y);
            PostMessageW(form, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
            PostMessageW(form, WM_MOUSEMOVE, 0, MAKELPARAM(21, 20));
            PostMessageW(form, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(21, 20));
            waitFor("form:11:0/1");
            // Keys are sent, so that no translation adds characters.
            for (auto [message, key] : {std::pair<UINT, WPARAM>{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYDOWN, VK_F5}})
                SendMessageTimeoutW(form, message, key, 0, SMTO_BLOCK, 20000, &answer);
            waitFor("form:9:116/0");
            RECT area{};
            GetWindowRect(holder, &area);
            picture = executableDirectory() + "\\plugin_form.bmp";
            tyx::testing::ScreenShot(area).Save(picture);
            onGuiThread(main, [&] { formLog = log(); });

            onGuiThread(main, [&] { plugIn->Export<void (*)()>("guiTestClearLog")(); });
            PostMessageW(holder, WM_CLOSE, 0, 0);
            waitFor("~frame");
            onGuiThread(main, [&] {
                formLog += "| ";
                formLog += log();
                plugIn->Export<void (*)()>("guiTestClearLog")();
                dialogResult = plugIn->Export<intptr_t (*)(int32_t)>("guiTestRunDialog")(1);
                dialogLog = log();
            });
        }
        PostMessageW(main, WM_CLOSE, 0, 0);
        done = true;
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    plugIn.reset();

    EXPECT_EQ(exitCode, 0);
    // The form is created after its holder; the pointer enters before it
    // moves; a letter key arrives only as its character; closing the
    // holder ends both, the form first, each client deleted after its last
    // event. The real pointer shares the desktop with other programs, so
    // plain moves and the enters and leaves after the first are left out.
    std::string events;
    bool entered = false;
    for (size_t at = 0, next; at < formLog.size(); at = next + 1) {
        next = formLog.find(' ', at);
        if (next == std::string::npos) next = formLog.size();
        std::string entry = formLog.substr(at, next - at);
        const bool crossing = entry == "form:11:10/0" || entry == "form:11:11/0";
        if (entry.empty() || entry == "form:11:9/0" || (crossing && entered)) continue;
        entered = entered || crossing;
        events += entry + " ";
    }
    EXPECT_EQ(events, "frame:1 form:1 form:11:10/0 form:11:0/1 form:9:97/1 form:9:116/0 "
                      "| frame:2 frame:5 form:5 form:15 ~form frame:15 ~frame ");
    EXPECT_EQ(dialogResult, IDOK);
    EXPECT_EQ(dialogLog, "dialog:1 children icon dialog:8:0/1 dialog:8:0/1 dialog:5 dialog:15 ~dialog ");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(picture.empty());
}

} // namespace
