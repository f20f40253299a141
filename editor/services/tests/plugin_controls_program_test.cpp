// The editor running with a plug-in dialog that holds a control of every
// kind: a driver thread loads the plug-in on the GUI thread, has the main
// frame run the dialog (a posted callback, so the driver stays free), then
// moves the slider, picks a list entry, types into the numeric field,
// clicks a tab and a grid cell and types a value there, all by posted
// messages, reads the plug-in's log after each step, leaves a picture of
// the dialog and ends it with OK.

#include "TestPlugIn.h"
#include "../../tests/ProgramDriver.h"

#include "app/AppFrameMessage.h"
#include "app/Program.h"

#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "hssdk/gui/WindowEvents.h"
#include "tyx/Window.h"
#include "../../../tyx/frames/tests/ScreenShot.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using helioscribe::testing::executableDirectory;

using Log = const char* (*)();
using Run = intptr_t (*)();

TestPlugIn* plugIn = nullptr;

intptr_t runDialog(void*, uint64_t, intptr_t) { return plugIn->Export<Run>("controlTestRunDialog")(); }

int recordSystemBox(const char*, const char*, unsigned) { return IDOK; }

TEST(PlugInControlsInTheEditor, EveryControlKindReachesThePlugInsHandlers) {
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
    helioscribe::system::setMessageBoxHandler(&recordSystemBox);

    std::unique_ptr<TestPlugIn> loaded;
    std::string picture;
    std::string seen;
    wchar_t typed[16] = L"?";
    std::thread driver([&] {
        HWND main = nullptr;
        for (int waited = 0; !main && waited < 60000; waited += 20) {
            main = helioscribe::testing::shownWindow(GetCurrentProcessId());
            if (!main) Sleep(20);
        }
        if (!main) helioscribe::testing::endStuckRun("the main window did not show");
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);
        Log log = nullptr;
        onGuiThread(main, [&] {
            loaded = std::make_unique<TestPlugIn>(executableDirectory(), "control_test_plugin");
            plugIn = loaded.get();
            log = plugIn->Export<Log>("controlTestLog");
        });
        auto waitFor = [&](const char* entry) {
            return programdriver::waitFor(
                [&] {
                    onGuiThread(main, [&] { seen = log ? log() : ""; });
                    return seen.find(entry) != std::string::npos;
                },
                programdriver::patience, 20);
        };
        auto* record = static_cast<hssdk::WindowCallbackRecord*>(std::malloc(sizeof(hssdk::WindowCallbackRecord)));
        *record = hssdk::WindowCallbackRecord{main, 0, 0, &runDialog};
        PostMessageW(main, AppFrameMessage::PostWindowCallback, 0, reinterpret_cast<LPARAM>(record));
        HWND dialog = nullptr;
        if (log && waitFor("created")) dialog = FindWindowW(nullptr, L"Plug-in controls");
        if (dialog) {
            HWND slider = GetDlgItem(dialog, 304), combo = GetDlgItem(dialog, 302), number = GetDlgItem(dialog, 303);
            HWND tabs = GetDlgItem(dialog, 305), grid = GetDlgItem(dialog, 306);
            PostMessageW(slider, TBM_SETPOS, TRUE, 150);
            PostMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 150), reinterpret_cast<LPARAM>(slider));
            waitFor("scroll");
            PostMessageW(combo, CB_SETCURSEL, 2, 0);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(302, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
            waitFor("notify 302");
            PostMessageW(number, WM_KEYDOWN, VK_END, 0);
            PostMessageW(number, WM_CHAR, 2, 0);  // Ctrl+B, which writes nothing
            PostMessageW(number, WM_CHAR, '5', 0);
            RECT tab{};
            SendMessageTimeoutW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab), SMTO_BLOCK, 20000, &answer);
            LPARAM onTab = MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
            PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, onTab);
            PostMessageW(tabs, WM_LBUTTONUP, 0, onTab);
            waitFor("tab mouse");
            GetWindowTextW(number, typed, 16);
            RECT row{LVIR_BOUNDS, 0, 0, 0};
            SendMessageTimeoutW(grid, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row), SMTO_BLOCK, 20000, &answer);
            LPARAM onCell = MAKELPARAM(row.left + 120, (row.top + row.bottom) / 2);
            PostMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, onCell);
            PostMessageW(grid, WM_LBUTTONUP, 0, onCell);
            waitFor("grid mouse");
            HWND editor = nullptr;
            SendMessageTimeoutW(grid, LVM_GETEDITCONTROL, 0, 0, SMTO_BLOCK, 20000, reinterpret_cast<DWORD_PTR*>(&editor));
            if (editor) {
                PostMessageW(editor, WM_CHAR, '7', 0);
                PostMessageW(editor, WM_CHAR, VK_RETURN, 0);
                waitFor("changed");
            }
            onGuiThread(main, [&] {
                RedrawWindow(dialog, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            });
            RECT area{};
            GetWindowRect(dialog, &area);
            picture = executableDirectory() + "\\plugin_controls.bmp";
            tyx::testing::ScreenShot(area).Save(picture);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            waitFor("ended");
        }
        PostMessageW(main, WM_CLOSE, 0, 0);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    plugIn = nullptr;
    loaded.reset();

    EXPECT_EQ(exitCode, 0);
    // In order: the slider at 150 of 300 shows 0.50; the third list entry;
    // the numeric field's notice to its dialog with the value it now reads;
    // the second tab asked for and selected before its click reaches the
    // plug-in; the grid's edit open before its click does; 7 typed into
    // row 1's time and committed with Enter; OK.
    EXPECT_EQ(seen,
              "created scroll 4 0.50 notify 302 0 2 notify 303 0 1.55 notify 305 0 notify 305 1 tab mouse 1 begin 1 1 "
              "grid mouse 1 end 1 1 7 changed 1 1 notify 1 0 ended 1 ");
    // The numeric field left Ctrl+B to the window and took '5' at the end
    // of "1.5".
    EXPECT_STREQ(typed, L"1.55");
    for (const auto& box : boxes.Boxes()) ADD_FAILURE() << "box: " << helioscribe::system::wideToUtf8(box.caption) << " | " << helioscribe::system::wideToUtf8(box.text);
    EXPECT_FALSE(picture.empty());
}

} // namespace
