// The common dialog services: the result blocks, flags and filters the file
// dialogs hand to Windows and back, the hook with real CDN notifications
// sent by a stand-in dialog, the SDK's client of the file dialogs with its
// hook adapter, the SDK's filter functions, the colour picker's kept
// colours, and one run of each of Wine's own dialogs, confirmed by a thread
// of the test.

#include "app/PathNames.h"
#include "services/FileDialogServices.h"

#include "DialogTemplateBuilder.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Allocator.h"
#include "hssdk/Exceptions.h"
#include "hssdk/FileDialog.h"
#include "hssdk/gui/Window.h"
#include "tyx/Window.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::TempFolder;

namespace {

// The allocator service as malloc, recording the sizes asked for and the
// blocks given back.
std::vector<uint64_t> allocations;
std::vector<void*> freed;
const hssdk::AllocatorServices mallocTable = {
    [](uint64_t size) -> void* {
        allocations.push_back(size);
        return std::malloc(size_t(size));
    },
    [](void* block) {
        freed.push_back(block);
        std::free(block);
    },
};

// What the stand-in dialog saw and answers.
struct Script {
    OPENFILENAMEW seen{};
    std::wstring initialText;  // the file buffer when the dialog opened
    std::wstring filter;       // the Win32 filter, both NULs included
    std::wstring answer;       // written to the buffer (several names NUL-separated)
    DWORD answerIndex = 1;
    BOOL confirm = TRUE;
    // Notifications to send to the hook, with the filter index of each.
    std::vector<std::pair<UINT, DWORD>> notifications;
    std::wstring boxText;  // the name box's text while the hook runs
    // Per notification: the hook procedure's answer and DWLP_MSGRESULT.
    std::vector<std::pair<UINT_PTR, LONG_PTR>> answers;
    std::wstring boxAfter;
    RECT frameBefore{}, frameAfter{};
};
Script script;

std::vector<uint8_t> frameTemplate() {
    return tyx::testing::DialogTemplateBuilder(false, WS_POPUP | WS_CAPTION, L"stand-in")
        .Add({WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1148, MAKEINTRESOURCEW(0x0081), L""})
        .Build();
}
std::vector<uint8_t> childTemplate() {
    return tyx::testing::DialogTemplateBuilder(false, WS_CHILD | DS_CONTROL, L"").Build();
}

INT_PTR CALLBACK quietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A dialog as Windows runs it: a frame with the name box 1148 and the
// hook's own child dialog, notified through the hook procedure.
BOOL WINAPI standIn(OPENFILENAMEW* ofn) {
    script.seen = *ofn;
    script.initialText = ofn->lpstrFile;
    if (ofn->lpstrFilter) {
        const wchar_t* end = ofn->lpstrFilter;
        while (end[0] || end[1]) ++end;
        script.filter.assign(ofn->lpstrFilter, end + 2);
    }
    const std::vector<uint8_t> frameBlock = frameTemplate(), childBlock = childTemplate();
    HWND frame = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(frameBlock.data()),
                                            nullptr, &quietDialog, 0);
    HWND child = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(childBlock.data()),
                                            frame, &quietDialog, 0);
    SetDlgItemTextW(frame, 1148, script.boxText.c_str());
    SetWindowPos(frame, nullptr, 3, 4, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(frame, &script.frameBefore);
    for (const auto& [code, index] : script.notifications) {
        ofn->nFilterIndex = index;
        OFNOTIFYW notify{};
        notify.hdr.hwndFrom = frame;
        notify.hdr.code = code;
        notify.lpOFN = ofn;
        SetWindowLongPtrW(child, DWLP_MSGRESULT, 0);
        const UINT_PTR result = ofn->lpfnHook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
        script.answers.push_back({result, GetWindowLongPtrW(child, DWLP_MSGRESULT)});
    }
    GetWindowRect(frame, &script.frameAfter);
    wchar_t box[300]{};
    GetDlgItemTextW(frame, 1148, box, 300);
    script.boxAfter = box;
    DestroyWindow(child);
    DestroyWindow(frame);
    if (!script.confirm) return FALSE;
    std::copy(script.answer.begin(), script.answer.end(), ofn->lpstrFile);
    ofn->lpstrFile[script.answer.size()] = 0;
    ofn->lpstrFile[script.answer.size() + 1] = 0;
    ofn->nFilterIndex = script.answerIndex;
    return TRUE;
}

// What the test's hook saw.
struct Heard {
    std::vector<int64_t> codes;
    std::vector<std::string> texts;
    std::vector<uint64_t> indexes;
    std::vector<void*> data;
    std::function<intptr_t(int64_t, hssdk::FileDialogEvent*)> answer;
};
Heard heard;

intptr_t recordingHook(void* dialog, int64_t code, hssdk::FileDialogEvent* event) {
    EXPECT_NE(dialog, nullptr);
    heard.codes.push_back(code);
    heard.texts.push_back(event->text);
    heard.indexes.push_back(event->filterIndex);
    heard.data.push_back(event->data);
    EXPECT_EQ(event->length, 41600u);
    return heard.answer ? heard.answer(code, event) : 0;
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        allocations.clear();
        freed.clear();
        script = Script{};
        heard = Heard{};
        saved = hssdk::allocatorServices;
        hssdk::allocatorServices = &mallocTable;
        CommonDialogCalls calls;
        calls.getOpenFileName = &standIn;
        calls.getSaveFileName = &standIn;
        before = setCommonDialogCalls(calls);
    }
    void TearDown() override {
        setCommonDialogCalls(before);
        hssdk::allocatorServices = saved;
    }
    hssdk::SharedRef<hssdk::FileDialogResult> Open(const char* filter, uint64_t index, uint32_t flags,
                                                   hssdk::FileDialogHook hook = nullptr, void* data = nullptr) {
        return hssdk::FileDialog::adoptResult(
            editorFileDialogServices.open(nullptr, "C:\\start", filter, index, flags, hook, data));
    }

    const hssdk::AllocatorServices* saved = nullptr;
    CommonDialogCalls before;
    TempFolder folder;
};

TEST_F(FileDialogTest, SeveralNamesOneNameAndTheFilterIndexInTheResultBlock) {
    const std::string f = folder.path();
    script.answer = utf8ToWide(f) + L'\0' + L"a" + L'\0' + L"bb" + L'\0' + L"c";
    script.answerIndex = 3;
    const auto several = Open("One *.a\nTwo *.b\nThree *.c", 1, hssdk::fileDialogMultiSelect);
    ASSERT_TRUE(several);
    EXPECT_TRUE(script.seen.Flags & OFN_ALLOWMULTISELECT);
    EXPECT_EQ(script.seen.nFilterIndex, 2u) << "the dialog runs with the given index + 1";
    EXPECT_EQ(std::wstring(script.seen.lpstrInitialDir ? L"C:\\start" : L""), L"C:\\start");
    EXPECT_EQ(several->filterIndex, 2u);
    ASSERT_EQ(several->count, 3u);
    EXPECT_EQ(std::string(several->folder), f);
    EXPECT_EQ(std::string(several->separator), "\\");
    EXPECT_EQ(hssdk::FileDialog::getPath(several, 1), f + "\\bb");
    EXPECT_EQ(hssdk::FileDialog::getName(several, 3), "");
    // The block holds each name with its terminator, then the folder.
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0], 40u + 3 * 8 + (2 + 3 + 2) + f.size() + 1);
    EXPECT_EQ(several->names[2] + 2, several->folder);

    // One file, no filter: the folder of the path and its name.
    script = Script{};
    script.answer = L"C:\\pictures\\hall.hdr";
    script.answerIndex = 0;
    const auto one = Open(nullptr, 0, hssdk::fileDialogMultiSelect);
    ASSERT_TRUE(one);
    EXPECT_EQ(script.seen.lpstrFilter, nullptr);
    EXPECT_EQ(one->filterIndex, 4294967295u);
    ASSERT_EQ(one->count, 1u);
    EXPECT_EQ(std::string(one->folder), "C:\\pictures");
    EXPECT_EQ(hssdk::FileDialog::getPath(one, 0), "C:\\pictures\\hall.hdr");

    script = Script{};
    script.confirm = FALSE;
    EXPECT_FALSE(Open("One *.a", 0, 0));
}

TEST_F(FileDialogTest, SaveTakesOneNameStartsWithTheDefaultAndHasTheStructureOfTheVersion) {
    const struct {
        DWORD version;
        DWORD size;
        bool notRecent;
    } cases[] = {{0x0A, sizeof(OPENFILENAMEW), true}, {0x05, sizeof(OPENFILENAMEW), true},
                 {0x04, OPENFILENAME_SIZE_VERSION_400W, false}, {0x80000005, OPENFILENAME_SIZE_VERSION_400W, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        static DWORD version;
        version = c.version;
        CommonDialogCalls calls;
        calls.getOpenFileName = &standIn;
        calls.getSaveFileName = &standIn;
        calls.getVersion = []() WINAPI -> DWORD { return version; };
        setCommonDialogCalls(calls);
        script = Script{};
        script.answer = L"D:\\out\\shot.final.tif";
        const auto result = hssdk::FileDialog::adoptResult(editorFileDialogServices.save(
            nullptr, nullptr, "Unnamed-1.tif", "TIFF_(*.TIF) *.TIF", 0, 7, nullptr, nullptr));
        ASSERT_TRUE(result);
        EXPECT_EQ(script.seen.lStructSize, c.size);
        EXPECT_EQ((script.seen.Flags & OFN_DONTADDTORECENT) != 0, c.notRecent);
        EXPECT_EQ(script.seen.Flags & OFN_ALLOWMULTISELECT, 0u) << "save never takes several names";
        EXPECT_EQ(script.seen.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK | OFN_EXPLORER),
                  DWORD(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK | OFN_EXPLORER));
        EXPECT_EQ(script.seen.lpstrInitialDir, nullptr);
        EXPECT_EQ(script.initialText, L"Unnamed-1.tif");
        EXPECT_EQ(hssdk::FileDialog::getName(result, 0), "shot.final.tif");
        EXPECT_EQ(std::string(result->folder), "D:\\out");
    }
}

// A literal with its inner NULs.
template <size_t N>
std::wstring whole(const wchar_t (&text)[N]) {
    return std::wstring(text, N - 1);
}

TEST_F(FileDialogTest, FiltersBecomeWin32FiltersWithUtf8Labels) {
    EXPECT_EQ(win32Filter("All_formats *.*\nPortable_Float_Map_(*.PFM) *.PFM"),
              whole(L"All formats\0*.*\0Portable Float Map (*.PFM)\0*.PFM\0\0"));
    // A label in UTF-8 arrives as its characters, not as its bytes.
    EXPECT_EQ(win32Filter("Bild\xC3\xA9r_(*.B) *.B"), whole(L"Bild\u00E9r (*.B)\0*.B\0\0"));
    EXPECT_EQ(win32Filter(""), L"");
    EXPECT_EQ(win32Filter(nullptr), L"");
    Open("Bild\xC3\xA9r_(*.B) *.B", 0, 0);
    EXPECT_EQ(script.filter, whole(L"Bild\u00E9r (*.B)\0*.B\0\0"));
}

TEST_F(FileDialogTest, TheHookSeesItsCodesAndCanKeepTheDialogOpen) {
    resetFileDialogCentring();
    int data = 0;
    // First dialog: centred, the hook does not hear code 1; a refusal of
    // the confirmed name keeps the dialog open, another answer lets it close.
    script.notifications = {{CDN_INITDONE, 1}, {CDN_SELCHANGE, 1}, {CDN_FILEOK, 2}, {CDN_FILEOK, 2}};
    script.answer = L"C:\\x.a";
    int refusals = 1;
    heard.answer = [&](int64_t code, hssdk::FileDialogEvent*) -> intptr_t {
        if (code != hssdk::fileDialogConfirmed) return 0;
        return refusals-- > 0 ? hssdk::fileDialogRefuse : 1;
    };
    Open("One *.a\nTwo *.b", 0, 0, &recordingHook, &data);
    EXPECT_EQ(heard.codes, (std::vector<int64_t>{3, 3}));
    EXPECT_EQ(heard.indexes, (std::vector<uint64_t>{1, 1}));
    EXPECT_EQ(heard.data, (std::vector<void*>{&data, &data}));
    ASSERT_EQ(script.answers.size(), 4u);
    EXPECT_EQ(script.answers[2], (std::pair<UINT_PTR, LONG_PTR>{1, 1}));
    EXPECT_EQ(script.answers[3], (std::pair<UINT_PTR, LONG_PTR>{1, 0}));
    const int width = script.frameAfter.right - script.frameAfter.left;
    EXPECT_EQ(width, script.frameBefore.right - script.frameBefore.left);
    EXPECT_EQ(script.frameAfter.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);

    // Second dialog: code 1 heard, and it too comes up over its owner.
    script = Script{};
    heard = Heard{};
    script.notifications = {{CDN_INITDONE, 0}};
    HWND ownerWindow = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 40, 60, 700, 500, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(ownerWindow);
    auto owner = std::make_unique<tyx::Window>(ownerWindow, nullptr);
    RECT ownerRect{};
    GetWindowRect(ownerWindow, &ownerRect);
    hssdk::FileDialog::adoptResult(
        editorFileDialogServices.open(owner.get(), "C:\\start", "One *.a", 0, 0, &recordingHook, &data));
    EXPECT_EQ(heard.codes, (std::vector<int64_t>{1}));
    EXPECT_EQ(heard.indexes, (std::vector<uint64_t>{0}));
    EXPECT_EQ(script.seen.hwndOwner, ownerWindow);
    EXPECT_EQ(script.frameAfter.left, ownerRect.left + (ownerRect.right - ownerRect.left - 300) / 2);
    EXPECT_EQ(script.frameAfter.top, ownerRect.top + (ownerRect.bottom - ownerRect.top - 200) / 2);
    EXPECT_EQ(script.frameAfter.right - script.frameAfter.left, 300);
    owner.reset();
    DestroyWindow(ownerWindow);
}

TEST(FileDialogPlace, CentredOverTheOwnerAndKeptOnTheScreen) {
    const RECT screen{0, 0, 1600, 1200};
    const RECT frame{3, 4, 303, 204};  // 300 x 200
    struct Case {
        const char* what;
        std::optional<RECT> owner;
        RECT workArea;
        POINT expected;
    } cases[] = {
        {"over the owner", RECT{100, 100, 900, 700}, screen, {350, 300}},
        {"over the screen without an owner", std::nullopt, screen, {650, 500}},
        {"owner half off the right edge", RECT{1400, 50, 2000, 450}, screen, {1300, 150}},
        {"owner above the top", RECT{-500, -400, 300, 100}, screen, {0, 0}},
        {"screen with an offset", RECT{1700, 20, 1900, 120}, RECT{1600, 0, 2400, 600}, {1650, 0}},
        {"frame larger than the screen", std::nullopt, RECT{0, 0, 200, 100}, {0, 0}},
    };
    for (const Case& c : cases) {
        const POINT at = fileDialogPlace(frame, c.owner ? &*c.owner : nullptr, c.workArea);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

TEST_F(FileDialogTest, ATypeChangeOnSaveReadsAndRewritesTheNameBox) {
    script.notifications = {{CDN_TYPECHANGE, 2}};
    script.boxText = L"shot.tif";
    heard.answer = [](int64_t, hssdk::FileDialogEvent* event) -> intptr_t {
        std::strcpy(event->text, "D:\\elsewhere\\shot.exr");
        return 1;
    };
    hssdk::FileDialog::adoptResult(editorFileDialogServices.save(nullptr, nullptr, "x.tif", "T *.tif\nE *.exr", 0, 0,
                                                                 &recordingHook, nullptr));
    EXPECT_EQ(heard.codes, (std::vector<int64_t>{2}));
    EXPECT_EQ(heard.texts, (std::vector<std::string>{"shot.tif"}));
    EXPECT_EQ(script.boxAfter, L"shot.exr");
}

// The editor's table as the SDK client sees it, noting what the client
// passes; the owner stays behind (the stand-in's handles are no windows).
struct Passed {
    void* owner = nullptr;
    uint32_t flags = 0;
    hssdk::FileDialogHook hook = nullptr;
    void* hookData = nullptr;
};
Passed passed;
const hssdk::FileDialogServices notingTable = {
    [](void* owner, const char* folder, const char* filter, uint64_t index, uint32_t flags,
       hssdk::FileDialogHook hook, void* data) {
        passed = {owner, flags, hook, data};
        return editorFileDialogServices.open(nullptr, folder, filter, index, flags, hook, data);
    },
    [](void* owner, const char* folder, const char* name, const char* filter, uint64_t index, uint32_t flags,
       hssdk::FileDialogHook hook, void* data) {
        passed = {owner, flags, hook, data};
        return editorFileDialogServices.save(nullptr, folder, name, filter, index, flags, hook, data);
    },
};

// A plug-in's hook: checks the dialog it is given, renames to the chosen
// filter's extension on a type change, refuses the first confirmation and
// fails on the second.
struct PlugInHook {
    int data = 0;
    std::vector<int64_t> codes;
    int confirmations = 0;
    bool dialogHasNameBox = true;
};
intptr_t plugInHook(hssdk::Window* dialog, int64_t code, hssdk::FileDialogEvent* event) {
    auto* state = static_cast<PlugInHook*>(event->data);
    state->codes.push_back(code);
    // The client wraps the host's window object of the hook's dialog.
    auto* host = static_cast<tyx::Window*>(dialog->getHandle());
    state->dialogHasNameBox &= host && GetDlgItem(GetParent(host->GetHandle()), 1148) != nullptr;
    if (code == hssdk::fileDialogTypeChanged) {
        std::string text = event->text;
        text = text.substr(0, text.rfind('.')) + ".exr";
        std::strcpy(event->text, text.c_str());
        return 1;
    }
    if (code != hssdk::fileDialogConfirmed) return 0;
    if (++state->confirmations == 1) return hssdk::fileDialogRefuse;
    throw std::runtime_error("the plug-in's hook failed");
}

TEST_F(FileDialogTest, TheSdkClientRunsTheDialogsThroughItsHookAdapter) {
    const hssdk::FileDialogServices* bound = hssdk::fileDialogServices;
    hssdk::fileDialogServices = &notingTable;

    // Open without hook: the owner's handle goes to the host, no hook does;
    // the result is shared and freed once, with its last reference.
    script.answer = utf8ToWide(folder.path()) + L'\0' + L"a.hdr" + L'\0' + L"b.hdr";
    script.answerIndex = 2;
    int ownerObject = 0;
    hssdk::Window owner(&ownerObject);
    {
        const auto result = hssdk::FileDialog::open(&owner, nullptr, "One *.a\nTwo *.b", 0,
                                                    hssdk::fileDialogMultiSelect);
        EXPECT_EQ(passed.owner, &ownerObject);
        EXPECT_EQ(passed.hook, nullptr);
        EXPECT_EQ(passed.hookData, nullptr);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->filterIndex, 1u);
        EXPECT_EQ(hssdk::FileDialog::getPath(result, 1), folder.path() + "\\b.hdr");
        hssdk::SharedRef<hssdk::FileDialogResult> copy = result;
        EXPECT_TRUE(freed.empty());
    }
    EXPECT_EQ(freed.size(), 1u);

    // Save with a plug-in hook: the host gets the adapter, the hook its own
    // data and a window; its renamed text reaches the name box, its refusal
    // keeps the dialog open, its exception answers "not handled".
    script = Script{};
    script.notifications = {{CDN_TYPECHANGE, 2}, {CDN_FILEOK, 2}, {CDN_FILEOK, 2}};
    script.boxText = L"shot.final.tif";
    script.answer = L"D:\\out\\shot.final.exr";
    PlugInHook hook;
    const auto saved = hssdk::FileDialog::save(nullptr, "D:\\out", "shot.final.tif", "T *.tif\nE *.exr", 0,
                                               hssdk::fileDialogPathMustExist | hssdk::fileDialogMultiSelect,
                                               &plugInHook, &hook);
    EXPECT_EQ(passed.owner, nullptr);
    EXPECT_EQ(passed.flags, uint32_t(hssdk::fileDialogPathMustExist)) << "save never asks for several names";
    EXPECT_NE(passed.hook, nullptr);
    EXPECT_NE(passed.hookData, &hook) << "the host holds the client's record, not the plug-in's data";
    EXPECT_EQ(hook.codes, (std::vector<int64_t>{2, 3, 3}));
    EXPECT_TRUE(hook.dialogHasNameBox);
    EXPECT_EQ(script.boxAfter, L"shot.final.exr");
    ASSERT_EQ(script.answers.size(), 3u);
    EXPECT_EQ(script.answers[1], (std::pair<UINT_PTR, LONG_PTR>{1, 1}));
    EXPECT_EQ(script.answers[2], (std::pair<UINT_PTR, LONG_PTR>{0, 0}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(hssdk::FileDialog::getPath(saved, 0), "D:\\out\\shot.final.exr");

    // A cancelled dialog is an empty result; an unbound table a service error.
    script = Script{};
    script.confirm = FALSE;
    EXPECT_FALSE(hssdk::FileDialog::save(nullptr, nullptr, nullptr, nullptr, 0, 0));
    hssdk::fileDialogServices = nullptr;
    EXPECT_THROW(hssdk::FileDialog::open(nullptr, nullptr, nullptr, 0, 0), hssdk::ServiceException);
    hssdk::fileDialogServices = bound;
}

TEST(FileDialogFilters, ExtensionsAndIndexesOfFilterLines) {
    const char* filter = "All_formats *.*\nTIFF_(*.TIF;*.TIFF) *.TIF;*.TIFF\nRadiance_(*.HDR;*.PIC) *.HDR;*.PIC";
    EXPECT_EQ(hssdk::FileDialog::getFilterExtension(filter, 1), "tif");
    EXPECT_EQ(hssdk::FileDialog::getFilterExtension(filter, 2), "hdr");
    EXPECT_EQ(hssdk::FileDialog::getFilterExtension(filter, 0), "");
    EXPECT_EQ(hssdk::FileDialog::getFilterExtension(filter, -4), "");
    EXPECT_EQ(hssdk::FileDialog::getFilterExtension(filter, 3), "");
    const struct {
        const char* filter;
        const char* extension;
        int64_t index;
    } cases[] = {
        {filter, "TIFF", 1}, {filter, "pic", 2}, {filter, "", 0}, {filter, "exr", -1},
        {"A_(*.A) *.A\nB_(*.B) *.B", "b", 1}, {"NoBlank\nOther", "a", -1}, {nullptr, "a", -1}, {filter, nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hssdk::FileDialog::findFilterIndex(c.filter, c.extension), c.index)
            << (c.filter ? c.filter : "null") << " / " << (c.extension ? c.extension : "null");
    EXPECT_TRUE(hssdk::FileDialog::hasFilterExtension(filter, "HdR"));
    EXPECT_FALSE(hssdk::FileDialog::hasFilterExtension(filter, nullptr));
}

TEST(ChooseColorDialog, ColoursChosenCancelledAndKept) {
    CommonDialogCalls calls;
    static CHOOSECOLORW seen;
    static BOOL confirm;
    calls.chooseColor = [](CHOOSECOLORW* choose) WINAPI -> BOOL {
        seen = *choose;
        choose->lpCustColors[3] = RGB(1, 2, 3);
        choose->rgbResult = RGB(9, 8, 7);
        return confirm;
    };
    const CommonDialogCalls before = setCommonDialogCalls(calls);
    EXPECT_EQ(chooseColorCustomColours()[0], RGB(255, 255, 255));
    uint32_t colour = 5;
    const uint32_t initial = RGB(4, 5, 6);
    confirm = FALSE;
    EXPECT_EQ(editorChooseColorDialogServices.choose(nullptr, &colour, &initial), 2);
    EXPECT_EQ(colour, 5u);
    EXPECT_EQ(seen.rgbResult, initial);
    EXPECT_TRUE(seen.Flags & CC_RGBINIT);
    confirm = TRUE;
    EXPECT_EQ(editorChooseColorDialogServices.choose(nullptr, &colour, nullptr), 1);
    EXPECT_EQ(colour, RGB(9, 8, 7));
    EXPECT_FALSE(seen.Flags & CC_RGBINIT);
    EXPECT_EQ(seen.lpCustColors[3], RGB(1, 2, 3)) << "the colours of the last call are kept";
    setCommonDialogCalls(before);
}

TEST(FolderDialog, TheChosenFolderAloneOrNothing) {
    const hssdk::AllocatorServices* saved = hssdk::allocatorServices;
    hssdk::allocatorServices = &mallocTable;
    TempFolder folder;
    static std::wstring chosen;
    static BROWSEINFOW seen;
    chosen = utf8ToWide(folder.path());
    CommonDialogCalls calls;
    calls.browseForFolder = [](BROWSEINFOW* info) WINAPI -> PIDLIST_ABSOLUTE {
        seen = *info;
        return chosen.empty() ? nullptr : ILCreateFromPathW(chosen.c_str());
    };
    const CommonDialogCalls before = setCommonDialogCalls(calls);
    const auto result = hssdk::FileDialog::adoptResult(editorFolderDialogServices.browse(nullptr, nullptr, "Where"));
    ASSERT_TRUE(result);
    EXPECT_EQ(seen.lpfn, nullptr) << "no start folder, no selection";
    EXPECT_EQ(seen.ulFlags, UINT(BIF_EDITBOX | BIF_NEWDIALOGSTYLE));
    EXPECT_EQ(result->count, 0u);
    EXPECT_EQ(result->names, nullptr);
    EXPECT_EQ(pathnames::lowerAscii(hssdk::FileDialog::getPath(result, 0)), pathnames::lowerAscii(folder.path()));
    hssdk::FileDialog::adoptResult(editorFolderDialogServices.browse(nullptr, "C:\\", nullptr));
    EXPECT_NE(seen.lpfn, nullptr) << "a start folder is selected when the dialog opens";
    chosen.clear();
    EXPECT_EQ(editorFolderDialogServices.browse(nullptr, nullptr, nullptr), nullptr);
    setCommonDialogCalls(before);
    hssdk::allocatorServices = saved;
}

// --- Wine's own dialogs ---------------------------------------------------------------

// Presses the default button of the first dialog of this process that
// shows up, after letting a step change it; ends the process if none comes.
class Confirmer {
public:
    explicit Confirmer(std::function<void(HWND)> step = nullptr)
        : thread_([this, step] {
              for (int waited = 0; !done_ && waited < 60000; waited += 50) {
                  if (HWND dialog = FindDialog()) {
                      // Answered once the dialog's thread is back in its
                      // message loop: its set-up is over.
                      DWORD_PTR answer = 0;
                      SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &answer);
                      if (step) step(dialog);
                      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                   LPARAM(GetDlgItem(dialog, IDOK)));
                      pressed_ = true;
                      return;
                  }
                  Sleep(50);
              }
              if (!done_) helioscribe::testing::endStuckRun("the run outlived its limit");
          }) {}
    ~Confirmer() {
        done_ = true;
        thread_.join();
    }
    bool Pressed() const { return pressed_; }

private:
    static HWND FindDialog() { return helioscribe::testing::shownDialog(GetCurrentProcessId()); }

    std::atomic<bool> done_{false};
    std::atomic<bool> pressed_{false};
    std::thread thread_;
};

// The text of the selected item of the first tree view in the dialog.
std::wstring selectedTreeItem(HWND dialog) {
    HWND tree = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM p) -> BOOL {
            wchar_t name[32]{};
            GetClassNameW(child, name, 32);
            if (std::wstring(name) != L"SysTreeView32") return TRUE;
            *reinterpret_cast<HWND*>(p) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&tree));
    if (!tree) return {};
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return {};
    wchar_t text[MAX_PATH]{};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = MAX_PATH;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query))) return {};
    return text;
}

// The folder for the folder browser to start on: one of the user's own
// that nothing changes while the test runs. The browser walks its tree
// down to the start folder and compares each folder on the way with the
// one it made of the path, the time of the folder's last change included:
// a folder that changes meanwhile no longer matches and the browser stays
// where it was. Tests running beside this one make and delete folders in
// the temporary folder all the time.
std::string quietFolder() {
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_FAVORITES | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return wideToUtf8(path);
}

TEST(WineDialogs, EachKindRunsAndIsConfirmed) {
    const hssdk::AllocatorServices* saved = hssdk::allocatorServices;
    hssdk::allocatorServices = &mallocTable;
    TempFolder folder;
    const std::string file = folder.file("chosen.tif");
    {
        Confirmer confirm([&](HWND dialog) {
            HWND box = GetDlgItem(dialog, 1148);
            if (!box) box = GetDlgItem(dialog, 1152);
            SetWindowTextW(box, utf8ToWide(file).c_str());
        });
        const auto result = hssdk::FileDialog::adoptResult(editorFileDialogServices.save(
            nullptr, folder.path().c_str(), "chosen.tif", "TIFF_(*.TIF) *.TIF", 0, 0, nullptr, nullptr));
        EXPECT_TRUE(confirm.Pressed());
        ASSERT_TRUE(result);
        EXPECT_EQ(pathnames::lowerAscii(hssdk::FileDialog::getPath(result, 0)), pathnames::lowerAscii(file));
    }
    {
        std::ofstream(file) << "x";
        Confirmer confirm([&](HWND dialog) {
            HWND box = GetDlgItem(dialog, 1148);
            if (!box) box = GetDlgItem(dialog, 1152);
            SetWindowTextW(box, utf8ToWide(file).c_str());
        });
        const auto result = hssdk::FileDialog::adoptResult(editorFileDialogServices.open(
            nullptr, folder.path().c_str(), "TIFF_(*.TIF) *.TIF", 0, 3, nullptr, nullptr));
        EXPECT_TRUE(confirm.Pressed());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->count, 1u);
    }
    {
        // The folder browser opens on its start folder; confirmed, that is
        // the folder chosen. The confirmation waits until the tree holds it.
        const std::string start = quietFolder();
        const std::wstring leaf = utf8ToWide(start.substr(start.find_last_of('\\') + 1));
        Confirmer confirm([&](HWND dialog) {
            for (int waited = 0; waited < 60000; waited += 50) {
                if (selectedTreeItem(dialog) == leaf) return;
                Sleep(50);
            }
        });
        const auto result = hssdk::FileDialog::adoptResult(
            editorFolderDialogServices.browse(nullptr, start.c_str(), "Where to?"));
        EXPECT_TRUE(confirm.Pressed());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->count, 0u);
        EXPECT_EQ(pathnames::lowerAscii(hssdk::FileDialog::getPath(result, 0)), pathnames::lowerAscii(start));
    }
    {
        Confirmer confirm;
        uint32_t colour = 0;
        const uint32_t initial = RGB(10, 20, 30);
        EXPECT_EQ(editorChooseColorDialogServices.choose(nullptr, &colour, &initial), 1);
        EXPECT_EQ(colour, initial);
    }
    hssdk::allocatorServices = saved;
}

} // namespace
