// Files opened as a user opens them, from the command line of the editor
// started with its main window maximised: the program runs in this test
// process (once per process, so each case has a ctest entry of its own)
// while a driver thread looks at it and works it with posted messages.
//
// The error boxes are the system's own, shown for real: the driver finds
// each one among the desktop's windows, reads its owner, its place in the
// z-order and its text as the system has them, and presses OK. Files
// opened together must each show their caption; a float image converted
// to 16 bits, to grey and back to 32 bits must show its exposure controls
// again. A watchdog ends a run that hangs.

#include "app/AppFrame.h"
#include "app/CommandIds.h"
#include "app/Program.h"
#include "document/ImageDoc.h"
#include "views/HelioscribeStatusBar.h"
#include "views/ImageFrame.h"

#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "tyx/MessageBox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::TempFolder;
using programdriver::onFrame;
using programdriver::waitOnFrame;

namespace {

// The editor runs once in a process; a second case skips.
bool editorRan = false;

std::string windowText(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return wideToUtf8(text);
}

std::string className(HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return wideToUtf8(name);
}

// A float PFM of the size, one or three channels, with values from 0.01 up
// to 10, so that it has a dynamic range.
std::string floatPfm(int width, int height, int channels) {
    std::string bytes = std::string(channels == 1 ? "Pf" : "PF") + "\n" + std::to_string(width) + " " +
                        std::to_string(height) + "\n-1.0\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const float value = 0.01f + 10.0f * float(x + y + c) / float(width + height + channels);
                bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
            }
    return bytes;
}

// Runs the editor with the files on its command line, its main window
// maximised, while drive(main window) runs on a thread of its own; the
// editor's exit code.
int runEditor(const TempFolder& folder, const std::vector<std::string>& files,
              const std::function<void(HWND)>& drive) {
    editorRan = true;
    const std::string user = folder.file("user");
    CreateDirectoryW(utf8ToWide(user).c_str(), nullptr);
    CreateDirectoryW(utf8ToWide(user + "\\Helioscribe").c_str(), nullptr);
    folder.write("user\\Helioscribe\\user.conf", "mainframe.show.state=maximized\n");
    SetEnvironmentVariableW(L"APPDATA", utf8ToWide(user).c_str());
    SetEnvironmentVariableW(L"HELIO_USER_DIR", utf8ToWide(user).c_str());

    std::atomic<bool> done{false};
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId(), [](HWND top) {
                return windowText(top).rfind("Helioscribe", 0) == 0 && className(top) != "#32770";
            });
            if (!window) Sleep(50);
        }
        if (!window) ExitProcess(0x5717);
        drive(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 240000; waited += 100) Sleep(100);
        if (!done) ExitProcess(0x5717);
    });
    std::wstring line = L"helioscribe";
    for (const std::string& file : files) line += L" \"" + utf8ToWide(file) + L"\"";
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), line.c_str(), SW_SHOWNORMAL);
    driver.join();
    done = true;
    watchdog.join();
    return exitCode;
}

// --- Error boxes ----------------------------------------------------------------------

// The shown boxes of this process with the caption, front first.
std::vector<HWND> openBoxes(const std::string& caption = "Open") {
    struct Search {
        std::string caption;
        std::vector<HWND> boxes;
    } search{caption, {}};
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(found);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(window) && className(window) == "#32770" &&
                windowText(window) == search.caption)
                search.boxes.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.boxes;
}

// The texts of a box's static controls, one after the other.
std::string boxText(HWND box) {
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (className(child) == "Static") text += windowText(child);
    return text;
}

// One box as the driver found it.
struct SeenBox {
    std::string text;
    bool ownedByMain;
    bool inFront;
    size_t open;  // boxes captioned "Open" shown at that moment
};

TEST(OpenProgram, ErrorBoxesComeOneByOneInFrontOfTheMaximisedWindowAndNameTheirFiles) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    // A file that is no OpenEXR file, a TIFF cut after its header, a file
    // that is not there, a folder, a file without and one with an unknown
    // extension.
    folder.write("broken.exr", std::string(600, 'x'));
    writeTiff(folder.file("whole.tif"), {64, 64, 16, 3});
    folder.write("cut.tif", folder.read("whole.tif").substr(0, 300));
    CreateDirectoryW(utf8ToWide(folder.file("a folder")).c_str(), nullptr);
    folder.write("no extension", floatPfm(4, 4, 1));
    folder.write("picture.xyz", floatPfm(4, 4, 1));
    const std::vector<std::string> files = {folder.file("broken.exr"),  folder.file("cut.tif"),
                                            folder.file("missing.exr"), folder.file("a folder"),
                                            folder.file("no extension"), folder.file("picture.xyz")};

    std::vector<SeenBox> seen;
    bool maximised = false;
    bool quiet = false;
    const int exitCode = runEditor(folder, files, [&](HWND main) {
        maximised = IsZoomed(main) != FALSE;
        while (seen.size() < files.size()) {
            std::vector<HWND> boxes;
            for (int waited = 0; boxes.empty() && waited < 30000; waited += 50) {
                boxes = openBoxes();
                if (boxes.empty()) Sleep(50);
            }
            if (boxes.empty()) break;
            HWND box = boxes.front();
            // A box just shown may still be on its way up the z order on a
            // loaded machine; one left behind the main window never gets there.
            const bool inFront = programdriver::waitFor([&] { return programdriver::inFrontOf(box, main); });
            seen.push_back({boxText(box), GetWindow(box, GW_OWNER) == main, inFront, openBoxes().size()});
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            for (int waited = 0; IsWindow(box) && waited < 10000; waited += 20) Sleep(20);
        }
        // Every load ended and no box is up: nothing more to come.
        quiet = waitOnFrame(main, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; }) &&
                openBoxes().empty();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(quiet) << "a box after the last expected one";
    std::string all;
    for (const SeenBox& box : seen) all += box.text + "\n";
    SCOPED_TRACE(all);
    ASSERT_EQ(seen.size(), files.size());
    for (const SeenBox& box : seen) {
        SCOPED_TRACE(box.text);
        EXPECT_TRUE(box.ownedByMain);
        EXPECT_TRUE(box.inFront) << "the box behind the main window";
        EXPECT_EQ(box.open, 1u) << "boxes over boxes";
    }
    // Each file named by one box; the folder and the names that no image
    // format takes said so.
    for (const std::string& file : files)
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [&](const SeenBox& box) { return box.text.find("'" + file + "'") != std::string::npos; }),
                  1)
            << file;
    const auto textOf = [&](const std::string& file) {
        for (const SeenBox& box : seen)
            if (box.text.find("'" + file + "'") != std::string::npos) return box.text;
        return std::string();
    };
    EXPECT_EQ(textOf(folder.file("a folder")), "'" + folder.file("a folder") + "' is a folder. Only image files can be opened.");
    for (const char* name : {"no extension", "picture.xyz"})
        EXPECT_EQ(textOf(folder.file(name)), "The file '" + folder.file(name) +
                                                 "' could not be opened: its name does not end in the extension of an "
                                                 "image format the editor reads.");
    EXPECT_EQ(textOf(folder.file("cut.tif")).rfind("The file '" + folder.file("cut.tif") + "' could not be opened.", 0),
              0u);
}

// --- Windows opened together --------------------------------------------------------------

// The shown image frames (GUI thread), front first.
std::vector<HWND> shownFrames(AppFrame& main) {
    std::vector<HWND> frames;
    HWND client = main.GetClient()->tyx::Window::GetHandle();
    for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && tyx::DispatchCast::To<ImageFrame>(tyx::windowFromHandle(child)))
            frames.push_back(child);
    return frames;
}

TEST(OpenProgram, FilesOpenedTogetherEachShowTheirCaptionWithinTheWindow) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    // Larger than the window: each is fitted into the room left to it.
    std::vector<std::string> files;
    for (const char* name : {"first.pfm", "second.pfm", "third.pfm"}) {
        folder.write(name, floatPfm(1600, 1200, 1));
        files.push_back(folder.file(name));
    }
    std::vector<std::string> faults;
    size_t shown = 0;
    const int exitCode = runEditor(folder, files, [&](HWND main) {
        waitOnFrame(main, [&](AppFrame& frame) {
            return shownFrames(frame).size() == files.size() && AppFrame::PendingFileActions() == 0;
        });
        // The frames shown post their layout, which raises each once more.
        programdriver::afterPosted(main);
        onFrame(main, [&](AppFrame& frame) {
            const std::vector<HWND> frames = shownFrames(frame);
            shown = frames.size();
            HWND client = frame.GetClient()->tyx::Window::GetHandle();
            RECT area{};
            GetClientRect(client, &area);
            MapWindowPoints(client, nullptr, reinterpret_cast<POINT*>(&area), 2);
            const int caption = GetSystemMetrics(SM_CYCAPTION);
            for (size_t i = 0; i < frames.size(); ++i) {
                RECT own{};
                GetWindowRect(frames[i], &own);
                const std::string name = windowText(frames[i]) + " at " + std::to_string(own.left - area.left) +
                                         "," + std::to_string(own.top - area.top);
                if (!programdriver::inside(own, area)) faults.push_back(name + " reaches out of the window");
                // A point on the caption, left of its buttons.
                const POINT onCaption{own.left + caption, own.top + GetSystemMetrics(SM_CYSIZEFRAME) + caption / 2};
                for (size_t above = 0; above < i; ++above) {
                    RECT other{};
                    GetWindowRect(frames[above], &other);
                    if (PtInRect(&other, onCaption))
                        faults.push_back(name + "'s caption under " + windowText(frames[above]));
                }
            }
        });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(shown, files.size());
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// --- A float image converted and back -----------------------------------------------------

TEST(OpenProgram, AFloatImageConvertedToSixteenBitsGreyAndBackShowsItsExposureControls) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    folder.write("studio.pfm", floatPfm(96, 64, 3));
    // Boxes recorded and answered No: the changes are not saved at the end.
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&programdriver::recordBox);
    const std::vector<std::string> stepNames = {"opened", "16", "grey", "32"};
    const std::vector<std::string> expected = {"opened RGB|32-Bit) controls", "16 RGB|16-Bit) * -",
                                               "grey Grayscales|16-Bit) * -", "32 Grayscales|32-Bit) * controls"};
    std::vector<std::string> steps;
    const int exitCode = runEditor(folder, {folder.file("studio.pfm")}, [&](HWND main) {
        ImageDoc* document = nullptr;
        ImageFrame* frame = nullptr;
        waitOnFrame(main, [&](AppFrame& app) {
            const std::vector<HWND> frames = shownFrames(app);
            frame = frames.empty() ? nullptr : tyx::DispatchCast::To<ImageFrame>(tyx::windowFromHandle(frames[0]));
            document = app.ActiveImageDoc();
            return frame && document && !document->IsBusy();
        });
        if (!frame || !document) {
            steps.push_back("no image window");
            return;
        }
        // What the strip shows after each step: the title's mode and depth,
        // and whether the exposure controls are there. The frame builds its
        // strip once the image is ready and again for each change the
        // document posts: each step is looked at until it shows what it
        // should, and what it last showed is kept.
        const auto look = [&](size_t step) {
            std::string seen;
            waitOnFrame(main, [&](AppFrame&) {
                const std::string title = windowText(frame->tyx::Window::GetHandle());
                const bool controls = frame->GetStripControl(ImageFrame::SliderPane) &&
                                      frame->GetStripControl(ImageFrame::EditPane) &&
                                      frame->GetStripControl(ImageFrame::AutoPane) &&
                                      frame->GetStrip()->GetPane(ImageFrame::RangePane);
                seen = stepNames[step] + " " + title.substr(title.find('|') + 1) + " " + (controls ? "controls" : "-");
                return seen == expected[step];
            });
            steps.push_back(seen);
        };
        look(0);
        const auto convert = [&](UINT command, size_t step, std::function<bool()> done) {
            PostMessageW(main, WM_COMMAND, command, 0);
            waitOnFrame(main, [&](AppFrame&) { return !document->IsBusy() && done(); });
            look(step);
        };
        convert(CMD_IMAGE_16_BIT, 1, [&] { return document->GetBitsPerSample() == 16; });
        convert(CMD_IMAGE_GRAYSCALES, 2, [&] { return document->GetChannelCount() == 1; });
        convert(CMD_IMAGE_32_BIT, 3, [&] { return document->GetBitsPerSample() == 32; });
    });
    tyx::setMessageBoxFunction(previousBox);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(programdriver::boxes, std::vector<std::string>{"Helioscribe 1.0|Save changes in '" +
                                                              folder.file("studio.pfm") + "'?"});
    EXPECT_EQ(steps, expected);
}

// --- A save that was killed ----------------------------------------------------------------

// What an editor killed while a save wrote into shot.tif (a file with a
// second name) leaves: the file torn, its new picture and its old one whole
// beside it, the save's mark and, with a note, the note in the folder of the
// editor's ended session, in the temporary folder "temp" (which TMP and TEMP
// name while the object lives).
struct TornShot {
    std::string shot, mark, note, newCopy, oldCopy;
    std::vector<std::wstring> temporaryFolders;

    TornShot(const TempFolder& folder, bool withNote)
        : shot(folder.file("shot.tif")), mark(folder.file("~~helio~1~shot.tif.lock")),
          note(folder.file("temp\\~~helio~session~4294967292-0\\~~helio~save~1")),
          newCopy(folder.file("~~helio~1~shot.tif")), oldCopy(folder.file("~~helio~2~shot.tif")) {
        CreateDirectoryW(utf8ToWide(folder.file("temp")).c_str(), nullptr);
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t value[MAX_PATH] = L"";
            GetEnvironmentVariableW(name, value, MAX_PATH);
            temporaryFolders.push_back(value);
            SetEnvironmentVariableW(name, utf8ToWide(folder.file("temp")).c_str());
        }
        writeTiff(shot, {64, 32, 16, 3});
        CreateHardLinkW(utf8ToWide(folder.file("second.tif")).c_str(), utf8ToWide(shot).c_str(), nullptr);
        folder.write("~~helio~1~shot.tif", folder.read("shot.tif"));
        folder.write("~~helio~2~shot.tif", "the picture before");
        folder.write("~~helio~1~shot.tif.lock", "helioscribe save\nprocess 4294967292 1 HERE\ntarget " + shot +
                                                    "\nscratch ~~helio~1~shot.tif\nold ~~helio~2~shot.tif\nwriting\n");
        if (!withNote) return;
        CreateDirectoryW(utf8ToWide(folder.file("temp\\~~helio~session~4294967292-0")).c_str(), nullptr);
        folder.write("temp\\~~helio~session~4294967292-0.lock", "");
        folder.write("temp\\~~helio~session~4294967292-0\\~~helio~save~1", mark);
    }
    ~TornShot() {
        SetEnvironmentVariableW(L"TMP", temporaryFolders[0].empty() ? nullptr : temporaryFolders[0].c_str());
        SetEnvironmentVariableW(L"TEMP", temporaryFolders[1].empty() ? nullptr : temporaryFolders[1].c_str());
    }
    TornShot(const TornShot&) = delete;
    TornShot& operator=(const TornShot&) = delete;
};

bool exists(const std::string& path) { return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Presses the button of the first box captioned with the program's name
// that comes within the time; its text, or "" when none came.
std::string answerTornBox(int button, int milliseconds) {
    std::vector<HWND> boxes;
    for (int waited = 0; boxes.empty() && waited < milliseconds; waited += 50) {
        boxes = openBoxes("Helioscribe 1.0");
        if (boxes.empty()) Sleep(50);
    }
    if (boxes.empty()) return "";
    const std::string text = boxText(boxes.front());
    PostMessageW(boxes.front(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    for (int waited = 0; IsWindow(boxes.front()) && waited < 10000; waited += 20) Sleep(20);
    return text;
}

const std::string putBackQuestion =
    "Put back what the file held before now?\nYes copies its old copy back into it, byte for byte, so that every "
    "name of the file shows it again. No leaves the file and both copies as they are.";

// An editor killed while a save wrote into its file left it torn: the next
// start says in one box, captioned with the program's name, which file
// holds which picture, and asks whether to put the old picture back;
// until the box is answered what the warning needs stays. No keeps the
// file and both copies; opening the file then says nothing more.
TEST(OpenProgram, ASaveKilledWhileWritingIntoItsFileIsToldAtTheNextStartOnce) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    const TornShot torn(folder, true);
    const std::string tornBytes = folder.read("shot.tif");

    std::vector<std::string> told;
    bool keptWhileShown = true;
    bool quiet = false;
    const int exitCode = runEditor(folder, {torn.shot}, [&](HWND main) {
        for (;;) {
            std::vector<HWND> boxes;
            for (int waited = 0; boxes.empty() && waited < (told.empty() ? 30000 : 3000); waited += 50) {
                boxes = openBoxes("Helioscribe 1.0");
                if (boxes.empty()) Sleep(50);
            }
            if (boxes.empty()) break;
            told.push_back(boxText(boxes.front()));
            // Until the box is answered, what the warning needs stays.
            keptWhileShown = keptWhileShown && exists(torn.mark) && exists(torn.note);
            PostMessageW(boxes.front(), WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
            for (int waited = 0; IsWindow(boxes.front()) && waited < 10000; waited += 20) Sleep(20);
        }
        quiet = waitOnFrame(main, [](AppFrame& frame) {
                    return AppFrame::PendingFileActions() == 0 && frame.ActiveImageDoc() != nullptr;
                }) &&
                openBoxes("Helioscribe 1.0").empty() && openBoxes().empty();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(quiet) << "the file did not open, or a box came after";
    EXPECT_TRUE(keptWhileShown) << "the mark or the note went before the box was answered";
    ASSERT_EQ(told.size(), 1u);
    for (const std::string& named : {torn.shot, torn.newCopy, torn.oldCopy})
        EXPECT_NE(told[0].find("'" + named + "'"), std::string::npos) << named << " in " << told[0];
    EXPECT_NE(told[0].find(putBackQuestion), std::string::npos) << told[0];
    EXPECT_EQ(folder.read("~~helio~2~shot.tif"), "the picture before");
    EXPECT_EQ(folder.read("~~helio~1~shot.tif"), folder.read("shot.tif"));
    EXPECT_EQ(folder.read("shot.tif"), tornBytes);
    EXPECT_FALSE(exists(torn.mark));
    // The note went once told; its ended session's folder goes at the next start.
    EXPECT_FALSE(exists(torn.note));
}

// Yes in the start's box puts the old picture back into the file itself,
// byte for byte, so that both its names show it; the warning is settled,
// and the two copies stay the user's.
TEST(OpenProgram, TheStartBoxPutsATornFilesOldPictureBackUnderEveryName) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    const TornShot torn(folder, true);
    std::string told;
    const int exitCode = runEditor(folder, {}, [&](HWND) {
        told = answerTornBox(IDYES, 30000);
        if (!told.empty() && !answerTornBox(IDOK, 3000).empty()) told += " and a second box";
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(told.find(putBackQuestion), std::string::npos) << told;
    EXPECT_EQ(folder.read("shot.tif"), "the picture before");
    EXPECT_EQ(folder.read("second.tif"), "the picture before");
    EXPECT_FALSE(exists(torn.mark));
    EXPECT_FALSE(exists(torn.note));
    EXPECT_TRUE(exists(torn.newCopy) && exists(torn.oldCopy));
}

// The child of the next test: the editor started on a torn save's traces
// (in HELIO_TEST_TORN_FOLDER), ended as HELIO_TEST_TORN_END says.
TEST(OpenProgram, DISABLED_EditorEndedAroundATornSavesBox) {
    const auto variable = [](const wchar_t* name) {
        wchar_t value[1024] = L"";
        GetEnvironmentVariableW(name, value, 1024);
        return wideToUtf8(value);
    };
    const std::string traces = variable(L"HELIO_TEST_TORN_FOLDER"), end = variable(L"HELIO_TEST_TORN_END");
    if (traces.empty()) GTEST_SKIP() << "only run by the test that ends it";
    TempFolder folder;
    std::vector<std::string> files;
    if (end == "under the open's box") files.push_back(traces + "\\shot.tif");
    bool boxCame = end == "before the box";
    runEditor(folder, files, [&](HWND main) {
        // Closed at once, or once the box is up; a question whether to end
        // the tasks still listed is answered Yes.
        if (!boxCame) {
            for (int waited = 0; !boxCame && waited < 30000; waited += 50) {
                boxCame = !openBoxes("Helioscribe 1.0").empty();
                if (!boxCame) Sleep(50);
            }
            if (boxCame && end == "killed under the start's box") TerminateProcess(GetCurrentProcess(), 9);
        }
        PostMessageW(main, WM_CLOSE, 0, 0);
        for (int waited = 0; IsWindow(main) && waited < 30000; waited += 50) {
            EnumWindows(
                [](HWND window, LPARAM) -> BOOL {
                    DWORD process = 0;
                    GetWindowThreadProcessId(window, &process);
                    if (process == GetCurrentProcessId() && className(window) == "#32770" &&
                        boxText(window).find("Are the tasks to be terminated?") != std::string::npos)
                        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
                    return TRUE;
                },
                0);
            Sleep(50);
        }
    });
    EXPECT_TRUE(boxCame);
}

// Only the user's answer settles a torn save: an editor closed (as a task
// manager or the taskbar closes it) before its box showed, while the
// start's box is up or while the box of the file's open is up, or killed
// under its box, leaves the warning untold for the next start or open:
// the mark and the note stay, and so do the file and both copies.
TEST(OpenProgram, ATornSavesBoxEndedByTheProgramsEndLeavesItToBeToldAgain) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    const struct {
        const char* end;
        bool withNote;  // else found by the open of the file
    } cases[] = {
        {"before the box", true},
        {"under the start's box", true},
        {"killed under the start's box", true},
        {"under the open's box", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        TempFolder folder;
        const TornShot torn(folder, c.withNote);
        const std::string tornBytes = folder.read("shot.tif");
        SetEnvironmentVariableW(L"HELIO_TEST_TORN_FOLDER", utf8ToWide(folder.path()).c_str());
        SetEnvironmentVariableW(L"HELIO_TEST_TORN_END", utf8ToWide(c.end).c_str());
        const DWORD code =
            helioscribe::testing::runTestInChild("OpenProgram.DISABLED_EditorEndedAroundATornSavesBox", 180000);
        SetEnvironmentVariableW(L"HELIO_TEST_TORN_FOLDER", nullptr);
        EXPECT_EQ(code, std::string(c.end).rfind("killed", 0) == 0 ? 9u : 0u);
        EXPECT_TRUE(exists(torn.mark)) << "the warning was taken as answered";
        if (exists(torn.mark)) EXPECT_EQ(folder.read("~~helio~1~shot.tif.lock").find("told"), std::string::npos);
        if (c.withNote) EXPECT_TRUE(exists(torn.note));
        EXPECT_EQ(folder.read("shot.tif"), tornBytes);
        EXPECT_EQ(folder.read("~~helio~2~shot.tif"), "the picture before");
        EXPECT_TRUE(exists(torn.newCopy));
    }
}

} // namespace
