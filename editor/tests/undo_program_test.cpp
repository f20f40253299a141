// Changes with undo and redo from end to end: the program runs in this test
// process with its libraries beside it while a driver thread works it with
// posted messages: a 16-bit RGB TIFF opened, flipped, rotated by 90 degrees
// and turned into 8 bits per channel from the Image menu, each change a
// task of the main frame; the Undo item named after the newest change; two
// undos, after which the window has the picture's shape again, and a redo;
// a save, after which an undo counts as a change again and a redo back to
// the saved picture as none; and the close, which deletes every saved
// state. The
// picture after the rotation is left beside the tests
// ("helioscribe_rotated_window.bmp"). Boxes are recorded; a watchdog ends
// a run that hangs.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "app/Program.h"
#include "document/ImageDoc.h"
#include "views/ImageView.h"
#include "views/ViewMath.h"

#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "tyx/DocManager.h"
#include "tyx/MessageBox.h"
#include "../../tyx/frames/tests/ScreenShot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using helioscribe::testing::TempFolder;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::sampleTiff;
using programdriver::waitOnFrame;

namespace {

using programdriver::boxes;
using programdriver::boxLock;
using programdriver::recordBox;

std::vector<uint8_t> pixelsOf(ImageDoc& document) {
    const hssdk::ImageBuffer buffer = document.GetImageBuffer();
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    std::vector<uint8_t> pixels(size_t(table.getBytesPerRow(buffer.handle)) * size_t(table.getHeight(buffer.handle)));
    table.read(buffer.handle, 0, 0, table.getWidth(buffer.handle), table.getHeight(buffer.handle), pixels.data(), 0);
    return pixels;
}

// What the main frame met on the GUI thread, looked at as the messages
// came: a task in the status bar once the frame has taken it in, the
// document busy as a finished action comes back. A change can end between
// two looks of a driver that asks from time to time.
class FrameWatch {
public:
    explicit FrameWatch(ImageDoc*& document) {
        document_ = &document;
        before_ = SetWindowsHookExW(WH_CALLWNDPROC, &FrameWatch::Before, nullptr, GetCurrentThreadId());
        after_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &FrameWatch::After, nullptr, GetCurrentThreadId());
    }
    ~FrameWatch() {
        UnhookWindowsHookEx(before_);
        UnhookWindowsHookEx(after_);
        document_ = nullptr;
    }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Tasks shown in the status bar as they arrived; actions that came
    // back while the document was busy with them.
    static int TasksShown() { return tasksShown_; }
    static int DoneWhileBusy() { return doneWhileBusy_; }

private:
    static AppFrame* FrameOf(HWND window) { return tyx::DispatchCast::To<AppFrame>(tyx::windowFromHandle(window)); }
    static LRESULT CALLBACK Before(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == AppFrameMessage::ActionDone && FrameOf(call->hwnd) && *document_ &&
            (*document_)->IsBusy())
            ++doneWhileBusy_;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK After(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == AppFrameMessage::TaskAdded)
            if (AppFrame* frame = FrameOf(call->hwnd); frame && frame->GetStatusProgress()) ++tasksShown_;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline ImageDoc** document_ = nullptr;
    static inline std::atomic<int> tasksShown_{0}, doneWhileBusy_{0};
    HHOOK before_ = nullptr, after_ = nullptr;
};

TEST(UndoProgram, ChangesFromTheMenuUndoneAndRedoneAndTheirFilesGoWithTheDocument) {
    TempFolder folder;
    std::string tiff = sampleTiff();
    if (tiff.empty()) {
        tiff = folder.file("picture.tif");
        writeTiff(tiff, {1024, 512, 16, 3});
    }
    // A temporary folder of its own also matters here: the saved states'
    // names are free names there, which another program's states may take
    // up in a shared one as soon as these are gone.
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);

    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    std::vector<std::string> files;
    ImageDoc* document = nullptr;
    const FrameWatch watch(document);
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        onFrame(window, [&](AppFrame& frame) {
            frame.OpenImage(tiff.c_str(), 0, nullptr, nullptr);
            const std::vector<ImageDoc*> documents = imageDocuments();
            if (!documents.empty()) document = documents[0];
        });
        if (!document) {
            seen.push_back("not opened");
            PostMessageW(window, WM_CLOSE, 0, 0);
            return;
        }
        std::vector<uint8_t> flipped, rotated;
        // One change from the menu: a task in the status bar, the document
        // busy until its action came back, then its state filed under its
        // name.
        const auto change = [&](UINT command, size_t undoCount, std::vector<uint8_t>* keep) {
            const int shown = FrameWatch::TasksShown(), done = FrameWatch::DoneWhileBusy();
            PostMessageW(window, WM_COMMAND, command, 0);
            const bool finished = waitOnFrame(window, [&](AppFrame&) {
                return FrameWatch::DoneWhileBusy() > done && !document->IsBusy() &&
                       document->GetUndoCount() == undoCount;
            });
            const bool busy = FrameWatch::DoneWhileBusy() > done;
            seen.push_back("task shown " + std::to_string(FrameWatch::TasksShown() > shown));
            onFrame(window, [&](AppFrame& frame) {
                seen.push_back(std::to_string(command) + " " + std::to_string(finished) + " " +
                               std::to_string(busy) + " " + document->GetLastUndoState()->getName() + " " +
                               std::to_string(document->GetWidth()) + "x" + std::to_string(document->GetHeight()) +
                               " " + std::to_string(document->GetBitsPerSample()));
                if (keep) *keep = pixelsOf(*document);
                seen.push_back("undo item " + AppFrame::UndoMenuItem(true, frame.ActiveImageDoc()).text);
            });
        };
        change(CMD_IMAGE_FLIP_HORIZONTAL, 1, &flipped);
        change(CMD_IMAGE_ROTATE_90, 2, &rotated);
        Sleep(500);
        {
            RECT area{};
            GetWindowRect(window, &area);
            tyx::testing::ScreenShot shot(area);
            shot.Save(executableDirectory() + "\\helioscribe_rotated_window.bmp");
        }
        change(CMD_IMAGE_8_BIT, 3, nullptr);

        const auto history = [&](UINT command, size_t undoCount) {
            PostMessageW(window, WM_COMMAND, command, 0);
            return waitOnFrame(window, [&](AppFrame&) {
                return !document->IsBusy() && document->GetUndoCount() == undoCount;
            });
        };
        const bool undone = history(CMD_EDIT_UNDO, 2) && history(CMD_EDIT_UNDO, 1);
        // Back to the wide picture: the view takes its fitted size and the
        // window wraps itself around it, as after the rotation.
        std::string shape;
        const bool refitted = waitOnFrame(window, [&](AppFrame&) {
            auto* view = dynamic_cast<ImageView*>(document->GetImageView());
            HWND viewWindow = view ? view->GetHandle() : nullptr;
            HWND frameWindow = viewWindow ? GetParent(viewWindow) : nullptr;
            if (!frameWindow) return false;
            RECT v{}, f{};
            GetWindowRect(viewWindow, &v);
            GetClientRect(frameWindow, &f);
            const double zoom = view->GetZoom();
            shape = "view " + std::to_string(v.right - v.left) + "x" + std::to_string(v.bottom - v.top) +
                    " at zoom " + std::to_string(zoom) + ", frame client width " + std::to_string(f.right);
            return v.right - v.left == drawnExtent(document->GetWidth(), zoom) &&
                   v.bottom - v.top == drawnExtent(document->GetHeight(), zoom) && f.right == v.right - v.left;
        });
        seen.push_back("refitted " + std::to_string(refitted) + " " + shape);
        onFrame(window, [&](AppFrame&) {
            seen.push_back("undone " + std::to_string(undone) + " " + std::to_string(pixelsOf(*document) == flipped) +
                           " " + std::to_string(document->GetBitsPerSample()));
        });
        const bool redone = history(CMD_EDIT_REDO, 2);
        onFrame(window, [&](AppFrame& frame) {
            seen.push_back("redone " + std::to_string(redone) + " " + std::to_string(pixelsOf(*document) == rotated) +
                           " " + std::to_string(document->GetWidth()));
            seen.push_back("redo item " + AppFrame::UndoMenuItem(false, frame.ActiveImageDoc()).text);
        });

        // Saved, then undone: the picture on show is no longer the file's,
        // so it counts as changed (a "*" in the title, Save enabled, the
        // close asks); redone, it is the file's picture again.
        const auto marks = [&](const std::string& step) {
            onFrame(window, [&](AppFrame&) {
                auto* view = dynamic_cast<ImageView*>(document->GetImageView());
                wchar_t title[512] = L"";
                if (view && view->GetParent()) GetWindowTextW(view->GetParent()->GetHandle(), title, 512);
                const bool star = wideToUtf8(title).find('*') != std::string::npos;
                const bool save = ImageView::ImageCommandState(CMD_FILE_SAVE, *document, false).enabled;
                seen.push_back(step + " modified " + std::to_string(document->IsModified()) + " star " +
                               std::to_string(star) + " save " + std::to_string(save));
            });
        };
        onFrame(window, [&](AppFrame& frame) {
            frame.SaveImageAs(document, folder.file("saved.tif").c_str(), "tif",
                              AppFrame::SaveTakesPath | AppFrame::SaveWritesCurves, 0, nullptr, nullptr);
        });
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });
        marks("saved");
        // Back to the picture as it was opened, a state taken unmodified.
        const bool undoneAfterSave = history(CMD_EDIT_UNDO, 1) && history(CMD_EDIT_UNDO, 0);
        marks("undone after save " + std::to_string(undoneAfterSave));
        const bool redoneToSaved = history(CMD_EDIT_REDO, 1) && history(CMD_EDIT_REDO, 2);
        marks("redone to the saved picture " + std::to_string(redoneToSaved));
        history(CMD_EDIT_UNDO, 1);
        onFrame(window, [&](AppFrame&) { files = document->GetBackupFiles(); });
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 180000; waited += 100) Sleep(100);
        if (!done) helioscribe::testing::endStuckRun("the run outlived its limit");
    });

    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    done = true;
    watchdog.join();
    tyx::setMessageBoxFunction(previousBox);

    auto has = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
    std::string all;
    for (const std::string& line : seen) all += line + "\n";
    for (const std::string& box : boxes) all += "box " + box + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(has(std::to_string(CMD_IMAGE_FLIP_HORIZONTAL) + " 1 1 Flip image horizontal 1024x512 16"));
    EXPECT_TRUE(has(std::to_string(CMD_IMAGE_ROTATE_90) + " 1 1 Rotate image 512x1024 16"));
    EXPECT_TRUE(has(std::to_string(CMD_IMAGE_8_BIT) + " 1 1 Mode 16 -> 8 bit 512x1024 8"));
    EXPECT_TRUE(has("undo item &Undo: Mode 16 -> 8 bit\tCtrl+Z"));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "task shown 1"), 3) << "each change a task in the status bar";
    EXPECT_TRUE(has("undone 1 1 16"));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& line) {
        return line.rfind("refitted 1 ", 0) == 0;
    }));
    EXPECT_TRUE(has("redone 1 1 512"));
    EXPECT_TRUE(has("redo item &Redo: Mode 16 -> 8 bit\tCtrl+Y"));
    EXPECT_TRUE(has("saved modified 0 star 0 save 0"));
    EXPECT_TRUE(has("undone after save 1 modified 1 star 1 save 1"));
    EXPECT_TRUE(has("redone to the saved picture 1 modified 0 star 0 save 0"));
    // Two states to undo, one to redo and the one on show were written;
    // none outlives the run.
    EXPECT_EQ(files.size(), 4u);
    for (const std::string& file : files)
        EXPECT_EQ(GetFileAttributesW(utf8ToWide(file).c_str()), INVALID_FILE_ATTRIBUTES) << file;
    // No error box; only the close's question about the changed image
    // (answered No).
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("|Save changes in '"), std::string::npos);
}

} // namespace
