// The image window's commands from end to end: the program runs in this
// test process with its libraries beside it while a driver thread works it
// as a user would, keys with Ctrl held. A photograph of the samples is
// opened; Ctrl+R opens the resize dialog, where the driver picks Percent,
// types 50 and presses OK; after the action the image has half its width
// and height. Arbitrary rotation by -450 degrees turns it by 270. Ctrl+1,
// Ctrl+Numpad + and Ctrl+0 change the percentage in the window's title;
// Ctrl+4 does nothing to a picture without alpha and switches the alpha
// display of one with alpha off. Pictures of both dialogs are left beside
// the tests ("resize_dialog.bmp", "rotate_dialog.bmp"). Boxes are
// recorded; a watchdog ends a run that hangs.

#include "app/AppFrame.h"
#include "app/CommandIds.h"
#include "app/Program.h"
#include "app/ResourceIds.h"
#include "document/ImageDoc.h"
#include "views/ImageView.h"

#include "DialogInput.h"
#include "KeyInput.h"
#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/Properties.h"
#include "tyx/Edit.h"
#include "tyx/MessageBox.h"
#include "../../tyx/frames/tests/ScreenShot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using helioscribe::testing::TempFolder;
using helioscribe::testing::selectItem;
using helioscribe::testing::typeInto;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::sampleTiff;
using programdriver::waitOnFrame;

namespace {

using programdriver::boxes;
using programdriver::boxLock;
using programdriver::recordBox;

// The dialog of this process with the caption, waited for up to a minute.
HWND waitForDialog(const wchar_t* caption) {
    HWND dialog = nullptr;
    programdriver::waitFor([&] {
        dialog = FindWindowW(L"#32770", caption);
        DWORD process = 0;
        if (dialog) GetWindowThreadProcessId(dialog, &process);
        if (dialog && process == GetCurrentProcessId() && IsWindowVisible(dialog)) return true;
        dialog = nullptr;
        return false;
    });
    return dialog;
}

void shoot(HWND dialog, const char* file) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    RECT area{};
    GetWindowRect(dialog, &area);
    tyx::testing::ScreenShot shot(area);
    shot.Save(executableDirectory() + "\\" + file);
}

// OK, then the dialog gone: the command stores its choices once the
// dialog's run has returned, which a look at the settings must wait for.
void pressOk(HWND dialog) {
    helioscribe::testing::click(dialog, IDOK);
    programdriver::waitFor([dialog] { return !IsWindow(dialog); });
}

ImageView* viewOf(ImageDoc& document) { return dynamic_cast<ImageView*>(document.GetImageView()); }

// The percentage in the image window's title.
std::string titlePercent(ImageDoc& document) {
    ImageView* view = viewOf(document);
    const std::string title = view && view->GetParent() ? view->GetParent()->GetText() : "";
    const size_t open = title.find('('), bar = title.find('|');
    return open == std::string::npos || bar == std::string::npos ? title : title.substr(open + 1, bar - open - 1);
}

TEST(ImageCommandsProgram, ResizeAndRotateThroughTheirDialogsAndTheViewCommands) {
    TempFolder folder;
    std::string tiff = sampleTiff();
    if (tiff.empty()) {
        tiff = folder.file("picture.tif");
        writeTiff(tiff, {1024, 512, 16, 3});
    }
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);

    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        ImageDoc* document = nullptr;
        int width = 0, height = 0;
        onFrame(window, [&](AppFrame& frame) {
            frame.OpenImage(tiff.c_str(), 0, nullptr, nullptr);
            const std::vector<ImageDoc*> documents = imageDocuments();
            if (!documents.empty()) document = documents[0];
            if (document) {
                width = document->GetWidth();
                height = document->GetHeight();
            }
        });
        if (!document) {
            seen.push_back("not opened");
            PostMessageW(window, WM_CLOSE, 0, 0);
            return;
        }

        const auto storedFilter = [&] {
            std::string stored;
            onFrame(window, [&](AppFrame&) {
                const char* filter = hssdk::App::getUserProperties().getString("last.resample.filter");
                stored = filter ? filter : "(none)";
                stored += " " + std::to_string(document->GetUndoCount()) + " " + std::to_string(document->IsBusy());
            });
            return stored;
        };
        // Cancel stores nothing; OK with the size unchanged stores the
        // filter and starts nothing.
        PostMessageW(window, WM_COMMAND, CMD_IMAGE_RESIZE, 0);
        if (HWND dialog = waitForDialog(L"Resize image")) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            programdriver::waitFor([dialog] { return !IsWindow(dialog); });
        }
        seen.push_back("cancelled " + storedFilter());
        PostMessageW(window, WM_COMMAND, CMD_IMAGE_RESIZE_KEY, 0);
        if (HWND dialog = waitForDialog(L"Resize image")) {
            selectItem(dialog, IDC_RESIZE_FILTER, 0);
            pressOk(dialog);
        }
        seen.push_back("unchanged " + storedFilter());

        // Keys as the accelerators see them: Ctrl held in the GUI thread's
        // key state while the key's message is posted.
        const auto holdControl = [&](bool down) {
            onFrame(window, [&](AppFrame&) {
                BYTE keys[256];
                GetKeyboardState(keys);
                keys[VK_CONTROL] = down ? 0x80 : 0;
                SetKeyboardState(keys);
            });
        };
        const auto postKey = [&](UINT key) { PostMessageW(window, WM_KEYDOWN, key, 1); };

        // Resize by Ctrl+R: Percent, 50 with the lock, OK.
        holdControl(true);
        postKey('R');
        HWND resizeDialog = waitForDialog(L"Resize image");
        holdControl(false);
        if (HWND dialog = resizeDialog) {
            selectItem(dialog, IDC_RESIZE_UNIT, UnitPercent);
            typeInto(dialog, IDC_RESIZE_WIDTH, "50");
            shoot(dialog, "resize_dialog.bmp");
            pressOk(dialog);
        } else {
            seen.push_back("no resize dialog");
        }
        const bool resized = waitOnFrame(window, [&](AppFrame&) {
            return !document->IsBusy() && document->GetWidth() == width / 2;
        });
        onFrame(window, [&](AppFrame&) {
            const hssdk::Properties user = hssdk::App::getUserProperties();
            const char* filter = user.getString("last.resample.filter");
            seen.push_back("resized " + std::to_string(resized) + " " + std::to_string(document->GetWidth()) + "x" +
                           std::to_string(document->GetHeight()) + " " + (filter ? filter : "(none)"));
        });

        // Arbitrary rotation by -450 degrees.
        PostMessageW(window, WM_COMMAND, CMD_IMAGE_ROTATE_ARBITRARY, 0);
        if (HWND dialog = waitForDialog(L"Rotate image")) {
            typeInto(dialog, IDC_ROTATE_ANGLE, "-450");
            shoot(dialog, "rotate_dialog.bmp");
            pressOk(dialog);
        } else {
            seen.push_back("no rotate dialog");
        }
        const bool rotated = waitOnFrame(window, [&](AppFrame&) {
            return !document->IsBusy() && document->GetWidth() == height / 2;
        });
        onFrame(window, [&](AppFrame&) {
            const hssdk::Properties user = hssdk::App::getUserProperties();
            seen.push_back("rotated " + std::to_string(rotated) + " " + std::to_string(document->GetWidth()) + "x" +
                           std::to_string(document->GetHeight()) + " " +
                           std::to_string(int(user.getDouble("last.rotate.angle"))));
        });

        // Under a comma locale (the run time's and the editor's decimal
        // point ','): Ctrl+R, centimetres, "2.5" typed on the keyboard over
        // the width, OK; undone, then "2,5": both resize to 2.5 cm at the
        // picture's resolution.
        {
            const helioscribe::testing::ScopedLocale german = programdriver::editorLocale(window, "German");
            onFrame(window, [&](AppFrame&) {
                seen.push_back(std::string("comma locale ") +
                               (german && german.decimalPoint() == ',' ? "on" : "off"));
            });
            int rotatedWidth = 0;
            onFrame(window, [&](AppFrame&) { rotatedWidth = document->GetWidth(); });
            for (const char* typed : {"2.5", "2,5"}) {
                holdControl(true);
                postKey('R');
                HWND dialog = waitForDialog(L"Resize image");
                holdControl(false);
                if (!dialog) {
                    seen.push_back("no resize dialog");
                    break;
                }
                selectItem(dialog, IDC_RESIZE_UNIT, UnitCm);
                const std::string shown = helioscribe::testing::itemText(dialog, IDC_RESIZE_WIDTH);
                std::string dpiText = helioscribe::testing::itemText(dialog, IDC_RESIZE_DPI);
                std::replace(dpiText.begin(), dpiText.end(), ',', '.');
                double dpi = 0;
                std::from_chars(dpiText.data(), dpiText.data() + dpiText.size(), dpi);
                HWND width = GetDlgItem(dialog, IDC_RESIZE_WIDTH);
                onFrame(window, [&](AppFrame&) {
                    SetForegroundWindow(dialog);
                    SetFocus(width);
                });
                programdriver::waitFor([&] { return GetForegroundWindow() == dialog; });
                const programdriver::KeysHandled keys(GetWindowThreadProcessId(dialog, nullptr));
                programdriver::selectAllKeys();
                programdriver::typeText(typed);
                if (!keys.wait()) seen.push_back(std::string("cm ") + typed + ": the keys were not taken within a minute");
                std::string box;
                onFrame(window, [&](AppFrame&) {
                    const auto* edit = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(width));
                    box = helioscribe::testing::windowTextOf(width) +
                          (edit && !edit->UsesDefaultColors() ? " marked" : "");
                });
                const std::string height = helioscribe::testing::itemText(dialog, IDC_RESIZE_HEIGHT);
                pressOk(dialog);
                const int wanted = int(std::trunc(2.5 * dpi / 2.54 + 0.5));
                const bool done = waitOnFrame(window, [&](AppFrame&) {
                    return !document->IsBusy() && document->GetWidth() != rotatedWidth;
                });
                onFrame(window, [&](AppFrame&) {
                    seen.push_back(std::string("cm ") + typed + ": shown " +
                                   std::to_string(shown.find(',') != std::string::npos) + " box " + box + " height " +
                                   height + " done " + std::to_string(done) + " width " +
                                   std::to_string(document->GetWidth() - wanted));
                });
                PostMessageW(window, WM_COMMAND, CMD_EDIT_UNDO, 0);
                waitOnFrame(window,
                            [&](AppFrame&) { return !document->IsBusy() && document->GetWidth() == rotatedWidth; });
            }
        }

        // The view's keys: each handled while Ctrl is held, then waited for
        // until its change shows (a key that is to change nothing: once it
        // is handled).
        const auto key = [&](UINT code, const char* what, const std::function<bool(ImageView&)>& changed) {
            holdControl(true);
            postKey(code);
            EXPECT_TRUE(programdriver::afterPosted(window))
                << programdriver::postedNotHandled(window) << " (the key of \"" << what << "\")";
            if (changed)
                waitOnFrame(window, [&](AppFrame&) {
                    ImageView* view = viewOf(*document);
                    return view && changed(*view);
                });
            holdControl(false);
            onFrame(window, [&](AppFrame&) {
                ImageView* view = viewOf(*document);
                seen.push_back(std::string(what) + " " + titlePercent(*document) + " alpha " +
                               std::to_string(view ? view->IsAlphaEnabled() : -1));
            });
        };
        // The photograph has no alpha channel: the alpha item is grey and
        // its key does nothing.
        key('4', "alpha", nullptr);
        key('1', "actual", [](ImageView& view) { return view.GetZoom() == 1.0; });
        key(VK_ADD, "in", [](ImageView& view) { return view.GetZoom() == 1.5; });
        key('0', "fit", [](ImageView& view) { return view.GetZoom() != 1.5; });
        // A picture with alpha: Ctrl+4 switches its alpha display off.
        const std::string transparent = folder.file("transparent.tif");
        writeTiff(transparent, {64, 48, 8, 4});
        ImageDoc* withAlpha = nullptr;
        onFrame(window, [&](AppFrame& frame) {
            frame.OpenImage(transparent.c_str(), 0, nullptr, nullptr);
            for (ImageDoc* open : imageDocuments())
                if (open != document) withAlpha = open;
        });
        if (withAlpha) {
            holdControl(true);
            postKey('4');
            EXPECT_TRUE(programdriver::afterPosted(window))
                << programdriver::postedNotHandled(window) << " (Ctrl+4 on the transparent picture)";
            const bool off = waitOnFrame(window, [&](AppFrame&) {
                ImageView* view = viewOf(*withAlpha);
                return view && !view->IsAlphaEnabled();
            });
            holdControl(false);
            seen.push_back("alpha of the transparent picture off " + std::to_string(off));
        }
        document->SetModified(false);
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
    EXPECT_TRUE(has("cancelled (none) 0 0"));
    EXPECT_TRUE(has("unchanged bell 0 0"));
    EXPECT_TRUE(has("resized 1 512x256 bell"));
    EXPECT_TRUE(has("rotated 1 256x512 270"));
    // Under a comma locale the box shows the width with ',' and takes
    // "2.5" as it takes "2,5": 2.5 cm, not 25 (the locked height follows
    // to 5 cm at the rotated picture's 1:2).
    EXPECT_TRUE(has("comma locale on"));
    EXPECT_TRUE(has("cm 2.5: shown 1 box 2.5 height 5 done 1 width 0"));
    EXPECT_TRUE(has("cm 2,5: shown 1 box 2,5 height 5 done 1 width 0"));
    EXPECT_TRUE(has("alpha 100% alpha 1")) << "grey without an alpha channel";
    EXPECT_TRUE(has("actual 100% alpha 1"));
    EXPECT_TRUE(has("alpha of the transparent picture off 1"));
    EXPECT_TRUE(has("in 150% alpha 1"));
    const auto fit = std::find_if(seen.begin(), seen.end(), [](const std::string& l) { return l.rfind("fit ", 0) == 0; });
    ASSERT_NE(fit, seen.end());
    // The window was made around the image at 100 %: the fit comes back
    // close to it.
    EXPECT_NEAR(std::atof(fit->c_str() + 4), 100.0, 5.0) << *fit;
    EXPECT_TRUE(boxes.empty());
}

} // namespace
