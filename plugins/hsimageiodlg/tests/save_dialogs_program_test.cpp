// The save-option dialogs in the running editor: the program runs on a
// thread of this test with hsimageiodlg.dll in its plug-ins folder; each
// case calls a published entry on the GUI thread with save options made
// here, while a driver on that thread reads the dialog's controls, clicks,
// types and ends it as a user would. The end-to-end case saves a float
// photograph through Save As with the TIFF dialog on LogL(uv) and reads the
// file back; pictures of the dialogs are left beside the test.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/Program.h"
#include "services/FileDialogServices.h"

#include "DialogDriver.h"
#include "EditorOnThread.h"
#include "KeyInput.h"
#include "ProgramDriver.h"
#include "SaveOptionsImage.h"
#include "ScreenShot.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageSaveOptions.h"
#include "tyx/MessageBox.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::waitOnFrame;

namespace {

using Editor = programdriver::EditorOnThread;

const auto* editorEnvironment = ::testing::AddGlobalTestEnvironment(new Editor("helioscribe::format::TIFF::SaveDialog"));

using namespace dialogdriver;

// --- Save options as the editor prepares them ------------------------------------------

using namespace saveoptions;

// The options after a dialog, as text: mode, directories present, and the
// "image" tags in order with their values.
std::string describe(const hssdk::ImageSaveOptions& options) {
    std::string text = "mode " + options.getMode();
    for (const char* name : {"exif", "gps"})
        if (options.getDirectory(name).handle) text += std::string(" ") + name;
    // In tag order, whatever order the directory keeps.
    const hssdk::ImageDirectory image = options.getDirectory("image");
    std::map<uint32_t, hssdk::ImageDirectoryEntry> entries;
    for (uint64_t i = 0; image.handle && i < image.getCount(); ++i) {
        hssdk::ImageDirectoryEntry entry = image.getEntryAt(i);
        entries.emplace(entry.getTag(), entry);
    }
    for (const auto& [tag, entry] : entries) {
        text += " " + std::to_string(entry.getTag()) + "=";
        if (entry.getType() == hssdk::entryAscii) {
            text += "'" + std::string(entry.getString(0)) + "'";
            continue;
        }
        for (uint64_t v = 0; v < entry.getCount(); ++v) text += (v ? "," : "") + std::to_string(entry.getInt(v));
    }
    return text;
}

struct Outcome {
    int64_t result = -1;
    std::string options;  // describe() after the call
};

// Calls the published entry on the GUI thread with the main frame as owner.
Outcome runEntry(const char* name, const Image& image, DialogDriver::Drive drive) {
    Outcome outcome;
    onFrame(Editor::window, [&](AppFrame& frame) {
        using Entry = int64_t (*)(void*, void*);
        auto entry = reinterpret_cast<Entry>(helioscribe::system::NamingService::instance()->lookup(name));
        if (!entry) return;
        hssdk::ImageSaveOptions options = makeOptions(image);
        DialogDriver driver(std::move(drive));
        outcome.result = entry(static_cast<tyx::Window*>(&frame), options.handle);
        outcome.options = describe(options);
    });
    return outcome;
}

constexpr const char* tiffEntry = "helioscribe::format::TIFF::SaveDialog";
constexpr const char* exrEntry = "helioscribe::format::OpenEXR::SaveDialog";
constexpr const char* jpegEntry = "helioscribe::format::JPEG::SaveDialog";

// TIFF ids: LZW ZIP PackBits LogL(uv) none | Intel Motorola Strips Tiles |
// half 24 32 | EXIF ICC GPS Comments.
enum { lzw = 1029, zip = 1030, logLuv = 1031, none = 1032, intel = 1033, motorola = 1034, strips = 1035,
       tiles = 1036, packBits = 1037, half = 1038, bits24 = 1039, bits32 = 1040 };
const std::initializer_list<int> tiffControls = {lzw,    zip,   packBits, logLuv, none, intel,  motorola, strips,
                                                 tiles, half, bits24,   bits32, 1100, 1101, 1103, 1102};

TEST(SaveDialogs, TiffDialogShowsTheImagesChoicesAndWritesWhatWasPicked) {
    const Image rgb8{3, 8, 1, {{273, {8}}}};
    const Image floatRgb{3, 32, 3, {{273, {8}}}};
    const Image floatRgba{4, 32, 3};
    const Image withMetadata{3, 8, 1, {{34675, {1, 2}}}, 1, 1, {{270, "note"}}};
    struct Case {
        const char* what;
        Image image;
        std::vector<int> clicks;
        int end;
        std::string shown;  // states(tiffControls) when the dialog opened
        std::string afterClicks;
        int64_t result;
        std::string written;
    } cases[] = {
        {"8-bit RGB: layout 106, none", rgb8, {}, IDOK,
         "- e e x ce ce e ce e x x x - - - -", "",
         1, "mode wi 258=8,8,8 259=1 262=2 277=3 339=1,1,1"},
        {"float RGB: LogL(uv) preselected, depth fixed", floatRgb, {}, IDOK,
         "- e e ce e ce e ce e - - c - - - -", "",
         1, "mode wi 258=16,16,16 259=34676 262=32845 277=3 339=2,2,2 65560=2"},
        {"float RGBA: no LogL(uv)", floatRgba, {}, IDOK,
         "- e e - ce ce e ce e e e ce - - - -", "",
         1, "mode wi 258=32,32,32,32 259=1 262=2 277=4 339=3,3,3,3"},
        {"float RGB: none frees the depth, LogL(uv) fixes it, then half, Motorola, tiles, ZIP", floatRgb,
         {none, logLuv, none, half, motorola, tiles, zip}, IDOK,
         "- e e ce e ce e ce e - - c - - - -", "- ce e e e e ce e ce ce e e - - - -",
         1, "mode wm 258=16,16,16 259=32946 262=2 277=3 278=64 317=3 322=0 323=0 339=3,3,3"},
        {"ZIP on integers: predictor 2", rgb8, {zip}, IDOK, "- e e x ce ce e ce e x x x - - - -",
         "- ce e x e ce e ce e x x x - - - -", 1, "mode wi 258=8,8,8 259=32946 262=2 277=3 278=64 317=2 339=1,1,1"},
        {"metadata: GPS and comments cleared", withMetadata, {1103, 1102}, IDOK,
         "- e e x ce ce e ce e x x x ce ce ce ce", "- e e x ce ce e ce e x x x ce ce e e",
         1, "mode wi exif 258=8,8,8 259=1 262=2 277=3 339=1,1,1 34675=1,2"},
        {"Cancel changes nothing", withMetadata, {zip, 1100, motorola}, IDCANCEL,
         "- e e x ce ce e ce e x x x ce ce ce ce", "- ce e x e e ce ce e x x x e ce ce ce",
         2, "mode w exif gps 258=8,8,8 262=2 270='note' 277=3 339=1,1,1 34675=1,2"},
    };
    for (const Case& c : cases) {
        std::string shown, afterClicks = "", caption;
        const Outcome outcome = runEntry(tiffEntry, c.image, [&](HWND dialog) {
            caption = text(dialog);
            shown = states(dialog, tiffControls);
            for (int id : c.clicks) click(dialog, id);
            if (!c.clicks.empty()) afterClicks = states(dialog, tiffControls);
            if (c.image.sampleFormat == 3 && c.clicks.empty() && c.image.channels == 3)
                leavePicture(dialog, "tiff_save_options.bmp");
            end(dialog, c.end);
        });
        SCOPED_TRACE(c.what);
        EXPECT_EQ(caption, "TIFF save options");
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(afterClicks, c.afterClicks);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.options, c.written);
    }
}

// The controls Tab stops at, from the dialog's first, once round.
std::vector<int> tabStops(HWND dialog) {
    std::vector<int> ids;
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND at = first; at && ids.size() < 30;) {
        ids.push_back(GetDlgCtrlID(at));
        at = GetNextDlgTabItem(dialog, at, FALSE);
        if (at == first) break;
    }
    return ids;
}

// Tab goes left to right, and reaches each group of radio buttons at its
// checked one, also when the group's first button is off; the arrows go on
// within the group.
TEST(SaveDialogs, TabFollowsTheLayoutAndReachesEveryRadioGroupAtItsCheckedButton) {
    const Image rgb8{3, 8, 1, {{273, {8}}}};
    const Image floatRgb{3, 32, 3, {{273, {8}}}};
    struct Case {
        const char* what;
        Image image;
        std::vector<int> clicks;
        std::vector<int> stops;
    } cases[] = {
        {"integers: none, Intel, strips", rgb8, {}, {none, intel, strips, IDOK, IDCANCEL}},
        {"integers, ZIP, Motorola and tiles picked", rgb8, {zip, motorola, tiles}, {zip, motorola, tiles, IDOK, IDCANCEL}},
        {"float: LogL(uv), its depth fixed", floatRgb, {}, {logLuv, intel, strips, IDOK, IDCANCEL}},
        {"float: none, then 24 bit", floatRgb, {none, bits24}, {none, intel, strips, bits24, IDOK, IDCANCEL}},
    };
    // The JPEG dialog's quality: the slider, then the number right of it.
    std::vector<int> jpegStops;
    runEntry(jpegEntry, rgb8, [&](HWND dialog) {
        jpegStops = tabStops(dialog);
        end(dialog, IDCANCEL);
    });
    ASSERT_GE(jpegStops.size(), 2u);
    EXPECT_EQ(std::vector<int>(jpegStops.begin(), jpegStops.begin() + 2), (std::vector<int>{1026, 1027}));
    for (const Case& c : cases) {
        std::vector<int> stops;
        runEntry(tiffEntry, c.image, [&](HWND dialog) {
            for (int id : c.clicks) click(dialog, id);
            stops = tabStops(dialog);
            end(dialog, IDCANCEL);
        });
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stops, c.stops);
    }
}

// The arrow keys in a group of radio buttons select the button they reach,
// as a click does, and Enter saves with what they selected: keys pressed
// as on the keyboard, the TIFF dialog in front.
TEST(SaveDialogs, ArrowsInARadioGroupSelectAndEnterSavesTheChoice) {
    const Image rgb8{3, 8, 1, {{273, {8}}}};
    const Image floatRgb{3, 32, 3, {{273, {8}}}};
    struct Case {
        const char* what;
        Image image;
        int from;
        std::vector<WORD> keys;  // then Enter
        std::string written;
    } cases[] = {
        {"integers: Up Up from none to ZIP, Tab, Down to Motorola", rgb8, none, {VK_UP, VK_UP, VK_TAB, VK_DOWN},
         "mode wm 258=8,8,8 259=32946 262=2 277=3 278=64 317=2 339=1,1,1"},
        {"float: Down from LogL(uv) to none, Tab to the depth, Up to 24 bit", floatRgb, logLuv,
         {VK_DOWN, VK_TAB, VK_TAB, VK_TAB, VK_UP}, "mode wi 258=24,24,24 259=1 262=2 277=3 339=3,3,3"},
    };
    for (const Case& c : cases) {
        bool inFront = false;
        const Outcome outcome = runEntry(tiffEntry, c.image, [&](HWND dialog) {
            SetForegroundWindow(dialog);
            SetFocus(GetDlgItem(dialog, c.from));
            inFront = GetForegroundWindow() == dialog;
            // Queued for the dialog's own loop, which takes them once this
            // returns; Enter ends the dialog (a dialog left open is
            // cancelled by the driver).
            std::vector<INPUT> inputs;
            for (WORD key : c.keys) {
                inputs.push_back(programdriver::keyInput(key, false));
                inputs.push_back(programdriver::keyInput(key, true));
            }
            inputs.push_back(programdriver::keyInput(VK_RETURN, false));
            inputs.push_back(programdriver::keyInput(VK_RETURN, true));
            programdriver::sendInputs(inputs);
        });
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(inFront);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.options, c.written);
    }
}

// Options the dialog cannot take never reach the editor as an exception:
// the user is told, and the save is cancelled.
TEST(SaveDialogs, OptionsItCannotTakeAreToldAndCancelTheSave) {
    Image noBits{3, 8, 1};
    bool shown = false;
    Outcome outcome;
    onFrame(Editor::window, [&](AppFrame& frame) {
        using Entry = int64_t (*)(void*, void*);
        auto entry = reinterpret_cast<Entry>(helioscribe::system::NamingService::instance()->lookup(tiffEntry));
        if (!entry) return;
        hssdk::ImageSaveOptions options = makeOptions(noBits);
        options.getDirectory("image").remove(258);
        DialogDriver driver([&](HWND d) {
            shown = true;
            end(d, IDCANCEL);
        });
        outcome.result = entry(static_cast<tyx::Window*>(&frame), options.handle);
        outcome.options = describe(options);
    });
    EXPECT_EQ(outcome.result, 2);
    EXPECT_FALSE(shown);
    EXPECT_EQ(outcome.options, "mode w 262=2 277=3 339=1,1,1");
    const std::vector<std::string> boxes = Editor::takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "TIFF save options|The save options could not be taken : TIFF save options : the image has no "
                        "bits per sample (tag 258)");
}

TEST(SaveDialogs, ExrDialogCompressionOwnerAndComment) {
    enum { list = 1104, owner = 1106, ownerText = 1107, exif = 1108, comment = 1109, commentText = 1110 };
    struct Case {
        const char* what;
        Image image;
        std::function<void(HWND)> act;
        int end;
        std::string shown;  // selection text, then owner / comment boxes and edits, then EXIF
        std::string ownerEditAfter;
        int64_t result;
        std::string written;
    } cases[] = {
        {"no compression tag: none; OK writes 1", {3, 32, 3}, nullptr, IDOK, "none 8 | e - '' | e - '' | -", "-", 1,
         "mode w 258=32,32,32 259=1 262=2 277=3 339=3,3,3"},
        {"PIZ, an owner cleared, EXIF kept",
         {3, 32, 3, {{259, {32951}}}, 1, -1, {{315, "Ann"}, {270, "sky"}}},
         [](HWND d) { SetWindowTextW(GetDlgItem(d, ownerText), L""); }, IDOK,
         "PIZ (wavelet) 8 | ce e 'Ann' | ce e 'sky' | ce", "e", 1,
         "mode w exif 258=32,32,32 259=32951 262=2 270='sky' 277=3 339=3,3,3"},
        {"owner checked and typed, RLE, comment unchecked, EXIF dropped",
         {3, 32, 3, {}, 1, -1, {{270, "sky"}}},
         [](HWND d) {
             click(d, owner);
             SetWindowTextW(GetDlgItem(d, ownerText), L"Bo");
             choose(d, list, 1);
             click(d, comment);
             click(d, exif);
         },
         IDOK, "none 8 | e - '' | ce e 'sky' | ce", "e", 1, "mode w 258=32,32,32 259=32773 262=2 277=3 315='Bo' 339=3,3,3"},
        {"Cancel keeps the tags", {3, 32, 3, {{259, {32946}}}, -1, -1, {{315, "Ann"}}},
         [](HWND d) { choose(d, list, 0); click(d, owner); }, IDCANCEL,
         "Zip (16 scanline blocks) 8 | ce e 'Ann' | e - '' | -", "-", 2,
         "mode w 258=32,32,32 259=32946 262=2 277=3 315='Ann' 339=3,3,3"},
    };
    for (const Case& c : cases) {
        std::string shown, ownerEnabledAfter;
        const Outcome outcome = runEntry(exrEntry, c.image, [&](HWND d) {
            HWND l = GetDlgItem(d, list);
            const int count = int(SendMessageW(l, CB_GETCOUNT, 0, 0));
            wchar_t item[64] = L"";
            SendMessageW(l, CB_GETLBTEXT, SendMessageW(l, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(item));
            shown = wideToUtf8(item) + " " + std::to_string(count) + " | " + states(d, {owner}) + " " +
                    (enabled(d, ownerText) ? "e" : "-") + " '" + text(GetDlgItem(d, ownerText)) + "' | " +
                    states(d, {comment}) + " " + (enabled(d, commentText) ? "e" : "-") + " '" +
                    text(GetDlgItem(d, commentText)) + "' | " + states(d, {exif});
            if (c.act) c.act(d);
            ownerEnabledAfter = enabled(d, ownerText) ? "e" : "-";
            if (c.image.texts.size() == 2) leavePicture(d, "exr_save_options.bmp");
            end(d, c.end);
        });
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ownerEnabledAfter, c.ownerEditAfter);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.options, c.written);
    }
}

// The colours the dialog gives the quality edit, as it answers the edit's
// colour request.
std::string editColours(HWND dialog, HWND edit) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    SendMessageW(dialog, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
    const bool red = GetBkColor(dc) == RGB(255, 80, 80) && GetTextColor(dc) == RGB(250, 250, 250);
    DeleteDC(dc);
    return red ? "red" : "plain";
}

// The quality follows the slider and the box; "150" typed over "90" is
// marked, and the slider goes back to the 90 the box read before it was
// typed, not to the "15" it passed on the way.
TEST(SaveDialogs, JpegQualityFollowsSliderAndEditAndAMarkedTextKeepsTheNumberBeforeIt) {
    enum { slider = 1026, edit = 1027, exif = 1111, icc = 1112, gps = 1113, comments = 1114 };
    std::string seen;
    auto typeKeys = [&](HWND d, const char* keys) {
        HWND e = GetDlgItem(d, edit);
        for (const char* k = keys; *k; ++k) SendMessageW(e, WM_CHAR, WPARAM(uint8_t(*k)), 0);
        seen += std::string(" ") + text(e) + " " + editColours(d, e) + " " +
                std::to_string(SendMessageW(GetDlgItem(d, slider), TBM_GETPOS, 0, 0));
    };
    struct Case {
        const char* what;
        Image image;
        std::function<void(HWND)> act;
        int end;
        std::string seen;
        int64_t result;
        std::string written;
    } cases[] = {
        {"no quality tag: 70", {3, 8, 1}, nullptr, IDOK, "70 plain 210 | - - - -", 1,
         "mode w 258=8,8,8 262=2 277=3 339=1,1,1 65537=70"},
        {"150 is refused, 15 taken",
         {3, 8, 1, {{65537, {90}}}},
         [&](HWND d) {
             SendMessageW(GetDlgItem(d, edit), EM_SETSEL, 0, -1);
             typeKeys(d, "150");
             typeKeys(d, "\b");
         },
         IDOK, "90 plain 270 | - - - - 150 red 270 15 plain 45", 1,
         "mode w 258=8,8,8 262=2 277=3 339=1,1,1 65537=15"},
        {"slider to 85; ICC cleared",
         {3, 8, 1, {{34675, {1}}}, 1, -1, {{270, "c"}}},
         [&](HWND d) {
             HWND s = GetDlgItem(d, slider);
             SendMessageW(s, TBM_SETPOS, TRUE, 255);
             SendMessageW(d, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 255), reinterpret_cast<LPARAM>(s));
             seen += " " + text(GetDlgItem(d, edit));
             click(d, icc);
         },
         IDOK, "70 plain 210 | ce ce - ce 85", 1,
         "mode w exif 258=8,8,8 262=2 270='c' 277=3 339=1,1,1 65537=85"},
        {"out-of-range tag starts at 70; Cancel keeps it", {3, 8, 1, {{65537, {300}}}},
         [&](HWND d) {
             SendMessageW(GetDlgItem(d, edit), EM_SETSEL, 2, 2);
             typeKeys(d, "5");
         },
         IDCANCEL, "70 plain 210 | - - - - 705 red 210", 2,
         "mode w 258=8,8,8 262=2 277=3 339=1,1,1 65537=300"},
    };
    for (const Case& c : cases) {
        seen.clear();
        const Outcome outcome = runEntry(jpegEntry, c.image, [&](HWND d) {
            HWND e = GetDlgItem(d, edit);
            seen = text(e) + " " + editColours(d, e) + " " +
                   std::to_string(SendMessageW(GetDlgItem(d, slider), TBM_GETPOS, 0, 0)) + " | " +
                   states(d, {exif, icc, gps, comments});
            if (c.act) c.act(d);
            if (c.image.exifEntries > 0) leavePicture(d, "jpeg_save_options.bmp");
            end(d, c.end);
        });
        SCOPED_TRACE(c.what);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.options, c.written);
    }
}

// The quality box under the keys of a user: a text that is not one whole
// number ("1.5", its point kept; "1.5-2") and an empty box show white on
// red, and OK (Enter) then keeps the dialog, with the keys in the box and
// its text selected, and saves nothing; a quality typed over it is saved.
TEST(SaveDialogs, JpegOkRefusesAQualityBoxThatIsNoWholeNumber) {
    enum { edit = 1027 };
    std::vector<std::string> seen;
    bool inFront = false;
    std::thread keys;
    const Outcome outcome = runEntry(jpegEntry, {3, 8, 1, {{65537, {90}}}}, [&](HWND d) {
        SetForegroundWindow(d);
        SetFocus(GetDlgItem(d, edit));
        inFront = GetForegroundWindow() == d && GetFocus() == GetDlgItem(d, edit);
        const DWORD gui = GetCurrentThreadId();
        // The dialog's own loop takes the keys once this returns.
        keys = std::thread([d, gui, &seen] {
            HWND box = GetDlgItem(d, edit);
            const auto look = [&] {
                if (!IsWindow(d)) return std::string("closed");
                DWORD start = 0, end = 0;
                SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                GUITHREADINFO thread{sizeof thread};
                GetGUIThreadInfo(gui, &thread);
                const bool selected = thread.hwndFocus == box && start == 0 && end > 0 && int(end) == GetWindowTextLengthW(box);
                return text(box) + " " + editColours(d, box) + (selected ? " selected" : "");
            };
            const auto waitFor = [&](const std::string& wanted) {
                std::string now;
                programdriver::waitFor([&] { return (now = look()) == wanted || now == "closed"; }, 15000);
                seen.push_back(now);
                return now != "closed";
            };
            programdriver::selectAllKeys();
            programdriver::typeText("1.5");
            if (!waitFor("1.5 red")) return;
            programdriver::pressKey(VK_RETURN);
            if (!waitFor("1.5 red selected")) return;
            programdriver::typeText("1.5-2");
            if (!waitFor("1.5-2 red")) return;
            programdriver::pressKey(VK_RETURN);
            if (!waitFor("1.5-2 red selected")) return;
            // Emptied: Enter again, then a quality typed into the box that
            // stayed.
            programdriver::pressKey(VK_BACK);
            programdriver::pressKey(VK_RETURN);
            programdriver::typeText("85");
            if (!waitFor("85 plain")) return;
            programdriver::pressKey(VK_RETURN);
            waitFor("closed");
        });
    });
    if (keys.joinable()) keys.join();
    EXPECT_TRUE(inFront) << "the keys would go elsewhere";
    EXPECT_EQ(seen, (std::vector<std::string>{"1.5 red", "1.5 red selected", "1.5-2 red", "1.5-2 red selected",
                                              "85 plain", "closed"}));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.options, "mode w 258=8,8,8 262=2 277=3 339=1,1,1 65537=85");
}

// --- Save As from end to end ----------------------------------------------------------

std::wstring nextSave;

// Answers the save dialog with nextSave and the TIFF line of its filter.
BOOL WINAPI answerSave(OPENFILENAMEW* ofn) {
    DWORD line = 0;
    ofn->nFilterIndex = 0;
    for (const wchar_t* item = ofn->lpstrFilter; item && *item; item += wcslen(item) + 1) {
        const std::wstring display = item;
        item += wcslen(item) + 1;
        ++line;
        if (display.find(L"TIFF") != std::wstring::npos && !ofn->nFilterIndex) ofn->nFilterIndex = line;
    }
    wcscpy(ofn->lpstrFile, nextSave.c_str());
    return ofn->nFilterIndex != 0;
}

// The float samples of a file as the image formats read it, RGB per pixel.
std::vector<float> loadedFloats(const std::string& path, int& width, int& height) {
    hssdk::ImageLoadAction load(path.c_str(), nullptr, nullptr);
    load.execute();
    if (load.isFailed()) return {};
    const hssdk::ImageDocState state = load.getDocState();
    const hssdk::Image image(hssdk::imageDocStateServices->getImage(state.handle));
    return programdriver::rgbFloats(image.getLayer(0).getBuffer(0), width, height);
}

// The first value of a tag of a little-endian TIFF's first directory; -1
// when the file or the tag is not there.
long tiffTag(const std::string& path, uint16_t wanted) {
    FILE* file = _wfopen(utf8ToWide(path).c_str(), L"rb");
    if (!file) return -1;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
    fclose(file);
    auto u16 = [&](size_t at) { return at + 2 <= bytes.size() ? uint32_t(bytes[at] | bytes[at + 1] << 8) : 0u; };
    auto u32 = [&](size_t at) { return at + 4 <= bytes.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
    if (bytes.size() < 8 || bytes[0] != 'I' || bytes[1] != 'I') return -1;
    const size_t directory = u32(4);
    for (uint32_t i = 0, n = u16(directory); i < n; ++i) {
        const size_t entry = directory + 2 + 12 * size_t(i);
        if (u16(entry) == wanted) return long(u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8));
    }
    return -1;
}

TEST(SaveDialogs, SaveAsTiffWithLogLuvReadsBackWithinItsPrecision) {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    std::string photo = samples ? (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/courtyard.pfm" : "";
    std::replace(photo.begin(), photo.end(), '/', '\\');
    if (photo.empty() || GetFileAttributesW(utf8ToWide(photo).c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the sample photographs were not made";
    helioscribe::testing::TempFolder folder;
    const std::string saved = folder.file("courtyard logluv.tif");
    nextSave = utf8ToWide(saved);
    CommonDialogCalls calls;
    calls.getSaveFileName = &answerSave;
    const CommonDialogCalls previous = setCommonDialogCalls(calls);

    // The load runs as an action; the document is there once it ended.
    onFrame(Editor::window, [&](AppFrame& frame) { frame.OpenImage(photo.c_str(), 0, nullptr, nullptr); });
    ImageDoc* document = nullptr;
    ASSERT_TRUE(waitOnFrame(Editor::window, [&](AppFrame&) {
        const auto open = imageDocuments();
        document = open.size() == 1 ? open[0] : nullptr;
        return document && AppFrame::PendingFileActions() == 0;
    }));

    std::string shown, driven;
    DialogDriver* driver = nullptr;
    onFrame(Editor::window, [&](AppFrame&) {
        driver = new DialogDriver([&](HWND d) {
            shown = states(d, {logLuv, none, half, bits24, bits32});
            click(d, none);
            click(d, logLuv);
            driven = states(d, {logLuv, none, half, bits24, bits32});
            leavePicture(d, "tiff_save_as_logluv.bmp");
            end(d, IDOK);
        });
    });
    PostMessageW(Editor::window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(document));
    const bool done = waitOnFrame(Editor::window, [&](AppFrame&) {
        return AppFrame::PendingFileActions() == 0 && document->GetTitle() == "courtyard logluv.tif";
    });
    onFrame(Editor::window, [&](AppFrame&) { delete driver; });
    setCommonDialogCalls(previous);
    ASSERT_TRUE(done);
    EXPECT_EQ(shown, "ce e - - c");
    EXPECT_EQ(driven, "ce e - - c");
    EXPECT_EQ(tiffTag(saved, 259), 34676) << "LogLuv compression";
    EXPECT_EQ(tiffTag(saved, 262), 32845) << "photometric LogLuv";

    // LogLuv keeps the luminance to about 0.3 % (log2 steps of 1/256) and
    // the chromaticity to 8 bits of u' and v': a channel is off by a part of
    // the pixel's largest channel.
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<float> original = loadedFloats(photo, w1, h1);
    const std::vector<float> copy = loadedFloats(saved, w2, h2);
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(copy.size(), original.size());
    double worstLuminance = 0, sumLuminance = 0, worstChannel = 0, sumChannel = 0;
    size_t counted = 0, coloured = 0, inexact = 0, negative = 0;
    for (size_t i = 0; i < original.size(); i += 3) {
        const float* a = &original[i];
        const float* b = &copy[i];
        const double ya = 0.2126 * a[0] + 0.7152 * a[1] + 0.0722 * a[2];
        const double yb = 0.2126 * b[0] + 0.7152 * b[1] + 0.0722 * b[2];
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++inexact;
        if (!(ya > 1e-4)) continue;
        const double relative = std::fabs(yb - ya) / ya;
        worstLuminance = std::max(worstLuminance, relative);
        sumLuminance += relative;
        ++counted;
        // A negative channel (noise in the darks) has no LogLuv colour.
        if (a[0] < 0 || a[1] < 0 || a[2] < 0) {
            ++negative;
            continue;
        }
        const double largest = std::max({a[0], a[1], a[2]});
        for (int c = 0; c < 3; ++c) {
            const double off = std::fabs(double(b[c]) - a[c]) / largest;
            worstChannel = std::max(worstChannel, off);
            sumChannel += off / 3;
        }
        ++coloured;
    }
    ASSERT_GT(counted, original.size() / 6);
    const double meanLuminance = sumLuminance / double(counted);
    ASSERT_GT(coloured, 0u);
    const double meanChannel = sumChannel / double(coloured);
    std::printf("LogLuv read-back: luminance off by %.4f%% on average, %.4f%% at worst; channels by %.4f%% of the "
                "largest on average, %.4f%% at worst (%zu pixels with a negative channel left out); %zu of %zu pixels "
                "inexact\n",
                100 * meanLuminance, 100 * worstLuminance, 100 * meanChannel, 100 * worstChannel, negative, inexact,
                original.size() / 3);
    EXPECT_GT(inexact, 0u) << "the file holds LogLuv, not the floats";
    EXPECT_LT(meanLuminance, 0.002);
    EXPECT_LT(worstLuminance, 0.003);
    EXPECT_LT(meanChannel, 0.01);
    EXPECT_LT(worstChannel, 0.05);
}

} // namespace
