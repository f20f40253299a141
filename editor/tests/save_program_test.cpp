// Saving a large image in the running editor: the program runs in this test
// process with the core, the image formats and its resources beside it,
// while a driver thread opens a 6-megapixel 16-bit RGB TIFF and saves it
// through Save As as a Deflate-coded TIFF (the dialog answered by a
// stand-in). While the save runs
// the driver sends the main window one message after another, each waited
// for, and reads the status bar's progress bar between them: the window
// answers every one and the bar shows several positions between its ends.
// Boxes are recorded and answered No; a watchdog ends a run that hangs.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/Program.h"
#include "document/ImageDoc.h"
#include "services/FileDialogServices.h"

#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "tyx/MessageBox.h"
#include "tyx/ProgressBar.h"
#include "hssdk/ImageDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::testing::TempFolder;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::waitOnFrame;

namespace {

std::wstring nextSave;
std::wstring saveType;

// Chooses the line of saveType in the filter and the name set in nextSave.
BOOL WINAPI answerSave(OPENFILENAMEW* ofn) {
    DWORD index = 0, line = 0;
    for (const wchar_t* item = ofn->lpstrFilter; item && *item; item += wcslen(item) + 1) {
        const std::wstring display = item;
        item += wcslen(item) + 1;
        ++line;
        if (display.find(saveType) != std::wstring::npos && !index) index = line;
    }
    wcscpy(ofn->lpstrFile, nextSave.c_str());
    ofn->nFilterIndex = index;
    return index != 0;
}

// What one save showed.
struct SaveSeen {
    bool saved = false;
    int probes = 0, unanswered = 0;
    int low = -1, high = -1;
    std::set<int> positions;
};

TEST(SaveProgram, ALargeSaveMovesTheStatusBarWhileTheWindowAnswers) {
    // The file types of the dialog's filter and the names saved under.
    const struct {
        const wchar_t* type;
        const char* name;
    } saves[] = {{L"TIFF", "large copy.tif"}};
    TempFolder folder;
    const std::string tiff = folder.file("large.tif");
    writeTiff(tiff, {3000, 2000, 16, 3});
    CreateDirectoryW(utf8ToWide(folder.file("user")).c_str(), nullptr);
    SetEnvironmentVariableW(L"APPDATA", utf8ToWide(folder.file("user")).c_str());
    SetEnvironmentVariableW(L"HELIO_USER_DIR", utf8ToWide(folder.file("user")).c_str());
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&programdriver::recordBox);
    CommonDialogCalls calls;
    calls.getSaveFileName = &answerSave;
    const CommonDialogCalls previousCalls = setCommonDialogCalls(calls);

    std::atomic<bool> done{false};
    bool opened = false;
    std::vector<SaveSeen> seen(std::size(saves));
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            Sleep(50);
        }
        if (!window) ExitProcess(0x5717);
        onFrame(window, [&](AppFrame& frame) { frame.OpenImage(tiff.c_str(), 1, nullptr, nullptr); });
        opened = waitOnFrame(
            window, [](AppFrame&) { return imageDocuments().size() == 1 && AppFrame::PendingFileActions() == 0; },
            240000);
        ImageDoc* document = nullptr;
        onFrame(window, [&](AppFrame&) {
            if (imageDocuments().empty()) return;
            document = imageDocuments()[0];
            // Deflate-coded, as a photographer's TIFF often is: the save
            // takes the time the bar is there for.
            document->GetDirectory().remove(259);
            document->GetDirectory().addEntry(259, hssdk::entryShort, 1, 8);
        });
        for (size_t i = 0; opened && document && i < std::size(saves); ++i) {
            SaveSeen& save = seen[i];
            saveType = saves[i].type;
            nextSave = utf8ToWide(folder.file(saves[i].name));
            PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(document));
            // Until the save has put its file in place: each probe waits
            // for the GUI thread's answer, a minute at most.
            for (int round = 0; round < 100000 && !save.saved; ++round) {
                DWORD_PTR answer = 0;
                ++save.probes;
                if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, programdriver::patience, &answer))
                    ++save.unanswered;
                onFrame(window, [&](AppFrame& frame) {
                    save.saved = AppFrame::PendingFileActions() == 0 && document->GetTitle() == saves[i].name;
                    tyx::ProgressBar* bar = frame.GetStatusProgress();
                    HWND handle = bar ? bar->tyx::Window::GetHandle() : nullptr;
                    if (!handle || !IsWindowVisible(handle) || save.saved) return;
                    save.low = int(SendMessageW(handle, PBM_GETRANGE, TRUE, 0));
                    save.high = int(SendMessageW(handle, PBM_GETRANGE, FALSE, 0));
                    save.positions.insert(int(SendMessageW(handle, PBM_GETPOS, 0, 0)));
                });
                Sleep(5);
            }
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 600000; waited += 100) Sleep(100);
        if (!done) ExitProcess(0x5717);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    done = true;
    watchdog.join();
    setCommonDialogCalls(previousCalls);
    tyx::setMessageBoxFunction(previousBox);

    std::string boxes;
    for (const std::string& box : programdriver::boxes) boxes += "\nbox " + box;
    SCOPED_TRACE(boxes);
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(opened);
    for (size_t i = 0; i < std::size(saves); ++i) {
        const SaveSeen& save = seen[i];
        std::string positions;
        for (int position : save.positions) positions += " " + std::to_string(position);
        SCOPED_TRACE(std::string(saves[i].name) + ": range " + std::to_string(save.low) + " to " +
                     std::to_string(save.high) + ", positions" + positions);
        EXPECT_TRUE(save.saved);
        EXPECT_EQ(save.unanswered, 0) << "of " << save.probes << " probes";
        int between = 0;
        for (int position : save.positions) between += position > save.low && position < save.high;
        EXPECT_GE(between, 2) << "the bar moves while the file is written";
        EXPECT_NE(GetFileAttributesW(utf8ToWide(folder.file(saves[i].name)).c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

} // namespace
