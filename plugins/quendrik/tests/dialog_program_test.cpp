// The tone-mapping dialog in the running editor, through its test plug-in
// (quendrik's dialog and form over a stand-in document and four made-up
// operators, see tests/dialog/DialogFixture.cpp). A driver thread opens the
// dialog on the GUI thread, reads its windows back and works its controls
// by posted messages; the plug-in's log shows what reached the operators
// and the dialog's processing.

#include "TestPlugIn.h"
#include "../../../editor/tests/ProgramDriver.h"

#include "app/AppFrameMessage.h"
#include "app/AppServices.h"
#include "app/TyxModuleWrapper.h"
#include "app/Program.h"

#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "tyx/Window.h"
#include "../../../tyx/frames/tests/ScreenShot.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using helioscribe::testing::executableDirectory;

// The test plug-in loaded as the editor loads plug-ins: in a framework
// module holding the class of the form's custom controls.
class FixturePlugIn {
public:
    FixturePlugIn() {
        registry_.loadPlugIns((executableDirectory() + "\\quendrik_dialog_fixture.dll").c_str(), "1.0", &modules_,
                              nullptr);
        addModuleSource(&registry_);
        previousLookup_ = setPlugInModuleLookup(&moduleOfToken);  // its strings
    }
    ~FixturePlugIn() {
        setPlugInModuleLookup(previousLookup_);
        removeModuleSource(&registry_);
    }
    template <typename Function>
    Function Export(const char* name) const {
        return reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("quendrik_dialog_fixture.dll"), name)));
    }

private:
    TyxModuleWrapper modules_;
    helioscribe::plugin::Registry registry_;
    PlugInModuleLookup previousLookup_ = nullptr;
};

using Open = HWND (*)(int, const char*);
using Log = const char* (*)();
using Colours = void (*)(int, uint32_t*, uint32_t*);
using Value = double (*)(const char*);

int answerSystemBox(const char*, const char*, unsigned) { return IDOK; }

std::string textOf(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return helioscribe::system::wideToUtf8(text);
}

// Everything the driver saw, checked after the editor ended.
struct Seen {
    std::vector<int> sliders, edits;
    int labels = 0;
    bool deltaIntegerHasRow = true;
    std::string deltaEdit;
    std::string firstSelection, itemSelection, lastUsedSelection;
    std::string alphaRowVisible, betaRowVisible;
    std::string betaPrepared;
    uint32_t redText = 0, redBackground = 0, restoredText = 0, restoredBackground = 0;
    double gammaAfter7 = 0, gammaAfter3 = 0;
    std::string logAfterEdits;
    std::string a1Prepared, a1AfterScroll, a1AfterPrevious, a1AfterDefault;
    double rec709AfterDefault = -1;
    std::string picture;
    std::string failure;  // where the driver stopped
};

void runDriver(HWND main, Seen& seen, std::unique_ptr<FixturePlugIn>& loaded) {
    onGuiThread(main, [&] { loaded = std::make_unique<FixturePlugIn>(); });
    const auto open = loaded->Export<Open>("dialogFixtureOpen");
    const auto log = loaded->Export<Log>("dialogFixtureLog");
    const auto colours = loaded->Export<Colours>("dialogFixtureColours");
    const auto value = loaded->Export<Value>("dialogFixtureValue");
    if (!open || !log || !colours || !value) {
        seen.failure = "the test plug-in's exports are missing";
        return;
    }

    std::string current;
    auto waitFor = [&](const std::string& entry) {
        return programdriver::waitFor(
            [&] {
                onGuiThread(main, [&] { current = log(); });
                return current.find(entry) != std::string::npos;
            },
            programdriver::patience, 20);
    };
    auto openOn = [&](int item, const char* lastUsed) {
        HWND dialog = nullptr;
        onGuiThread(main, [&] { dialog = open(item, lastUsed); });
        if (dialog) waitFor("selected");
        return dialog;
    };
    auto close = [&](HWND dialog) { onGuiThread(main, [&] { DestroyWindow(GetParent(dialog)); }); };
    auto selected = [&] { return current.substr(current.find("selected ") + 9, 5); };

    // Preselection: the first without a last-used name; the drop-down
    // item's operator over the last used; the last used from the menu entry.
    HWND dialog = openOn(-1, nullptr);
    if (!dialog) {
        seen.failure = "the dialog did not open";
        return;
    }
    seen.firstSelection = selected();
    for (int id = 2000; id < 2020; ++id)
        if (GetDlgItem(dialog, id)) seen.sliders.push_back(id);
    for (int id = 3000; id < 3020; ++id)
        if (GetDlgItem(dialog, id)) seen.edits.push_back(id);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) == 4000) ++seen.labels;
    seen.deltaIntegerHasRow = GetDlgItem(dialog, 3014) != nullptr;
    seen.deltaEdit = textOf(GetDlgItem(dialog, 3015));
    seen.a1Prepared = textOf(GetDlgItem(dialog, 3000));
    seen.alphaRowVisible = IsWindowVisible(GetDlgItem(dialog, 2000)) ? "shown" : "hidden";
    seen.betaRowVisible = IsWindowVisible(GetDlgItem(dialog, 2004)) ? "shown" : "hidden";

    // The gamma edit: 7 is outside 1 to 6, 3 is inside.
    HWND gamma = GetDlgItem(dialog, 1002);
    SendMessageW(gamma, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    PostMessageW(gamma, WM_CHAR, '7', 0);
    // A probe sent now would run before the posted key.
    if (!programdriver::afterPosted(main)) {
        seen.failure = programdriver::postedNotHandled(main) + " (the key typed into the gamma edit)";
        close(dialog);
        return;
    }
    onGuiThread(main, [&] {
        colours(1002, &seen.redText, &seen.redBackground);
        seen.gammaAfter7 = value("gamma");
    });
    SendMessageW(gamma, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    PostMessageW(gamma, WM_CHAR, '3', 0);
    waitFor("transfer 1 3.00");
    onGuiThread(main, [&] {
        colours(1002, &seen.restoredText, &seen.restoredBackground);
        seen.gammaAfter3 = value("gamma");
    });

    // A slider moved, then Default and Previous.
    HWND slider = GetDlgItem(dialog, 2000);
    PostMessageW(slider, TBM_SETPOS, TRUE, 240);
    PostMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 240), reinterpret_cast<LPARAM>(slider));
    waitFor("changed a1");
    seen.a1AfterScroll = textOf(GetDlgItem(dialog, 3000));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1030, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1030)));
    waitFor("changed a1 0.60");
    seen.a1AfterPrevious = textOf(GetDlgItem(dialog, 3000));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1031, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1031)));
    waitFor("changed a1 0.25");
    seen.a1AfterDefault = textOf(GetDlgItem(dialog, 3000));
    onGuiThread(main, [&] { seen.rec709AfterDefault = value("rec709"); });
    seen.logAfterEdits = current;

    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    RECT area{};
    GetWindowRect(dialog, &area);
    seen.picture = executableDirectory() + "\\tonemap_dialog.bmp";
    tyx::testing::ScreenShot(area).Save(seen.picture);
    close(dialog);

    dialog = openOn(1, "Gamma");
    seen.itemSelection = selected();
    if (dialog) {
        seen.betaPrepared = textOf(GetDlgItem(dialog, 3005));
        close(dialog);
    }
    dialog = openOn(-1, "Gamma");
    seen.lastUsedSelection = selected();
    if (dialog) close(dialog);
}

TEST(TonemapDialogInTheEditor, RowsPreselectionEditsSlidersAndResets) {
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
    helioscribe::system::setMessageBoxHandler(&answerSystemBox);

    std::unique_ptr<FixturePlugIn> loaded;
    Seen seen;
    std::thread driver([&] {
        HWND main = nullptr;
        for (int waited = 0; !main && waited < 60000; waited += 20) {
            main = helioscribe::testing::shownWindow(GetCurrentProcessId());
            if (!main) Sleep(20);
        }
        if (!main) helioscribe::testing::endStuckRun("the main window did not show");
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);
        runDriver(main, seen, loaded);
        PostMessageW(main, WM_CLOSE, 0, 0);
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    loaded.reset();

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(seen.failure, "");
    // Rows numbered across operators, each operator's own settings taking a
    // number: 2, 4, 2 doubles, then Delta's integer (14, no row) and its
    // double with an unreadable range (15: a row showing "<>").
    EXPECT_EQ(seen.sliders, (std::vector<int>{2000, 2001, 2004, 2005, 2006, 2007, 2010, 2011, 2015}));
    EXPECT_EQ(seen.edits, (std::vector<int>{3000, 3001, 3004, 3005, 3006, 3007, 3010, 3011, 3015}));
    EXPECT_EQ(seen.labels, 9);
    EXPECT_FALSE(seen.deltaIntegerHasRow);
    EXPECT_EQ(seen.deltaEdit, "<>");
    EXPECT_EQ(seen.firstSelection, "Alpha");
    EXPECT_EQ(seen.alphaRowVisible, "shown");
    EXPECT_EQ(seen.betaRowVisible, "hidden");
    EXPECT_EQ(seen.itemSelection, "Beta ");
    EXPECT_EQ(seen.lastUsedSelection, "Gamma");
    // Beta's prepare set b2 to 0.7: the row shows it, not the stored value.
    EXPECT_EQ(seen.betaPrepared, "0.70");

    EXPECT_EQ(seen.redText, 16448250u);
    EXPECT_EQ(seen.redBackground, 5263615u);
    EXPECT_DOUBLE_EQ(seen.gammaAfter7, 2.2);
    EXPECT_NE(seen.restoredBackground, 5263615u);
    EXPECT_NEAR(seen.gammaAfter3, 3.0, 0.02);

    // a1 was stored as 0.6; after the first prepare its row shows the
    // operator's value; Previous brings the stored value back, Default the
    // operator's.
    EXPECT_EQ(seen.a1Prepared, "0.25");
    EXPECT_EQ(seen.a1AfterScroll, "0.80");
    EXPECT_EQ(seen.a1AfterPrevious, "0.60");
    EXPECT_EQ(seen.a1AfterDefault, "0.25");
    EXPECT_EQ(seen.rec709AfterDefault, 0.0);
    EXPECT_NE(seen.logAfterEdits.find("prepare Alpha"), std::string::npos) << seen.logAfterEdits;
    for (const auto& box : boxes.Boxes())
        ADD_FAILURE() << "box: " << helioscribe::system::wideToUtf8(box.caption) << " | "
                      << helioscribe::system::wideToUtf8(box.text);
    EXPECT_FALSE(seen.picture.empty());
}

} // namespace
