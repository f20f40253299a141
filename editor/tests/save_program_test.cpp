// Saving a large image in the running editor: the program runs in this test
// process on a thread of its own (EditorOnThread) with the core, the image
// formats and its resources beside it, while the test opens a 6-megapixel
// 16-bit RGB TIFF and saves it through Save As as a Deflate-coded TIFF (the
// dialog answered by a stand-in). While the save runs the test sends the
// main window one message after another, each waited for, and reads the
// status bar's progress bar between them: the window answers every one and
// the bar shows several positions between its ends.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/CommandIds.h"
#include "document/ImageDoc.h"
#include "services/FileDialogServices.h"

#include "EditorOnThread.h"
#include "FileData.h"
#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/HostFiles.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TornSaves.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDoc.h"
#include "tyx/ProgressBar.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::testing::TempFolder;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::waitOnFrame;
using Editor = programdriver::EditorOnThread;

const auto* editorEnvironment = ::testing::AddGlobalTestEnvironment(new Editor("hssdk::ImageDoc"));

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

TEST(SaveProgram, ALargeSaveMovesTheStatusBarWhileTheWindowAnswers) {
    // The file types of the dialog's filter and the names saved under.
    const struct {
        const wchar_t* type;
        const char* name;
    } saves[] = {{L"TIFF", "large copy.tif"}};
    const HWND window = Editor::window;
    TempFolder folder;
    const std::string tiff = folder.file("large.tif");
    writeTiff(tiff, {3000, 2000, 16, 3});
    CommonDialogCalls calls;
    calls.getSaveFileName = &answerSave;
    const CommonDialogCalls previousCalls = setCommonDialogCalls(calls);

    onFrame(window, [&](AppFrame& frame) { frame.OpenImage(tiff.c_str(), 1, nullptr, nullptr); });
    ASSERT_TRUE(waitOnFrame(
        window, [](AppFrame&) { return imageDocuments().size() == 1 && AppFrame::PendingFileActions() == 0; },
        240000));
    ASSERT_TRUE(programdriver::filesSettled(window));
    ImageDoc* document = nullptr;
    onFrame(window, [&](AppFrame&) {
        document = imageDocuments()[0];
        // Deflate-coded, as a photographer's TIFF often is: the save takes
        // the time the bar is there for.
        document->GetDirectory().remove(259);
        document->GetDirectory().addEntry(259, hssdk::entryShort, 1, 8);
    });
    for (const auto& to : saves) {
        saveType = to.type;
        nextSave = utf8ToWide(folder.file(to.name));
        PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(document));
        // Until the save has put its file in place: each probe waits for
        // the GUI thread's answer, a minute at most.
        bool saved = false;
        int probes = 0, unanswered = 0, low = -1, high = -1;
        std::set<int> positions;
        for (int round = 0; round < 100000 && !saved; ++round) {
            DWORD_PTR answer = 0;
            ++probes;
            if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, programdriver::patience, &answer))
                ++unanswered;
            onFrame(window, [&](AppFrame& frame) {
                saved = AppFrame::PendingFileActions() == 0 && document->GetTitle() == to.name;
                tyx::ProgressBar* bar = frame.GetStatusProgress();
                HWND handle = bar ? bar->tyx::Window::GetHandle() : nullptr;
                if (!handle || !IsWindowVisible(handle) || saved) return;
                low = int(SendMessageW(handle, PBM_GETRANGE, TRUE, 0));
                high = int(SendMessageW(handle, PBM_GETRANGE, FALSE, 0));
                positions.insert(int(SendMessageW(handle, PBM_GETPOS, 0, 0)));
            });
            Sleep(5);
        }
        std::string shown;
        for (int position : positions) shown += " " + std::to_string(position);
        SCOPED_TRACE(std::string(to.name) + ": range " + std::to_string(low) + " to " + std::to_string(high) +
                     ", positions" + shown);
        EXPECT_TRUE(saved);
        EXPECT_EQ(unanswered, 0) << "of " << probes << " probes";
        int between = 0;
        for (int position : positions) between += position > low && position < high;
        EXPECT_GE(between, 2) << "the bar moves while the file is written";
        EXPECT_NE(GetFileAttributesW(utf8ToWide(folder.file(to.name)).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    onFrame(window, [](AppFrame& frame) { frame.CloseAllDocuments(); });
    setCommonDialogCalls(previousCalls);
}

// Opens the file as the only document and waits until it is settled; the
// document, or null when it did not open so.
ImageDoc* openAlone(HWND window, const std::string& path) {
    onFrame(window, [&](AppFrame& frame) { frame.OpenImage(path.c_str(), 1, nullptr, nullptr); });
    if (!waitOnFrame(window, [](AppFrame&) { return imageDocuments().size() == 1 && AppFrame::PendingFileActions() == 0; }) ||
        !programdriver::filesSettled(window))
        return nullptr;
    ImageDoc* document = nullptr;
    onFrame(window, [&](AppFrame&) { document = imageDocuments()[0]; });
    return document;
}

// The document's Save, as Ctrl+S sends it; whether it ended in the time.
bool saveDocument(HWND window, ImageDoc* document) {
    PostMessageW(window, AppFrameMessage::SaveDocument, 0, reinterpret_cast<LPARAM>(document));
    // The save has started once the GUI thread handled the message.
    const bool started = programdriver::afterPosted(window);
    EXPECT_TRUE(started) << programdriver::postedNotHandled(window) << " (the Save)";
    return started &&
           waitOnFrame(window, [&](AppFrame&) { return AppFrame::PendingFileActions() == 0 && !document->IsBusy(); });
}

// A file that a save must write into (here one with a second name) and that
// the disk fills midway, the old picture not put back either, holds neither
// the old picture nor the new: the box says the disk is full and where both
// are kept, and the document counts as changed in every state, after Undo
// and Redo too, until a save completes; from then on as before.
TEST(SaveProgram, AFileLeftTornByASaveMatchesNoStateOfTheDocument) {
    using FillDisk = void (*)(int64_t, int32_t);
    const auto fillDisk = reinterpret_cast<FillDisk>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"hscore.dll"), "fillDiskForTargetWrites")));
    ASSERT_NE(fillDisk, nullptr);
    const HWND window = Editor::window;
    TempFolder folder;
    const std::string tiff = folder.file("shot.tif");
    writeTiff(tiff, {64, 32, 16, 3});
    ASSERT_TRUE(CreateHardLinkW(utf8ToWide(folder.file("second name.tif")).c_str(), utf8ToWide(tiff).c_str(), nullptr));

    ImageDoc* document = openAlone(window, tiff);
    ASSERT_NE(document, nullptr);
    const auto command = [&](UINT id, size_t undoCount) {
        PostMessageW(window, WM_COMMAND, id, 0);
        return waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy() && document->GetUndoCount() == undoCount; });
    };
    const auto save = [&] { return saveDocument(window, document); };
    std::vector<std::string> seen;
    const auto modified = [&](const std::string& step) {
        onFrame(window, [&](AppFrame&) { seen.push_back(step + " " + std::to_string(document->IsModified())); });
    };
    ASSERT_TRUE(command(CMD_IMAGE_FLIP_HORIZONTAL, 1));
    fillDisk(1000, 1);
    const bool failed = save();
    fillDisk(-1, 0);
    ASSERT_TRUE(failed);
    modified("after the failed save");
    ASSERT_TRUE(command(CMD_EDIT_UNDO, 0));
    modified("undone to the opened picture");
    ASSERT_TRUE(command(CMD_EDIT_REDO, 1));
    modified("redone");
    ASSERT_TRUE(save());
    modified("saved");
    ASSERT_TRUE(command(CMD_EDIT_UNDO, 0));
    modified("undone after the save");
    ASSERT_TRUE(command(CMD_EDIT_REDO, 1));
    modified("redone to the saved picture");
    EXPECT_EQ(seen, (std::vector<std::string>{"after the failed save 1", "undone to the opened picture 1", "redone 1",
                                              "saved 0", "undone after the save 1", "redone to the saved picture 0"}));

    std::vector<std::string> boxes;
    waitOnFrame(window, [&](AppFrame&) {
        for (std::string& box : Editor::takeBoxes()) boxes.push_back(std::move(box));
        return !boxes.empty();
    });
    ASSERT_EQ(boxes.size(), 1u) << boxes.back();
    EXPECT_NE(boxes[0].find("could not be written completely (The disk is full.)"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(folder.file("~~helio~1~shot.tif")), std::string::npos) << boxes[0];
    onFrame(window, [](AppFrame& frame) { frame.CloseAllDocuments(); });
}

// The bytes of a file; empty when it cannot be read.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A save that meets a full disk while it writes into its file, and puts
// the old picture back itself, leaves the file holding what the window
// read, written anew: the window knows it so, and its next Save asks
// nothing and writes.
TEST(SaveProgram, ASaveThatPutTheOldPictureBackItselfLeavesTheNextSaveQuiet) {
    using FillDisk = void (*)(int64_t, int32_t);
    const auto fillDisk = reinterpret_cast<FillDisk>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"hscore.dll"), "fillDiskForTargetWrites")));
    ASSERT_NE(fillDisk, nullptr);
    const HWND window = Editor::window;
    TempFolder folder;
    const std::string tiff = folder.file("shot.tif");
    writeTiff(tiff, {64, 32, 16, 3});
    ASSERT_TRUE(CreateHardLinkW(utf8ToWide(folder.file("second name.tif")).c_str(), utf8ToWide(tiff).c_str(), nullptr));
    ImageDoc* document = openAlone(window, tiff);
    ASSERT_NE(document, nullptr);
    PostMessageW(window, WM_COMMAND, CMD_IMAGE_FLIP_HORIZONTAL, 0);
    ASSERT_TRUE(waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy() && document->GetUndoCount() == 1; }));
    const std::string before = fileBytes(tiff);
    fillDisk(1000, 0);
    const bool failed = saveDocument(window, document);
    fillDisk(-1, 0);
    ASSERT_TRUE(failed);
    ASSERT_TRUE(fileBytes(tiff) == before) << "the old picture was not put back";
    std::vector<std::string> boxes;
    waitOnFrame(window, [&](AppFrame&) {
        for (std::string& box : Editor::takeBoxes()) boxes.push_back(std::move(box));
        return !boxes.empty();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The disk is full."), std::string::npos) << boxes[0];
    ASSERT_TRUE(saveDocument(window, document));
    EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{}) << "the next save asked";
    EXPECT_FALSE(fileBytes(tiff) == before) << "the next save wrote nothing";
    onFrame(window, [](AppFrame& frame) { frame.CloseAllDocuments(); });
}

// A window's Save asks before it writes over a file that is no longer the
// file it read or last saved, whoever changed it: another program writing
// a picture into it, or saving one beside it and putting that in its place.
// No writes nothing. The window's own saves ask nothing.
TEST(SaveProgram, ASaveOverAFileChangedSinceTheWindowReadItAsksFirst) {
    const HWND window = Editor::window;
    TempFolder folder;
    const std::string tiff = folder.file("shot.tif");
    writeTiff(tiff, {64, 32, 16, 3});
    ImageDoc* document = openAlone(window, tiff);
    ASSERT_NE(document, nullptr);
    const auto save = [&] { return saveDocument(window, document); };
    ASSERT_TRUE(save());
    ASSERT_TRUE(save());
    EXPECT_TRUE(Editor::takeBoxes().empty()) << "a window's own save taken for another program's";
    writeTiff(folder.file("theirs.tif"), {64, 32, 8, 3});
    const std::string theirs = fileBytes(folder.file("theirs.tif"));
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another file put in its place" : "written into");
        if (replaced) {
            writeTiff(folder.file("other.tif"), {64, 32, 8, 3});
            ASSERT_TRUE(MoveFileExW(utf8ToWide(folder.file("other.tif")).c_str(), utf8ToWide(tiff).c_str(),
                                    MOVEFILE_REPLACE_EXISTING));
        } else {
            std::ofstream(tiff, std::ios::binary | std::ios::trunc) << theirs;
        }
        ASSERT_TRUE(save());
        const std::vector<std::string> boxes = Editor::takeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << "the save did not ask";
        EXPECT_NE(boxes[0].find("The file '" + tiff + "' is no longer the file this window read or last saved"),
                  std::string::npos)
            << boxes[0];
        EXPECT_TRUE(fileBytes(tiff) == theirs) << "the other program's picture was overwritten";
    }
    onFrame(window, [](AppFrame& frame) { frame.CloseAllDocuments(); });
}

// A plug-in's synchronous open runs as the editor's own opens do: while it
// waits for a save that has the file open (another editor's, here one of
// this process stopped while it copies the file's old data) the window
// answers, and the open is a task that the task list cancels: cancelled, it
// opens nothing and says nothing, and the plug-in hears the cancel.
TEST(SaveProgram, APlugInsOpenThatWaitsForAnotherSaveIsATaskThatCancels) {
    const HWND window = Editor::window;
    TempFolder folder;
    const std::string held = folder.file("held.pfm");
    programdriver::writeFloatMap(held, 4, 3, [](int x, int, int) { return 0.5f + float(x); });
    programdriver::writeFloatMap(folder.file("other.pfm"), 4, 3, [](int, int y, int) { return 2.0f + float(y); });
    ASSERT_TRUE(CreateHardLinkW(utf8ToWide(folder.file("second.pfm")).c_str(), utf8ToWide(held).c_str(), nullptr));
    const auto* service = static_cast<const hssdk::ImageDocServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::ImageDoc"));
    ASSERT_TRUE(service);
    helioscribe::testing::SaveHeldWhileCopying save(held, fileBytes(folder.file("other.pfm")));
    ASSERT_TRUE(save.stopped()) << save.ended;
    int callbacks = 0, cancelled = -1;
    std::pair<int*, int*> seen{&callbacks, &cancelled};
    std::thread plugIn([&] {
        service->openImage(held.c_str(), 0,
                           [](void* data, int64_t, int64_t wasCancelled) {
                               auto* seen = static_cast<std::pair<int*, int*>*>(data);
                               ++*seen->first;
                               *seen->second = int(wasCancelled);
                           },
                           &seen);
    });
    const bool waiting = waitOnFrame(window, [](AppFrame&) { return AppFrame::PendingFileActions() > 0; });
    onFrame(window, [](AppFrame& frame) { frame.CancelAllTasks(); });
    plugIn.join();
    EXPECT_TRUE(waiting) << "the window did not answer while the open waited";
    EXPECT_EQ(std::to_string(callbacks) + " " + std::to_string(cancelled), "1 1");
    bool none = false;
    ASSERT_TRUE(waitOnFrame(window, [&](AppFrame&) {
        none = imageDocuments().empty();
        return AppFrame::PendingFileActions() == 0;
    }));
    EXPECT_TRUE(none) << "the file opened";
    EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{});
}

// Two pictures in a fresh folder, and the other names that lead to the
// first (one through a drive letter to the folder); no names when they
// could not all be made.
struct TwoPictures {
    TempFolder folder;
    std::string first = folder.file("first picture.pfm"), second = folder.file("second.pfm");
    std::string firstBytes;
    helioscribe::testing::DriveLetter drive{folder.path()};
    std::vector<helioscribe::testing::OtherName> names;

    TwoPictures() {
        programdriver::writeFloatMap(first, 4, 3, [](int x, int, int) { return 0.5f + float(x); });
        programdriver::writeFloatMap(second, 4, 3, [](int, int y, int) { return 2.0f + float(y); });
        firstBytes = fileBytes(first);
        if (!drive.name().empty()) names = helioscribe::testing::otherNamesOf(folder.path(), "first picture.pfm", drive);
    }
};

// A Save As onto the file of another open document, named in any way that
// leads to that file, is refused with a box that says so: nothing is
// written, and both documents keep their files. Through the system's own
// dialog the box comes over the dialog, which stays open with the name;
// another name then saves. The document's own file is no other's.
TEST(SaveProgram, SaveAsOntoTheFileOfAnotherOpenDocumentIsRefused) {
    const HWND window = Editor::window;
    TwoPictures pictures;
    ASSERT_EQ(pictures.names.size(), 6u) << "every name of the file could be made";
    const TempFolder& folder = pictures.folder;
    const std::string &first = pictures.first, &second = pictures.second, &firstBytes = pictures.firstBytes;
    const std::string& capitals = pictures.names[0].path;
    ASSERT_EQ(pictures.names[3].path.find("first picture"), std::string::npos) << "a short form of its own";

    CommonDialogCalls calls;
    calls.getSaveFileName = &answerSave;
    const CommonDialogCalls previousCalls = setCommonDialogCalls(calls);
    saveType = L"Portable Float Map";
    onFrame(window, [&](AppFrame& frame) {
        frame.OpenImage(first.c_str(), 1, nullptr, nullptr);
        frame.OpenImage(second.c_str(), 1, nullptr, nullptr);
    });
    ASSERT_TRUE(waitOnFrame(
        window, [](AppFrame&) { return imageDocuments().size() == 2 && AppFrame::PendingFileActions() == 0; }));
    ASSERT_TRUE(programdriver::filesSettled(window));
    ImageDoc *firstDocument = nullptr, *secondDocument = nullptr;
    onFrame(window, [&](AppFrame&) {
        for (ImageDoc* document : imageDocuments())
            (document->GetTitle() == "second.pfm" ? secondDocument : firstDocument) = document;
    });
    ASSERT_TRUE(firstDocument && secondDocument);
    // The box names the file as the other document's window does, however
    // the name was typed.
    const std::string refused = "Save as|The file '" + first +
                                "' is open in another window: it cannot be replaced while it is open there.\n"
                                "Choose another name, or close that window first.";
    // What the second document and the files are after a Save As of it.
    const auto state = [&] {
        std::string shown;
        onFrame(window, [&](AppFrame&) {
            shown = firstDocument->GetTitle() + " " + secondDocument->GetTitle() + " " +
                    std::to_string(secondDocument->IsModified());
        });
        return shown + " " + std::to_string(fileBytes(first) == firstBytes);
    };
    std::vector<helioscribe::testing::OtherName> names = pictures.names;
    names.push_back({"as it is", first});
    for (const auto& to : names) {
        SCOPED_TRACE(to.how + ": " + to.path);
        nextSave = utf8ToWide(to.path);
        PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(secondDocument));
        ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
        ASSERT_TRUE(waitOnFrame(window, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; }));
        const std::vector<std::string> boxes = Editor::takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], refused);
        EXPECT_EQ(state(), "first picture.pfm second.pfm 0 1");
    }

    // The system's dialog: the box over it, the dialog kept, then a name
    // of no other document's file saves.
    CommonDialogCalls system = calls;
    system.getSaveFileName = &GetSaveFileNameW;
    setCommonDialogCalls(system);
    PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(secondDocument));
    const HWND dialog = programdriver::shownFileDialog();
    ASSERT_TRUE(dialog);
    programdriver::typeNameAndSave(dialog, capitals);
    std::vector<std::string> boxes;
    ASSERT_TRUE(programdriver::waitFor([&] {
        for (std::string& box : Editor::takeBoxes()) boxes.push_back(std::move(box));
        return !boxes.empty();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], refused);
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the dialog stays open";
    programdriver::typeNameAndSave(dialog, folder.file("third.pfm"));
    EXPECT_TRUE(waitOnFrame(window, [&](AppFrame&) {
        return AppFrame::PendingFileActions() == 0 && secondDocument->GetTitle() == "third.pfm";
    }));
    setCommonDialogCalls(calls);
    EXPECT_EQ(state(), "first picture.pfm third.pfm 0 1");
    EXPECT_EQ(fileBytes(folder.file("third.pfm")), fileBytes(second));

    // Onto its own file, spelt otherwise: saved.
    nextSave = utf8ToWide(folder.file("THIRD.PFM"));
    PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(secondDocument));
    EXPECT_TRUE(waitOnFrame(window, [&](AppFrame&) {
        return AppFrame::PendingFileActions() == 0 && secondDocument->GetTitle() == "THIRD.PFM";
    }));
    EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{});
    onFrame(window, [](AppFrame& frame) { frame.CloseAllDocuments(); });
    EXPECT_TRUE(waitOnFrame(window, [](AppFrame&) { return imageDocuments().empty(); }));
    setCommonDialogCalls(previousCalls);
}

std::wstring nextOpen;

BOOL WINAPI answerOpen(OPENFILENAMEW* ofn) {
    wcscpy(ofn->lpstrFile, nextOpen.c_str());
    ofn->nFilterIndex = 1;
    return TRUE;
}

// A file opened under another of its names is the document that holds it,
// brought in front: through File > Open, a drop (as the command line's
// files come) and a plug-in, each name opens no second document and reads
// nothing. A plug-in's save onto that file from another document is
// refused as Save As refuses it: the box names the file as its window does,
// and nothing is written.
TEST(SaveProgram, AFileOpensAsOneDocumentUnderEachOfItsNames) {
    const HWND window = Editor::window;
    TwoPictures pictures;
    ASSERT_EQ(pictures.names.size(), 6u) << "every name of the file could be made";
    const TempFolder& folder = pictures.folder;
    const std::string &first = pictures.first, &second = pictures.second, &firstBytes = pictures.firstBytes;
    const std::vector<helioscribe::testing::OtherName>& names = pictures.names;
    ImageDoc *firstDocument = nullptr, *secondDocument = nullptr;
    const auto documents = [&] {
        std::string titles;
        onFrame(window, [&](AppFrame&) {
            for (ImageDoc* document : imageDocuments()) titles += document->GetTitle() + ";";
        });
        return titles;
    };
    const auto settled = [&] { return programdriver::filesSettled(window); };
    // A plug-in calls from a thread of its own: the service takes the call
    // to the window's thread.
    const auto onPlugInThread = [](const std::function<void()>& call) { std::thread(call).join(); };

    // Dropped together, as the command line's files are offered: every
    // name loads before the first has its document, and one comes of them.
    std::vector<std::wstring> dropped{utf8ToWide(first)};
    for (const auto& name : names) dropped.push_back(utf8ToWide(name.path));
    onFrame(window, [&](AppFrame& frame) {
        editortest::FileData data(dropped);
        DWORD effect = DROPEFFECT_COPY;
        frame.GetDropTarget().DragEnter(&data, 0, POINTL{20, 20}, &effect);
        frame.GetDropTarget().Drop(&data, 0, POINTL{20, 20}, &effect);
    });
    ASSERT_TRUE(settled());
    // The last completion may still be making its document's windows.
    ASSERT_TRUE(waitOnFrame(window, [](AppFrame&) { return !imageDocuments().empty(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(documents(), "first picture.pfm;");
    onFrame(window, [&](AppFrame& frame) { frame.OpenImage(second.c_str(), 1, nullptr, nullptr); });
    ASSERT_TRUE(settled());
    ASSERT_EQ(documents(), "first picture.pfm;second.pfm;");
    onFrame(window, [&](AppFrame&) {
        for (ImageDoc* document : imageDocuments())
            (document->GetTitle() == "second.pfm" ? secondDocument : firstDocument) = document;
    });

    CommonDialogCalls calls;
    calls.getOpenFileName = &answerOpen;
    const CommonDialogCalls previousCalls = setCommonDialogCalls(calls);
    const auto* service = static_cast<const hssdk::ImageDocServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::ImageDoc"));
    ASSERT_TRUE(service);
    for (const auto& name : names) {
        SCOPED_TRACE(name.how + ": " + name.path);
        // File > Open, with the second document in front.
        nextOpen = utf8ToWide(name.path);
        std::string opened;
        onFrame(window, [&](AppFrame& frame) {
            frame.OpenImage(second.c_str(), 1, nullptr, nullptr);
            frame.OnFileOpen();
            opened = std::to_string(AppFrame::PendingFileActions()) + " " +
                     (frame.ActiveImageDoc() ? frame.ActiveImageDoc()->GetTitle() : "(none)");
        });
        EXPECT_EQ(opened, "0 first picture.pfm") << "nothing read, the document in front";

        // A plug-in's open, from a thread of its own.
        onFrame(window, [&](AppFrame& frame) { frame.OpenImage(second.c_str(), 1, nullptr, nullptr); });
        int callbacks = 0, cancelled = -1;
        const auto counted = [](void* data, int64_t, int64_t wasCancelled) {
            auto* seen = static_cast<std::pair<int*, int*>*>(data);
            ++*seen->first;
            *seen->second = int(wasCancelled);
        };
        std::pair<int*, int*> seen{&callbacks, &cancelled};
        void* got = nullptr;
        onPlugInThread([&] { got = service->openImage(name.path.c_str(), 0, counted, &seen); });
        EXPECT_EQ(got, static_cast<void*>(firstDocument));
        EXPECT_EQ(std::to_string(callbacks) + " " + std::to_string(cancelled), "1 0") << "called back at once, done";
        onFrame(window, [&](AppFrame& frame) {
            opened = std::to_string(AppFrame::PendingFileActions()) + " " +
                     (frame.ActiveImageDoc() ? frame.ActiveImageDoc()->GetTitle() : "(none)");
        });
        EXPECT_EQ(opened, "0 first picture.pfm");
        ASSERT_TRUE(settled());
        EXPECT_EQ(documents(), "first picture.pfm;second.pfm;");

        // A plug-in's save of the second document onto the first's file.
        bool started = true;
        onPlugInThread([&] {
            started = service->saveImageAs(secondDocument, name.path.c_str(), "pfm", AppFrame::SaveShowsTask, 0,
                                           nullptr, nullptr);
        });
        EXPECT_FALSE(started);
        ASSERT_TRUE(settled());
        EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{"Save|The file '" + first +
                                                                "' is open in another window: it cannot be replaced "
                                                                "while it is open there.\nChoose another name, or "
                                                                "close that window first."});
        EXPECT_EQ(fileBytes(first), firstBytes);
    }
    setCommonDialogCalls(previousCalls);

    // The second document's own file, and a file of no document, save.
    for (const std::string& path : {second, folder.file("third.pfm")}) {
        bool started = false;
        onPlugInThread([&] {
            started = service->saveImageAs(secondDocument, path.c_str(), "pfm", AppFrame::SaveShowsTask, 0, nullptr,
                                           nullptr);
        });
        EXPECT_TRUE(started) << path;
        ASSERT_TRUE(settled());
        ASSERT_TRUE(waitOnFrame(window, [&](AppFrame&) { return !secondDocument->IsBusy(); }));
    }
    EXPECT_EQ(fileBytes(folder.file("third.pfm")), fileBytes(second));
    EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{});
    onFrame(window, [](AppFrame& frame) { frame.CloseAllDocuments(); });
    EXPECT_TRUE(waitOnFrame(window, [](AppFrame&) { return imageDocuments().empty(); }));
}

// A save of a document under its own name (Ctrl+S) that fails is told as a
// save, not as a Save As, and says that the picture was not saved before
// the reason: here its folder has gone, so no file could be made in it.
TEST(SaveProgram, AFailedSaveSaysThePictureWasNotSaved) {
    const HWND window = Editor::window;
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW(utf8ToWide(folder.file("shots")).c_str(), nullptr));
    const std::string path = folder.file("shots\\shot.pfm");
    programdriver::writeFloatMap(path, 4, 3, [](int x, int, int) { return 0.5f + float(x); });
    onFrame(window, [&](AppFrame& frame) { frame.OpenImage(path.c_str(), 1, nullptr, nullptr); });
    ASSERT_TRUE(waitOnFrame(
        window, [](AppFrame&) { return imageDocuments().size() == 1 && AppFrame::PendingFileActions() == 0; }));
    ASSERT_TRUE(programdriver::filesSettled(window));
    ImageDoc* document = nullptr;
    onFrame(window, [&](AppFrame&) { document = imageDocuments()[0]; });
    ASSERT_TRUE(DeleteFileW(utf8ToWide(path).c_str()));
    ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(folder.file("shots")).c_str()));

    PostMessageW(window, AppFrameMessage::SaveDocument, 0, reinterpret_cast<LPARAM>(document));
    ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
    ASSERT_TRUE(waitOnFrame(window, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; }));
    std::vector<std::string> boxes;
    ASSERT_TRUE(programdriver::waitFor([&] {
        for (std::string& box : Editor::takeBoxes()) boxes.push_back(std::move(box));
        return !boxes.empty();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    const std::string lead = "Save|The picture was not saved to '" + path + "'.\n\ncan't create temp file in '" +
                             folder.file("shots") + "': ";
    EXPECT_EQ(boxes[0].rfind(lead, 0), 0u) << boxes[0];
    EXPECT_GT(boxes[0].size(), lead.size()) << "the reason follows";
    onFrame(window, [](AppFrame& frame) { frame.CloseAllDocuments(); });
    EXPECT_TRUE(waitOnFrame(window, [](AppFrame&) { return imageDocuments().empty(); }));
}

} // namespace
