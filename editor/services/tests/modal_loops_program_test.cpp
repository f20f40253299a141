// The running editor refuses to close while a modal loop of the services it
// lends to plug-ins runs: a plug-in dialog, the open and save dialogs, the
// folder browser, the colour picker and a message box. Each loop's
// stand-in closes the main window from inside the loop, as a user would
// from its caption; the close must leave the editor running and tell the
// user which dialog is open, in a box in front of it.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/ResourceIds.h"
#include "services/FileDialogServices.h"

#include "EditorOnThread.h"
#include "ProgramDriver.h"

#include "helioscribe/system/NamingService.h"
#include "hssdk/App.h"
#include "hssdk/FileDialog.h"
#include "hssdk/gui/WindowEvents.h"
#include "hssdk/gui/WindowServices.h"
#include "tyx/MessageBox.h"
#include "tyx/Window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using programdriver::onFrame;
using Editor = programdriver::EditorOnThread;

namespace {

const auto* editorEnvironment = ::testing::AddGlobalTestEnvironment(new Editor("hssdk::Dialog"));

// What a close from inside a loop did: "refused" when no close of the
// frame followed, "closing" when one was posted (it is taken out again, so
// the editor stays for the next case).
std::string closeFromInside() {
    SendMessageW(Editor::window, WM_CLOSE, 0, 0);
    MSG posted;
    const bool closing =
        PeekMessageW(&posted, Editor::window, AppFrameMessage::CloseNow, AppFrameMessage::CloseNow, PM_REMOVE);
    return closing ? "closing" : "refused";
}

std::string outcome;

BOOL WINAPI closeInFileDialog(OPENFILENAMEW*) {
    outcome = closeFromInside();
    return FALSE;
}

PIDLIST_ABSOLUTE WINAPI closeInFolderDialog(BROWSEINFOW*) {
    outcome = closeFromInside();
    return nullptr;
}

BOOL WINAPI closeInColourDialog(CHOOSECOLORW*) {
    outcome = closeFromInside();
    return FALSE;
}

// The first box is the plug-in's: the close comes from inside it. Every
// box is recorded with its owner.
std::vector<std::string> boxes;
std::vector<HWND> boxOwners;
int closeInBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT) {
    boxes.push_back(tyx::wideToUtf8(caption) + "|" + tyx::wideToUtf8(text));
    boxOwners.push_back(owner);
    if (boxes.size() == 1) outcome = closeFromInside();
    return IDOK;
}

// A plug-in dialog on the editor's About template: the close comes once it
// is up, then it is cancelled.
HWND shownDialog = nullptr;
intptr_t closeInDialog(void* window, uint64_t code, intptr_t) {
    if (uint32_t(code) != hssdk::kEventCreated) return 0;
    shownDialog = static_cast<tyx::Window*>(window)->GetHandle();
    outcome = closeFromInside();
    PostMessageW(shownDialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

TEST(ModalLoops, TheEditorStaysWhileOneRunsAndSaysWhichDialogIsOpen) {
    const std::string refusal = "The dialog '%s' is still open.\nClose it first, then quit.";
    const auto* files = static_cast<const hssdk::FileDialogServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::FileDialog"));
    const auto* folders = static_cast<const hssdk::FolderDialogServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::FolderDialog"));
    const auto* colours = static_cast<const hssdk::ChooseColorDialogServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::ChooseColorDialog"));
    const auto* dialogs = static_cast<const hssdk::DialogServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::Dialog"));
    ASSERT_TRUE(files && folders && colours && dialogs);

    const struct {
        const char* loop;
        std::function<void()> run;
        std::string name;  // what the refusal calls it
    } cases[] = {
        {"plug-in dialog",
         [&] { dialogs->doModal(dialogs->create(nullptr, MAKEINTRESOURCEA(IDD_ABOUT), &closeInDialog, nullptr)); },
         "About Helioscribe"},
        {"open", [&] { files->open(nullptr, nullptr, nullptr, 0, 3, nullptr, nullptr); }, "Open"},
        {"save", [&] { files->save(nullptr, nullptr, "name.tif", nullptr, 0, 1, nullptr, nullptr); }, "Save As"},
        {"folder", [&] { folders->browse(nullptr, nullptr, "Where to"); }, "Browse for Folder"},
        {"colour", [&] { colours->choose(nullptr, nullptr, nullptr); }, "Color"},
        {"message box", [&] { hssdk::App::messageBox("Go on?", "Filter", MB_YESNO); }, "Filter"},
    };
    CommonDialogCalls calls;
    calls.getOpenFileName = &closeInFileDialog;
    calls.getSaveFileName = &closeInFileDialog;
    calls.browseForFolder = &closeInFolderDialog;
    calls.chooseColor = &closeInColourDialog;
    const CommonDialogCalls previous = setCommonDialogCalls(calls);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        outcome = "not run";
        boxes.clear();
        boxOwners.clear();
        shownDialog = nullptr;
        onFrame(Editor::window, [&](AppFrame&) {
            const tyx::MessageBoxFunction before = tyx::setMessageBoxFunction(&closeInBox);
            c.run();
            tyx::setMessageBoxFunction(before);
        });
        EXPECT_EQ(outcome, "refused");
        const std::string expected = "Helioscribe 1.0|" + refusal.substr(0, refusal.find("%s")) + c.name +
                                     refusal.substr(refusal.find("%s") + 2);
        EXPECT_EQ(boxes.empty() ? std::string("no box") : boxes.back(), expected);
        // In front of the dialog, where its window is known.
        if (shownDialog && !boxOwners.empty()) EXPECT_EQ(boxOwners.back(), shownDialog);
    }
    setCommonDialogCalls(previous);
    EXPECT_TRUE(IsWindow(Editor::window));
    EXPECT_TRUE(Editor::takeBoxes().empty());
}

} // namespace
