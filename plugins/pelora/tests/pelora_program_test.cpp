// The HDRShop filter from end to end in the running editor: the program
// runs on a thread of this test with pelora.dll and a copy of the stand-in
// HDRShop executable (plug-ins/hdrshop/scale.exe, with its help text) in
// its plug-ins folder. On a float RGB photograph the filter command is
// posted, the parameter form shows in its tool frame (a picture is left
// beside the test), the driver sets the gain to 2 and presses OK, and the
// new document holds twice the photograph.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "views/ImageView.h"

#include "DialogDriver.h"
#include "EditorOnThread.h"
#include "ProgramDriver.h"

#include "helioscribe/plugin/PlugInCommandTree.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/PeerProcess.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "tyx/MessageBox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dialogdriver;
using helioscribe::system::utf8ToWide;
using helioscribe::testing::environmentValue;
using helioscribe::testing::executableDirectory;

// The copies running of one of the filter programs the editor finds (other
// tests run programs of the same names from folders of their own).
int runningCopies(const char* program) {
    return helioscribe::testing::runningCopiesOf(
        utf8ToWide(executableDirectory() + "\\plug-ins\\hdrshop\\" + program));
}

using helioscribe::testing::waitFor;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::waitOnFrame;
using Editor = programdriver::EditorOnThread;

namespace {

const char* const scaleHelp =
    "Scales an image by a gain\n"
    "HDRSHOPFLAGS: 0\n"
    "HDRSHOPVERSION: 1.0\n"
    "USAGE: scale in.pfm out.pfm [options]\n"
    "OPTIONS:\n"
    "/gain:[float=1] Factor of every sample\n";

// A filter that never ends.
const char* const hangHelp =
    "Never ends\n"
    "HDRSHOPFLAGS: 0\n"
    "HDRSHOPVERSION: 1.0\n"
    "USAGE: hang in.pfm out.pfm [options]\n"
    "OPTIONS:\n"
    "/hang:[int=1] Whether it hangs\n";

// A filter that takes its time, so that two runs overlap.
const char* const slowHelp =
    "Copies an image after a while\n"
    "HDRSHOPFLAGS: 0\n"
    "HDRSHOPVERSION: 1.0\n"
    "USAGE: slow in.pfm out.pfm [options]\n"
    "OPTIONS:\n"
    "/delay:[int=3000] Milliseconds before it reads\n";

// A filter that leaves a helper asleep with its output.
const char* const helperHelp =
    "Scales an image and leaves a helper behind\n"
    "HDRSHOPFLAGS: 0\n"
    "HDRSHOPVERSION: 1.0\n"
    "USAGE: helper in.pfm out.pfm [options]\n"
    "OPTIONS:\n"
    "/helper:[int=1] Whether it starts the helper\n";

// The stand-in executable as HDRShop plug-ins, in place before the editor
// looks for them.
class HdrShopFolder : public ::testing::Environment {
public:
    void SetUp() override {
        // The second editor of the two-editor test finds the folder made:
        // written again, a help text could be cut while the first editor's
        // discovery reads it.
        if (!environmentValue(L"HELIO_FILTER_MEETING").empty()) return;
        const std::string folder = executableDirectory() + "\\plug-ins\\hdrshop";
        CreateDirectoryW(utf8ToWide(folder).c_str(), nullptr);
        CopyFileW(utf8ToWide(executableDirectory() + "\\hdrshop_fixture.exe").c_str(),
                  utf8ToWide(folder + "\\scale.exe").c_str(), FALSE);
        helioscribe::testing::writeFileBytes(folder + "\\scale.help", scaleHelp);
        CopyFileW(utf8ToWide(executableDirectory() + "\\hdrshop_fixture.exe").c_str(),
                  utf8ToWide(folder + "\\hang.exe").c_str(), FALSE);
        helioscribe::testing::writeFileBytes(folder + "\\hang.help", hangHelp);
        CopyFileW(utf8ToWide(executableDirectory() + "\\hdrshop_fixture.exe").c_str(),
                  utf8ToWide(folder + "\\slow.exe").c_str(), FALSE);
        helioscribe::testing::writeFileBytes(folder + "\\slow.help", slowHelp);
        CopyFileW(utf8ToWide(executableDirectory() + "\\hdrshop_fixture.exe").c_str(),
                  utf8ToWide(folder + "\\helper.exe").c_str(), FALSE);
        helioscribe::testing::writeFileBytes(folder + "\\helper.help", helperHelp);
    }
};

const auto* folderEnvironment = ::testing::AddGlobalTestEnvironment(new HdrShopFolder);
const auto* editorEnvironment = ::testing::AddGlobalTestEnvironment(new Editor("hssdk::ImageDoc"));

// The parameter form: the window with id 103 holding the header label.
HWND findForm() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND top, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(top, &process);
            if (process != GetCurrentProcessId()) return TRUE;
            EnumChildWindows(
                top,
                [](HWND child, LPARAM d) -> BOOL {
                    if (GetDlgCtrlID(child) == 103 && GetDlgItem(child, 1001) && IsWindowVisible(child)) {
                        reinterpret_cast<Search*>(d)->found = child;
                        return FALSE;
                    }
                    return TRUE;
                },
                data);
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A float RGB photograph of the samples, or empty when it was not made.
std::string samplePhoto(const char* name = "courtyard") {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    std::string photo =
        samples ? (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/" + name + ".pfm" : "";
    std::replace(photo.begin(), photo.end(), '/', '\\');
    if (photo.empty() || GetFileAttributesW(utf8ToWide(photo).c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
    return photo;
}

// The id of the filter command with the menu text (-1 when there is none
// after a minute: the commands come once the editor has loaded its
// plug-ins) and its status text.
int64_t filterCommand(const std::string& name, std::string* status = nullptr) {
    int64_t found = -1;
    for (int waited = 0; found < 0 && waited < programdriver::patience; waited += 100) {
        onFrame(Editor::window, [&](AppFrame&) {
            for (int64_t id = 24600; id < 24800 && found < 0; ++id)
                if (auto* node = AppFrame::PlugInCommands().findCommand(id))
                    if (node->menuItem && node->menuItem->menuText && node->menuItem->menuText == name) {
                        found = id;
                        if (status) status->assign(node->menuItem->statusText ? node->menuItem->statusText : "");
                    }
        });
        if (found < 0) Sleep(100);
    }
    return found;
}

// The task of a filter's run (GUI thread), or null.
hssdk::Progress* filterTask(AppFrame& frame) {
    for (hssdk::Progress* task : frame.GetTasks().Tasks())
        if (task->getText() && std::string(task->getText()) == "HDRShop Plug-In") return task;
    return nullptr;
}

// The parameter form once it shows, or null after a minute.
HWND waitForForm() {
    HWND form = nullptr;
    for (int waited = 0; !form && waited < programdriver::patience; waited += 100) {
        form = findForm();
        if (!form) Sleep(100);
    }
    return form;
}

// The exchange files in the editor's temporary folder.
std::vector<std::string> exchangeFiles() {
    const char* temp = hssdk::App::getSystemProperties().getString("user.temp");
    return temp ? helioscribe::system::listFiles(std::string(temp) + "\\#*hdrshop*") : std::vector<std::string>{"?"};
}

bool exists(const std::string& path) { return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Two editors, two processes sharing one temporary folder, filter two
// photographs at the same moment: each run takes exchange files of its own,
// and each editor shows its own photograph filtered. This process starts
// the other (the same test, told so by HELIO_FILTER_MEETING), which filters
// the forest while this one filters the night. The first test here, so that
// in both editors it is the first run, whose number is the same in both.
TEST(HdrShopFilter, TwoEditorsFilterTwoPhotographsSideBySide) {
    const std::string shared = environmentValue(L"HELIO_FILTER_MEETING");
    const bool peer = !shared.empty();
    const std::string photo = samplePhoto(peer ? "forest" : "night");
    if (photo.empty()) GTEST_SKIP() << "the sample photographs were not made";
    helioscribe::testing::TempFolder folder;
    const std::string meeting = peer ? shared : folder.path();
    PROCESS_INFORMATION other{};
    if (!peer) {
        ASSERT_TRUE(helioscribe::testing::startTestAgain("HdrShopFilter.TwoEditorsFilterTwoPhotographsSideBySide",
                                                         {{L"HELIO_FILTER_MEETING", utf8ToWide(meeting)}}, other));
        CloseHandle(other.hThread);
    }

    ImageDoc* original = nullptr;
    std::vector<ImageDoc*> before;
    onFrame(Editor::window, [&](AppFrame& frame) { frame.OpenImage(photo.c_str(), 0, nullptr, nullptr); });
    ASSERT_TRUE(waitOnFrame(Editor::window, [&](AppFrame&) {
        before = imageDocuments();
        for (ImageDoc* d : before)
            if (d->GetName() && photo == d->GetName()) original = d;
        return original && AppFrame::PendingFileActions() == 0;
    }));
    const int64_t command = filterCommand("Slow");
    ASSERT_GE(command, 0) << "no Slow command";
    PostMessageW(Editor::window, WM_COMMAND, WPARAM(command), 0);
    HWND form = waitForForm();
    ASSERT_NE(form, nullptr) << "the form did not show";
    // Both forms are up before either run starts.
    helioscribe::testing::writeFileBytes(meeting + (peer ? "\\ready-peer" : "\\ready-first"), "");
    EXPECT_TRUE(waitFor([&] { return exists(meeting + (peer ? "\\ready-first" : "\\ready-peer")); }, 120000));
    onFrame(Editor::window, [&](AppFrame&) { end(form, IDOK); });

    ImageDoc* result = nullptr;
    ASSERT_TRUE(waitOnFrame(
        Editor::window,
        [&](AppFrame&) {
            for (ImageDoc* d : imageDocuments())
                if (std::find(before.begin(), before.end(), d) == before.end()) result = d;
            return result && AppFrame::PendingFileActions() == 0;
        },
        120000))
        << "no new document";
    std::vector<float> mine, shown;
    onFrame(Editor::window, [&](AppFrame&) {
        int w = 0, h = 0;
        mine = programdriver::rgbFloats(original->GetImageBuffer(), w, h);
        shown = programdriver::rgbFloats(result->GetImageBuffer(), w, h);
        result->SetModified(false);
    });
    ASSERT_FALSE(mine.empty());
    EXPECT_TRUE(shown == mine) << (peer ? "the forest" : "the night") << " editor shows another image";
    EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{});
    if (peer) return;
    ASSERT_EQ(WaitForSingleObject(other.hProcess, 240000), WAIT_OBJECT_0);
    DWORD peerExit = 1;
    GetExitCodeProcess(other.hProcess, &peerExit);
    CloseHandle(other.hProcess);
    EXPECT_EQ(peerExit, 0u) << helioscribe::testing::exitStatus(peerExit)
                            << ": the forest editor failed (its output above)";
}

TEST(HdrShopFilter, TheFormRunsTheProgramAndItsResultOpensAsANewDocument) {
    const std::string photo = samplePhoto();
    if (photo.empty()) GTEST_SKIP() << "the sample photographs were not made";

    onFrame(Editor::window, [&](AppFrame& frame) { frame.OpenImage(photo.c_str(), 0, nullptr, nullptr); });
    ImageDoc* original = nullptr;
    std::vector<ImageDoc*> open;
    ASSERT_TRUE(waitOnFrame(Editor::window, [&](AppFrame&) {
        open = imageDocuments();
        for (ImageDoc* d : open)
            if (d->GetName() && photo == d->GetName()) original = d;
        return original && AppFrame::PendingFileActions() == 0;
    }));

    // Filter > HDR Shop > Scale, and whether it may run on a document now.
    int64_t command = -1;
    std::string menu;
    auto enabled = [&](ImageDoc* document) {
        int32_t answer = -1;
        onFrame(Editor::window, [&](AppFrame&) {
            if (auto* node = AppFrame::PlugInCommands().findCommand(command))
                answer = node->commandClass->isEnabled(node->object, node->menuItem, document);
        });
        return answer;
    };
    command = filterCommand("Scale", &menu);
    ASSERT_GE(command, 0) << "no Scale command";
    EXPECT_EQ(menu, "Scales an image by a gain");
    EXPECT_EQ(enabled(original), 1);
    EXPECT_EQ(enabled(nullptr), 0);
    PostMessageW(Editor::window, WM_COMMAND, WPARAM(command), 0);

    HWND form = waitForForm();
    ASSERT_NE(form, nullptr) << "the form did not show";
    bool previewing = false;
    int32_t previewEnabled = -1;
    std::string gain;
    onFrame(Editor::window, [&](AppFrame&) {
        previewing = original->IsPreviewActive();
        if (auto* node = AppFrame::PlugInCommands().findCommand(command))
            previewEnabled = node->commandClass->isEnabled(node->object, node->menuItem, original);
        gain = text(GetDlgItem(form, 2000));
        leavePicture(GetParent(form), "pelora_filter_form.bmp");
        SetWindowTextW(GetDlgItem(form, 2000), L"2");
        end(form, IDOK);
    });
    EXPECT_TRUE(previewing) << "the document previews while the form is open";
    EXPECT_EQ(previewEnabled, 0) << "no second form while one is open";
    EXPECT_EQ(gain, "1");

    ImageDoc* result = nullptr;
    const bool opened = waitOnFrame(
        Editor::window,
        [&](AppFrame&) {
            for (ImageDoc* d : imageDocuments())
                if (std::find(open.begin(), open.end(), d) == open.end()) result = d;
            return result && AppFrame::PendingFileActions() == 0;
        },
        programdriver::patience);
    ASSERT_TRUE(opened) << "no new document";
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::vector<float> before, after;
    bool stillPreviewing = true;
    onFrame(Editor::window, [&](AppFrame&) {
        before = programdriver::rgbFloats(original->GetImageBuffer(), w1, h1);
        after = programdriver::rgbFloats(result->GetImageBuffer(), w2, h2);
        stillPreviewing = original->IsPreviewActive();
        // The result is a new, unsaved document: closed without the question.
        result->SetModified(false);
    });
    EXPECT_FALSE(stillPreviewing) << "the run ended the preview";
    EXPECT_EQ(enabled(original), 1);
    EXPECT_EQ(enabled(result), 1) << "the float RGB result can be filtered again";
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(w1, w2);
    ASSERT_EQ(h1, h2);
    ASSERT_EQ(after.size(), before.size());
    size_t off = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (after[i] != before[i] * 2) ++off;
    EXPECT_EQ(off, 0u) << "every sample doubled";
    // Both exchange files are gone.
    EXPECT_EQ(exchangeFiles(), std::vector<std::string>{});
}

// The view's client area as it is drawn after every pending paint:
// 32-bit pixels, top row first. GUI thread.
struct Drawn {
    LONG width = 0, height = 0;
    std::vector<uint32_t> pixels;

    // The mean brightness (0 to 1) but for the screen rectangle (the form
    // over the view at its screen place).
    double brightness(HWND view, const RECT& leftOut) const {
        RECT excluded = leftOut;
        MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&excluded), 2);
        double sum = 0;
        size_t count = 0;
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) {
                if (PtInRect(&excluded, POINT{x, y})) continue;
                const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                sum += (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF);
                ++count;
            }
        return count ? sum / (765.0 * double(count)) : -1;
    }
};

Drawn drawnView(HWND view) {
    RedrawWindow(view, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client{};
    GetClientRect(view, &client);
    Drawn drawn{client.right, client.bottom, {}};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return drawn;
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HDC dc = GetDC(view);
    BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(view, dc);
    GdiFlush();
    const auto* first = static_cast<const uint32_t*>(bits);
    drawn.pixels.assign(first, first + size_t(client.right) * size_t(client.bottom));
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return drawn;
}

// The form over a picture that its window shows reduced leaves the
// picture behind it as bright as it was, and after Cancel it is as before.
TEST(HdrShopFilter, ThePictureBehindTheFormKeepsItsBrightness) {
    const std::string photo = samplePhoto("sunrise");
    if (photo.empty()) GTEST_SKIP() << "the sample photographs were not made";
    ImageDoc* document = nullptr;
    onFrame(Editor::window, [&](AppFrame& frame) { frame.OpenImage(photo.c_str(), 0, nullptr, nullptr); });
    ASSERT_TRUE(waitOnFrame(Editor::window, [&](AppFrame&) {
        for (ImageDoc* d : imageDocuments())
            if (d->GetName() && photo == d->GetName()) document = d;
        return document && AppFrame::PendingFileActions() == 0;
    }));
    // A window smaller than the picture.
    HWND view = nullptr;
    Drawn before;
    onFrame(Editor::window, [&](AppFrame&) {
        auto* imageView = dynamic_cast<tyx::Window*>(document->GetImageView());
        view = imageView ? imageView->GetHandle() : nullptr;
        if (!view) return;
        MoveWindow(GetParent(view), 0, 0, 560, 340, TRUE);
    });
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(programdriver::afterPosted(Editor::window)) << programdriver::postedNotHandled(Editor::window);
    onFrame(Editor::window, [&](AppFrame&) { before = drawnView(view); });
    ASSERT_GT(before.brightness(view, RECT{}), 0.05) << "no picture drawn";

    const int64_t command = filterCommand("Scale");
    ASSERT_GE(command, 0) << "no Scale command";
    PostMessageW(Editor::window, WM_COMMAND, WPARAM(command), 0);
    HWND form = waitForForm();
    ASSERT_NE(form, nullptr) << "the form did not show";
    ASSERT_TRUE(waitOnFrame(Editor::window, [&](AppFrame&) { return document->IsPreviewActive(); }));
    RECT formArea{};
    Drawn withForm, afterCancel;
    onFrame(Editor::window, [&](AppFrame&) {
        GetWindowRect(GetParent(form), &formArea);
        withForm = drawnView(view);
        end(form, IDCANCEL);
    });
    ASSERT_TRUE(waitOnFrame(Editor::window, [&](AppFrame&) { return !document->IsPreviewActive(); }));
    onFrame(Editor::window, [&](AppFrame&) { afterCancel = drawnView(view); });
    const double seen = before.brightness(view, formArea);
    EXPECT_NEAR(withForm.brightness(view, formArea), seen, 0.1 * seen)
        << "drawn at " << withForm.brightness(view, formArea) / seen << " of its brightness";
    EXPECT_NEAR(afterCancel.brightness(view, formArea), seen, 0.02 * seen);
}

// Opens the photograph unless an image is open; whether one is (and no
// open is pending).
bool someImageOpen(const std::string& photo) {
    onFrame(Editor::window, [&](AppFrame& frame) {
        if (imageDocuments().empty()) frame.OpenImage(photo.c_str(), 0, nullptr, nullptr);
    });
    return waitOnFrame(Editor::window,
                       [&](AppFrame&) { return !imageDocuments().empty() && AppFrame::PendingFileActions() == 0; });
}

// Starts the filter that never ends on the active document; whether its
// run became a task (after the save of its input, a task of its own).
bool startHungFilter() {
    const int64_t command = filterCommand("Hang");
    if (command < 0) return false;
    PostMessageW(Editor::window, WM_COMMAND, WPARAM(command), 0);
    HWND form = waitForForm();
    if (!form) return false;
    onFrame(Editor::window, [&](AppFrame&) { end(form, IDOK); });
    return waitOnFrame(Editor::window, [&](AppFrame& frame) { return filterTask(frame) != nullptr; });
}

// A filter that hangs is a task of the task list; cancelled there once its
// process runs, the process ends without a box, nothing opens, every open
// image stays as it was and the exchange files go.
TEST(HdrShopFilter, AHungFilterIsCancelledFromTheTaskList) {
    const std::string photo = samplePhoto();
    if (photo.empty()) GTEST_SKIP() << "the sample photographs were not made";
    ASSERT_TRUE(someImageOpen(photo));
    auto pixels = [] {
        std::vector<std::vector<float>> all;
        onFrame(Editor::window, [&](AppFrame&) {
            int w = 0, h = 0;
            for (ImageDoc* d : imageDocuments()) all.push_back(programdriver::rgbFloats(d->GetImageBuffer(), w, h));
        });
        return all;
    };
    const std::vector<std::vector<float>> before = pixels();
    ASSERT_TRUE(startHungFilter()) << "the running filter is no task";
    // Cancelled once its process runs, not before it started.
    ASSERT_TRUE(waitFor([] { return runningCopies("hang.exe") == 1; })) << "the filter did not start";
    bool stillRunning = false;
    onFrame(Editor::window, [&](AppFrame& frame) {
        hssdk::Progress* task = filterTask(frame);
        stillRunning = task != nullptr;
        if (task) task->cancel();
    });
    EXPECT_TRUE(stillRunning) << "the filter ended by itself";
    EXPECT_TRUE(waitOnFrame(Editor::window, [&](AppFrame& frame) { return frame.GetTasks().Tasks().empty(); }));
    EXPECT_TRUE(waitOnFrame(Editor::window, [&](AppFrame&) { return exchangeFiles().empty(); }))
        << ::testing::PrintToString(exchangeFiles());
    EXPECT_TRUE(waitFor([] { return runningCopies("hang.exe") == 0; })) << "the filter runs on";
    // No new document, and the images as they were.
    EXPECT_EQ(pixels(), before);
}

// A filter that ends at once but leaves a helper asleep with its output
// (in a temporary folder the ANSI program cannot name as it is, too long
// for it): the result opens as a new document within seconds, not once the
// helper wakes, and the helper is gone.
TEST(HdrShopFilter, AFilterLeavingAHelperOnItsOutputInALongFolderStillOpensItsResult) {
    const std::string photo = samplePhoto();
    if (photo.empty()) GTEST_SKIP() << "the sample photographs were not made";
    ASSERT_TRUE(someImageOpen(photo));
    const std::string temp = hssdk::App::getSystemProperties().getString("user.temp");
    const std::string longFolder = temp + "\\" + std::string(240 - std::min<size_t>(temp.size(), 200), 'l');
    ASSERT_TRUE(CreateDirectoryW(utf8ToWide(longFolder).c_str(), nullptr));
    hssdk::App::getSystemProperties().setString("user.temp", longFolder.c_str());
    std::vector<ImageDoc*> before;
    onFrame(Editor::window, [&](AppFrame&) { before = imageDocuments(); });
    const int64_t command = filterCommand("Helper");
    ASSERT_GE(command, 0) << "no Helper command";
    PostMessageW(Editor::window, WM_COMMAND, WPARAM(command), 0);
    HWND form = waitForForm();
    ASSERT_NE(form, nullptr) << "the form did not show";
    onFrame(Editor::window, [&](AppFrame&) { end(form, IDOK); });
    ImageDoc* result = nullptr;
    const bool opened = waitOnFrame(Editor::window, [&](AppFrame&) {
        for (ImageDoc* d : imageDocuments())
            if (std::find(before.begin(), before.end(), d) == before.end()) result = d;
        return result && AppFrame::PendingFileActions() == 0;
    });
    if (result) onFrame(Editor::window, [&](AppFrame&) { result->SetModified(false); });
    EXPECT_TRUE(opened) << "no new document";
    EXPECT_TRUE(waitFor([] { return runningCopies("helper.exe") == 0; })) << "the helper sleeps on";
    EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{});
    hssdk::App::getSystemProperties().setString("user.temp", temp.c_str());
    RemoveDirectoryW(utf8ToWide(longFolder).c_str());
}

// The questions about running tasks, each answered No the first time and
// Yes after that; other boxes are answered No.
std::atomic<int> taskQuestions{0};

int answerTaskQuestions(HWND, const wchar_t* text, const wchar_t*, UINT) {
    if (!text || !wcsstr(text, L"running or pending tasks")) return IDNO;
    return ++taskQuestions == 1 ? IDNO : IDYES;
}

// Quit while a filter runs asks whether the running tasks are to be ended:
// No keeps the editor and the filter running, Yes ends the filter, removes
// its exchange files and quits. The last test here: it ends the editor.
TEST(HdrShopFilter, QuitWhileAFilterRunsAsksFirst) {
    const std::string photo = samplePhoto();
    if (photo.empty()) GTEST_SKIP() << "the sample photographs were not made";
    ASSERT_TRUE(someImageOpen(photo));
    ASSERT_TRUE(startHungFilter()) << "the running filter is no task";
    // The task comes before the filter's process does; the process is
    // counted once it can be seen by its image.
    ASSERT_TRUE(waitFor([] { return runningCopies("hang.exe") == 1; })) << "the filter did not start";
    const std::string temp = hssdk::App::getSystemProperties().getString("user.temp");
    EXPECT_FALSE(exchangeFiles().empty());
    const tyx::MessageBoxFunction previous = tyx::setMessageBoxFunction(&answerTaskQuestions);

    PostMessageW(Editor::window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([] { return taskQuestions == 1; })) << "no question";
    bool filterRuns = false;
    onFrame(Editor::window, [&](AppFrame& frame) { filterRuns = filterTask(frame) != nullptr; });
    EXPECT_TRUE(filterRuns) << "No ended the filter";
    EXPECT_EQ(runningCopies("hang.exe"), 1);

    PostMessageW(Editor::window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([] { return !IsWindow(Editor::window); })) << "Yes did not quit";
    tyx::setMessageBoxFunction(previous);
    EXPECT_EQ(taskQuestions, 2);
    EXPECT_TRUE(waitFor([] { return runningCopies("hang.exe") == 0; })) << "the filter runs on";
    // The editor's end goes on to remove its run's folder, which can refuse
    // to be listed while it goes: that is no answer yet.
    std::vector<std::string> left;
    EXPECT_TRUE(waitFor([&] {
        try {
            left = helioscribe::system::listFiles(temp + "\\#*hdrshop*");
        } catch (const std::exception& e) {
            left = {std::string("(not listed: ") + e.what() + ")"};
            return false;
        }
        return left.empty();
    })) << ::testing::PrintToString(left);
}

} // namespace
