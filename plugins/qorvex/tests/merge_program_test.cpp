// The editor running with the HDR-merge plug-in in its plug-ins folder: a
// driver thread opens "Generate HDRI" with a posted Ctrl+G, adds an
// exposure series of the samples through the file dialog's seam, checks
// the list the dialog made from the files' EXIF data and the dialog's
// refusals, leaves a picture of it, and merges the series with the real
// qorvex program; the job's files are gone afterwards. Boxes are recorded.

#include "KeyInput.h"
#include "MenuText.h"
#include "ProgramDriver.h"

#include "app/CommandIds.h"
#include "app/DropFileHandlerRegistry.h"
#include "app/Program.h"
#include "services/FileDialogServices.h"
#include "views/HelioscribeView.h"
#include "views/OutputDlg.h"

#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/PeerProcess.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/Properties.h"
#include "tyx/GridControl.h"
#include "tyx/MessageBox.h"
#include "ScreenShot.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::TempFolder;
using helioscribe::testing::environmentValue;
using helioscribe::testing::executableDirectory;

// The copies running of the program the editor starts for a merge (the
// stand-in copied beside the test as qorvex.exe). Other tests run programs
// of that name at the same time from folders of their own.
int runningCopies() {
    return helioscribe::testing::runningCopiesOf(utf8ToWide(executableDirectory() + "\\qorvex.exe"));
}


std::mutex boxLock;
std::vector<std::string> boxes;
std::vector<HWND> boxOwners;

// The questions about running tasks asked so far; the first is answered
// No, the others Yes.
int taskQuestions = 0;

int recordBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT) {
    std::lock_guard<std::mutex> guard(boxLock);
    boxes.push_back(wideToUtf8(caption ? caption : L"") + "|" + wideToUtf8(text ? text : L""));
    boxOwners.push_back(owner);
    if (text && wcsstr(text, L"running or pending tasks")) return ++taskQuestions == 1 ? IDNO : IDYES;
    return IDOK;
}

int recordSystemBox(const char* text, const char* caption, unsigned) {
    std::lock_guard<std::mutex> guard(boxLock);
    boxes.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    return IDOK;
}

std::vector<std::string> boxesNow() {
    std::lock_guard<std::mutex> guard(boxLock);
    return boxes;
}

// The open dialog's answer: a folder and names, as a multiple selection
// comes back.
std::wstring openFolder;
std::vector<std::wstring> openNames;

// The owners the open dialogs were given; the first one is the real
// common dialog, which the driver cancels.
std::vector<HWND> openOwners;
std::atomic<int> openCalls{0};
bool realOpenDialog = false;

BOOL WINAPI answerOpen(OPENFILENAMEW* ofn) {
    openOwners.push_back(ofn->hwndOwner);
    ++openCalls;
    if (realOpenDialog) {
        realOpenDialog = false;
        GetOpenFileNameW(ofn);
        std::fill(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, L'\0');
    }
    std::wstring text = openFolder + L'\0';
    for (const std::wstring& name : openNames) text += name + L'\0';
    text += L'\0';
    if (text.size() > ofn->nMaxFile) return FALSE;
    std::copy(text.begin(), text.end(), ofn->lpstrFile);
    ofn->nFileOffset = WORD(openFolder.size() + 1);
    ofn->nFilterIndex = 1;
    return TRUE;
}

bool exists(const std::string& path) {
    return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The command of a menu item whose text starts with the prefix, or 0.
UINT findCommand(HMENU menu, const wchar_t* prefix) {
    for (int i = 0, count = GetMenuItemCount(menu); i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (UINT found = findCommand(sub, prefix)) return found;
            continue;
        }
        wchar_t text[128] = L"";
        GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
        if (wcsncmp(text, prefix, wcslen(prefix)) == 0) return GetMenuItemID(menu, i);
    }
    return 0;
}

std::string cellText(HWND grid, int row, int column) {
    wchar_t text[64] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 64;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(grid, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item), SMTO_BLOCK, 20000,
                        &answer);
    return wideToUtf8(text);
}

int rowCount(HWND grid) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(grid, LVM_GETITEMCOUNT, 0, 0, SMTO_BLOCK, 20000, &answer);
    return int(answer);
}

// The texts of the grid that its columns cut: each value and each title
// is to fit its column with the margins the list draws around it.
std::vector<std::string> cutTexts(HWND grid) {
    std::vector<std::string> cut;
    const auto send = [](HWND window, UINT message, WPARAM w, LPARAM l) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, message, w, l, SMTO_BLOCK, 20000, &answer);
        return int(answer);
    };
    const auto fits = [&](const std::string& text, int column) {
        const std::wstring wide = utf8ToWide(text);
        return send(grid, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())) + 12 <=
               send(grid, LVM_GETCOLUMNWIDTH, WPARAM(column), 0);
    };
    DWORD_PTR header = 0;
    SendMessageTimeoutW(grid, LVM_GETHEADER, 0, 0, SMTO_BLOCK, 20000, &header);
    for (int column = 0; column < 4; ++column) {
        wchar_t title[64] = L"";
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = title;
        item.cchTextMax = 64;
        SendMessageTimeoutW(reinterpret_cast<HWND>(header), HDM_GETITEMW, WPARAM(column),
                            reinterpret_cast<LPARAM>(&item), SMTO_BLOCK, 20000, nullptr);
        if (!fits(wideToUtf8(title), column)) cut.push_back(wideToUtf8(title));
        for (int row = 0; row < rowCount(grid); ++row)
            if (!fits(cellText(grid, row, column), column)) cut.push_back(cellText(grid, row, column));
    }
    return cut;
}

void click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void choose(HWND dialog, int id, int index) {
    HWND list = GetDlgItem(dialog, id);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(list, CB_SETCURSEL, WPARAM(index), 0, SMTO_BLOCK, 20000, &answer);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void writeExit(const char* code) {
    helioscribe::testing::writeFileBytes(executableDirectory() + "\\qorvex.exit", code);
}

// The stand-in's behaviour (see qorvex_stub.cpp).
void writeMode(const char* words) {
    helioscribe::testing::writeFileBytes(executableDirectory() + "\\qorvex.mode", words);
}

std::string readBytes(const std::string& path) { return helioscribe::testing::readFileBytes(path); }

// The names in the folder, "." and ".." left out.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& path : helioscribe::system::listFiles(folder + "\\*")) {
        const std::string name = helioscribe::system::fileName(path);
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

using programdriver::afterPosted;
using programdriver::waitFor;

// The GUI thread's keyboard state with Ctrl held or let go.
void holdControl(HWND frame, bool held) {
    programdriver::onFrame(frame, [held](AppFrame&) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = held ? 0x80 : 0;
        SetKeyboardState(keys);
    });
}

// The night series of the samples as a Windows path, or empty.
std::string nightSeries() {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) return std::string();
    std::string series = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/series/night-jpeg";
    std::replace(series.begin(), series.end(), '/', '\\');
    return exists(series + "\\night-jpeg-1.jpg") ? series : std::string();
}

// Runs drop(frame) on the GUI thread from a posted record: a drop that
// opens a modal dialog does not hold up the driver.
template <typename Drop>
void postToFrame(HWND main, Drop* drop) {
    auto* record = static_cast<hssdk::WindowCallbackRecord*>(std::malloc(sizeof(hssdk::WindowCallbackRecord)));
    *record = {main, 0, reinterpret_cast<intptr_t>(drop), [](void* w, uint64_t, intptr_t p) -> intptr_t {
                   auto* frame = tyx::DispatchCast::To<AppFrame>(tyx::windowFromHandle(static_cast<HWND>(w)));
                   if (frame) (*reinterpret_cast<Drop*>(p))(*frame);
                   return 0;
               }};
    PostMessageW(main, AppFrameMessage::PostWindowCallback, 0, reinterpret_cast<LPARAM>(record));
}

// Offers the paths to the drop-file handlers as the main frame does and
// hands them to the merge plug-in's handler when it accepts them; whether
// it did. (Dropped on the window, images go to the editor's own handler,
// whose owner name comes first.)
bool dropOnMergeHandler(const std::vector<std::wstring>& paths) {
    std::vector<std::string> texts;
    for (const std::wstring& path : paths) texts.push_back(wideToUtf8(path));
    std::vector<const char*> files;
    for (const std::string& text : texts) files.push_back(text.c_str());
    files.push_back(nullptr);
    for (const DropFileHandlerRegistry::Entry& entry : DropFileHandlerRegistry::Instance()->ListAccepting(files.data()))
        if (entry.label.rfind("Generate HDRI", 0) == 0) {
            DropFileHandlerRegistry::Deliver(entry, files.data());
            return true;
        }
    return false;
}

// This process's merge dialog once it shows (below).
HWND findDialog();

// The editor with the plug-in, its temporary and user folders in a folder
// of the test's, boxes recorded and the open dialog answered by the seam;
// the program beside it is the one the test names.
// The editor runs once per process.
bool editorRan = false;

struct MergeInTheEditor : ::testing::Test {
    void SetUp() override {
        if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this test has a ctest entry of its own";
        series = nightSeries();
        if (series.empty()) GTEST_SKIP() << "HELIO_SAMPLES_DIR names no night-jpeg series";
        // The second editor of a test with two shares the first one's
        // temporary folder.
        const std::string shared = environmentValue(L"HELIO_MERGE_TEMP");
        folders.emplace(folder, shared.empty() ? folder.file("temp") : shared);
        temp = folders->temp;
        boxes.clear();
        boxOwners.clear();
        taskQuestions = 0;
        // The second editor of a test with two uses the first one's program.
        if (!std::getenv("HELIO_MERGE_SHARED")) {
            writeMode("");
            writeExit("0");
        }
        previousBox = tyx::setMessageBoxFunction(&recordBox);
        helioscribe::system::setMessageBoxHandler(&recordSystemBox);
        CommonDialogCalls calls;
        calls.getOpenFileName = &answerOpen;
        previousCalls = setCommonDialogCalls(calls);
    }
    void TearDown() override {
        if (series.empty()) return;
        // The next test's temporary folder goes where the others' do.
        folders.reset();
        setCommonDialogCalls(previousCalls);
        tyx::setMessageBoxFunction(previousBox);
        helioscribe::system::setMessageBoxHandler(nullptr);
    }
    void useProgram(const char* name) {
        ASSERT_TRUE(CopyFileW(utf8ToWide(executableDirectory() + "\\" + name).c_str(),
                              utf8ToWide(executableDirectory() + "\\qorvex.exe").c_str(), FALSE));
    }
    std::wstring capture(int n) const { return utf8ToWide(series + "\\night-jpeg-" + std::to_string(n) + ".jpg"); }
    // The merge dialog with the six frames of the series dropped on it,
    // once it lists them; null when it did not come.
    HWND dialogOfTheSixFrames(HWND main) {
        auto six = [&](AppFrame&) {
            dropOnMergeHandler({capture(1), capture(2), capture(3), capture(4), capture(5), capture(6)});
        };
        postToFrame(main, &six);
        HWND dialog = nullptr;
        waitFor([&] { return (dialog = findDialog()) != nullptr && rowCount(GetDlgItem(dialog, 1044)) == 6; });
        return dialog;
    }
    // Runs the editor with the driver on a thread of its own; the driver
    // gets the shown main window and closes it when done.
    template <typename Driver>
    int run(Driver driver) {
        editorRan = true;
        std::thread thread([&] {
            HWND main = nullptr;
            for (int waited = 0; !main && waited < 60000; waited += 50) {
                main = helioscribe::testing::shownWindow(GetCurrentProcessId());
                if (!main) Sleep(50);
            }
            if (!main) helioscribe::testing::endStuckRun("the main window did not show");
            // The running editor's scratch folder, within the temporary one.
            session = helioscribe::system::tempPath();
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);
            // The plug-in's command is in the menu once the plug-ins are loaded.
            waitFor([&] { return (command = findCommand(GetMenu(main), L"Generate HDRI")) != 0; });
            if (!command) menuSeen = editortest::describe(GetMenu(main));
            driver(main);
            PostMessageW(main, WM_CLOSE, 0, 0);
        });
        const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
        thread.join();
        return exitCode;
    }

    TempFolder folder;
    std::string series;
    std::string temp;
    std::string session;
    UINT command = 0;
    std::optional<helioscribe::testing::ProgramFolders> folders;
    std::string menuSeen;
    tyx::MessageBoxFunction previousBox = nullptr;
    CommonDialogCalls previousCalls;
};

// The text of the editor's output pane (GUI thread).
std::string outputPaneText(AppFrame& frame) {
    auto* view = tyx::DispatchCast::To<HelioscribeView>(frame.GetClient());
    OutputDlg* pane = view ? view->GetOutputPane() : nullptr;
    if (!pane) return {};
    HWND edit = pane->GetDlgItem(1062);
    std::wstring text(size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
    return wideToUtf8(text);
}

// This process's merge dialog once it shows (its controls exist by then).
HWND findDialog() {
    for (HWND dialog = nullptr; (dialog = FindWindowExW(nullptr, dialog, nullptr, L"Generate HDRI")) != nullptr;) {
        DWORD process = 0;
        GetWindowThreadProcessId(dialog, &process);
        if (process == GetCurrentProcessId()) return IsWindowVisible(dialog) ? dialog : nullptr;
    }
    return nullptr;
}

// The common dialog of this process over the window (another dialog
// window than the window itself), or null.
HWND commonDialogOver(HWND dialog) {
    return helioscribe::testing::shownWindow(GetCurrentProcessId(), [dialog](HWND top) {
        wchar_t name[32] = L"";
        GetClassNameW(top, name, 32);
        return top != dialog && wcscmp(name, L"#32770") == 0;
    });
}

TEST_F(MergeInTheEditor, SeriesFromTheDialogMergedByQorvex) {
    openFolder = utf8ToWide(series);
    // In an order of their own: the dialog sorts them by time.
    openNames = {L"night-jpeg-3.jpg", L"night-jpeg-1.jpg", L"night-jpeg-6.jpg",
                 L"night-jpeg-2.jpg", L"night-jpeg-5.jpg", L"night-jpeg-4.jpg"};
    // The real program, started as "<process.dir>/qorvex".
    useProgram("qorvex_real.exe");

    bool byShortcut = false, removeGrey = false, curveHidden = false, curveShown = false, curveHiddenAgain = false;
    bool stayedOpenForOne = false;
    bool mainEnabledBefore = true, mainEnabledWithFiles = true, mainEnabledAfterAdd = true;
    bool fileDialogOwner = false, dialogInFront = false;
    int rowsAfterAdd = 0, rowsAfterSecondAdd = 0;
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> cut;
    std::string picture;
    bool dialogClosed = false, jobFileGone = false;
    std::vector<std::string> jobFilesLeft{"?"};
    int resultWidth = 0;
    bool resultFloat = false;
    const int exitCode = run([&](HWND main) {
        HWND dialog = nullptr;
        auto found = [&] { return (dialog = findDialog()) != nullptr; };
        holdControl(main, true);
        PostMessageW(main, WM_KEYDOWN, 'G', 0x00220001);
        byShortcut = waitFor(found);
        holdControl(main, false);
        if (!dialog && command) {
            PostMessageW(main, WM_COMMAND, command, 0);
            waitFor(found);
        }
        if (dialog) {
            HWND grid = GetDlgItem(dialog, 1044);
            removeGrey = !IsWindowEnabled(GetDlgItem(dialog, 1060));
            curveHidden = !IsWindowVisible(GetDlgItem(dialog, 1070)) && !IsWindowVisible(GetDlgItem(dialog, 1069));
            // OK without images: a box, and the dialog stays.
            click(dialog, IDOK);
            waitFor([] { return !boxesNow().empty(); });
            EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
            stayedOpenForOne = IsWindow(dialog) != FALSE;

            // "Add...": the real file dialog, owned by the merge dialog,
            // over it; the main window stays disabled throughout.
            mainEnabledBefore = IsWindowEnabled(main) != FALSE;
            realOpenDialog = true;
            click(dialog, 1051);
            HWND files = nullptr;
            waitFor([&] { return (files = commonDialogOver(dialog)) != nullptr; });
            if (files) {
                fileDialogOwner = GetWindow(files, GW_OWNER) == dialog;
                mainEnabledWithFiles = IsWindowEnabled(main) != FALSE;
                Sleep(500);
                RECT area{}, shown{};
                GetWindowRect(main, &area);
                GetWindowRect(files, &shown);
                UnionRect(&area, &area, &shown);
                area.left = std::max<LONG>(area.left, 0);
                area.top = std::max<LONG>(area.top, 0);
                tyx::testing::ScreenShot(area).Save(executableDirectory() + "\\qorvex_add_files.bmp");
                PostMessageW(files, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            waitFor([&] { return rowCount(grid) == 6; });
            EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
            mainEnabledAfterAdd = IsWindowEnabled(main) != FALSE;
            dialogInFront = waitFor([&] { return programdriver::inFrontOf(dialog, main); }, 10000);
            rowsAfterAdd = rowCount(grid);
            // The same files again, once the second "Add..." is over.
            click(dialog, 1051);
            waitFor([] { return openCalls == 2; });
            EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
            rowsAfterSecondAdd = rowCount(grid);
            for (int r = 0; r < rowsAfterSecondAdd; ++r)
                cells.push_back({cellText(grid, r, 0), cellText(grid, r, 1), cellText(grid, r, 2), cellText(grid, r, 3)});
            cut = cutTexts(grid);

            // Each choice's controls as soon as the dialog has taken it in.
            choose(dialog, 1048, 3);
            EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
            curveShown = IsWindowVisible(GetDlgItem(dialog, 1070)) && IsWindowVisible(GetDlgItem(dialog, 1069));
            choose(dialog, 1048, 1);
            EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
            curveHiddenAgain = !IsWindowVisible(GetDlgItem(dialog, 1070));

            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Sleep(300);
            RECT area{};
            GetWindowRect(dialog, &area);
            picture = executableDirectory() + "\\qorvex_merge_dialog.bmp";
            tyx::testing::ScreenShot(area).Save(picture);

            click(dialog, IDOK);
            dialogClosed = waitFor([&] { return !IsWindow(dialog); });
            // The job's command file goes once the program has ended and
            // its result was taken (which opens it).
            const auto merged = [&] {
                return programdriver::waitOnFrame(
                    main, [](AppFrame&) { return !programdriver::imageDocuments().empty(); }, 0);
            };
            waitFor([&] { return exists(session + "\\#1helio.txt") || merged(); });
            jobFileGone = waitFor([&] { return !exists(session + "\\#1helio.txt"); }, 240000);
            // The merged image opens as a new document.
            programdriver::waitOnFrame(main, [](AppFrame&) { return !programdriver::imageDocuments().empty(); });
            programdriver::onFrame(main, [&](AppFrame&) {
                const std::vector<ImageDoc*> documents = programdriver::imageDocuments();
                if (documents.empty()) return;
                resultWidth = documents[0]->GetWidth();
                resultFloat = documents[0]->IsFloatImage();
            });
            jobFilesLeft = helioscribe::system::listFiles(session + "\\#*");
            Sleep(500);
        }
    });

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(byShortcut) << "Ctrl+G did not open the dialog; the command is " << command << " " << menuSeen;
    EXPECT_TRUE(removeGrey);
    EXPECT_TRUE(curveHidden);
    EXPECT_TRUE(stayedOpenForOne);
    // Modal through "Add...": the file dialog is the merge dialog's, and
    // the main window is disabled before, during and after it.
    EXPECT_TRUE(fileDialogOwner);
    EXPECT_FALSE(mainEnabledBefore);
    EXPECT_FALSE(mainEnabledWithFiles);
    EXPECT_FALSE(mainEnabledAfterAdd);
    EXPECT_TRUE(dialogInFront);
    ASSERT_EQ(openOwners.size(), 2u);
    EXPECT_EQ(openOwners[0], openOwners[1]);
    // A file added twice is listed once.
    EXPECT_EQ(rowsAfterAdd, 6);
    EXPECT_EQ(rowsAfterSecondAdd, 6);
    // EXIF FNumber 8 and ExposureTime 1/256 s to 1/8 s, shortest first, each
    // time the fraction of a second it is.
    const char* times[] = {"1/256", "1/128", "1/64", "1/32", "1/16", "1/8"};
    ASSERT_EQ(cells.size(), 6u);
    for (size_t r = 0; r < 6; ++r) {
        EXPECT_EQ(cells[r][0], "night-jpeg-" + std::to_string(r + 1) + ".jpg");
        EXPECT_EQ(cells[r][1], "8");
        EXPECT_EQ(cells[r][2], times[r]);
        EXPECT_EQ(cells[r][3], "0");
    }
    // The columns fit their titles and values.
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    EXPECT_TRUE(curveShown);
    EXPECT_TRUE(curveHiddenAgain);
    EXPECT_FALSE(picture.empty());
    EXPECT_TRUE(dialogClosed);
    EXPECT_TRUE(jobFileGone);
    // The result is a float document of the frames' size, and its file and
    // the curve went once the document held it.
    EXPECT_GT(resultWidth, 0);
    EXPECT_TRUE(resultFloat);
    EXPECT_EQ(jobFilesLeft, std::vector<std::string>{});
    // The editor's scratch folder went with it.
    EXPECT_FALSE(exists(session));
    // The boxes: OK without images, then at the end the question about the
    // merged image, a new document never saved.
    const std::vector<std::string> seen = boxesNow();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "Generate HDRI|At least two image files must be indicated.");
    EXPECT_EQ(seen.back(), "Helioscribe 1.0|Save changes in 'Unnamed-1'?");
    for (size_t i = 1; i + 1 < seen.size(); ++i) ADD_FAILURE() << "box: " << seen[i];
}

} // namespace

TEST_F(MergeInTheEditor, DroppedSeriesCancelledThenAFailingProgram) {
    useProgram("qorvex_stub.exe");
    writeExit("-5");
    using NextJob = int32_t (*)();
    NextJob nextJob = nullptr;
    bool twoOpened = true, twoTaken = true;
    int droppedRows = 0;
    std::vector<std::string> droppedOrder;
    int nextAfterCancel = 0;
    bool filesAfterCancel = true, boxShown = false;
    std::vector<std::string> filesAfterFailure{"?"};
    const int exitCode = run([&](HWND main) {
        nextJob = reinterpret_cast<NextJob>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"qorvex.dll"), "qorvexNextJob")));
        // Two files are not a series: the dialog does not open.
        programdriver::onFrame(main, [&](AppFrame&) { twoTaken = dropOnMergeHandler({capture(1), capture(2)}); });
        EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
        twoOpened = findDialog() != nullptr;
        // Three are, listed once the dialog shows, shortest time first.
        auto three = [&](AppFrame&) { dropOnMergeHandler({capture(5), capture(3), capture(4)}); };
        postToFrame(main, &three);
        HWND dialog = nullptr;
        waitFor([&] { return (dialog = findDialog()) != nullptr; });
        if (!dialog) return;
        HWND grid = GetDlgItem(dialog, 1044);
        waitFor([&] { return rowCount(grid) == 3; });
        droppedRows = rowCount(grid);
        for (int r = 0; r < droppedRows; ++r) droppedOrder.push_back(cellText(grid, r, 0));
        // Cancel writes nothing and keeps the job number.
        click(dialog, IDCANCEL);
        waitFor([&] { return !IsWindow(dialog); });
        nextAfterCancel = nextJob ? nextJob() : 0;
        filesAfterCancel = exists(session + "\\#1helio.txt");
        // Again, and OK: the program ends with -5.
        postToFrame(main, &three);
        waitFor([&] { return (dialog = findDialog()) != nullptr && rowCount(GetDlgItem(dialog, 1044)) == 3; });
        click(dialog, IDOK);
        boxShown = waitFor([] { return !boxesNow().empty(); }, 60000);
        // The failed job's files went before its box came.
        filesAfterFailure = helioscribe::system::listFiles(session + "\\#*");
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(twoTaken);
    EXPECT_FALSE(twoOpened);
    EXPECT_EQ(droppedRows, 3);
    EXPECT_EQ(droppedOrder, (std::vector<std::string>{"night-jpeg-3.jpg", "night-jpeg-4.jpg", "night-jpeg-5.jpg"}));
    EXPECT_EQ(nextAfterCancel, 1);
    EXPECT_FALSE(filesAfterCancel);
    ASSERT_TRUE(boxShown);
    EXPECT_EQ(boxesNow()[0], "HDRI generation|QORVEX was terminated with errors. See log message. -5");
    // The program read the command file, and the failed job left none of
    // its files behind.
    EXPECT_EQ(readBytes(executableDirectory() + "\\qorvex.cmdf").substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(filesAfterFailure, std::vector<std::string>{});
}

namespace {

using programdriver::typeText;

// The exposure table's columns of numbers.
enum : int64_t { ApertureColumn = 1, TimeColumn = 2, BiasColumn = 3 };

tyx::GridControl* gridOf(HWND grid) { return tyx::DispatchCast::To<tyx::GridControl>(tyx::windowFromHandle(grid)); }

// The grid's in-place editor as the user sees it: its cell, its text,
// white on red or not, whether it has the keys and its whole text
// selected, where it stands on the screen; row -1 while none is open.
struct GridEditor {
    int64_t row = -1, column = -1;
    std::string text;
    bool marked = false, focused = false, wholeSelected = false;
    RECT area{};
    bool at(int64_t r, int64_t c) const { return row == r && column == c && focused; }
};

GridEditor gridEditor(HWND main, HWND grid) {
    GridEditor seen;
    programdriver::onFrame(main, [&](AppFrame&) {
        tyx::GridControl* g = gridOf(grid);
        tyx::GridEdit* e = g ? g->GetEditor() : nullptr;
        if (!e) return;
        seen = {e->GetRow(), e->GetColumn(), e->GetText(), !e->UsesDefaultColors(), GetFocus() == e->GetHandle()};
        DWORD start = 0, end = 0;
        SendMessageW(e->GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        seen.wholeSelected = start == 0 && end > 0 && int(end) == GetWindowTextLengthW(e->GetHandle());
        GetWindowRect(e->GetHandle(), &seen.area);
    });
    return seen;
}

} // namespace

// The exposure table under the keys of a user: a time typed as a fraction
// of seconds is taken as that time; every character typed stays, so a text
// that is no number ("1e999", "0x10") stays as typed, shows white on red in
// its cell and in the editor while it is typed and when it is opened again,
// and keeps OK from merging, which puts the keys into the first such cell
// with its text selected; mended, a time of 0 keeps OK from merging with a
// box that names its image; mended again, the series goes to the program
// with the times typed.
TEST_F(MergeInTheEditor, ExposureCellsTakeFractionsAndOkRefusesACellThatIsNoNumber) {
    useProgram("qorvex_stub.exe");
    writeExit("-5");
    using Editor = GridEditor;
    bool inFront = false, stayedOpen = false, closed = false, stayedForTheBox = false;
    std::vector<std::string> typed, cells, redCells;
    std::vector<Editor> refusals;
    std::vector<std::string> boxesAtRefusals{"?"};
    const int exitCode = run([&](HWND main) {
        HWND dialog = dialogOfTheSixFrames(main);
        if (!dialog) return;
        HWND grid = GetDlgItem(dialog, 1044);
        const auto editor = [&] { return gridEditor(main, grid); };
        const auto editorAt = [&](int64_t row, int64_t column) {
            return waitFor([&] { return editor().at(row, column); });
        };
        const auto noEditor = [&] { return waitFor([&] { return editor().row < 0; }); };
        // The area on the screen red for the most part, or for a tenth at
        // least: the background of a marked cell around its white text, or
        // of a marked editor beside its selected text.
        const auto redOnScreen = [](const RECT& area, int part = 2) {
            const tyx::testing::ScreenShot shot(area);
            return shot.Count(area, RGB(255, 80, 80)) > (area.right - area.left) * (area.bottom - area.top) / part;
        };
        // Whether the open editor shows red once it has painted.
        const auto editorRed = [&] {
            return waitFor([&] {
                const Editor seen = editor();
                return seen.row >= 0 && redOnScreen(seen.area, 10);
            }, 15000);
        };
        inFront = waitFor([&] { return GetForegroundWindow() == dialog; });

        // The time of the fourth frame (1/32 s), typed as a fraction.
        PostMessageW(grid, tyx::GRIDM_EDITCELL, 3, TimeColumn);
        editorAt(3, TimeColumn);
        typeText("1/32");
        programdriver::pressKey(VK_RETURN);
        editorAt(3, BiasColumn);
        // Junk in the fifth frame's time and bias and the sixth one's
        // aperture and time, each cell after the one before by Enter:
        // marked while typed, every character kept.
        PostMessageW(grid, tyx::GRIDM_EDITCELL, 4, TimeColumn);
        editorAt(4, TimeColumn);
        const struct {
            int64_t row, column;
            const char* text;
        } junk[] = {{4, TimeColumn, "1.500-02"}, {4, BiasColumn, "0+-++"}, {5, ApertureColumn, "0x10"},
                    {5, TimeColumn, "1e999"}};
        for (const auto& cell : junk) {
            editorAt(cell.row, cell.column);
            typeText(cell.text);
            Editor seen;
            waitFor([&] { return (seen = editor()).text == cell.text; });
            typed.push_back(seen.text + (seen.marked ? " marked" : "") + (editorRed() ? " red" : ""));
            programdriver::pressKey(VK_RETURN);
        }
        editorAt(5, BiasColumn);
        programdriver::pressKey(VK_ESCAPE);
        noEditor();
        for (const int64_t row : {3, 4, 5})
            for (const int64_t column : {ApertureColumn, TimeColumn, BiasColumn})
                cells.push_back(cellText(grid, int(row), int(column)));
        // What the grid shows of them: white on red in the cells that are no
        // number.
        RedrawWindow(grid, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
        Sleep(300);
        RECT area{};
        GetWindowRect(grid, &area);
        const auto red = [&](int64_t row, int64_t column) {
            RECT r{};
            programdriver::onFrame(main, [&](AppFrame&) {
                if (tyx::GridControl* g = gridOf(grid)) r = g->GetCellRect(row, column);
            });
            MapWindowPoints(grid, nullptr, reinterpret_cast<POINT*>(&r), 2);
            return redOnScreen(r);
        };
        tyx::testing::ScreenShot(area).Save(executableDirectory() + "\\qorvex_marked_cells.bmp");
        for (const int64_t row : {3, 4, 5})
            for (const int64_t column : {ApertureColumn, TimeColumn, BiasColumn})
                if (red(row, column)) redCells.push_back(std::to_string(row) + " " + std::to_string(column));

        // OK refuses while a cell is marked, each time at the first one,
        // the keys in its editor, marked as the cell, and its text
        // selected; typed over, it is taken.
        for (const char* mended : {"1/16", "0", "8", "1/8"}) {
            click(dialog, IDOK);
            Editor seen;
            waitFor([&] { return (seen = editor()).focused && seen.wholeSelected; });
            if (editorRed()) seen.text += " red";
            refusals.push_back(seen);
            if (refusals.size() == 1) {
                // The bias beside it, in the row the edit selected.
                Sleep(300);
                if (red(4, BiasColumn)) redCells.push_back("4 3 in the selected row");
            }
            typeText(mended);
            programdriver::pressKey(VK_ESCAPE);
            noEditor();
        }
        boxesAtRefusals = boxesNow();
        // A time of 0 is a number, but no time: OK names the image and
        // stays; the time mended, the series goes.
        PostMessageW(grid, tyx::GRIDM_EDITCELL, 2, TimeColumn);
        editorAt(2, TimeColumn);
        typeText("0");
        programdriver::pressKey(VK_ESCAPE);
        noEditor();
        click(dialog, IDOK);
        waitFor([] { return !boxesNow().empty(); });
        EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
        stayedForTheBox = IsWindow(dialog) != FALSE;
        PostMessageW(grid, tyx::GRIDM_EDITCELL, 2, TimeColumn);
        editorAt(2, TimeColumn);
        typeText("1/64");
        programdriver::pressKey(VK_ESCAPE);
        noEditor();
        stayedOpen = IsWindow(dialog) != FALSE;
        click(dialog, IDOK);
        closed = waitFor([&] { return !IsWindow(dialog); });
        waitFor([] { return boxesNow().size() > 1; });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(inFront) << "the keys would go elsewhere";
    EXPECT_EQ(typed, (std::vector<std::string>{"1.500-02 marked red", "0+-++ marked red", "0x10 marked red",
                                               "1e999 marked red"}));
    EXPECT_EQ(cells, (std::vector<std::string>{"8", "1/32", "0", "8", "1.500-02", "0+-++", "0x10", "1e999", "0"}));
    EXPECT_EQ(redCells, (std::vector<std::string>{"4 2", "4 3", "5 1", "5 2", "4 3 in the selected row"}));
    ASSERT_EQ(refusals.size(), 4u);
    const std::pair<int64_t, int64_t> refused[] = {
        {4, TimeColumn}, {4, BiasColumn}, {5, ApertureColumn}, {5, TimeColumn}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(refusals[i].at(refused[i].first, refused[i].second) && refusals[i].marked &&
                    refusals[i].text.find(" red") != std::string::npos)
            << i << ": " << refusals[i].row << " " << refusals[i].column << " " << refusals[i].text;
    EXPECT_EQ(boxesAtRefusals, std::vector<std::string>{}) << "nothing merged while a cell was marked";
    EXPECT_TRUE(stayedForTheBox);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(closed);
    // The program got the times typed: 1/32 s, 1/16 s, 1/8 s and 1/64 s.
    const std::string commands = readBytes(executableDirectory() + "\\qorvex.cmdf");
    for (const char* line : {"night-jpeg-3.jpg,8,0.015625,0\n", "night-jpeg-4.jpg,8,0.03125,0\n",
                             "night-jpeg-5.jpg,8,0.0625,0\n", "night-jpeg-6.jpg,8,0.125,0\n"})
        EXPECT_NE(commands.find(line), std::string::npos) << line << commands;
    const std::vector<std::string> seen = boxesNow();
    ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "Generate HDRI|Every image needs an aperture and a time above 0, which 'night-jpeg-3.jpg' "
                       "does not have.");
    EXPECT_EQ(seen[1], "HDRI generation|QORVEX was terminated with errors. See log message. -5");
}

namespace {

// The static texts of the window that their statics cut: each text, wrapped
// in the static's font at its width, is to fit the static's height.
std::vector<std::string> cutStatics(HWND window) {
    std::vector<std::string> cut;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = L"";
        GetClassNameW(child, name, 16);
        const int length = GetWindowTextLengthW(child);
        if (_wcsicmp(name, L"Static") != 0 || length == 0) continue;
        std::wstring text(size_t(length) + 1, L'\0');
        text.resize(size_t(GetWindowTextW(child, text.data(), length + 1)));
        RECT room{};
        GetClientRect(child, &room);
        RECT needed{0, 0, room.right, 0};
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0)));
        DrawTextW(dc, text.c_str(), int(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        if (needed.bottom > room.bottom)
            cut.push_back(wideToUtf8(text) + " (" + std::to_string(needed.bottom) + " of " +
                          std::to_string(room.bottom) + " pixels)");
    }
    return cut;
}

// This process's gap warning once it shows: the "Generate HDRI" window
// that holds the warning's texts.
HWND findWarning() {
    for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, nullptr, L"Generate HDRI")) != nullptr;) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(window) && GetDlgItem(window, 1065)) return window;
    }
    return nullptr;
}

} // namespace

// The exposure table under a comma locale (the run time's and the editor's
// decimal point ','), under the keys of a user: the times read from EXIF
// show as the fractions of a second they are; "5,6", "0,5" and "0,25" typed
// into an aperture, a bias and a time are taken, plain in their editor and
// their cells, as "5.6" is; "1.000", which reads as 1 or as a thousand, is
// marked. A picture of the table is left ("qorvex_comma_table.bmp"). Two
// times alike bring up the gap warning, every text of it whole
// ("qorvex_gap_warning.bmp"), whose Cancel goes back to the table; OK then
// gives the program the numbers typed, written with '.'.
TEST_F(MergeInTheEditor, UnderACommaLocaleTheTableTakesTheCommaAndTheProgramGetsAPoint) {
    useProgram("qorvex_stub.exe");
    writeExit("-5");
    bool comma = false, warned = false, backToTable = false, closed = false;
    std::vector<std::string> shown, typed, cells, markedCells, cutWarning{"?"};
    const int exitCode = run([&](HWND main) {
        const helioscribe::testing::ScopedLocale german = programdriver::editorLocale(main, "German");
        comma = german && german.decimalPoint() == ',';
        HWND dialog = dialogOfTheSixFrames(main);
        if (!dialog) return;
        HWND grid = GetDlgItem(dialog, 1044);
        for (int row = 0; row < 6; ++row) shown.push_back(cellText(grid, row, TimeColumn));
        const auto editor = [&] { return gridEditor(main, grid); };
        const auto editorAt = [&](int64_t row, int64_t column) {
            return waitFor([&] { return editor().at(row, column); });
        };
        const auto typeInto = [&](int64_t row, int64_t column, const char* text) {
            PostMessageW(grid, tyx::GRIDM_EDITCELL, WPARAM(row), LPARAM(column));
            editorAt(row, column);
            typeText(text);
            GridEditor seen;
            waitFor([&] { return (seen = editor()).text == text; });
            typed.push_back(seen.text + (seen.marked ? " marked" : ""));
            programdriver::pressKey(VK_ESCAPE);
            waitFor([&] { return editor().row < 0; });
        };
        waitFor([&] { return GetForegroundWindow() == dialog; });
        typeInto(2, ApertureColumn, "5,6");
        typeInto(2, BiasColumn, "0,5");
        typeInto(5, TimeColumn, "0,25");
        typeInto(4, ApertureColumn, "1.000");
        // The table as it stands, "1.000" marked: a picture of it.
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
        Sleep(300);
        RECT area{};
        GetWindowRect(dialog, &area);
        tyx::testing::ScreenShot(area).Save(executableDirectory() + "\\qorvex_comma_table.bmp");
        typeInto(4, ApertureColumn, "5.6");
        typeInto(1, TimeColumn, "1/256");
        for (const int64_t row : {1, 2, 4, 5})
            for (const int64_t column : {ApertureColumn, TimeColumn, BiasColumn}) {
                cells.push_back(cellText(grid, int(row), int(column)));
                programdriver::onFrame(main, [&](AppFrame&) {
                    tyx::GridControl* g = gridOf(grid);
                    const tyx::GridCellRef cell = g ? g->GetCell(row, column) : tyx::GridCellRef();
                    if (cell && g->IsCellMarked(*cell))
                        markedCells.push_back(std::to_string(row) + " " + std::to_string(column));
                });
            }

        // The first two times alike: the warning, then back to the table.
        click(dialog, IDOK);
        HWND warning = nullptr;
        warned = waitFor([&] { return (warning = findWarning()) != nullptr; }, 20000);
        if (warning) {
            EXPECT_TRUE(afterPosted(main)) << programdriver::postedNotHandled(main);
            cutWarning = cutStatics(warning);
            RECT shot{};
            GetWindowRect(warning, &shot);
            tyx::testing::ScreenShot(shot).Save(executableDirectory() + "\\qorvex_gap_warning.bmp");
            click(warning, IDCANCEL);
            backToTable = waitFor([&] { return findWarning() == nullptr; }) && IsWindow(dialog);
        }
        typeInto(1, TimeColumn, "1/128");
        click(dialog, IDOK);
        closed = waitFor([&] { return !IsWindow(dialog); });
        if (closed) {
            waitFor([] { return !boxesNow().empty(); });
        } else {
            // Refused: the editor closes only without the dialog.
            if (HWND warning = findWarning()) click(warning, IDCANCEL);
            click(dialog, IDCANCEL);
            waitFor([&] { return !IsWindow(dialog); });
        }
    });
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(comma) << "no run-time locale with a decimal comma";
    EXPECT_EQ(shown, (std::vector<std::string>{"1/256", "1/128", "1/64", "1/32", "1/16", "1/8"}));
    EXPECT_EQ(typed, (std::vector<std::string>{"5,6", "0,5", "0,25", "1.000 marked", "5.6", "1/256", "1/128"}));
    EXPECT_EQ(cells, (std::vector<std::string>{"8", "1/256", "0", "5,6", "1/64", "0,5", "5.6", "1/16", "0", "8",
                                               "0,25", "0"}));
    EXPECT_EQ(markedCells, std::vector<std::string>{});
    EXPECT_TRUE(warned);
    EXPECT_EQ(cutWarning, std::vector<std::string>{});
    EXPECT_TRUE(backToTable);
    EXPECT_TRUE(closed);
    const std::string commands = readBytes(executableDirectory() + "\\qorvex.cmdf");
    for (const char* line : {"night-jpeg-1.jpg,8,0.00390625,0\n", "night-jpeg-2.jpg,8,0.0078125,0\n",
                             "night-jpeg-3.jpg,5.6,0.015625,0.5\n", "night-jpeg-5.jpg,5.6,0.0625,0\n",
                             "night-jpeg-6.jpg,8,0.25,0\n"})
        EXPECT_NE(commands.find(line), std::string::npos) << line << commands;
    const std::vector<std::string> seen = boxesNow();
    ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "HDRI generation|QORVEX was terminated with errors. See log message. -5");
}

// The main window is closed under the merge dialog: the editor stays, and
// so does the dialog, and a box in front of it says why; the dialog's box
// for a file that is no image is its own.
// Then a merge that hangs (with a child program that holds its output)
// shows as a task; a merge after it fails at once and says so, leaving the
// hung one's log in the output pane; the hung one is cancelled from the
// task list. Another hung one is running when the editor is asked to quit:
// the question whether to end the tasks comes, No keeps the editor and the
// merge, Yes ends the merge and quits.
TEST_F(MergeInTheEditor, AHungMergeIsATaskTheEditorCancelsAndQuitsOver) {
    useProgram("qorvex_stub.exe");
    folder.write("not-an-image.jpg", "no picture in here");
    bool stayedOpen = false, mainDisabled = false, boxOfTheDialog = false, refusalOfTheDialog = false;
    size_t tasksWhileHung = 0, tasksAfterCancel = 9;
    bool secondFailedAtOnce = false, hungFilesGone = false, mergeKept = false, hungLogShown = false;
    std::string paneAfterSecond;
    std::vector<std::string> seenBeforeCancel;
    const int exitCode = run([&](HWND main) {
        auto three = [&](AppFrame&) { dropOnMergeHandler({capture(5), capture(3), capture(4)}); };
        auto merge = [&] {
            postToFrame(main, &three);
            HWND dialog = nullptr;
            waitFor([&] { return (dialog = findDialog()) != nullptr && rowCount(GetDlgItem(dialog, 1044)) == 3; });
            if (dialog) click(dialog, IDOK);
            waitFor([&] { return !IsWindow(dialog); });
        };
        auto tasks = [&] {
            size_t count = 0;
            programdriver::onFrame(main, [&](AppFrame& frame) { count = frame.GetTasks().Tasks().size(); });
            return count;
        };

        postToFrame(main, &three);
        HWND dialog = nullptr;
        waitFor([&] { return (dialog = findDialog()) != nullptr && rowCount(GetDlgItem(dialog, 1044)) == 3; });
        if (!dialog) return;
        PostMessageW(main, WM_CLOSE, 0, 0);
        waitFor([] { return !boxesNow().empty(); });
        stayedOpen = IsWindow(main) && IsWindow(dialog);
        openFolder = utf8ToWide(folder.path());
        openNames = {L"not-an-image.jpg"};
        click(dialog, 1051);
        waitFor([] { return boxesNow().size() > 1; });
        {
            std::lock_guard<std::mutex> guard(boxLock);
            refusalOfTheDialog = !boxOwners.empty() && boxOwners[0] == dialog;
            boxOfTheDialog = boxOwners.size() > 1 && boxOwners[1] == dialog;
        }
        mainDisabled = !IsWindowEnabled(main);
        click(dialog, IDCANCEL);
        waitFor([&] { return !IsWindow(dialog); });

        // The stand-in and its child are up (and have read the mode); the
        // stand-in has begun to save its result.
        writeMode("hang scratch");
        merge();
        waitFor([&] { return tasks() == 1 && runningCopies() == 2; });
        tasksWhileHung = tasks();
        auto pane = [&] {
            std::string text;
            programdriver::onFrame(main, [&](AppFrame& frame) { text = outputPaneText(frame); });
            return text;
        };
        hungLogShown = waitFor([&] { return pane().find("hanging") != std::string::npos; });
        writeMode("");
        writeExit("-7");
        const size_t boxesBefore = boxesNow().size();
        merge();
        secondFailedAtOnce = waitFor([&] { return boxesNow().size() > boxesBefore; });
        // The second merge's lines come after the first one's.
        waitFor([&] { return pane().find("merging") != std::string::npos; });
        paneAfterSecond = pane();
        seenBeforeCancel = boxesNow();
        programdriver::onFrame(main, [&](AppFrame& frame) {
            if (!frame.GetTasks().Tasks().empty()) frame.GetTasks().Tasks().front()->cancel();
        });
        waitFor([&] { return tasks() == 0; });
        tasksAfterCancel = tasks();
        hungFilesGone = waitFor([&] { return helioscribe::system::listFiles(session + "\\#1helio*").empty(); });
        // Ending the cancelled merge's processes is asynchronous: until they
        // are gone they would count as the next merge's.
        waitFor([] { return runningCopies() == 0; });

        // Another hung merge is running when the editor is closed.
        writeMode("hang");
        merge();
        waitFor([&] { return tasks() == 1 && runningCopies() == 2; });
        PostMessageW(main, WM_CLOSE, 0, 0);
        waitFor([] {
            std::lock_guard<std::mutex> guard(boxLock);
            return taskQuestions == 1;
        });
        Sleep(500);
        mergeKept = IsWindow(main) && tasks() == 1 && runningCopies() == 2;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(refusalOfTheDialog);
    EXPECT_TRUE(boxOfTheDialog);
    EXPECT_TRUE(mainDisabled);
    EXPECT_EQ(tasksWhileHung, 1u);
    EXPECT_TRUE(secondFailedAtOnce);
    EXPECT_TRUE(hungLogShown);
    const size_t hung = paneAfterSecond.find("hanging"), second = paneAfterSecond.find("merging");
    EXPECT_NE(hung, std::string::npos) << "the second merge keeps the running one's log:\n" << paneAfterSecond;
    EXPECT_NE(second, std::string::npos) << paneAfterSecond;
    EXPECT_LT(hung, second) << paneAfterSecond;
    ASSERT_EQ(seenBeforeCancel.size(), 3u) << ::testing::PrintToString(seenBeforeCancel);
    EXPECT_EQ(seenBeforeCancel[0],
              "Helioscribe 1.0|The dialog 'Generate HDRI' is still open.\nClose it first, then quit.");
    EXPECT_EQ(seenBeforeCancel[1].rfind("Open|", 0), 0u) << seenBeforeCancel[1];
    EXPECT_EQ(seenBeforeCancel[2], "HDRI generation|QORVEX was terminated with errors. See log message. -7");
    EXPECT_EQ(tasksAfterCancel, 0u);
    EXPECT_TRUE(hungFilesGone);
    // The cancel showed no box; each close asked about the running merge,
    // and No kept it running.
    const std::vector<std::string> seen = boxesNow();
    const std::string question =
        "Helioscribe 1.0|There are running or pending tasks. Are the tasks to be terminated?";
    EXPECT_EQ(seen, (std::vector<std::string>{seenBeforeCancel[0], seenBeforeCancel[1], seenBeforeCancel[2], question,
                                              question}));
    EXPECT_TRUE(mergeKept);
    // No program and no job file is left.
    // Ending a process is asynchronous: the child the job ended may still be
    // listed for a moment after the editor has gone.
    EXPECT_TRUE(waitFor([] { return runningCopies() == 0; })) << runningCopies();
    EXPECT_TRUE(waitFor([&] { return !exists(session); }));
    EXPECT_EQ(entries(temp), std::vector<std::string>{});
}

namespace {

// The sum of the bytes of the document's pixels (GUI thread).
uint64_t pixelSum(ImageDoc& document) {
    const hssdk::ImageBuffer buffer = document.GetImageBuffer();
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    const int width = table.getWidth(buffer.handle), height = table.getHeight(buffer.handle);
    std::vector<uint8_t> row(table.getBytesPerRow(buffer.handle));
    uint64_t sum = 0;
    for (int y = 0; y < height; ++y) {
        table.read(buffer.handle, 0, y, width, 1, row.data(), 0);
        for (uint8_t byte : row) sum += byte;
    }
    return sum;
}

} // namespace

// Two editors, two processes sharing one temporary folder, merge two
// series at the same moment: each job takes files of its own, and each
// editor opens the result of its own series. This process starts the
// other one (the same test, told so by HELIO_MERGE_SHARED), with a
// stand-in that copies the series' first frame as the result, slowly
// enough for the two runs to overlap.
TEST_F(MergeInTheEditor, TwoEditorsMergeTwoSeriesSideBySide) {
    const std::string shared = environmentValue(L"HELIO_MERGE_SHARED");
    const bool peer = !shared.empty();
    const std::string meeting = peer ? shared : folder.path();
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    std::string seriesFolder = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/series/";
    std::replace(seriesFolder.begin(), seriesFolder.end(), '/', '\\');
    const std::string name = peer ? "forest-tiff16" : "night-tiff16";
    if (!peer) {
        useProgram("qorvex_stub.exe");
        writeMode("copy slow");
        for (const std::string& left : helioscribe::system::listFiles(executableDirectory() + "\\qorvex.copy.*"))
            DeleteFileW(utf8ToWide(left).c_str());
    }
    PROCESS_INFORMATION other{};
    if (!peer) {
        ASSERT_TRUE(helioscribe::testing::startTestAgain(
            "MergeInTheEditor.TwoEditorsMergeTwoSeriesSideBySide",
            {{L"HELIO_MERGE_SHARED", utf8ToWide(folder.path())}, {L"HELIO_MERGE_TEMP", utf8ToWide(temp)}}, other));
        CloseHandle(other.hThread);
    }
    auto frame = [&](int n) {
        return utf8ToWide(seriesFolder + name + "\\" + name + "-" + std::to_string(n) + ".tif");
    };
    bool met = false;
    int width = 0, height = 0;
    uint64_t sum = 0;
    const int exitCode = run([&](HWND main) {
        auto three = [&](AppFrame&) { dropOnMergeHandler({frame(1), frame(2), frame(3)}); };
        postToFrame(main, &three);
        HWND dialog = nullptr;
        waitFor([&] { return (dialog = findDialog()) != nullptr && rowCount(GetDlgItem(dialog, 1044)) == 3; });
        if (!dialog) return;
        // Both dialogs are up before either merge starts.
        helioscribe::testing::writeFileBytes(meeting + (peer ? "\\ready-peer" : "\\ready-first"), "");
        met = waitFor([&] { return exists(meeting + (peer ? "\\ready-first" : "\\ready-peer")); }, 60000);
        click(dialog, IDOK);
        programdriver::waitOnFrame(
            main, [](AppFrame&) { return !programdriver::imageDocuments().empty(); });
        programdriver::onFrame(main, [&](AppFrame&) {
            const std::vector<ImageDoc*> documents = programdriver::imageDocuments();
            if (documents.empty()) return;
            width = documents[0]->GetWidth();
            height = documents[0]->GetHeight();
            sum = pixelSum(*documents[0]);
        });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(met);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 512);
    EXPECT_NE(sum, 0u);
    if (peer) {
        helioscribe::testing::writeFileBytes(meeting + "\\peer-sum", std::to_string(sum));
        return;
    }
    ASSERT_EQ(WaitForSingleObject(other.hProcess, 240000), WAIT_OBJECT_0);
    DWORD peerExit = 1;
    GetExitCodeProcess(other.hProcess, &peerExit);
    CloseHandle(other.hProcess);
    EXPECT_EQ(peerExit, 0u) << helioscribe::testing::exitStatus(peerExit)
                            << ": the other editor failed (its output above)";
    // Each run wrote a result of its own, and each editor shows its series.
    std::vector<std::string> results;
    for (const std::string& copy : helioscribe::system::listFiles(executableDirectory() + "\\qorvex.copy.*"))
        results.push_back(readBytes(copy));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(results[0], results[1]);
    const std::string peerSum = readBytes(folder.file("peer-sum"));
    EXPECT_FALSE(peerSum.empty());
    EXPECT_NE(peerSum, std::to_string(sum));
    EXPECT_TRUE(helioscribe::system::listFiles(temp + "\\#*").empty());
}

// An editor killed while a merge hangs (its program and the program's own
// child running, a save of the result begun) and after a rotation (an undo
// backup written): its children end with it at once, and the next start of
// the editor removes everything it left, while a user's files of the names
// the editor uses stay. This process starts the editor to be killed (the
// same test, told so by HELIO_MERGE_SHARED), kills it, and starts its own.
TEST_F(MergeInTheEditor, AKilledEditorsChildrenEndWithItAndItsFilesGoAtTheNextStart) {
    const std::string shared = environmentValue(L"HELIO_MERGE_SHARED");
    if (!shared.empty()) {
        const std::string tiff = programdriver::sampleTiff();
        run([&](HWND main) {
            auto three = [&](AppFrame&) { dropOnMergeHandler({capture(5), capture(3), capture(4)}); };
            postToFrame(main, &three);
            HWND dialog = nullptr;
            waitFor([&] { return (dialog = findDialog()) != nullptr && rowCount(GetDlgItem(dialog, 1044)) == 3; });
            if (!dialog) return;
            click(dialog, IDOK);
            if (!waitFor([&] { return runningCopies() == 2; })) return;
            ImageDoc* document = nullptr;
            programdriver::onFrame(main, [&](AppFrame& frame) {
                frame.OpenImage(tiff.c_str(), 0, nullptr, nullptr);
                for (ImageDoc* d : programdriver::imageDocuments()) document = d;
            });
            if (!document) return;
            PostMessageW(main, WM_COMMAND, CMD_IMAGE_ROTATE_90, 0);
            if (!programdriver::waitOnFrame(
                    main, [&](AppFrame&) { return !document->IsBusy() && document->GetUndoCount() == 1; }, 60000))
                return;
            std::string left;
            for (const std::string& name : entries(session)) left += name + "\n";
            helioscribe::testing::writeFileBytes(shared + "\\killed-files", left);
            helioscribe::testing::writeFileBytes(shared + "\\killed-folder", folder.path());
            helioscribe::testing::writeFileBytes(shared + "\\killed-session", session);
            Sleep(300000);
        });
        return;
    }
    useProgram("qorvex_stub.exe");
    writeMode("hang scratch");
    folder.write("temp\\#1helio.txt", "a user's");
    folder.write("temp\\~~helio~b_action~1", "a user's");
    PROCESS_INFORMATION other{};
    ASSERT_TRUE(helioscribe::testing::startTestAgain(
        "MergeInTheEditor.AKilledEditorsChildrenEndWithItAndItsFilesGoAtTheNextStart",
        {{L"HELIO_MERGE_SHARED", utf8ToWide(folder.path())}, {L"HELIO_MERGE_TEMP", utf8ToWide(temp)}}, other));
    CloseHandle(other.hThread);
    const bool ready = waitFor([&] { return !readBytes(folder.file("killed-session")).empty(); }, 180000);
    TerminateProcess(other.hProcess, 9);
    WaitForSingleObject(other.hProcess, 30000);
    CloseHandle(other.hProcess);
    // The killed test's own folder is left to this one.
    std::error_code ignored;
    std::filesystem::remove_all(utf8ToWide(readBytes(folder.file("killed-folder"))), ignored);
    ASSERT_TRUE(ready) << "the editor to be killed did not get its merge and backup going";
    const std::string killedSession = readBytes(folder.file("killed-session"));
    const std::string killedFiles = readBytes(folder.file("killed-files"));
    for (const char* name : {"#1helio.txt\n", "~~helio~1~#1helio.tif.lock", "~~helio~b_action~1\n"})
        EXPECT_NE(killedFiles.find(name), std::string::npos) << name << " not among\n" << killedFiles;

    // The merge's program and its child end with the editor.
    EXPECT_TRUE(waitFor([] { return runningCopies() == 0; })) << runningCopies();
    EXPECT_TRUE(exists(killedSession));
    bool removedAtStart = false, ownKept = false;
    const int exitCode = run([&](HWND) {
        removedAtStart = !exists(killedSession) && !exists(killedSession + ".lock");
        ownKept = exists(session) && session != killedSession;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(removedAtStart) << killedSession;
    EXPECT_TRUE(ownKept);
    EXPECT_EQ(entries(temp), (std::vector<std::string>{"#1helio.txt", "~~helio~b_action~1"}));
    EXPECT_EQ(folder.read("temp\\#1helio.txt"), "a user's");
}
