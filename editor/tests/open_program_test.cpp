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

#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TornSaves.h"
#include "tyx/MessageBox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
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
// editor's exit code. Its user and temporary folders are "user" and "temp"
// in the folder, or the temporary folder given, which it then shares on
// purpose.
int runEditor(const TempFolder& folder, const std::vector<std::string>& files,
              const std::function<void(HWND)>& drive, const std::string& temp = {}) {
    editorRan = true;
    const helioscribe::testing::ProgramFolders folders(folder, temp.empty() ? folder.file("temp") : temp);
    CreateDirectoryW(utf8ToWide(folders.user + "\\Helioscribe").c_str(), nullptr);
    folder.write("user\\Helioscribe\\user.conf", "mainframe.show.state=maximized\n");

    std::atomic<bool> done{false};
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId(), [](HWND top) {
                return windowText(top).rfind("Helioscribe", 0) == 0 && className(top) != "#32770";
            });
            if (!window) Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        drive(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 240000; waited += 100) Sleep(100);
        if (!done) helioscribe::testing::endStuckRun("the run outlived its limit");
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
        // Every load ended and no box is up: nothing more to come. A box
        // comes through a posted message, which probes overtake.
        quiet = waitOnFrame(main, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; });
        ASSERT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
        quiet = quiet && openBoxes().empty();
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

// The count of file actions under way, as each image window was being made.
std::vector<int> pendingAtFrames;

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
    // A load counts as under way until its document is recorded with its
    // windows: whoever waits for no file action to be pending finds every
    // document there. This thread runs the editor.
    pendingAtFrames.clear();
    HHOOK hook = SetWindowsHookExW(
        WH_CBT,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (code == HCBT_CREATEWND && (reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->dwExStyle & WS_EX_MDICHILD))
                pendingAtFrames.push_back(AppFrame::PendingFileActions());
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    const int exitCode = runEditor(folder, files, [&](HWND main) {
        waitOnFrame(main, [&](AppFrame& frame) {
            return shownFrames(frame).size() == files.size() && AppFrame::PendingFileActions() == 0;
        });
        // The frames shown post their layout, which raises each once more.
        ASSERT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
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
    if (hook) UnhookWindowsHookEx(hook);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(shown, files.size());
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    EXPECT_GE(pendingAtFrames.size(), files.size());
    EXPECT_TRUE(std::all_of(pendingAtFrames.begin(), pendingAtFrames.end(), [](int pending) { return pending > 0; }))
        << "a load counted as done before its document's window was made: " << ::testing::PrintToString(pendingAtFrames);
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

// A float RGB PFM whose every sample is the value.
std::string flatPfm(int width, int height, float value) {
    std::string bytes = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    for (int i = 0; i < width * height * 3; ++i) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

// The samples of a PFM's bytes (after its three header lines).
std::vector<float> pfmSamples(const std::string& bytes) {
    size_t at = 0;
    for (int line = 0; line < 3 && at != std::string::npos; ++line) at = bytes.find('\n', at == 0 ? 0 : at + 1);
    if (at == std::string::npos) return {};
    std::vector<float> samples((bytes.size() - at - 1) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + at + 1, samples.size() * sizeof(float));
    return samples;
}

// Whether every sample is the value.
bool allAre(const std::vector<float>& samples, float value) {
    return !samples.empty() && std::all_of(samples.begin(), samples.end(), [&](float s) { return s == value; });
}

// What an editor killed while a save wrote into shot.pfm (a file with a
// second name, second.pfm) leaves: the file torn, part of its new picture
// (every sample 4) and part of its old one (every sample 0.25), each whole
// beside it, the save's mark and, with a note, the note in the folder of the
// editor's ended session, in the temporary folder "temp" (which TMP and TEMP
// name while the object lives). Without a note the save is found by an open
// of the file alone.
struct TornShot {
    static constexpr float oldValue = 0.25f, newValue = 4.0f;
    std::string shot, mark, note, newCopy, oldCopy, oldBytes, tornBytes;
    helioscribe::testing::ScopedVariables temporaryFolder;

    TornShot(const TempFolder& folder, bool withNote)
        : shot(folder.file("shot.pfm")), note(folder.file("temp\\~~helio~session~4294967292-0\\~~helio~save~1")),
          oldBytes(flatPfm(48, 32, oldValue)) {
        CreateDirectoryW(utf8ToWide(folder.file("temp")).c_str(), nullptr);
        for (const char* name : {"TMP", "TEMP"}) temporaryFolder.set(name, folder.file("temp"));
        folder.write("shot.pfm", oldBytes);
        CreateHardLinkW(utf8ToWide(folder.file("second.pfm")).c_str(), utf8ToWide(shot).c_str(), nullptr);
        const std::string fresh = flatPfm(48, 32, newValue);
        const helioscribe::testing::TornSaveFiles kept = helioscribe::testing::tearSave(shot, fresh, fresh.size() / 2);
        newCopy = kept.scratch;
        oldCopy = kept.old;
        mark = newCopy + ".lock";
        tornBytes = folder.read("shot.pfm");
        // The save's note, made in the temporary folder, goes to an ended
        // session's folder, or away.
        const std::wstring made = utf8ToWide(folder.file("temp\\~~helio~save~1"));
        if (!withNote) {
            DeleteFileW(made.c_str());
            return;
        }
        CreateDirectoryW(utf8ToWide(folder.file("temp\\~~helio~session~4294967292-0")).c_str(), nullptr);
        folder.write("temp\\~~helio~session~4294967292-0.lock", "");
        MoveFileW(made.c_str(), utf8ToWide(note).c_str());
    }
    TornShot(const TornShot&) = delete;
    TornShot& operator=(const TornShot&) = delete;

    // Whether the fixture came to be: the file torn, its copies whole.
    bool made(const TempFolder& folder) const {
        return !oldCopy.empty() && folder.read("shot.pfm") != oldBytes && folder.read("shot.pfm") == tornBytes &&
               exists(mark);
    }
    static bool exists(const std::string& path) {
        return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

bool exists(const std::string& path) { return TornShot::exists(path); }

// Presses the button of the first box with the caption (the program's name
// by default) that comes within the time; its text, or "" when none came.
std::string answerBox(int button, int milliseconds, const std::string& caption = "Helioscribe 1.0") {
    std::vector<HWND> boxes = openBoxes(caption);
    for (int waited = 0; boxes.empty() && waited < milliseconds; waited += 50) {
        Sleep(50);
        boxes = openBoxes(caption);
    }
    if (boxes.empty()) return "";
    const std::string text = boxText(boxes.front());
    PostMessageW(boxes.front(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    for (int waited = 0; IsWindow(boxes.front()) && waited < 10000; waited += 20) Sleep(20);
    return text;
}

// The box the program shows once every file action has ended and the GUI
// thread has handled what was posted to it, answered with the button; its
// text, empty where none is up. What the last answer brought about has
// happened then: a box it shows is up, and nothing more is to come. The
// answer is carried out before the GUI thread takes a posted message, but
// a probe may come before it: only what was posted shows that the answer's
// open has begun, so that no action pending means it has ended.
std::string answerShownBox(HWND main, int button) {
    EXPECT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
    EXPECT_TRUE(waitOnFrame(main, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; }))
        << "the file actions did not end within a minute";
    EXPECT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
    return answerBox(button, 0);
}

// The document holding the file once its load has ended, its samples and
// whether it counts as unsaved; false when none opened in the time.
bool openedDocument(HWND main, const std::string& path, std::vector<float>& samples, bool& modified,
                    int milliseconds = programdriver::patience) {
    return waitOnFrame(
        main,
        [&](AppFrame&) {
            for (ImageDoc* document : programdriver::imageDocuments()) {
                if (document->GetPath() != path || document->IsBusy()) continue;
                int width = 0, height = 0;
                samples = programdriver::rgbFloats(document->GetImageBuffer(), width, height);
                modified = document->IsModified();
                return AppFrame::PendingFileActions() == 0;
            }
            return false;
        },
        milliseconds);
}

const std::string putBackQuestion =
    "Put back what the file held before, by copying its old copy back into it byte for byte, so that every name of "
    "the file shows it again? Otherwise the file and both copies stay as they are.";

// An editor killed while a save wrote into its file left it torn: the next
// start says in one box, captioned with the program's name, which file
// holds which picture, and asks whether to put the old picture back;
// until the box is answered what the warning needs stays, and the file,
// named on the command line, is not read. No keeps the file and both
// copies; the file then opens showing the torn picture, counted as
// unsaved; opening it says nothing more.
TEST(OpenProgram, ASaveKilledWhileWritingIntoItsFileIsToldAtTheNextStartOnce) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    const TornShot torn(folder, true);
    ASSERT_TRUE(torn.made(folder));

    std::vector<std::string> told;
    bool keptWhileShown = true, openedWhileShown = false;
    bool quiet = false, modified = false;
    std::vector<float> shown;
    std::string closeAsked, title;
    const int exitCode = runEditor(folder, {torn.shot}, [&](HWND main) {
        for (;;) {
            std::vector<HWND> boxes;
            for (int waited = 0; boxes.empty() && waited < (told.empty() ? 30000 : 3000); waited += 50) {
                boxes = openBoxes("Helioscribe 1.0");
                if (boxes.empty()) Sleep(50);
            }
            if (boxes.empty()) break;
            told.push_back(boxText(boxes.front()));
            // Until the box is answered, what the warning needs stays, and
            // the file waits.
            keptWhileShown = keptWhileShown && exists(torn.mark) && exists(torn.note);
            onFrame(main, [&](AppFrame&) { openedWhileShown = !programdriver::imageDocuments().empty(); });
            PostMessageW(boxes.front(), WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
            for (int waited = 0; IsWindow(boxes.front()) && waited < 10000; waited += 20) Sleep(20);
        }
        quiet = openedDocument(main, torn.shot, shown, modified);
        // A box comes through a posted message, which probes overtake.
        EXPECT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
        quiet = quiet && openBoxes("Helioscribe 1.0").empty() && openBoxes().empty();
        waitOnFrame(main, [&](AppFrame& frame) {
            const std::vector<HWND> frames = shownFrames(frame);
            title = frames.empty() ? "" : windowText(frames[0]);
            return title.size() > 2 && title.compare(title.size() - 2, 2, " *") == 0;
        });
        // Counted as unsaved, it asks at the close.
        PostMessageW(main, WM_CLOSE, 0, 0);
        closeAsked = answerBox(IDNO, 30000);
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(quiet) << "the file did not open, or a box came after";
    EXPECT_TRUE(keptWhileShown) << "the mark or the note went before the box was answered";
    EXPECT_FALSE(openedWhileShown) << "the file was read before the box was answered";
    ASSERT_EQ(told.size(), 1u);
    for (const std::string& named : {torn.shot, torn.newCopy, torn.oldCopy})
        EXPECT_NE(told[0].find("'" + named + "'"), std::string::npos) << named << " in " << told[0];
    EXPECT_NE(told[0].find(putBackQuestion), std::string::npos) << told[0];
    EXPECT_TRUE(allAre(shown, TornShot::oldValue) == false &&
                std::count(shown.begin(), shown.end(), TornShot::newValue) > 0)
        << "the window does not show the torn picture";
    EXPECT_TRUE(modified) << "the torn picture counts as saved";
    EXPECT_EQ(title, "shot.pfm (100%|RGB|32-Bit) *");
    EXPECT_EQ(closeAsked, "Save changes in '" + torn.shot + "'?");
    EXPECT_TRUE(folder.read("shot.pfm") == torn.tornBytes);
    EXPECT_TRUE(helioscribe::testing::readFileBytes(torn.oldCopy) == torn.oldBytes);
    EXPECT_FALSE(exists(torn.mark));
    // The note went once told; its ended session's folder goes at the next start.
    EXPECT_FALSE(exists(torn.note));
}

// Yes in the start's box puts the old picture back into the file itself,
// byte for byte, so that both its names show it; the warning is settled,
// and the two copies stay the user's. The file, named on the command line,
// then opens showing the old picture, as saved.
TEST(OpenProgram, TheStartBoxPutsATornFilesOldPictureBackUnderEveryName) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    const TornShot torn(folder, true);
    ASSERT_TRUE(torn.made(folder));
    std::string told;
    std::vector<float> shown;
    bool opened = false, modified = true;
    const int exitCode = runEditor(folder, {torn.shot}, [&](HWND main) {
        told = answerBox(IDYES, 30000);
        opened = openedDocument(main, torn.shot, shown, modified);
        if (!told.empty() && !answerShownBox(main, IDOK).empty()) told += " and a second box";
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(told.find(putBackQuestion), std::string::npos) << told;
    EXPECT_TRUE(folder.read("shot.pfm") == torn.oldBytes);
    EXPECT_TRUE(folder.read("second.pfm") == torn.oldBytes);
    EXPECT_TRUE(opened) << "the file did not open";
    EXPECT_TRUE(allAre(shown, TornShot::oldValue)) << "the window does not show the old picture";
    EXPECT_FALSE(modified);
    EXPECT_FALSE(exists(torn.mark));
    EXPECT_FALSE(exists(torn.note));
    EXPECT_TRUE(exists(torn.newCopy) && exists(torn.oldCopy));
}

// The child of the next tests: the editor started on a torn save's traces
// (in HELIO_TEST_TORN_FOLDER), worked as HELIO_TEST_TORN_CASE says; what it
// saw written to the file "seen" there.
TEST(OpenProgram, DISABLED_EditorAroundATornSavesBox) {
    const auto variable = [](const wchar_t* name) {
        wchar_t value[1024] = L"";
        GetEnvironmentVariableW(name, value, 1024);
        return wideToUtf8(value);
    };
    const std::string traces = variable(L"HELIO_TEST_TORN_FOLDER"), how = variable(L"HELIO_TEST_TORN_CASE");
    if (traces.empty()) GTEST_SKIP() << "only run by the tests that start it";
    const std::string shot = traces + "\\shot.pfm";
    TempFolder folder;
    std::vector<std::string> files;
    if (how == "under the open's box" || how == "a Yes on a file written whole since") files.push_back(shot);
    std::string seen;
    // A sign for the test that started this run, or from it.
    const auto sign = [&](const char* name) { helioscribe::testing::writeFileBytes(traces + "\\" + name, ""); };
    const auto awaited = [&](const char* name) {
        return programdriver::waitFor([&] { return exists(traces + "\\" + name); }, 180000);
    };
    runEditor(folder, files, [&](HWND main) {
        const auto openFile = [&](const std::string& path) {
            onFrame(main, [&](AppFrame& frame) { frame.OpenImage(path.c_str(), 1, nullptr, nullptr); });
        };
        const auto open = [&] { openFile(shot); };
        // The document's Save, as Ctrl+S sends it, with no edit; the text of
        // the question it asked, if any, answered No. The Save asks while
        // the GUI thread handles it: once that has handled what was posted,
        // the question is up or none comes, and the save has begun.
        const auto saveAnswered = [&] {
            onFrame(main, [&](AppFrame&) {
                for (ImageDoc* document : programdriver::imageDocuments())
                    PostMessageW(main, AppFrameMessage::SaveDocument, 0,
                                 reinterpret_cast<LPARAM>(static_cast<tyx::Document*>(document)));
            });
            EXPECT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
            const std::string asked = answerBox(IDNO, 0, "Save");
            EXPECT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
            EXPECT_TRUE(waitOnFrame(main, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; }))
                << "the save did not end within a minute";
            return asked;
        };
        const auto waitForBox = [&] {
            return programdriver::waitFor([] { return !openBoxes("Helioscribe 1.0").empty(); }, 30000);
        };
        // A program's close of its main window, its tasks ended.
        const auto close = [&] {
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
        };
        if (how == "before the box") {
            close();
            return;
        }
        // A second editor beside one whose start's box tells of the file:
        // it opens the file, and then the file's other name; once the first
        // editor's Yes put the old picture back, the other name again.
        if (how == "second of two editors") {
            const std::string second = traces + "\\second.pfm";
            for (const std::string& path : {shot, second}) {
                openFile(path);
                seen += "open: " + answerBox(IDOK, 30000, "Open") + "|";
                bool none = false;
                onFrame(main, [&](AppFrame&) { none = programdriver::imageDocuments().empty(); });
                seen += none ? "nothing opened; " : "opened; ";
            }
            sign("second-ready");
            if (!awaited("answered")) seen += "no answer; ";
            openFile(second);
            std::vector<float> shown;
            bool modified = true;
            seen += !openedDocument(main, second, shown, modified) ? "not opened after the answer; "
                    : allAre(shown, TornShot::oldValue)             ? "the old picture opened after the answer; "
                                                                    : "another picture opened after the answer; ";
            close();
            return;
        }
        if (how == "a Yes after an open, then a save") open();
        if (!waitForBox()) {
            seen = "no box";
            return;
        }
        if (how == "first of two editors") {
            sign("box-up");
            if (!awaited("answer")) seen += "not told to answer; ";
            seen += answerBox(IDYES, 30000) + "|";
            // The box's answer is carried out once the GUI thread takes
            // the next message; any box it brought, its text.
            seen += answerShownBox(main, IDOK) + "|";
            sign("answered");
        }
        if (how == "killed under the start's box") TerminateProcess(GetCurrentProcess(), 9);
        if (how == "the start's box closed by WM_CLOSE") {
            // As a window manager's close button, or a tool closing the
            // program's windows one by one.
            const std::vector<HWND> boxes = openBoxes("Helioscribe 1.0");
            PostMessageW(boxes.front(), WM_CLOSE, 0, 0);
            seen = programdriver::waitFor([&] { return !IsWindow(boxes.front()); }) ? "closed" : "not closed";
            EXPECT_TRUE(programdriver::afterPosted(main)) << programdriver::postedNotHandled(main);
        }
        if (how == "a Yes on a file written whole since") {
            // Another program saves a whole picture into the file while the
            // box is up.
            helioscribe::testing::writeFileBytes(shot, flatPfm(48, 32, 9.0f));
        }
        if (how == "a window opened under the start's box, then a Yes") {
            open();
            std::vector<float> shown;
            bool modified = false;
            seen += openedDocument(main, shot, shown, modified, 3000) ? "opened under the box; "
                                                                      : "not opened under the box; ";
        }
        if (how.rfind("a Yes", 0) == 0 || how.rfind("a window", 0) == 0) {
            seen += answerBox(IDYES, 30000) + "|";
            std::vector<float> shown;
            bool modified = true;
            const bool opened = openedDocument(main, shot, shown, modified);
            seen += opened ? (modified ? "opened unsaved; " : "opened saved; ") : "not opened; ";
            seen += allAre(shown, TornShot::oldValue)  ? "old picture; "
                    : allAre(shown, 9.0f)              ? "picture written since; "
                                                       : "another picture; ";
            // Any second box: its text.
            seen += answerShownBox(main, IDOK) + "|";
            if (how == "a Yes after an open, then a save" || how == "a window opened under the start's box, then a Yes")
                seen += "save: " + saveAnswered() + "|";
        }
        close();
    }, traces + "\\temp");  // where the save's note is, shared with the test's other editors on purpose
    helioscribe::testing::writeFileBytes(traces + (how == "second of two editors" ? "\\seen2" : "\\seen"), seen);
}

// The torn save's traces in a fresh folder, the child started on them for
// the case; its exit code.
DWORD runAroundATornSave(const TempFolder& folder, const std::string& how) {
    SetEnvironmentVariableW(L"HELIO_TEST_TORN_FOLDER", utf8ToWide(folder.path()).c_str());
    SetEnvironmentVariableW(L"HELIO_TEST_TORN_CASE", utf8ToWide(how).c_str());
    const DWORD code = helioscribe::testing::runTestInChild("OpenProgram.DISABLED_EditorAroundATornSavesBox", 180000);
    SetEnvironmentVariableW(L"HELIO_TEST_TORN_FOLDER", nullptr);
    return code;
}

// Only the user's answer settles a torn save: an editor closed (as a task
// manager or the taskbar closes it) before its box showed, while the
// start's box is up or while the box of the file's open is up, killed
// under its box, or whose box was closed by its close button (WM_CLOSE to
// the box, IDCANCEL), leaves the warning untold for the next start or
// open: the mark and the note stay, and so do the file and both copies.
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
        {"the start's box closed by WM_CLOSE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        TempFolder folder;
        const TornShot torn(folder, c.withNote);
        ASSERT_TRUE(torn.made(folder));
        const DWORD code = runAroundATornSave(folder, c.end);
        EXPECT_EQ(code, std::string(c.end).rfind("killed", 0) == 0 ? 9u : 0u) << helioscribe::testing::exitStatus(code);
        if (std::string(c.end) == "the start's box closed by WM_CLOSE")
            EXPECT_EQ(folder.read("seen"), "closed") << "the box stayed up";
        EXPECT_TRUE(exists(torn.mark)) << "the warning was taken as answered";
        if (exists(torn.mark)) EXPECT_EQ(folder.read(helioscribe::system::fileName(torn.mark)).find("told"), std::string::npos);
        if (c.withNote) EXPECT_TRUE(exists(torn.note));
        EXPECT_TRUE(folder.read("shot.pfm") == torn.tornBytes);
        EXPECT_TRUE(helioscribe::testing::readFileBytes(torn.oldCopy) == torn.oldBytes);
        EXPECT_TRUE(exists(torn.newCopy));
    }
}

// What a Yes does depends on what the file holds when it is given. Through
// an open, the box comes before the file is read: after Yes the window
// shows the old picture put back, and a save with no edit writes that.
// Written whole since the save stopped (while the box was up), the file is
// kept as it is: a box says so, the window shows that picture. An open
// while the start's box is up waits for its answer: after Yes the window
// shows the old picture, and its save asks nothing.
TEST(OpenProgram, AYesPutsBackOnlyWhatTheTearLeftAndNoWindowSavesOverItSilently) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    const struct {
        const char* how;
        bool withNote;
        std::vector<std::string> seen;  // parts of what the child saw, in order
        bool putBack;                   // else the file holds the picture written since
    } cases[] = {
        {"a Yes after an open, then a save", false, {putBackQuestion, "|opened saved; old picture; |save: |"}, true},
        {"a Yes on a file written whole since", true,
         {putBackQuestion, "|opened saved; picture written since; ",
          "has been written since the save stopped; it is kept as it is"},
         false},
        {"a window opened under the start's box, then a Yes", true,
         {"not opened under the box; ", putBackQuestion, "|opened saved; old picture; |save: |"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder folder;
        const TornShot torn(folder, c.withNote);
        ASSERT_TRUE(torn.made(folder));
        const DWORD code = runAroundATornSave(folder, c.how);
        EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
        const std::string seen = folder.read("seen");
        size_t at = 0;
        for (const std::string& part : c.seen) {
            at = seen.find(part, at);
            EXPECT_NE(at, std::string::npos) << "'" << part << "' in order in " << seen;
            if (at == std::string::npos) break;
        }
        if (c.putBack) {
            EXPECT_TRUE(allAre(pfmSamples(folder.read("shot.pfm")), TornShot::oldValue)) << "the old picture not kept";
            EXPECT_TRUE(folder.read("second.pfm") == folder.read("shot.pfm"));
        } else {
            EXPECT_TRUE(folder.read("shot.pfm") == flatPfm(48, 32, 9.0f)) << "the picture written since was lost";
        }
        EXPECT_FALSE(exists(torn.mark)) << "not settled";
        EXPECT_TRUE(helioscribe::testing::readFileBytes(torn.oldCopy) == torn.oldBytes);
        EXPECT_TRUE(exists(torn.newCopy));
    }
}

// Two editors started on one file, as a double-click in a file manager
// starts a second one beside the first: while the first editor's start box
// tells of the file's torn save, the second reads nothing of it under any
// of its names, and says why; once the first editor's Yes put the old
// picture back, the second opens that.
TEST(OpenProgram, ASecondEditorReadsTheFileUnderNoNameWhileTheFirstsBoxIsUp) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    TempFolder folder;
    const TornShot torn(folder, true);
    ASSERT_TRUE(torn.made(folder));
    const std::string test = "OpenProgram.DISABLED_EditorAroundATornSavesBox";
    SetEnvironmentVariableW(L"HELIO_TEST_TORN_FOLDER", utf8ToWide(folder.path()).c_str());
    SetEnvironmentVariableW(L"HELIO_TEST_TORN_CASE", L"first of two editors");
    DWORD firstCode = 0, secondCode = 0;
    std::thread first([&] { firstCode = helioscribe::testing::runTestInChild(test, 300000); });
    const bool boxUp = programdriver::waitFor([&] { return exists(folder.file("box-up")); }, 120000);
    std::thread second;
    if (boxUp) {
        // The first editor holds the torn save from here on.
        SetEnvironmentVariableW(L"HELIO_TEST_TORN_CASE", L"second of two editors");
        second = std::thread([&] { secondCode = helioscribe::testing::runTestInChild(test, 300000); });
        const bool secondReady = programdriver::waitFor([&] { return exists(folder.file("second-ready")); }, 180000);
        EXPECT_TRUE(secondReady) << "the second editor did not get through its opens";
    }
    folder.write("answer", "");
    first.join();
    if (second.joinable()) second.join();
    SetEnvironmentVariableW(L"HELIO_TEST_TORN_FOLDER", nullptr);
    ASSERT_TRUE(boxUp) << "the first editor showed no box";
    EXPECT_EQ(firstCode, 0u) << helioscribe::testing::exitStatus(firstCode);
    EXPECT_EQ(secondCode, 0u) << helioscribe::testing::exitStatus(secondCode);
    const std::string firstSeen = folder.read("seen"), seen = folder.read("seen2");
    EXPECT_NE(firstSeen.find(putBackQuestion), std::string::npos) << firstSeen;
    const std::string notOpened = "' is not opened now: a save of it stopped midway, and a warning about what it "
                                  "left is waiting for an answer. Open it again once that warning is answered.|nothing "
                                  "opened; ";
    const std::vector<std::string> parts = {
        "open: '" + torn.shot + notOpened,
        "open: '" + folder.file("second.pfm") + notOpened,
        "the old picture opened after the answer; ",
    };
    size_t at = 0;
    for (const std::string& part : parts) {
        at = seen.find(part, at);
        EXPECT_NE(at, std::string::npos) << "'" << part << "' in order in " << seen;
        if (at == std::string::npos) break;
    }
    EXPECT_TRUE(folder.read("shot.pfm") == torn.oldBytes) << "the picture put back was overwritten: " << firstSeen;
    EXPECT_TRUE(folder.read("second.pfm") == torn.oldBytes);
    EXPECT_FALSE(exists(torn.mark)) << "not settled";
}

} // namespace
