// quendrik in the running editor with the three tone-mapping operators in
// the plug-ins folder beside the test and a float photograph of the samples
// (HELIO_SAMPLES_DIR): the command posted as the main frame's menu and
// Ctrl+T command opens the dialog in a tool frame over the document; a
// driver moves a slider and types into an edit; a picture of the frame is
// left beside the test ("tonemap_editor.bmp"); a drop-down item of the
// tool-bar button opens the dialog on its own operator. On the bilateral
// operator a slider move tone-maps the live preview again, pictures of the
// view and the dialog are left ("tonemap_bilateral_view.bmp",
// "tonemap_bilateral_dialog.bmp", after OK "tonemap_bilateral_result.bmp"),
// the values go into a settings file and
// come back from it (the file dialogs answered through the editor's
// common-dialog seam), and OK with "8 bit" tone-maps the document in place
// behind an undo state that gives the float pixels back. A photograph with
// its camera curves beside it opens the dialog on its computed curves, with
// the live preview drawn raw whatever display values it was given (pictures
// "tonemap_computed_dialog.bmp" and "tonemap_computed_view.bmp"). The
// Exposure operator's box takes a number typed over its selection with the
// real keys, marks any other text and keeps OK from applying it.

#include "KeyInput.h"
#include "ProgramDriver.h"

#include "app/CommandIds.h"
#include "app/Program.h"
#include "helioscribe/plugin/PlugInCommandTree.h"
#include "helioscribe/system/Utf.h"
#include "services/FileDialogServices.h"
#include "views/ImageView.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/CurveClients.h"
#include "hssdk/Properties.h"
#include "hssdk/ImageBuffer.h"
#include "tyx/Edit.h"
#include "tyx/MessageBox.h"
#include "../../../tyx/frames/tests/ScreenShot.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using programdriver::imageDocuments;
using programdriver::afterPosted;
using programdriver::onFrame;
using programdriver::waitFor;
using programdriver::waitOnFrame;

namespace {

std::mutex boxLock;
std::vector<std::string> boxes;

int recordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    std::lock_guard<std::mutex> guard(boxLock);
    boxes.push_back(wideToUtf8(caption ? caption : L"") + "|" + wideToUtf8(text ? text : L""));
    return IDOK;
}

// The boxes recorded from now on, none yet; the box function replaced.
tyx::MessageBoxFunction recordBoxesAfresh() {
    {
        std::lock_guard<std::mutex> guard(boxLock);
        boxes.clear();
    }
    return tyx::setMessageBoxFunction(&recordBox);
}

std::string photograph() {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) return std::string();
    std::string path = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/courtyard.pfm";
    std::replace(path.begin(), path.end(), '/', '\\');
    return GetFileAttributesW(utf8ToWide(path).c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : path;
}

std::string textOf(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return wideToUtf8(text);
}

// The tone-mapping form: the process's window holding the method list and
// the preview.
HWND findDialog() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND top, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(top, &process);
            if (process != GetCurrentProcessId()) return TRUE;
            auto* s = reinterpret_cast<Search*>(data);
            EnumChildWindows(
                top,
                [](HWND child, LPARAM data) -> BOOL {
                    if (GetDlgItem(child, 1026) && GetDlgItem(child, 1013)) {
                        reinterpret_cast<Search*>(data)->found = child;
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

HWND waitForDialog() {
    HWND dialog = nullptr;
    if (!waitFor([&] { return (dialog = findDialog()) != nullptr; })) return nullptr;
    // The rows come with the first operator selection, after the show.
    waitFor([&] {
        for (int id = 2000; id < 2040; ++id)
            if (GetDlgItem(dialog, id) && IsWindowVisible(GetDlgItem(dialog, id))) return true;
        return false;
    });
    return dialog;
}

// The editor's main window once it shows and its plug-ins, which come
// after the window, are loaded; a start that never shows ends the process.
HWND editorWithPlugIns() {
    HWND window = nullptr;
    for (int waited = 0; !window && waited < 60000; waited += 50) {
        window = helioscribe::testing::shownWindow(GetCurrentProcessId());
        Sleep(50);
    }
    if (!window) helioscribe::testing::endStuckRun("the main window did not show");
    waitOnFrame(window, [](AppFrame&) { return AppFrame::PlugInCommands().findCategory("tonemap") != nullptr; });
    return window;
}

// The samples of an image buffer, as bytes.
std::vector<uint8_t> bytesOf(void* buffer) {
    if (!buffer) return {};
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    std::vector<uint8_t> bytes(size_t(table.getBytesPerRow(buffer)) * size_t(table.getHeight(buffer)));
    table.read(buffer, 0, 0, table.getWidth(buffer), table.getHeight(buffer), bytes.data(), 0);
    return bytes;
}

// The mean sample of a float image buffer.
double meanOf(void* buffer) {
    const std::vector<uint8_t> bytes = bytesOf(buffer);
    const float* samples = reinterpret_cast<const float*>(bytes.data());
    const size_t count = bytes.size() / sizeof(float);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) sum += samples[i];
    return count ? sum / double(count) : 0.0;
}

// A picture of the window's rectangle beside the test.
std::string savePicture(HWND window, const char* name) {
    RECT area{};
    GetWindowRect(window, &area);
    const std::string path = executableDirectory() + "\\" + name;
    return tyx::testing::ScreenShot(area).Save(path) ? path : std::string();
}

// The common file dialogs answered without showing one: the next name
// chosen, with the second filter line; the filters asked for are kept.
std::wstring nextFileName;
std::vector<std::string> askedFilters;

BOOL WINAPI answerFileDialog(OPENFILENAMEW* ofn) {
    std::string filter;
    for (const wchar_t* f = ofn->lpstrFilter; f && *f; f += wcslen(f) + 1) filter += wideToUtf8(f) + "|";
    askedFilters.push_back(filter);
    if (nextFileName.empty() || nextFileName.size() >= ofn->nMaxFile) return FALSE;
    wcscpy(ofn->lpstrFile, nextFileName.c_str());
    ofn->nFilterIndex = 2;
    return TRUE;
}

// Cancel, then the dialog gone.
void cancelDialog(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 2)));
    waitFor([] { return findDialog() == nullptr; });
}

// The editor closed without a save question.
void closeEditor(HWND window) {
    onFrame(window, [](AppFrame&) {
        for (ImageDoc* d : imageDocuments()) d->SetModified(false);
    });
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// On the GUI thread: the bilateral operator's drop-down command, or -1.
int64_t bilateralCommand() {
    if (const auto* root = AppFrame::PlugInCommands().findCategory("tonemap"))
        for (const auto* item = root->moreChildren; item; item = item->next)
            if (std::string(item->name).find("ilateral") != std::string::npos) return item->id;
    return -1;
}

// On the GUI thread: opens the image and answers the first document, or null.
ImageDoc* openFirst(AppFrame& frame, const std::string& path) {
    frame.OpenImage(path.c_str(), 0, nullptr, nullptr);
    const std::vector<ImageDoc*> documents = imageDocuments();
    return documents.empty() ? nullptr : documents[0];
}

std::string selectedMethod(HWND dialog) {
    HWND combo = GetDlgItem(dialog, 1026);
    DWORD_PTR index = 0, length = 0;
    SendMessageTimeoutW(combo, CB_GETCURSEL, 0, 0, SMTO_BLOCK, 10000, &index);
    SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, index, 0, SMTO_BLOCK, 10000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()), SMTO_BLOCK, 10000, &ignored);
    text.resize(length);
    return wideToUtf8(text);
}

// Where the dialog's frame stands against the main window, read back with
// the system's calls.
struct Placement {
    RECT frame{}, main{}, work{};
    POINT centreOffset{1000, 1000};  // frame centre minus main window centre
    bool ownedByMain = false, inFront = false, onWorkArea = false, focusInDialog = false;

    std::string describe() const {
        const auto text = [](const RECT& r) {
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom);
        };
        return "frame " + text(frame) + " main " + text(main) + " work area " + text(work);
    }
};

Placement placementOf(HWND main, HWND dialog) {
    Placement p;
    HWND frame = GetAncestor(dialog, GA_ROOT);
    GetWindowRect(frame, &p.frame);
    GetWindowRect(main, &p.main);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &p.work, 0);
    p.ownedByMain = GetWindow(frame, GW_OWNER) == main;
    // A dialog just shown may still be on its way up the z-order on a loaded machine.
    p.inFront = programdriver::waitFor([&] { return programdriver::inFrontOf(frame, main); }, 10000);
    p.onWorkArea = p.frame.left >= p.work.left && p.frame.top >= p.work.top && p.frame.right <= p.work.right &&
                   p.frame.bottom <= p.work.bottom;
    p.centreOffset = {(p.frame.left + p.frame.right - p.main.left - p.main.right) / 2,
                      (p.frame.top + p.frame.bottom - p.main.top - p.main.bottom) / 2};
    onFrame(main, [&](AppFrame&) {
        HWND focus = GetFocus();
        p.focusInDialog = focus && (focus == dialog || IsChild(dialog, focus));
    });
    return p;
}

TEST(TonemapInTheEditor, CtrlTOpensTheDialogOverAFloatPhotographAndTheDropDownPicksTheOperator) {
    const std::string photo = photograph();
    if (photo.empty()) GTEST_SKIP() << "no samples (HELIO_SAMPLES_DIR)";
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);

    std::vector<std::string> operators;
    std::string failure, firstMethod, editBefore, editAfterSlider, typed, dropDownMethod, picture;
    int64_t rootId = -1;
    std::vector<int32_t> enabledFor;  // float photograph, no document, 16-bit image
    std::vector<int64_t> dropDownIds;
    Placement placement;
    bool closedByEscape = false;
    std::thread driver([&] {
        HWND window = editorWithPlugIns();
        auto done = [&](const std::string& why) {
            failure = why;
            PostMessageW(window, WM_CLOSE, 0, 0);
        };
        ImageDoc* document = nullptr;
        onFrame(window, [&](AppFrame& frame) {
            const helioscribe::plugin::PlugInCommand* root = AppFrame::PlugInCommands().findCategory("tonemap");
            if (root) {
                rootId = root->id;
                for (const auto* item = root->moreChildren; item; item = item->next) {
                    operators.push_back(item->name);
                    dropDownIds.push_back(item->id);
                }
            }
            frame.OpenImage(photo.c_str(), 0, nullptr, nullptr);
            const std::vector<ImageDoc*> documents = imageDocuments();
            if (!documents.empty()) document = documents[0];
        });
        if (rootId < 0) return done("no tone-mapping command");
        if (!document) return done("the photograph did not open");
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });

        // Enabled for the float photograph only: not without a document,
        // not for a 16-bit image.
        const auto enabled = [&](void* handle) {
            int32_t answer = -1;
            onFrame(window, [&](AppFrame&) {
                const auto* root = AppFrame::PlugInCommands().findCommand(rootId);
                answer = root->commandClass->isEnabled(root->object, root->menuItem, handle);
            });
            return answer;
        };
        enabledFor = {enabled(document), enabled(nullptr)};

        // The menu entry's and Ctrl+T's command.
        PostMessageW(window, WM_COMMAND, WPARAM(rootId), 0);
        HWND dialog = waitForDialog();
        if (!dialog) return done("no dialog after the command");
        placement = placementOf(window, dialog);
        firstMethod = selectedMethod(dialog);
        int slider = 0;
        for (int id = 2000; id < 2040 && !slider; ++id)
            if (GetDlgItem(dialog, id) && IsWindowVisible(GetDlgItem(dialog, id))) slider = id;
        HWND sliderWindow = GetDlgItem(dialog, slider), edit = GetDlgItem(dialog, slider + 1000);
        editBefore = textOf(edit);
        PostMessageW(sliderWindow, TBM_SETPOS, TRUE, 75);
        PostMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 75), reinterpret_cast<LPARAM>(sliderWindow));
        EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
        editAfterSlider = textOf(edit);
        // A number typed into the next row's edit.
        for (int id = slider + 1; id < 2040; ++id)
            if (HWND next = GetDlgItem(dialog, id + 1000); next && IsWindowVisible(next)) {
                SendMessageW(next, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
                PostMessageW(next, WM_CHAR, '1', 0);
                EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
                typed = textOf(next);
                break;
            }
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(500);
        // The main window with the tool frame, on the screen.
        RECT area{}, frame{};
        GetWindowRect(window, &area);
        GetWindowRect(GetAncestor(dialog, GA_ROOT), &frame);
        UnionRect(&area, &area, &frame);
        area.left = std::max<LONG>(area.left, 0);
        area.top = std::max<LONG>(area.top, 0);
        picture = executableDirectory() + "\\tonemap_editor.bmp";
        tyx::testing::ScreenShot(area).Save(picture);
        // Esc in the dialog cancels it and closes its frame.
        HWND focus = nullptr;
        onFrame(window, [&](AppFrame&) { focus = GetFocus(); });
        PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
        waitFor([] { return findDialog() == nullptr; });
        closedByEscape = findDialog() == nullptr;
        if (!closedByEscape) cancelDialog(dialog);

        // The last drop-down item: its own operator.
        if (dropDownIds.size() >= 2) {
            PostMessageW(window, WM_COMMAND, WPARAM(dropDownIds.back()), 0);
            if (HWND second = waitForDialog()) {
                dropDownMethod = selectedMethod(second);
                cancelDialog(second);
            }
        }
        if (const std::string tiff = programdriver::sampleTiff(); !tiff.empty()) {
            ImageDoc* integer = nullptr;
            onFrame(window, [&](AppFrame& frame) {
                frame.OpenImage(tiff.c_str(), 0, nullptr, nullptr);
                for (ImageDoc* d : imageDocuments())
                    if (d != document) integer = d;
            });
            if (integer) {
                waitOnFrame(window, [&](AppFrame&) { return !integer->IsBusy(); });
                enabledFor.push_back(enabled(integer));
            }
        }
        closeEditor(window);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    tyx::setMessageBoxFunction(previousBox);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(failure, "");
    // The three operators, one drop-down item each, in the naming order.
    EXPECT_EQ(operators.size(), 3u);
    EXPECT_EQ(enabledFor, (std::vector<int32_t>{1, 0, 0}));
    EXPECT_FALSE(firstMethod.empty());
    EXPECT_NE(editBefore, editAfterSlider);
    EXPECT_EQ(typed, "1");
    ASSERT_FALSE(operators.empty());
    EXPECT_EQ(dropDownMethod, operators.back());
    for (const std::string& box : boxes) ADD_FAILURE() << "box: " << box;
    EXPECT_FALSE(picture.empty());
    // The dialog's frame: owned by the main window and in front of it,
    // centred on it, whole on the work area, with the keyboard focus.
    EXPECT_TRUE(placement.ownedByMain);
    EXPECT_TRUE(placement.inFront);
    EXPECT_TRUE(placement.onWorkArea) << placement.describe();
    EXPECT_LE(std::abs(placement.centreOffset.x), 1) << placement.describe();
    EXPECT_LE(std::abs(placement.centreOffset.y), 1) << placement.describe();
    EXPECT_TRUE(placement.focusInDialog);
    EXPECT_TRUE(closedByEscape);
}

} // namespace

namespace {

TEST(TonemapInTheEditor, BilateralPreviewFollowsTheSliderAndOkTonemapsTo8BitBehindAnUndoState) {
    const std::string photo = photograph();
    if (photo.empty()) GTEST_SKIP() << "no samples (HELIO_SAMPLES_DIR)";
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = recordBoxesAfresh();

    std::string failure, method, viewPicture, dialogPicture, resultPicture, undoName, savedValue, movedValue, loadedValue;
    const std::string settingsBase = folder.file("mysettings"), settingsFile = settingsBase + ".bilateral";
    const std::string squaresFile = folder.file("squares.crv"), noRedFile = folder.file("nored.crv");
    std::string curveLabel;
    double beforeCurves = 0, afterCurves = 0;
    askedFilters.clear();
    CommonDialogCalls answered;
    answered.getOpenFileName = &answerFileDialog;
    answered.getSaveFileName = &answerFileDialog;
    const CommonDialogCalls previousCalls = setCommonDialogCalls(answered);
    bool previewStarted = false, previewMoved = false, closed = false, undone = false, previewAfterOk = true;
    std::vector<uint8_t> floatPixels, afterOk, afterUndo;
    int bitsAfterOk = 0, bitsAfterUndo = 0;
    double gammaBefore = 0, gammaAfterOk = -1, exposureAfterOk = -1;
    std::thread driver([&] {
        HWND window = editorWithPlugIns();
        auto done = [&](const std::string& why) {
            failure = why;
            PostMessageW(window, WM_CLOSE, 0, 0);
        };
        ImageDoc* document = nullptr;
        int64_t bilateral = -1;
        onFrame(window, [&](AppFrame& frame) {
            bilateral = bilateralCommand();
            document = openFirst(frame, photo);
        });
        if (bilateral < 0) return done("no bilateral operator");
        if (!document) return done("the photograph did not open");
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });
        onFrame(window, [&](AppFrame&) {
            floatPixels = bytesOf(document->GetImageBuffer().handle);
            gammaBefore = document->GetGamma();
        });

        PostMessageW(window, WM_COMMAND, WPARAM(bilateral), 0);
        HWND dialog = waitForDialog();
        if (!dialog) return done("no dialog for the bilateral operator");
        method = selectedMethod(dialog);
        // The tone-mapped small image of the first run.
        std::vector<uint8_t> first;
        previewStarted = waitOnFrame(window, [&](AppFrame&) {
            const hssdk::ImageBuffer* output = document->GetPreviewBuffer(2);
            first = output ? bytesOf(output->handle) : std::vector<uint8_t>();
            return std::any_of(first.begin(), first.end(), [](uint8_t b) { return b != 0; });
        });
        // Waits until the preview's output has stopped changing: the run
        // is over; last is what it shows.
        const auto waitUntilSettled = [&](std::vector<uint8_t>& last) {
            waitFor([&] {
                Sleep(250);
                std::vector<uint8_t> now;
                onFrame(window, [&](AppFrame&) { now = bytesOf(document->GetPreviewBuffer(2)->handle); });
                const bool same = now == last;
                last = std::move(now);
                return same;
            });
        };
        // The first run over.
        waitUntilSettled(first);
        int slider = 0;
        for (int id = 2000; id < 2040 && !slider; ++id)
            if (GetDlgItem(dialog, id) && IsWindowVisible(GetDlgItem(dialog, id))) slider = id;
        HWND sliderWindow = GetDlgItem(dialog, slider);
        PostMessageW(sliderWindow, TBM_SETPOS, TRUE, 90);
        PostMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 90), reinterpret_cast<LPARAM>(sliderWindow));
        previewMoved = waitOnFrame(window, [&](AppFrame&) {
            const hssdk::ImageBuffer* output = document->GetPreviewBuffer(2);
            return output && bytesOf(output->handle) != first;
        });
        // The run's preview stage over the view.
        Sleep(2000);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(500);
        // The tool frame is moved to the screen's corner for its picture,
        // then out of the way of the view's.
        HWND frame = GetAncestor(dialog, GA_ROOT);
        SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(500);
        dialogPicture = savePicture(frame, "tonemap_bilateral_dialog.bmp");
        SetWindowPos(frame, nullptr, GetSystemMetrics(SM_CXSCREEN), 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(500);
        viewPicture = savePicture(window, "tonemap_bilateral_view.bmp");

        // The values into a settings file with the Parameter filter, the
        // slider moved away, then the file loaded: its values come back
        // through the posted "Previous".
        HWND edit = GetDlgItem(dialog, slider + 1000);
        savedValue = textOf(edit);
        // A folder that does not exist: the failed write is reported.
        nextFileName = utf8ToWide(folder.file("missing") + "\\mysettings");
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1032)));
        // The file dialog's answer is taken when the click is handled.
        EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
        nextFileName = utf8ToWide(settingsBase);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1032)));
        waitFor([&] { return GetFileAttributesW(utf8ToWide(settingsFile).c_str()) != INVALID_FILE_ATTRIBUTES; });
        PostMessageW(sliderWindow, TBM_SETPOS, TRUE, 10);
        PostMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), reinterpret_cast<LPARAM>(sliderWindow));
        EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
        movedValue = textOf(edit);
        nextFileName = utf8ToWide(settingsFile);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1033, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1033)));
        waitFor([&] { return textOf(edit) == savedValue; });
        loadedValue = textOf(edit);
        nextFileName.clear();

        // "User defined" curves from a file of straight lines: their
        // inverse darkens the preview against the gamma curve; a file
        // without them is refused with a box.
        onFrame(window, [&](AppFrame&) {
            hssdk::PolynomialCurve square({0.0, 1.0});
            square.save(squaresFile.c_str(), "red", "w");
            square.save(squaresFile.c_str(), "green", "a");
            square.save(squaresFile.c_str(), "blue", "a");
            square.save(noRedFile.c_str(), "green", "w");
            beforeCurves = meanOf(document->GetPreviewBuffer(2)->handle);
        });
        HWND modes = GetDlgItem(dialog, 1004);
        SendMessageW(modes, CB_SETCURSEL, 2, 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1004, CBN_SELCHANGE), reinterpret_cast<LPARAM>(modes));
        EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
        nextFileName = utf8ToWide(noRedFile);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1006)));
        EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
        nextFileName = utf8ToWide(squaresFile);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1006)));
        waitFor([&] { return textOf(GetDlgItem(dialog, 1005)) == "squares.crv"; });
        curveLabel = textOf(GetDlgItem(dialog, 1005));
        // The run with the curves shows in the preview.
        waitOnFrame(window, [&](AppFrame&) {
            afterCurves = meanOf(document->GetPreviewBuffer(2)->handle);
            return afterCurves < 0.8 * beforeCurves;
        });
        nextFileName.clear();
        SendMessageW(modes, CB_SETCURSEL, 1, 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1004, CBN_SELCHANGE), reinterpret_cast<LPARAM>(modes));
        // The gamma curve's run sets the automatic levels again, before its
        // preview stage takes the darkening of the curves away.
        waitOnFrame(window, [&](AppFrame&) {
            return meanOf(document->GetPreviewBuffer(2)->handle) >= 0.8 * beforeCurves;
        });
        // That run over.
        std::vector<uint8_t> settled;
        waitUntilSettled(settled);

        // "8 bit", then OK.
        HWND formats = GetDlgItem(dialog, 1014);
        SendMessageW(formats, CB_SETCURSEL, 0, 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1014, CBN_SELCHANGE), reinterpret_cast<LPARAM>(formats));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1)));
        waitFor([] { return findDialog() == nullptr; });
        closed = !findDialog();
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy() && document->GetBitsPerSample() == 8; });
        onFrame(window, [&](AppFrame&) {
            bitsAfterOk = document->GetBitsPerSample();
            gammaAfterOk = document->GetGamma();
            exposureAfterOk = document->GetExposure();
            previewAfterOk = document->IsPreviewActive();
            if (document->GetUndoCount() > 0) undoName = document->GetLastUndoState()->getName();
            afterOk = bytesOf(document->GetImageBuffer().handle);
        });
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(500);
        resultPicture = savePicture(window, "tonemap_bilateral_result.bmp");

        PostMessageW(window, WM_COMMAND, CMD_EDIT_UNDO, 0);
        undone = waitOnFrame(
            window, [&](AppFrame&) { return !document->IsBusy() && document->GetBitsPerSample() == 32; });
        onFrame(window, [&](AppFrame&) {
            bitsAfterUndo = document->GetBitsPerSample();
            afterUndo = bytesOf(document->GetImageBuffer().handle);
            for (ImageDoc* d : imageDocuments()) d->SetModified(false);
        });
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    tyx::setMessageBoxFunction(previousBox);
    setCommonDialogCalls(previousCalls);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(method, "Bilateral");
    // The settings file: named with the group, loaded back into the row.
    ASSERT_EQ(askedFilters.size(), 5u);
    EXPECT_EQ(askedFilters[0], "All formats|*.*|Parameter (*.BILATERAL)|*.bilateral|");
    EXPECT_EQ(askedFilters[2], askedFilters[0]);
    EXPECT_EQ(askedFilters[3], "All formats|*.*|QORVEX-Curve (*.CRV)|*.crv|");
    EXPECT_NE(GetFileAttributesW(utf8ToWide(settingsFile).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(movedValue, savedValue);
    EXPECT_EQ(loadedValue, savedValue);
    EXPECT_EQ(curveLabel, "squares.crv");
    EXPECT_LT(afterCurves, 0.8 * beforeCurves) << "the user-defined curves did not darken the preview";
    EXPECT_EQ(boxes, (std::vector<std::string>{"Helioscribe|The settings could not be saved to '" + folder.file("missing") +
                                                   "\\mysettings.bilateral'.",
                                               "Helioscribe|Invalid curve format"}));
    boxes.clear();
    EXPECT_TRUE(previewStarted);
    EXPECT_TRUE(previewMoved) << "the small preview did not change after the slider move";
    EXPECT_FALSE(viewPicture.empty());
    EXPECT_FALSE(dialogPicture.empty());
    EXPECT_FALSE(resultPicture.empty());
    EXPECT_TRUE(closed);
    EXPECT_EQ(bitsAfterOk, 8);
    EXPECT_DOUBLE_EQ(gammaAfterOk, 1.0);
    EXPECT_DOUBLE_EQ(exposureAfterOk, 0.0);
    EXPECT_FALSE(previewAfterOk);
    EXPECT_EQ(undoName, "Tone-Mapping");
    // The 8-bit result is a tone-mapped picture, not black or white.
    ASSERT_FALSE(afterOk.empty());
    const double mean = std::accumulate(afterOk.begin(), afterOk.end(), 0.0) / double(afterOk.size());
    EXPECT_GT(mean, 30.0);
    EXPECT_LT(mean, 220.0);
    EXPECT_TRUE(undone);
    EXPECT_EQ(bitsAfterUndo, 32);
    EXPECT_NE(gammaBefore, 0.0);
    ASSERT_FALSE(floatPixels.empty());
    EXPECT_TRUE(afterUndo == floatPixels) << "Undo did not give the float pixels back";
    for (const std::string& box : boxes) ADD_FAILURE() << "box: " << box;
}

} // namespace

namespace {

// The mean of the samples scaled to 0..255: float samples clamped to
// [0, 1], 8-bit ones as they are; skip: every that many samples one (the
// display buffer's alpha) is left out.
double meanLevel(const std::vector<uint8_t>& bytes, bool floats, size_t skip) {
    double sum = 0;
    size_t count = 0;
    const size_t samples = floats ? bytes.size() / sizeof(float) : bytes.size();
    const auto* values = reinterpret_cast<const float*>(bytes.data());
    for (size_t i = 0; i < samples; ++i) {
        if (skip && i % skip == skip - 1) continue;
        sum += floats ? std::clamp(values[i], 0.0f, 1.0f) * 255.0 : double(bytes[i]);
        ++count;
    }
    return count ? sum / double(count) : 0.0;
}

bool isShown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

// A photograph with its camera curves beside it ("courtyard.crv"), whose
// display values the HDR display options changed: the dialog offers and
// selects "Computed", shows only the invert box on its "Gamma" page, and
// draws the live preview raw, as the tone-mapped pixels themselves.
TEST(TonemapInTheEditor, ComputedCurvesOfTheDocumentAreSelectedAndThePreviewIsDrawnRaw) {
    const std::string photo = photograph();
    if (photo.empty()) GTEST_SKIP() << "no samples (HELIO_SAMPLES_DIR)";
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = recordBoxesAfresh();
    const std::string image = folder.file("courtyard.pfm"), curves = folder.file("courtyard.crv");
    ASSERT_TRUE(CopyFileW(utf8ToWide(photo).c_str(), utf8ToWide(image).c_str(), FALSE));

    std::string failure, computedText;
    int modeCount = 0, modeSelected = -1;
    bool rawAfterOpening = false, previewRaw = false;
    std::vector<bool> gammaPage;  // invert box, gamma slider, Rec. 709, Load, file label
    double expected = 0, shown = 0;
    std::thread driver([&] {
        HWND window = editorWithPlugIns();
        auto done = [&](const std::string& why) {
            failure = why;
            PostMessageW(window, WM_CLOSE, 0, 0);
        };
        ImageDoc* document = nullptr;
        int64_t bilateral = -1;
        onFrame(window, [&](AppFrame& frame) {
            bilateral = bilateralCommand();
            // A straight response curve per channel, squared: the computed
            // curves are its inverse.
            hssdk::PolynomialCurve square({0.0, 0.0, 1.0});
            square.save(curves.c_str(), "red", "w");
            square.save(curves.c_str(), "green", "a");
            square.save(curves.c_str(), "blue", "a");
            document = openFirst(frame, image);
        });
        if (bilateral < 0) return done("no bilateral operator");
        if (!document) return done("the photograph did not open");
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });
        // What "HDR Display Options" leaves behind.
        onFrame(window, [&](AppFrame&) {
            document->SetRawPreview(false);
            document->SetExposure(3.0, true);
            document->SetOffset(0.2, true);
            document->SetGamma(1.6, true);
        });

        PostMessageW(window, WM_COMMAND, WPARAM(bilateral), 0);
        HWND dialog = waitForDialog();
        if (!dialog) return done("no dialog for the bilateral operator");
        onFrame(window, [&](AppFrame&) { rawAfterOpening = document->IsRawPreview(); });
        HWND modes = GetDlgItem(dialog, 1004);
        modeCount = int(SendMessageW(modes, CB_GETCOUNT, 0, 0));
        modeSelected = int(SendMessageW(modes, CB_GETCURSEL, 0, 0));
        if (modeCount == 4) {
            wchar_t text[64] = L"";
            SendMessageW(modes, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(text));
            computedText = wideToUtf8(text);
        }
        // The "Gamma" page.
        HWND tabs = GetDlgItem(dialog, 1024);
        SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
        NMHDR changed{tabs, 1024, UINT(TCN_SELCHANGE)};
        SendMessageW(dialog, WM_NOTIFY, 1024, reinterpret_cast<LPARAM>(&changed));
        EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
        gammaPage = {isShown(dialog, 1007), isShown(dialog, 1001), isShown(dialog, 1003), isShown(dialog, 1006),
                     isShown(dialog, 1005)};
        HWND frame = GetAncestor(dialog, GA_ROOT);
        SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(300);
        savePicture(frame, "tonemap_computed_dialog.bmp");
        SetWindowPos(frame, nullptr, GetSystemMetrics(SM_CXSCREEN), 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

        // The preview stage draws the whole image into the view's display
        // buffer; raw, its level is that of the small tone-mapped preview.
        for (int waited = 0; waited < programdriver::patience && !previewRaw; waited += 250) {
            Sleep(250);
            onFrame(window, [&](AppFrame&) {
                const hssdk::ImageBuffer* output = document->GetPreviewBuffer(2);
                auto* view = tyx::DispatchCast::To<ImageView>(document->GetImageView());
                if (!output || !view) return;
                expected = meanLevel(bytesOf(output->handle), true, 0);
                shown = meanLevel(bytesOf(view->GetDisplayBuffer().handle), false, 4);
                previewRaw = expected > 10 && std::abs(shown - expected) < 0.15 * expected;
            });
        }
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(300);
        savePicture(window, "tonemap_computed_view.bmp");
        cancelDialog(dialog);
        closeEditor(window);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    tyx::setMessageBoxFunction(previousBox);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(modeCount, 4);
    EXPECT_EQ(computedText, "Computed");
    EXPECT_EQ(modeSelected, 3);
    EXPECT_EQ(gammaPage, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_TRUE(rawAfterOpening);
    EXPECT_TRUE(previewRaw) << "the view shows level " << shown << ", the tone-mapped preview " << expected;
    for (const std::string& box : boxes) ADD_FAILURE() << "box: " << box;
}

} // namespace

namespace {

using programdriver::pressKey;

// The control id of the focus window inside the dialog; -1 for a focus
// elsewhere, 0 for none.
int focusIn(HWND window, HWND dialog) {
    HWND focus = nullptr;
    onFrame(window, [&](AppFrame&) { focus = GetFocus(); });
    if (!focus) return 0;
    // A combo box's edit stands for its combo box.
    if (HWND parent = GetParent(focus); parent && parent != dialog && IsChild(dialog, parent)) focus = parent;
    return IsChild(dialog, focus) ? GetDlgCtrlID(focus) : -1;
}

// Tab (Shift+Tab with shift) as the user presses it; the focus's id once it
// moved, or what it stayed on.
int tabFrom(HWND window, HWND dialog, bool shift = false) {
    const int before = focusIn(window, dialog);
    pressKey(VK_TAB, shift);
    int now = before;
    waitFor([&] { return (now = focusIn(window, dialog)) != before; }, 10000);
    return now;
}

} // namespace

TEST(TonemapInTheEditor, TabGoesThroughEveryControlInLayoutOrderAndADigitTypedInAParameterEditChangesIt) {
    const std::string photo = photograph();
    if (photo.empty()) GTEST_SKIP() << "no samples (HELIO_SAMPLES_DIR)";
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);

    std::string failure, typed;
    std::vector<int> expected, forward, backward, gammaPageBack, rows;
    LRESULT sliderBefore = -1, sliderAfter = -1;
    std::thread driver([&] {
        HWND window = editorWithPlugIns();
        auto done = [&](const std::string& why) {
            failure = why;
            closeEditor(window);
        };
        ImageDoc* document = nullptr;
        onFrame(window, [&](AppFrame& frame) { document = openFirst(frame, photo); });
        if (!document) return done("the photograph did not open");
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });
        int64_t rootId = -1;
        onFrame(window, [&](AppFrame&) {
            if (const auto* root = AppFrame::PlugInCommands().findCategory("tonemap")) rootId = root->id;
        });
        PostMessageW(window, WM_COMMAND, WPARAM(rootId), 0);
        HWND dialog = waitForDialog();
        if (!dialog) return done("no dialog after the command");
        HWND frame = GetAncestor(dialog, GA_ROOT);
        if (!waitFor([&] { return GetForegroundWindow() == frame; }))
            return done("the dialog's frame is not in front: the keys would go elsewhere");

        // The shown operator's rows, edit then slider, top to bottom. The
        // dialog picks its operator in a message it posts to itself when
        // shown: the rows count once a few trips through the GUI thread's
        // queue (each after the messages posted before it) changed nothing.
        auto visibleRows = [&] {
            std::vector<int> found;
            onFrame(window, [&](AppFrame&) {
                for (int id = 3000; id < 3040; ++id)
                    if (HWND edit = GetDlgItem(dialog, id); edit && IsWindowVisible(edit)) {
                        found.push_back(id);
                        found.push_back(id - 1000);
                    }
            });
            return found;
        };
        rows = visibleRows();
        for (int same = 0, trip = 0; same < 3 && trip < 100; ++trip) {
            const std::vector<int> now = visibleRows();
            same = now == rows ? same + 1 : 0;
            rows = now;
        }
        expected = rows;
        // Preview, the "Histogram" page's channel and boxes, the tabs, the
        // output format, the settings buttons, OK, Cancel, then round again.
        for (int id : {1009, 1023, 1022, 1034, 1024, 1014, 1030, 1031, 1033, 1032, 1, 2, 1026}) expected.push_back(id);

        onFrame(window, [&](AppFrame&) { SetFocus(GetDlgItem(dialog, 1026)); });
        for (size_t i = 0; i < expected.size() + 2 && (forward.empty() || forward.back() != 1026); ++i)
            forward.push_back(tabFrom(window, dialog));
        backward = {tabFrom(window, dialog, true), tabFrom(window, dialog, true)};

        // The arrow on the tabs shows the "Gamma" page, whose controls come
        // before the tabs going back.
        onFrame(window, [&](AppFrame&) { SetFocus(GetDlgItem(dialog, 1024)); });
        pressKey(VK_RIGHT);
        waitFor([&] { return IsWindowVisible(GetDlgItem(dialog, 1004)) != FALSE; });
        for (int i = 0; i < 5; ++i) gammaPageBack.push_back(tabFrom(window, dialog, true));
        onFrame(window, [&](AppFrame&) { SetFocus(GetDlgItem(dialog, 1024)); });
        pressKey(VK_LEFT);
        waitFor([&] { return IsWindowVisible(GetDlgItem(dialog, 1023)) != FALSE; });

        // From the method list Tab reaches the first parameter's edit with
        // its text selected: a digit typed replaces it and moves the value.
        onFrame(window, [&](AppFrame&) { SetFocus(GetDlgItem(dialog, 1026)); });
        if (rows.empty() || tabFrom(window, dialog) != rows[0]) return done("Tab did not reach the first parameter");
        HWND slider = GetDlgItem(dialog, rows[1]);
        sliderBefore = SendMessageW(slider, TBM_GETPOS, 0, 0);
        pressKey('1');
        waitFor([&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) != sliderBefore; }, 20000);
        sliderAfter = SendMessageW(slider, TBM_GETPOS, 0, 0);
        typed = textOf(GetDlgItem(dialog, rows[0]));
        cancelDialog(dialog);
        closeEditor(window);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    tyx::setMessageBoxFunction(previousBox);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(failure, "");
    EXPECT_GE(rows.size(), 4u);
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, (std::vector<int>{2, 1}));
    // Curve, gamma edit and slider, "Rec. 709", then the preview box.
    EXPECT_EQ(gammaPageBack, (std::vector<int>{1003, 1001, 1002, 1004, 1009}));
    EXPECT_EQ(typed, "1");
    EXPECT_NE(sliderAfter, sliderBefore);
}

namespace {

// On the GUI thread: the drop-down command of the operator whose name
// holds the text, or -1.
int64_t operatorCommand(const char* name) {
    if (const auto* root = AppFrame::PlugInCommands().findCategory("tonemap"))
        for (const auto* item = root->moreChildren; item; item = item->next)
            if (std::string(item->name).find(name) != std::string::npos) return item->id;
    return -1;
}

using programdriver::selectAllKeys;

} // namespace

// The Exposure operator's exposure box under the keys: Ctrl+A selects its
// text, a minus typed over a selected negative number and a point over a
// selected decimal replace it, and the slider follows; a text that is not
// one number is shown white on red and leaves the slider where the number
// before it put it, and OK (Enter) keeps the dialog open with that text
// selected. "-2" typed over "-2.64" and OK tone-map with -2 EV.
TEST(TonemapInTheEditor, ExposureBoxTakesOneNumberTypedOverItsSelectionAndOkAppliesNoOther) {
    const std::string photo = photograph();
    if (photo.empty()) GTEST_SKIP() << "no samples (HELIO_SAMPLES_DIR)";
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = recordBoxesAfresh();

    struct Box {
        std::string text;
        bool marked = false;
        LRESULT position = 0;
        bool wholeSelected = false;
    };
    struct Step {
        const char* keys;  // '^' is Ctrl+A
        const char* text;
        bool marked;
        bool moves;  // the slider leaves where the step before left it
    };
    const Step steps[] = {
        {"^-2.64", "-2.64", false, false}, {"^-2", "-2", false, true},          {"^-", "-", true, false},
        {"^1.5", "1.5", false, true},     {"^.", ".", true, false},            {"5", ".5", false, true},
        {"^-2", "-2", false, true},       {"^1.500-02", "1.500-02", true, false},
    };
    std::string failure;
    std::vector<std::string> seen;
    std::vector<bool> moved;
    Box refused;
    bool stayedOpen = false, closed = false;
    double applied = 0.0;
    std::thread driver([&] {
        HWND window = editorWithPlugIns();
        auto done = [&](const std::string& why) {
            failure = why;
            closeEditor(window);
        };
        ImageDoc* document = nullptr;
        int64_t exposure = -1;
        onFrame(window, [&](AppFrame& frame) {
            exposure = operatorCommand("Exposure");
            document = openFirst(frame, photo);
        });
        if (exposure < 0) return done("no Exposure operator");
        if (!document) return done("the photograph did not open");
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });
        PostMessageW(window, WM_COMMAND, WPARAM(exposure), 0);
        HWND dialog = waitForDialog();
        if (!dialog) return done("no dialog for the Exposure operator");
        if (!waitFor([&] { return GetForegroundWindow() == GetAncestor(dialog, GA_ROOT); }))
            return done("the dialog's frame is not in front: the keys would go elsewhere");
        // The operator's first row: its edit, and its slider 1000 below.
        int editId = 0;
        waitFor([&] {
            onFrame(window, [&](AppFrame&) {
                for (int id = 3000; id < 3040 && !editId; ++id)
                    if (HWND edit = GetDlgItem(dialog, id); edit && IsWindowVisible(edit)) editId = id;
            });
            return editId != 0;
        });
        if (!editId) return done("no parameter row");
        HWND edit = GetDlgItem(dialog, editId), slider = GetDlgItem(dialog, editId - 1000);
        // From the method list Tab takes the keys into the first row's edit.
        onFrame(window, [&](AppFrame&) { SetFocus(GetDlgItem(dialog, 1026)); });
        if (tabFrom(window, dialog) != editId) return done("Tab did not reach the exposure box");

        const auto look = [&] {
            Box box;
            onFrame(window, [&](AppFrame&) {
                box.text = textOf(edit);
                const auto* wrapper = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(edit));
                box.marked = wrapper && !wrapper->UsesDefaultColors();
                box.position = SendMessageW(slider, TBM_GETPOS, 0, 0);
                DWORD start = 0, end = 0;
                SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                box.wholeSelected = start == 0 && end > 0 && int(end) == GetWindowTextLengthW(edit) &&
                                    GetFocus() == edit;
            });
            return box;
        };
        // Each step is read once the GUI thread has taken its keys and
        // handled what they posted: the first step's text is the one the box
        // shows before its keys arrive.
        const programdriver::KeysHandled keys(GetWindowThreadProcessId(window, nullptr));
        if (!keys.hooked()) return done("no hook on the GUI thread");
        const auto keysHandled = [&] {
            EXPECT_TRUE(keys.wait()) << "the editor's GUI thread did not take the keys within a minute";
            EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
            return look();
        };
        LRESULT position = look().position;
        for (const Step& step : steps) {
            for (const char* key = step.keys; *key; ++key) {
                if (*key == '^') selectAllKeys();
                else programdriver::pressKey(*key == '-' ? VK_OEM_MINUS : *key == '.' ? VK_OEM_PERIOD : WORD(*key));
            }
            const Box box = keysHandled();
            seen.push_back(box.text + (box.marked ? " marked" : ""));
            moved.push_back(box.position != position);
            position = box.position;
        }

        // OK with the box marked: the dialog stays, the box's text selected.
        programdriver::pressKey(VK_RETURN);
        refused = keysHandled();
        stayedOpen = findDialog() != nullptr;
        // "-2" typed over it, and OK.
        programdriver::pressKey(VK_OEM_MINUS);
        programdriver::pressKey('2');
        keysHandled();
        programdriver::pressKey(VK_RETURN);
        closed = waitFor([] { return findDialog() == nullptr; }, 60000);
        if (!closed) cancelDialog(findDialog());
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });
        onFrame(window, [&](AppFrame&) {
            applied = hssdk::App::getUserProperties().getDouble("tonemap.exposure.exposure");
        });
        closeEditor(window);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    tyx::setMessageBoxFunction(previousBox);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"-2.64", "-2", "- marked", "1.5", ". marked", ".5", "-2",
                                              "1.500-02 marked"}));
    // Each step moves the slider but a marked text and the operator's own
    // -2.64: "1.500-02" moved it to 1.5 on its way, while it was one, and
    // back to -2 once marked.
    std::vector<bool> expectedMoves;
    for (const Step& step : steps) expectedMoves.push_back(step.moves);
    EXPECT_EQ(moved, expectedMoves);
    EXPECT_TRUE(stayedOpen) << "OK took a box that holds no number";
    EXPECT_TRUE(refused.wholeSelected) << "OK did not put the keys into the marked box: " << refused.text;
    EXPECT_TRUE(closed);
    // The value OK tone-mapped with, as the slider's 300 steps over 32 EV
    // hold it.
    EXPECT_NEAR(applied, -2.0, 32.0 / 300.0) << "the value OK tone-mapped with";
    for (const std::string& box : boxes) ADD_FAILURE() << "box: " << box;
}

// Under a comma locale (the run time's and the editor's decimal point ','),
// the bilateral operator's first box (Contrast) under the real keys: its
// number shows with a comma, and "0,5" typed over it is taken; "0x1" and
// "1.000" (which reads as 1 or as a thousand) are marked, and the slider and
// the preview stay where "0,5" put them: never do they follow the "0" that
// "0x1" begins with.
TEST(TonemapInTheEditor, CommaLocaleBoxTakesTheCommaAndAMarkedTextMovesNeitherSliderNorPreview) {
    const std::string photo = photograph();
    if (photo.empty()) GTEST_SKIP() << "no samples (HELIO_SAMPLES_DIR)";
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = recordBoxesAfresh();
    struct Step {
        std::string text;
        bool marked = false;
        LRESULT position = -1;
        std::vector<uint8_t> preview;
    };
    std::string failure, shownFirst;
    bool comma = false;
    std::vector<Step> steps;
    std::thread driver([&] {
        HWND window = editorWithPlugIns();
        helioscribe::testing::ScopedLocale german = programdriver::editorLocale(window, "German");
        comma = german && german.decimalPoint() == ',';
        // The locale back before the editor closes, whichever way the run
        // ends.
        auto done = [&](const std::string& why) {
            failure = why;
            german.restore();
            closeEditor(window);
        };
        ImageDoc* document = nullptr;
        int64_t bilateral = -1;
        onFrame(window, [&](AppFrame& frame) {
            bilateral = bilateralCommand();
            document = openFirst(frame, photo);
        });
        if (bilateral < 0 || !document) return done("no bilateral operator or no photograph");
        waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); });
        PostMessageW(window, WM_COMMAND, WPARAM(bilateral), 0);
        HWND dialog = waitForDialog();
        if (!dialog) return done("no dialog for the bilateral operator");
        int slider = 0;
        for (int id = 2000; id < 2040 && !slider; ++id)
            if (GetDlgItem(dialog, id) && IsWindowVisible(GetDlgItem(dialog, id))) slider = id;
        HWND sliderWindow = GetDlgItem(dialog, slider), edit = GetDlgItem(dialog, slider + 1000);
        // What the preview shows once two looks half a second apart agree:
        // the run is over.
        const auto settledPreview = [&] {
            std::vector<uint8_t> last;
            waitFor([&] {
                Sleep(500);
                std::vector<uint8_t> now;
                onFrame(window, [&](AppFrame&) {
                    const hssdk::ImageBuffer* output = document->GetPreviewBuffer(2);
                    if (output) now = bytesOf(output->handle);
                });
                const bool same = !now.empty() && now == last;
                last = std::move(now);
                return same;
            });
            return last;
        };
        settledPreview();
        shownFirst = textOf(edit);
        onFrame(window, [&](AppFrame&) {
            SetForegroundWindow(GetAncestor(dialog, GA_ROOT));
            SetFocus(edit);
        });
        if (!waitFor([&] { return GetForegroundWindow() == GetAncestor(dialog, GA_ROOT); }))
            return done("the dialog's frame is not in front: the keys would go elsewhere");
        const programdriver::KeysHandled keys(GetWindowThreadProcessId(window, nullptr));
        for (const char* typed : {"0,5", "0x1", "1.000"}) {
            selectAllKeys();
            programdriver::typeText(typed);
            EXPECT_TRUE(keys.wait())
                << "the editor's GUI thread did not take the keys of \"" << typed << "\" within a minute";
            EXPECT_TRUE(afterPosted(window)) << programdriver::postedNotHandled(window);
            Step step;
            onFrame(window, [&](AppFrame&) {
                step.text = textOf(edit);
                const auto* wrapper = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(edit));
                step.marked = wrapper && !wrapper->UsesDefaultColors();
                step.position = SendMessageW(sliderWindow, TBM_GETPOS, 0, 0);
            });
            step.preview = settledPreview();
            steps.push_back(step);
        }
        cancelDialog(dialog);
        german.restore();
        closeEditor(window);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    tyx::setMessageBoxFunction(previousBox);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(failure, "");
    ASSERT_TRUE(comma) << "no run-time locale with a decimal comma";
    EXPECT_NE(shownFirst.find(','), std::string::npos) << shownFirst;
    ASSERT_EQ(steps.size(), 3u);
    const char* expected[] = {"0,5", "0x1 marked", "1.000 marked"};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(steps[i].text + (steps[i].marked ? " marked" : ""), expected[i]);
    EXPECT_FALSE(steps[0].preview.empty());
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(steps[i].position, steps[0].position) << expected[i] << " moved the slider";
        EXPECT_TRUE(steps[i].preview == steps[0].preview) << expected[i] << " changed the preview";
    }
    for (const std::string& box : boxes) ADD_FAILURE() << "box: " << box;
}
