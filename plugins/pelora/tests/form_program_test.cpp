// The parameter form in the running editor: the program runs on a thread
// of this test with the form's test plug-in in its plug-ins folder; the
// form of a help text with an option of every kind is shown, read, filled
// in (Browse answered through the file-dialog seam), pictured and confirmed,
// and the command line OK starts is checked. The main window closed while
// Browse's dialog is up stays, and says why. Forms confirmed and cancelled
// leave none of their drop-down lists behind.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "services/FileDialogServices.h"

#include "DialogDriver.h"
#include "EditorOnThread.h"
#include "KeyInput.h"
#include "ProgramDriver.h"

#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "hssdk/Properties.h"
#include "tyx/Edit.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

using namespace dialogdriver;
using programdriver::onFrame;
using Editor = programdriver::EditorOnThread;

namespace {

const auto* editorEnvironment = ::testing::AddGlobalTestEnvironment(new Editor("pelora::form::test"));

const char* const helpText =
    "Scales an image by a gain and writes it with a title. The description runs on over several lines of the "
    "header, which grows to hold it, so that nothing of it is cut at the label's right edge.\n"
    "HDRSHOPFLAGS: 0\n"
    "HDRSHOPVERSION: 1.0\n"
    "USAGE: filter in.pfm out.pfm [options]\n"
    "OPTIONS:\n"
    "/flag Keep the alpha channel\n"
    "/count:[int=5] Passes\n"
    "/radius:[float=0.5] Radius in pixels\n"
    "/title:[string=a b] Title\n"
    "/in:[inputfilename] Mask file\n"
    "/out:[outputfilename] Log file\n"
    "/mode:{low|high} Quality\n"
    "/area:[selection] Area\n"
    "/keep:=true] Keep the input\n";

BOOL WINAPI answerOpen(OPENFILENAMEW* ofn) {
    wcscpy(ofn->lpstrFile, L"C:\\masks\\in put.pfm");
    return (ofn->Flags & OFN_FILEMUSTEXIST) != 0;  // the input row asks for an existing file
}

RECT rectOf(HWND form, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(form, id), &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The test plug-in's entries: the form of a help text opened, and the
// command line OK started last.
struct FormPlugIn {
    using Open = void* (*)(const char*);
    using Line = const char* (*)();
    HMODULE module = GetModuleHandleW(L"pelora_form_test_plugin.dll");
    Open open = module ? reinterpret_cast<Open>(reinterpret_cast<void*>(GetProcAddress(module, "peloraFormOpen")))
                       : nullptr;
    Line line = module ? reinterpret_cast<Line>(
                             reinterpret_cast<void*>(GetProcAddress(module, "peloraFormCommandLine")))
                       : nullptr;
};

TEST(ParameterForm, RowsPerOptionKindAndOkWritesTheCommandLine) {
    const FormPlugIn plugIn;
    ASSERT_TRUE(plugIn.open && plugIn.line);
    const auto open = plugIn.open;
    const auto line = plugIn.line;
    CommonDialogCalls calls;
    calls.getOpenFileName = &answerOpen;
    const CommonDialogCalls previous = setCommonDialogCalls(calls);

    HWND form = nullptr;
    std::vector<std::string> rows, filled;
    std::vector<int> stops;
    std::string header, geometry, commandLine;
    onFrame(Editor::window, [&](AppFrame&) {
        form = static_cast<HWND>(open(helpText));
        if (!form) return;
        for (int i = 0; i < 8; ++i) {
            HWND control = GetDlgItem(form, 2000 + i);
            wchar_t kind[64] = L"-";
            if (control) GetClassNameW(control, kind, 64);
            std::string row = helioscribe::system::wideToUtf8(kind) + " '" + (control ? text(control) : "") + "'";
            if (control && SendMessageW(control, CB_GETCOUNT, 0, 0) > 0) {
                wchar_t item[32] = L"";
                SendMessageW(control, CB_GETLBTEXT, SendMessageW(control, CB_GETCURSEL, 0, 0), LPARAM(item));
                row += " " + helioscribe::system::wideToUtf8(item);
            }
            if (GetDlgItem(form, 3000 + i)) row += " save-browse";
            if (GetDlgItem(form, 4000 + i)) row += " open-browse";
            rows.push_back(row);
        }
        // The header is taller than one line; rows follow it 14 pixels
        // below at one pitch; OK comes after the last row.
        const RECT head = rectOf(form, 1001), first = rectOf(form, 2000), second = rectOf(form, 2001),
                   third = rectOf(form, 2002), last = rectOf(form, 2006), ok = rectOf(form, IDOK);
        header = text(GetDlgItem(form, 1001)).substr(0, 22) + " " + std::to_string(head.bottom - head.top > 30);
        geometry = std::to_string(first.top - head.bottom) + " " +
                   std::to_string(third.top - second.top == second.top - first.top) + " " +
                   std::to_string(ok.top > last.bottom) + " " +
                   std::to_string(GetDlgItem(form, 1002) == nullptr);

        // Tab goes down the rows, each field before its Browse, then to OK
        // and Cancel.
        for (HWND at = GetNextDlgTabItem(form, nullptr, FALSE); at && stops.size() < 20;) {
            stops.push_back(GetDlgCtrlID(at));
            at = GetNextDlgTabItem(form, at, FALSE);
            if (GetDlgCtrlID(at) == stops.front()) break;
        }

        SetWindowTextW(GetDlgItem(form, 2001), L"-7");
        SetWindowTextW(GetDlgItem(form, 2002), L"2.5");
        SetWindowTextW(GetDlgItem(form, 2003), L"x y");
        click(form, 2000);
        filled.push_back(std::to_string(checked(form, 2008)));
        click(form, 2008);
        SendMessageW(GetDlgItem(form, 2006), CB_SETCURSEL, 1, 0);
        click(form, 4004);
        filled.push_back(text(GetDlgItem(form, 2004)));
        filled.push_back(text(GetDlgItem(form, 2005)));
        leavePicture(GetParent(form), "pelora_form.bmp");
        end(form, IDOK);
        commandLine = line();
    });
    setCommonDialogCalls(previous);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Button 'Keep the alpha channel'", "Edit '5'", "Edit '0.5'", "Edit 'a b'", "Edit '' open-browse",
                        "Edit '' save-browse", "ComboBox 'low' low", "- ''"}));
    EXPECT_EQ(stops, (std::vector<int>{2000, 2001, 2002, 2003, 2004, 4004, 2005, 3005, 2006, 2008, IDOK, IDCANCEL}));
    EXPECT_EQ(header, "Scales an image by a g 1");
    EXPECT_EQ(geometry, "14 1 1 1");
    // A flag that defaults to "true" shows checked, and clearing it turns
    // it off.
    EXPECT_EQ(filled, (std::vector<std::string>{"1", "C:\\masks\\in put.pfm", ""}));
    // The fixed part ends in a blank; the options follow a second one.
    const size_t options = commandLine.find("pfm  /");
    ASSERT_NE(options, std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.substr(0, 20), "C:\\tools\\filter.exe ");
    EXPECT_EQ(commandLine.substr(options + 5),
              "/flag /count:-7 /radius:2.5 \"/title:x y\" \"/in:C:\\masks\\in put.pfm\" /out: /mode:high /area:X");
}

// What a user sees of a number box of the form: its text, white on red or
// plain, and whether the keys are in it with its whole text selected;
// "closed" once the form is gone.
std::string boxState(HWND form, HWND box) {
    std::string seen = "closed";
    onFrame(Editor::window, [&](AppFrame&) {
        if (!IsWindowVisible(form)) return;
        const auto* edit = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(box));
        DWORD start = 0, end = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const bool selected = GetFocus() == box && start == 0 && end > 0 && int(end) == GetWindowTextLengthW(box);
        seen = text(box) + (edit && !edit->UsesDefaultColors() ? " red" : " plain") + (selected ? " selected" : "");
    });
    return seen;
}

// Waits until the box shows the state wanted, or the form is gone, and
// adds what it shows then to seen; whether the form is still up.
bool stepTo(HWND form, HWND box, const std::string& wanted, std::vector<std::string>& seen) {
    std::string now;
    programdriver::waitFor([&] { return (now = boxState(form, box)) == wanted || now == "closed"; }, 15000);
    seen.push_back(now);
    return now != "closed";
}

// The keys into the form's box: its frame in front, the box focused;
// whether the frame came to the front.
bool keysInto(HWND form, HWND box) {
    onFrame(Editor::window, [&](AppFrame&) {
        SetForegroundWindow(GetParent(form));
        SetFocus(box);
    });
    return programdriver::waitFor([&] { return GetForegroundWindow() == GetParent(form); }, 15000);
}

// An integer option ("Passes") under the keys of a user: "1.5" keeps its
// point and shows white on red, and OK (Enter) keeps the form, with the
// keys in the box and its text selected, and starts nothing; "2" typed
// over it starts the filter with "/count:2".
TEST(ParameterForm, AnIntegerBoxKeepsATypedPointAndOkStartsNothingWithIt) {
    const FormPlugIn plugIn;
    ASSERT_TRUE(plugIn.open && plugIn.line);
    const auto open = plugIn.open;
    const auto line = plugIn.line;
    HWND form = nullptr;
    std::string before;
    onFrame(Editor::window, [&](AppFrame&) {
        before = line();
        form = static_cast<HWND>(open(helpText));
        if (!form) return;
        SetForegroundWindow(GetParent(form));
        SetFocus(GetDlgItem(form, 2001));
    });
    ASSERT_NE(form, nullptr);
    HWND box = GetDlgItem(form, 2001);
    std::vector<std::string> seen;
    const auto step = [&](const std::string& wanted) { return stepTo(form, box, wanted, seen); };
    const bool inFront = programdriver::waitFor([&] { return GetForegroundWindow() == GetParent(form); }, 15000);
    programdriver::selectAllKeys();
    programdriver::typeText("1.5");
    if (step("1.5 red")) {
        programdriver::pressKey(VK_RETURN);
        if (step("1.5 red selected")) {
            std::string started;
            onFrame(Editor::window, [&](AppFrame&) { started = line(); });
            seen.push_back(started == before ? "nothing started" : started);
            programdriver::typeText("2");
            if (step("2 plain")) {
                programdriver::pressKey(VK_RETURN);
                step("closed");
            }
        }
    }
    std::string commandLine;
    onFrame(Editor::window, [&](AppFrame&) {
        commandLine = line();
        if (IsWindow(GetParent(form))) DestroyWindow(GetParent(form));
    });
    EXPECT_TRUE(inFront) << "the keys would go elsewhere";
    EXPECT_EQ(seen, (std::vector<std::string>{"1.5 red", "1.5 red selected", "nothing started", "2 plain", "closed"}));
    EXPECT_NE(commandLine.find(" /count:2 "), std::string::npos) << commandLine;
}

// The form under a comma locale (the run time's and the editor's decimal
// point ','), its float option ("Radius") under the keys of a user: the
// default shows "0,5"; "2e1" keeps its 'e', shows white on red, and OK
// keeps the form with the keys in the box and starts nothing; "2.5" typed
// over it starts the filter with "/radius:2.5", as "2,5" does in the next
// form: the number the box shows is the one that runs.
TEST(ParameterForm, AFloatBoxUnderACommaLocaleRunsTheNumberItShows) {
    const FormPlugIn plugIn;
    ASSERT_TRUE(plugIn.open && plugIn.line);
    const auto open = plugIn.open;
    const auto line = plugIn.line;
    std::string before;
    const helioscribe::testing::ScopedLocale german = programdriver::editorLocale(Editor::window, "German");
    const bool comma = german && german.decimalPoint() == ',';
    onFrame(Editor::window, [&](AppFrame&) { before = line(); });
    HWND form = nullptr, box = nullptr;
    const auto openForm = [&] {
        onFrame(Editor::window, [&](AppFrame&) { form = static_cast<HWND>(open(helpText)); });
        box = form ? GetDlgItem(form, 2002) : nullptr;
        return form && keysInto(form, box);
    };
    std::vector<std::string> seen;
    const auto step = [&](const std::string& wanted) { return stepTo(form, box, wanted, seen); };
    std::vector<std::string> started;
    // Each form: a text OK refuses, typed first where there is one, then
    // the number that runs.
    const struct {
        std::string refused, taken;
    } forms[] = {{"2e1", "2.5"}, {"", "2,5"}};
    for (const auto& typed : forms) {
        if (!openForm()) break;
        if (seen.empty()) seen.push_back(text(box));
        programdriver::selectAllKeys();
        bool up = true;
        if (!typed.refused.empty()) {
            programdriver::typeText(typed.refused.c_str());
            up = step(typed.refused + " red");
            if (up) {
                programdriver::pressKey(VK_RETURN);
                up = step(typed.refused + " red selected");
            }
            if (up)
                onFrame(Editor::window, [&](AppFrame&) { started.push_back(line() == before ? "nothing" : line()); });
        }
        if (up) {
            programdriver::typeText(typed.taken.c_str());
            if (step(typed.taken + " plain")) {
                programdriver::pressKey(VK_RETURN);
                step("closed");
            }
        }
        onFrame(Editor::window, [&](AppFrame&) {
            started.push_back(line());
            if (IsWindow(GetParent(form))) DestroyWindow(GetParent(form));
        });
    }
    ASSERT_TRUE(comma) << "no run-time locale with a decimal comma";
    EXPECT_EQ(seen, (std::vector<std::string>{"0,5", "2e1 red", "2e1 red selected", "2.5 plain", "closed",
                                              "2,5 plain", "closed"}));
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0], "nothing");
    EXPECT_NE(started[1].find(" /radius:2.5 "), std::string::npos) << started[1];
    EXPECT_NE(started[2].find(" /radius:2.5 "), std::string::npos) << started[2];
}

// The numbers typed are the numbers the filter gets: a float box's
// "1.2345678" and "1234567" go as typed, not cut to six digits or written
// with an exponent; an integer box's "99999999999", which no int holds, is
// white on red and OK (Enter) starts nothing with it.
TEST(ParameterForm, OkSendsTheNumbersTypedAndRefusesAnIntegerNoIntHolds) {
    const FormPlugIn plugIn;
    ASSERT_TRUE(plugIn.open && plugIn.line);
    const auto open = plugIn.open;
    const auto line = plugIn.line;
    HWND form = nullptr;
    std::string before;
    std::vector<std::string> seen, started;
    const struct {
        const char* radius;
        const char* count;  // typed after the radius, or null
    } forms[] = {{"1.2345678", nullptr}, {"1234567", "99999999999"}};
    for (const auto& typed : forms) {
        onFrame(Editor::window, [&](AppFrame&) {
            before = line();
            form = static_cast<HWND>(open(helpText));
        });
        ASSERT_NE(form, nullptr);
        HWND radius = GetDlgItem(form, 2002), count = GetDlgItem(form, 2001);
        bool up = keysInto(form, radius);
        programdriver::selectAllKeys();
        programdriver::typeText(typed.radius);
        up = up && stepTo(form, radius, typed.radius + std::string(" plain"), seen);
        if (up && typed.count) {
            up = keysInto(form, count);
            programdriver::selectAllKeys();
            programdriver::typeText(typed.count);
            up = up && stepTo(form, count, typed.count + std::string(" red"), seen);
            if (up) {
                programdriver::pressKey(VK_RETURN);
                up = stepTo(form, count, typed.count + std::string(" red selected"), seen);
            }
            if (up) onFrame(Editor::window, [&](AppFrame&) { seen.push_back(line() == before ? "nothing started" : line()); });
            programdriver::typeText("2");
            up = up && stepTo(form, count, "2 plain", seen);
        }
        if (up) {
            programdriver::pressKey(VK_RETURN);
            stepTo(form, radius, "closed", seen);
        }
        onFrame(Editor::window, [&](AppFrame&) {
            started.push_back(line());
            if (IsWindow(GetParent(form))) DestroyWindow(GetParent(form));
        });
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1.2345678 plain", "closed", "1234567 plain", "99999999999 red",
                                              "99999999999 red selected", "nothing started", "2 plain", "closed"}));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_NE(started[0].find(" /count:5 /radius:1.2345678 "), std::string::npos) << started[0];
    EXPECT_NE(started[1].find(" /count:2 /radius:1234567 "), std::string::npos) << started[1];
}

// Ctrl+A while the display has still to report the form's activation,
// the sender stalled between Ctrl and A as a busy machine may stall it:
// the report, taken while the chord is read, leaves the chord whole, so
// "7" typed after it replaces the box's "5".
TEST(ParameterForm, CtrlAStaysAChordWhenTheActivationIsReportedInItsMiddle) {
    const FormPlugIn plugIn;
    ASSERT_TRUE(plugIn.open);
    HWND form = nullptr;
    DWORD thread = 0;
    onFrame(Editor::window, [&](AppFrame&) {
        thread = GetCurrentThreadId();
        form = static_cast<HWND>(plugIn.open(helpText));
        if (!form) return;
        // Away and back: activations for the display to report later.
        SetForegroundWindow(Editor::window);
        SetForegroundWindow(GetParent(form));
        SetFocus(GetDlgItem(form, 2001));
    });
    ASSERT_NE(form, nullptr);
    HWND box = GetDlgItem(form, 2001);
    const programdriver::KeysHandled handled(thread);
    EXPECT_TRUE(programdriver::pressChord(VK_CONTROL, 'A', 300)) << "the GUI thread did not wait";
    programdriver::typeText("7");
    EXPECT_TRUE(handled.wait());
    std::string shown;
    onFrame(Editor::window, [&](AppFrame&) {
        shown = text(box);
        if (IsWindow(GetParent(form))) DestroyWindow(GetParent(form));
    });
    EXPECT_EQ(shown, "7");
}

// The drop-down lists of this process: windows of their own (class
// "ComboLBox"), which each combo box makes and must destroy when it goes.
int listWindows() {
    struct Count {
        DWORD process;
        int lists = 0;
    } count{GetCurrentProcessId()};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* count = reinterpret_cast<Count*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t name[16] = L"";
            GetClassNameW(window, name, 16);
            if (process == count->process && wcscmp(name, L"ComboLBox") == 0) ++count->lists;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.lists;
}

TEST(ParameterForm, NoDropDownListOutlivesItsForm) {
    using Open = void* (*)(const char*);
    auto open = reinterpret_cast<Open>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"pelora_form_test_plugin.dll"), "peloraFormOpen")));
    ASSERT_NE(open, nullptr);
    int before = -1, shown = -1;
    for (int run = 0; run < 4; ++run)
        onFrame(Editor::window, [&](AppFrame&) {
            if (run == 0) before = listWindows();
            HWND form = static_cast<HWND>(open(helpText));
            if (!form) return;
            if (run == 0) shown = listWindows();
            end(form, run % 2 ? IDCANCEL : IDOK);
        });
    ASSERT_TRUE(programdriver::afterPosted(Editor::window)) << programdriver::postedNotHandled(Editor::window);
    int after = -1;
    onFrame(Editor::window, [&](AppFrame&) { after = listWindows(); });
    EXPECT_GT(shown, before) << "the form's list is counted while it is up";
    EXPECT_EQ(after, before);
}

// Closing the main window from inside Browse's dialog: the close is
// refused with a box that names the dialog, and nothing of the close
// follows (it is taken out should it come, so the editor stays).
std::string closeFromBrowse;
BOOL WINAPI closeMainWindow(OPENFILENAMEW*) {
    SendMessageW(Editor::window, WM_CLOSE, 0, 0);
    MSG posted;
    closeFromBrowse = PeekMessageW(&posted, Editor::window, AppFrameMessage::CloseNow, AppFrameMessage::CloseNow,
                                   PM_REMOVE)
                          ? "closing"
                          : "refused";
    return FALSE;
}

TEST(ParameterForm, TheEditorStaysWhileBrowseIsOpen) {
    using Open = void* (*)(const char*);
    auto open = reinterpret_cast<Open>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"pelora_form_test_plugin.dll"), "peloraFormOpen")));
    ASSERT_NE(open, nullptr);
    CommonDialogCalls calls;
    calls.getOpenFileName = &closeMainWindow;
    const CommonDialogCalls previous = setCommonDialogCalls(calls);
    onFrame(Editor::window, [&](AppFrame&) {
        HWND form = static_cast<HWND>(open(helpText));
        if (!form) return;
        click(form, 4004);
        DestroyWindow(GetParent(form));
    });
    setCommonDialogCalls(previous);
    EXPECT_EQ(closeFromBrowse, "refused");
    EXPECT_TRUE(IsWindow(Editor::window));
    EXPECT_EQ(Editor::takeBoxes(), std::vector<std::string>{
                                       "Helioscribe 1.0|The dialog 'Open' is still open.\nClose it first, then quit."});
}

} // namespace
