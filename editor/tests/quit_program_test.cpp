// Quitting with unsaved documents, from end to end: the program runs in this
// test process while a driver thread opens three TIFF files, marks them
// changed and asks the main window to close, again and again, with the
// boxes answered by a script:
//   - No, then Cancel: all three stay open and changed;
//   - a second close request while the first question is up: no second
//     question opens inside it;
//   - Yes for a file another program holds, No for the others: the others
//     close, the editor stays with the changed one, and the box says the
//     file is locked;
//   - a document opened while a question is up (as a merge's result is) is
//     asked about too; Yes saves it and the editor quits.
// Boxes are recorded; a watchdog ends a run that hangs.

#include "app/AppFrame.h"
#include "app/HelioscribeApp.h"
#include "document/ImageDoc.h"

#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/TempFolder.h"
#include "tyx/MessageBox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::TempFolder;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::waitFor;
using programdriver::waitOnFrame;

namespace {

// --- Boxes: recorded with the depth at which they opened, answered by the
// script of the step ----------------------------------------------------------------

std::mutex boxLock;
std::vector<std::string> boxes;
int depth = 0;      // the boxes open now
int deepest = 0;    // the most boxes open at once
// The step's answer to a box's text; called on the GUI thread, where it may
// run what happens while a real box is up.
std::function<int(const std::string&)> answer;

int recordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    const std::string line = wideToUtf8(text ? text : L"");
    std::function<int(const std::string&)> script;
    {
        std::lock_guard<std::mutex> guard(boxLock);
        boxes.push_back(wideToUtf8(caption ? caption : L"") + "|" + line);
        deepest = std::max(deepest, ++depth);
        script = answer;
    }
    const int result = script ? script(line) : IDOK;
    std::lock_guard<std::mutex> guard(boxLock);
    --depth;
    return result;
}

std::vector<std::string> boxesNow() {
    std::lock_guard<std::mutex> guard(boxLock);
    return boxes;
}

void setAnswer(std::function<int(const std::string&)> script) {
    std::lock_guard<std::mutex> guard(boxLock);
    answer = std::move(script);
    boxes.clear();
    deepest = 0;
}

int deepestNow() {
    std::lock_guard<std::mutex> guard(boxLock);
    return deepest;
}

int boxesOpen() {
    std::lock_guard<std::mutex> guard(boxLock);
    return depth;
}

bool asksAbout(const std::string& text, const std::string& path) {
    return text == "Save changes in '" + path + "'?";
}

// Runs what the GUI thread has queued, as a box's own loop does while the
// box is up.
void runQueuedMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The open documents' paths and whether each is changed, in the manager's
// order (GUI thread).
std::string documentState() {
    std::string state;
    for (ImageDoc* document : imageDocuments())
        state += document->GetPath().substr(document->GetPath().find_last_of('\\') + 1) +
                 (document->IsModified() ? "*" : "") + " ";
    return state;
}

TEST(QuitProgram, EveryUnsavedDocumentIsAskedAboutBeforeAnyCloses) {
    TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const std::vector<std::string> paths{folder.file("a.tif"), folder.file("b.tif"), folder.file("c.tif"),
                                         folder.file("d.tif")};
    for (const std::string& path : paths) writeTiff(path, {24, 16, 8, 3});
    const std::string &a = paths[0], &d = paths[3];

    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);
    std::vector<std::string> seen;
    std::string lockedBox = "-", lastBoxes;
    bool quit = false;
    const int exitCode = programdriver::runEditor([&](HWND window) {
        auto state = [&] {
            std::string text;
            onFrame(window, [&](AppFrame&) { text = documentState(); });
            return text;
        };
        // Asks the main window to close and waits for the boxes awaited;
        // false, and the step's line, when the editor quit instead.
        auto close = [&](size_t boxesAwaited, const char* step) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            waitFor([&] { return boxesNow().size() >= boxesAwaited || !IsWindow(window); });
            // A box's loop runs what is posted while it is up, the driver's
            // own messages too: the close has not ended before its last
            // question has returned, and a close request posted before
            // then would be taken as the second one, which is ignored.
            EXPECT_TRUE(waitFor([&] { return boxesOpen() == 0 || !IsWindow(window); }))
                << step << ": a box stayed up";
            // The editor may quit meanwhile: a wait cut short by its window's
            // end is no fault.
            if (IsWindow(window) && !programdriver::afterPosted(window)) {
                EXPECT_FALSE(IsWindow(window)) << step << ": " << programdriver::postedNotHandled(window);
            }
            if (IsWindow(window)) return true;
            seen.push_back(std::string(step) + " quit");
            return false;
        };

        for (size_t i = 0; i < 3; ++i)
            onFrame(window, [&](AppFrame& frame) { frame.OpenImage(paths[i].c_str(), 1, nullptr, nullptr); });
        waitOnFrame(window, [](AppFrame&) { return imageDocuments().size() == 3 && AppFrame::PendingFileActions() == 0; });
        onFrame(window, [](AppFrame&) {
            for (ImageDoc* document : imageDocuments()) document->SetModified(true);
        });
        seen.push_back("opened " + state());

        // No for the first, Cancel for the second: nothing closes.
        setAnswer([&](const std::string& text) { return asksAbout(text, a) ? IDNO : IDCANCEL; });
        if (!close(2, "no.cancel")) return;
        seen.push_back("no.cancel " + state());

        // A second close request comes while the first question is up.
        setAnswer([&](const std::string&) {
            if (boxesOpen() == 1) {
                PostMessageW(window, WM_CLOSE, 0, 0);
                runQueuedMessages();
            }
            return IDCANCEL;
        });
        if (!close(1, "second.request")) return;
        seen.push_back("second.request " + std::to_string(boxesNow().size()) + " " + std::to_string(deepestNow()) +
                       " " + state());

        // Yes for a file another program holds: its save fails and says
        // why; the others, answered No, close.
        HANDLE held = CreateFileW(utf8ToWide(a).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        setAnswer([&](const std::string& text) { return asksAbout(text, a) ? IDYES : IDNO; });
        const bool stayed = close(4, "locked");
        // The save waits a moment for the reader before it gives up: the
        // file stays held until it has said so (or the editor quit).
        waitFor([&] {
            const std::vector<std::string> boxes = boxesNow();
            return !IsWindow(window) || std::any_of(boxes.begin(), boxes.end(), [](const std::string& box) {
                       return box.rfind("Save|", 0) == 0;
                   });
        });
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        if (!stayed) return;
        waitOnFrame(window, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; });
        for (const std::string& box : boxesNow())
            if (box.rfind("Save|", 0) == 0) lockedBox = box;
        seen.push_back("locked " + state());

        // A document opens while the question about the first is up; both
        // are asked about, and Yes to each saves and quits.
        setAnswer([&](const std::string& text) {
            if (asksAbout(text, a)) {
                auto* frame = tyx::DispatchCast::To<AppFrame>(HelioscribeApp::Current()->GetMainWindow());
                if (frame && frame->OpenImage(d.c_str(), 0, nullptr, nullptr) == nullptr)
                    for (ImageDoc* document : imageDocuments())
                        if (document->GetPath() == d) document->SetModified(true);
            }
            return IDYES;
        });
        PostMessageW(window, WM_CLOSE, 0, 0);
        quit = waitFor([&] { return !IsWindow(window); });
        for (const std::string& box : boxesNow()) lastBoxes += box + "\n";
        if (!quit) {
            setAnswer([](const std::string&) { return IDNO; });
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }, 240000);
    tyx::setMessageBoxFunction(previousBox);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"opened a.tif* b.tif* c.tif* ", "no.cancel a.tif* b.tif* c.tif* ",
                                              "second.request 1 1 a.tif* b.tif* c.tif* ", "locked a.tif* "}));
    // Yes saves under the file's own name: a failure is told as a save.
    EXPECT_EQ(lockedBox, "Save|The picture was not saved to '" + a + "'.\n\nThe file '" + a +
                             "' is locked by another program!");
    EXPECT_TRUE(quit) << lastBoxes;
    EXPECT_NE(lastBoxes.find("Save changes in '" + d + "'?"), std::string::npos) << lastBoxes;
    // Both were saved: the editor's save writes its name into the file.
    for (const std::string* path : {&a, &d}) {
        std::ifstream in(*path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(bytes.find("Helioscribe 1.0"), std::string::npos) << *path;
    }
}

} // namespace
