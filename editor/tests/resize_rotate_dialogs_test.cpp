// The resize and rotate dialogs in modal runs over the program's templates,
// strings and pictures, driven like a user: list selections, keys typed
// into the fields, the slider moved, OK pressed. Boxes and the colour
// chooser answer through their seams; the modal driver ends what the test
// leaves open.

#include "views/ResizeDlg.h"
#include "views/RotateDlg.h"

#include "ApplicationFixture.h"
#include "DialogInput.h"
#include "ModalDriver.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "services/FileDialogServices.h"
#include "services/PlugInServices.h"

#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/ServiceBinding.h"
#include "tyx/Edit.h"
#include "tyx/MessageBox.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using helioscribe::testing::click;
using helioscribe::testing::itemText;
using helioscribe::testing::ModalDriver;
using helioscribe::testing::selectItem;
using helioscribe::testing::typeInto;

namespace {

std::vector<std::string> dialogBoxes;

int recordBox(HWND, const wchar_t* text, const wchar_t*, UINT) {
    dialogBoxes.push_back(helioscribe::system::wideToUtf8(text));
    return IDOK;
}

int selection(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

std::string listItem(HWND dialog, int id, int index) {
    HWND combo = GetDlgItem(dialog, id);
    std::wstring text(size_t(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    return helioscribe::system::wideToUtf8(text.c_str());
}

void moveSlider(HWND dialog, int position) {
    HWND trackbar = GetDlgItem(dialog, IDC_RESIZE_BLUR);
    SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(trackbar));
}

class ResizeRotateDialogs : public tyx::testing::ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        dialogBoxes.clear();
        setCurrentModule(tyx::testing::testApplication());
        previousBox = tyx::setMessageBoxFunction(&recordBox);
        host = std::make_unique<tyx::Window>(nullptr, "host", WS_OVERLAPPEDWINDOW, 0, 0, 0, 400, 300);
        host->Create();
        parameters.width = parameters.newWidth = 4000;
        parameters.height = parameters.newHeight = 3000;
        parameters.aspectRatio = 4000.0 / 3000.0;
        parameters.filter = "LANCZOS";
    }
    void TearDown() override {
        host->Destroy();
        host.reset();
        tyx::setMessageBoxFunction(previousBox);
        setCurrentModule(nullptr);
        ApplicationTest::TearDown();
    }

    tyx::MessageBoxFunction previousBox = nullptr;
    std::unique_ptr<tyx::Window> host;
    ResizeParameters parameters;
};

// The text of the static, word-wrapped in its font, is not higher than
// the static: an empty list when it fits, else the text and the heights.
std::string overflowOf(HWND dialog, int id) {
    HWND label = GetDlgItem(dialog, id);
    const std::string text = itemText(dialog, id);
    const std::wstring wide = helioscribe::system::utf8ToWide(text);
    RECT room{};
    GetClientRect(label, &room);
    RECT needed{0, 0, room.right, 0};
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    DrawTextW(dc, wide.c_str(), int(wide.size()), &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    if (needed.bottom <= room.bottom && needed.right <= room.right) return "";
    return "'" + text + "' needs " + std::to_string(needed.right) + " x " + std::to_string(needed.bottom) +
           " pixels, has " + std::to_string(room.right) + " x " + std::to_string(room.bottom);
}

// The size boxes as a user sees them: "width | height", each text followed
// by " marked" when it shows white on red.
std::string sizeBoxes(HWND dialog) {
    std::string seen;
    for (const int id : {IDC_RESIZE_WIDTH, IDC_RESIZE_HEIGHT}) {
        const auto* box = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(GetDlgItem(dialog, id)));
        seen += itemText(dialog, id) + (box && !box->UsesDefaultColors() ? " marked" : "");
        if (id == IDC_RESIZE_WIDTH) seen += " | ";
    }
    return seen;
}

// Selects each entry of the list in turn; the descriptions that do not fit
// the static that shows them are added to cut.
void collectCut(HWND dialog, int list, int label, std::vector<std::string>& cut) {
    const int count = int(SendMessageW(GetDlgItem(dialog, list), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        selectItem(dialog, list, i);
        if (std::string why = overflowOf(dialog, label); !why.empty()) cut.push_back(why);
    }
}

TEST_F(ResizeRotateDialogs, EveryFilterDescriptionFitsItsText) {
    ResizeDlg dialog(host.get(), &parameters, nullptr);
    std::vector<std::string> cut;
    ModalDriver driver([&](HWND d) {
        collectCut(d, IDC_RESIZE_FILTER, IDC_RESIZE_DESCRIPTION, cut);
        click(d, IDCANCEL);
        ModalDriver::LeaveOpen();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(cut, std::vector<std::string>{});
}

TEST_F(ResizeRotateDialogs, ResizeStartsOnTheStoredFilterAndHandsOnHalfTheSizeInPercent) {
    ResizeDlg dialog(host.get(), &parameters, nullptr);
    ASSERT_EQ(dialog.GetFilters().size(), 7u);
    std::string filter, blur, current, percentWidth, percentHeight, lockedHeight;
    ModalDriver driver([&](HWND d) {
        filter = listItem(d, IDC_RESIZE_FILTER, selection(d, IDC_RESIZE_FILTER));
        blur = itemText(d, IDC_RESIZE_BLUR_VALUE);
        current = itemText(d, IDC_RESIZE_CURRENT_SIZE_TEXT);
        selectItem(d, IDC_RESIZE_UNIT, UnitPercent);
        percentWidth = itemText(d, IDC_RESIZE_WIDTH);
        percentHeight = itemText(d, IDC_RESIZE_HEIGHT);
        typeInto(d, IDC_RESIZE_WIDTH, "50");
        lockedHeight = itemText(d, IDC_RESIZE_HEIGHT);
        click(d, IDOK);
        ModalDriver::LeaveOpen();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(filter, "Lanczos") << "the stored name is matched whatever its case";
    EXPECT_EQ(blur, "0.80");
    EXPECT_EQ(current, "4000 x 3000");
    EXPECT_EQ(percentWidth, "100");
    EXPECT_EQ(percentHeight, "100");
    EXPECT_EQ(lockedHeight, "50");
    EXPECT_EQ(parameters.newWidth, 2000);
    EXPECT_EQ(parameters.newHeight, 1500);
    EXPECT_EQ(parameters.filter, "lanczos");
    EXPECT_DOUBLE_EQ(parameters.filterParameter, 0.8);
    EXPECT_TRUE(dialogBoxes.empty());
}

TEST_F(ResizeRotateDialogs, ResizeCorrectsSizesOutsideTheRangeAndStaysOpen) {
    ResizeDlg dialog(host.get(), &parameters, nullptr);
    std::vector<std::string> fields;
    int unitAfterPercent = -1, lastUnitAfterPercent = -1;
    ModalDriver driver([&](HWND d) {
        // A point typed into a size in pixels stays, marked, and OK takes
        // nothing (no box either).
        typeInto(d, IDC_RESIZE_WIDTH, "1.5");
        click(d, IDOK);
        const auto* width = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(GetDlgItem(d, IDC_RESIZE_WIDTH)));
        fields.push_back(itemText(d, IDC_RESIZE_WIDTH) + (width && !width->UsesDefaultColors() ? " marked" : ""));
        typeInto(d, IDC_RESIZE_WIDTH, "0");
        click(d, IDOK);
        fields.push_back(itemText(d, IDC_RESIZE_WIDTH) + " " + itemText(d, IDC_RESIZE_HEIGHT));
        // Without the lock only the height is corrected.
        CheckDlgButton(d, IDC_RESIZE_KEEP_ASPECT, BST_UNCHECKED);
        typeInto(d, IDC_RESIZE_WIDTH, "4000");
        typeInto(d, IDC_RESIZE_HEIGHT, "300000");
        click(d, IDOK);
        fields.push_back(itemText(d, IDC_RESIZE_WIDTH) + " " + itemText(d, IDC_RESIZE_HEIGHT));
        // Without the lock, in percent: the error goes back to pixels with
        // the other field converted too.
        selectItem(d, IDC_RESIZE_UNIT, UnitPercent);
        typeInto(d, IDC_RESIZE_WIDTH, "0");
        typeInto(d, IDC_RESIZE_HEIGHT, "50");
        click(d, IDOK);
        unitAfterPercent = selection(d, IDC_RESIZE_UNIT);
        lastUnitAfterPercent = dialog.GetLastUnit();
        fields.push_back(itemText(d, IDC_RESIZE_WIDTH) + " " + itemText(d, IDC_RESIZE_HEIGHT));
        // A percentage past the 32-bit range of pixels is too large, not
        // negative.
        selectItem(d, IDC_RESIZE_UNIT, UnitPercent);
        typeInto(d, IDC_RESIZE_WIDTH, "99999999999");
        click(d, IDOK);
        fields.push_back(itemText(d, IDC_RESIZE_WIDTH));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(dialogBoxes.size(), 4u);
    EXPECT_NE(dialogBoxes[0].find("The value for Width lies outside"), std::string::npos) << dialogBoxes[0];
    EXPECT_NE(dialogBoxes[1].find("The value for Height lies outside"), std::string::npos) << dialogBoxes[1];
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], "1.5 marked");
    EXPECT_EQ(fields[1], "1 1") << "with the lock, max(1 / (4/3), 1)";
    EXPECT_EQ(fields[2], "4000 200000");
    EXPECT_EQ(fields[3], "1 1500") << "the height is pixels now";
    EXPECT_EQ(unitAfterPercent, UnitPixel);
    EXPECT_EQ(lastUnitAfterPercent, UnitPixel);
    EXPECT_EQ(fields[4], "200000");
    // No size handed on after Cancel.
    EXPECT_EQ(parameters.newWidth, 4000);
    EXPECT_EQ(parameters.newHeight, 3000);
}

// Turning the unit converts a size box that reads as a number; one that is
// marked stays as typed, marked, and so it does when the resolution
// rescales the sizes; a number the lock writes into it is no longer marked.
// OK takes the numbers the boxes show.
TEST_F(ResizeRotateDialogs, ResizeTurnsOnlyTheSizesThatReadAndAppliesWhatTheyShow) {
    parameters.resolution = 254;
    ResizeDlg dialog(host.get(), &parameters, nullptr);
    std::vector<std::string> fields;
    const auto look = [&](HWND d) { fields.push_back(sizeBoxes(d)); };
    ModalDriver driver([&](HWND d) {
        CheckDlgButton(d, IDC_RESIZE_KEEP_ASPECT, BST_UNCHECKED);
        typeInto(d, IDC_RESIZE_WIDTH, "1e3");
        typeInto(d, IDC_RESIZE_HEIGHT, "1500");
        typeInto(d, IDC_RESIZE_DPI, "508");
        look(d);
        selectItem(d, IDC_RESIZE_UNIT, UnitCm);
        look(d);
        click(d, IDOK);
        look(d);
        // With the lock, the height writes a number into the marked width.
        CheckDlgButton(d, IDC_RESIZE_KEEP_ASPECT, BST_CHECKED);
        typeInto(d, IDC_RESIZE_HEIGHT, "15");
        look(d);
        typeInto(d, IDC_RESIZE_WIDTH, "2.5");
        look(d);
        click(d, IDOK);
        ModalDriver::LeaveOpen();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(fields, (std::vector<std::string>{"1e3 marked | 3000", "1e3 marked | 15", "1e3 marked | 15", "20 | 15",
                                                "2.5 | 1.875"}));
    EXPECT_TRUE(dialogBoxes.empty());
    // 2.5 cm and 1.875 cm at 508 dpi (200 pixels to the centimetre).
    EXPECT_EQ(parameters.newWidth, 500);
    EXPECT_EQ(parameters.newHeight, 375);
}

// A size box that is no number changes nothing derived from it: with the
// lock, "1e999" and "2e1" typed over the width leave the height at what the
// width gave before they were typed, never at what their first digit gives
// ("1" made it 0, "2" 1), and so does "2,5" where the separator is '.'. A
// size rescaled past the int range stays past the valid sizes, never
// negative.
TEST_F(ResizeRotateDialogs, AMarkedSizeMovesNothingAndSizesStayWithinTheIntRange) {
    ResizeDlg dialog(host.get(), &parameters, nullptr);
    std::vector<std::string> fields;
    const auto look = [&](HWND d) { fields.push_back(sizeBoxes(d)); };
    ModalDriver driver([&](HWND d) {
        typeInto(d, IDC_RESIZE_WIDTH, "1e999");
        look(d);
        typeInto(d, IDC_RESIZE_WIDTH, "2e1");
        look(d);
        selectItem(d, IDC_RESIZE_UNIT, UnitCm);
        typeInto(d, IDC_RESIZE_WIDTH, "20");
        typeInto(d, IDC_RESIZE_WIDTH, "2,5");
        look(d);
        selectItem(d, IDC_RESIZE_UNIT, UnitPixel);
        typeInto(d, IDC_RESIZE_WIDTH, "4000");
        typeInto(d, IDC_RESIZE_DPI, "300000000");
        look(d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(fields, (std::vector<std::string>{"1e999 marked | 3000", "2e1 marked | 3000", "2,5 marked | 15",
                                                "2147483647 | 2147483647"}));
}

TEST_F(ResizeRotateDialogs, ResizeKeepsEachFiltersBlurAndRescalesByTheResolution) {
    ResizeDlg dialog(host.get(), &parameters, nullptr);
    std::vector<std::string> labels;
    std::string rescaled, afterEmpty;
    bool emptyMarked = false;
    RECT warning{};
    COLORREF signWithLanczos = 0, signWithBell = 0;
    int titleInk = 0;
    ModalDriver driver([&](HWND d) {
        moveSlider(d, 0);
        labels.push_back(itemText(d, IDC_RESIZE_BLUR_VALUE));
        selectItem(d, IDC_RESIZE_FILTER, 0);  // Bell
        labels.push_back(itemText(d, IDC_RESIZE_BLUR_VALUE));
        moveSlider(d, 300);
        selectItem(d, IDC_RESIZE_FILTER, 6);  // back to Lanczos
        labels.push_back(itemText(d, IDC_RESIZE_BLUR_VALUE));
        // The warning sign stands beside the painted Lanczos title; Bell
        // has none.
        warning = dialog.GetWarningIconRect();
        const POINT centre{(warning.left + warning.right) / 2, (warning.top + warning.bottom) / 2};
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        HDC dc = GetDC(d);
        signWithLanczos = GetPixel(dc, centre.x, centre.y);
        ReleaseDC(d, dc);
        selectItem(d, IDC_RESIZE_FILTER, 0);
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        dc = GetDC(d);
        signWithBell = GetPixel(dc, centre.x, centre.y);
        // The Bell title itself, painted where the sign would begin less 4.
        const RECT bellSign = dialog.GetWarningIconRect();
        for (int x = bellSign.left - 34; x < bellSign.left - 4; ++x)
            for (int y = bellSign.top + 3; y < bellSign.top + 13; ++y) titleInk += GetPixel(dc, x, y) != kDialogPanelColour;
        ReleaseDC(d, dc);
        selectItem(d, IDC_RESIZE_FILTER, 6);
        // 150 typed over 300 halves the size, whatever the steps between.
        typeInto(d, IDC_RESIZE_DPI, "150");
        rescaled = itemText(d, IDC_RESIZE_WIDTH) + " " + itemText(d, IDC_RESIZE_HEIGHT);
        typeInto(d, IDC_RESIZE_DPI, "");
        afterEmpty = itemText(d, IDC_RESIZE_WIDTH) + " " + itemText(d, IDC_RESIZE_HEIGHT);
        const auto* dpi = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(GetDlgItem(d, IDC_RESIZE_DPI)));
        emptyMarked = dpi && !dpi->UsesDefaultColors();
        click(d, IDOK);
        ModalDriver::LeaveOpen();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(labels, (std::vector<std::string>{"0.20", "0.60", "0.20"}));
    EXPECT_FALSE(IsRectEmpty(&warning));
    EXPECT_NE(signWithLanczos, signWithBell);
    EXPECT_EQ(signWithBell, kDialogPanelColour);
    EXPECT_GT(titleInk, 0) << "the title is painted over the panel picture";
    EXPECT_EQ(rescaled, "2000 1500");
    EXPECT_EQ(afterEmpty, "2000 1500") << "an empty resolution rescales nothing";
    EXPECT_TRUE(emptyMarked) << "an empty resolution is no number";
    EXPECT_DOUBLE_EQ(parameters.resolution, 150.0) << "the empty field is not stored";
    EXPECT_EQ(parameters.newWidth, 2000);
    EXPECT_DOUBLE_EQ(parameters.filterParameter, 0.2);
}

// The rotate dialog is an SDK client: the editor's own SDK copy is bound
// to the program's tables.
class RotateDialog : public ResizeRotateDialogs {
protected:
    void SetUp() override {
        ResizeRotateDialogs::SetUp();
        ASSERT_TRUE(linkPlugInWindowServices());
        helioscribe::plugin::registerNamingServices();
        hssdk::namingServices = helioscribe::plugin::namingServicesTable();
        hssdk::bindServices();
        CommonDialogCalls calls;
        calls.chooseColor = [](CHOOSECOLORW* choose) WINAPI -> BOOL {
            choose->rgbResult = RGB(10, 20, 30);
            return TRUE;
        };
        previousCalls = setCommonDialogCalls(calls);
    }
    void TearDown() override {
        setCommonDialogCalls(previousCalls);
        ResizeRotateDialogs::TearDown();
    }
    CommonDialogCalls previousCalls;
};

TEST_F(RotateDialog, FreshDefaultsThenTheChoicesHandedOn) {
    RotateParameters rotate;
    std::string angle, firstFilter, overflowTitle;
    int filterSelected = -1, overflowSelected = -1, filterCount = 0;
    bool swatchAtFirst = true, chooseAtFirst = true, swatchForColour = false, chooseForColour = false;
    ModalDriver driver([&](HWND d) {
        angle = itemText(d, IDC_ROTATE_ANGLE);
        filterCount = int(SendDlgItemMessageW(d, IDC_ROTATE_FILTER, CB_GETCOUNT, 0, 0));
        firstFilter = listItem(d, IDC_ROTATE_FILTER, 0);
        filterSelected = selection(d, IDC_ROTATE_FILTER);
        overflowSelected = selection(d, IDC_ROTATE_OVERFLOW);
        swatchAtFirst = IsWindowVisible(GetDlgItem(d, IDC_ROTATE_SWATCH));
        chooseAtFirst = IsWindowEnabled(GetDlgItem(d, IDC_ROTATE_CHOOSE_COLOR));
        selectItem(d, IDC_ROTATE_OVERFLOW, 1);
        swatchForColour = IsWindowVisible(GetDlgItem(d, IDC_ROTATE_SWATCH));
        chooseForColour = IsWindowEnabled(GetDlgItem(d, IDC_ROTATE_CHOOSE_COLOR));
        overflowTitle = itemText(d, IDC_ROTATE_OVERFLOW_TITLE);
        click(d, IDC_ROTATE_CHOOSE_COLOR);
        selectItem(d, IDC_ROTATE_FILTER, 0);
        typeInto(d, IDC_ROTATE_ANGLE, "-450");
        click(d, IDOK);
        ModalDriver::LeaveOpen();
    });
    hssdk::Window parent(static_cast<tyx::Window*>(host.get()));
    auto* dialog = new RotateDlg(&parent, &rotate);
    EXPECT_EQ(dialog->doModal(), IDOK);
    EXPECT_EQ(angle, "45");
    EXPECT_EQ(filterCount, 8);
    EXPECT_EQ(firstFilter, "-- none --");
    EXPECT_EQ(filterSelected, 7) << "lanczos";
    EXPECT_EQ(overflowSelected, 0) << "autocrop";
    EXPECT_FALSE(swatchAtFirst);
    EXPECT_FALSE(chooseAtFirst);
    EXPECT_TRUE(swatchForColour);
    EXPECT_TRUE(chooseForColour);
    EXPECT_EQ(overflowTitle, "Background color");
    EXPECT_DOUBLE_EQ(rotate.angle, 270.0);
    EXPECT_EQ(rotate.filter, "none");
    EXPECT_EQ(rotate.overflowMethod, 1);
    EXPECT_EQ(rotate.backgroundColour, uint32_t(RGB(10, 20, 30)));
    EXPECT_EQ(rotate.keepSize, 0);
}

// Where each dialog opens its focus and the way Tab goes from there: top to
// bottom, left to right, round to the start; Shift+Tab goes back.
struct TabWalk {
    int first;
    std::vector<int> order;  // from first, by Tab
};

TabWalk walkTabs(HWND dialog) {
    TabWalk walk;
    HWND focus = GetFocus();
    walk.first = focus && IsChild(dialog, focus) ? GetDlgCtrlID(focus) : 0;
    HWND start = GetDlgItem(dialog, walk.first);
    for (HWND at = start; at && walk.order.size() < 30;) {
        walk.order.push_back(GetDlgCtrlID(at));
        at = GetNextDlgTabItem(dialog, at, FALSE);
        if (at == start) break;
    }
    if (start && GetNextDlgTabItem(dialog, GetNextDlgTabItem(dialog, start, FALSE), TRUE) != start)
        walk.order.push_back(-1);  // Shift+Tab does not come back
    return walk;
}

TEST_F(RotateDialog, BothDialogsOpenOnTheirFirstFieldAndTabFollowsTheLayout) {
    TabWalk resize, rotate;
    {
        ResizeDlg dialog(host.get(), &parameters, nullptr);
        ModalDriver driver([&](HWND d) { resize = walkTabs(d); });
        dialog.DoModal();
    }
    {
        RotateParameters parametersOfRotate;
        ModalDriver driver([&](HWND d) { rotate = walkTabs(d); });
        hssdk::Window parent(static_cast<tyx::Window*>(host.get()));
        (new RotateDlg(&parent, &parametersOfRotate))->doModal();
    }
    EXPECT_EQ(resize.first, IDC_RESIZE_WIDTH);
    EXPECT_EQ(resize.order, (std::vector<int>{IDC_RESIZE_WIDTH, IDC_RESIZE_UNIT, IDC_RESIZE_HEIGHT, IDC_RESIZE_DPI,
                                              IDC_RESIZE_KEEP_ASPECT, IDC_RESIZE_FILTER, IDC_RESIZE_BLUR, IDOK,
                                              IDCANCEL}));
    // "Choose color ..." is off until the overflow asks for a colour.
    EXPECT_EQ(rotate.first, IDC_ROTATE_ANGLE);
    EXPECT_EQ(rotate.order, (std::vector<int>{IDC_ROTATE_ANGLE, IDC_ROTATE_KEEP_SIZE, IDC_ROTATE_OVERFLOW,
                                              IDC_ROTATE_FILTER, IDOK, IDCANCEL}));
}

TEST_F(RotateDialog, EveryDescriptionFitsItsText) {
    RotateParameters rotate;
    std::vector<std::string> cut;
    ModalDriver driver([&](HWND d) {
        collectCut(d, IDC_ROTATE_OVERFLOW, IDC_ROTATE_OVERFLOW_DESCRIPTION, cut);
        collectCut(d, IDC_ROTATE_FILTER, IDC_ROTATE_DESCRIPTION, cut);
        click(d, IDCANCEL);
        ModalDriver::LeaveOpen();
    });
    hssdk::Window parent(static_cast<tyx::Window*>(host.get()));
    auto* dialog = new RotateDlg(&parent, &rotate);
    EXPECT_EQ(dialog->doModal(), IDCANCEL);
    EXPECT_EQ(cut, std::vector<std::string>{});
}

TEST_F(RotateDialog, AStoredMethodOutsideTheListCrops) {
    RotateParameters rotate;
    rotate.overflowMethod = 7;
    rotate.filter = "bell";
    int overflowSelected = -1;
    std::string description;
    ModalDriver driver([&](HWND d) {
        overflowSelected = selection(d, IDC_ROTATE_OVERFLOW);
        description = itemText(d, IDC_ROTATE_OVERFLOW_DESCRIPTION);
        click(d, IDOK);
        ModalDriver::LeaveOpen();
    });
    hssdk::Window parent(static_cast<tyx::Window*>(host.get()));
    auto* dialog = new RotateDlg(&parent, &rotate);
    EXPECT_EQ(dialog->doModal(), IDOK);
    EXPECT_EQ(overflowSelected, 0);
    EXPECT_EQ(description.rfind("Quite useful for small angles.", 0), 0u) << description;
    EXPECT_EQ(rotate.overflowMethod, 0);
    EXPECT_EQ(rotate.filter, "bell");
}

} // namespace
