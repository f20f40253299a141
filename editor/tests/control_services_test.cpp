// The button, combo box, edit, slider, scroll bar and tab tables over real
// controls on a shown window, called through the handles plug-ins hold,
// and the class bits of the SDK style word.

#include "ControlsFixture.h"

#include "services/ControlProxies.h"
#include "services/ControlStyles.h"
#include "services/ControlTables.h"
#include "services/ServiceEntry.h"
#include "services/SliderControl.h"

#include "helioscribe/system/NamingService.h"
#include "tyx/Button.h"
#include "tyx/ControlRegistry.h"
#include "tyx/ComboBox.h"
#include "tyx/Edit.h"
#include "tyx/TabControl.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <string>

using namespace helioscribe::services;
using tyx::testing::ControlsTest;

namespace {

// What a plug-in holds for a framework control.
void* handleOf(tyx::Window* window) { return window; }

// Counts the TBM_SETPOS a track bar gets.
class PositionCount : public tyx::MessageListener {
public:
    explicit PositionCount(int& count) : count_(count) {}
    void OnMessage(UINT message, WPARAM, LPARAM) override { count_ += message == TBM_SETPOS; }

private:
    int& count_;
};

} // namespace

TEST(ControlTables, EveryTableIsRegisteredUnderItsName) {
    auto* names = helioscribe::system::NamingService::instance();
    EXPECT_EQ(names->lookup("hssdk::Button"), &buttonServicesTable());
    EXPECT_EQ(names->lookup("hssdk::ComboBox"), &comboBoxServicesTable());
    EXPECT_EQ(names->lookup("hssdk::Edit"), &editServicesTable());
    EXPECT_EQ(names->lookup("hssdk::Slider"), &sliderServicesTable());
    EXPECT_EQ(names->lookup("hssdk::ScrollBar"), &scrollBarServicesTable());
    EXPECT_EQ(names->lookup("hssdk::TabControl"), &tabControlServicesTable());
    EXPECT_EQ(names->lookup("hssdk::GridCell"), &gridCellServicesTable());
    EXPECT_EQ(names->lookup("hssdk::GridControl"), &gridControlServicesTable());
    // The reserved scroll-bar slot is empty.
    EXPECT_EQ(scrollBarServicesTable().reserved, nullptr);
}

TEST(ControlStyles, ClassBitsBothWays) {
    // Buttons, bit by bit: the centre is left and right, an automatic
    // check box and a three-state box read their type bits.
    EXPECT_EQ(buttonSdkBits(BS_CENTER), 0x1u | 0x4u);
    EXPECT_EQ(buttonSdkBits(BS_AUTOCHECKBOX), 0x40u | 0x100u);
    EXPECT_EQ(buttonSdkBits(BS_3STATE), 0x20u | 0x100u);
    EXPECT_EQ(buttonStyleBits(0x40 | 0x100), DWORD(BS_AUTOCHECKBOX));
    EXPECT_EQ(buttonStyleBits(0x2 | 0x10), DWORD(BS_TOP | BS_BOTTOM));
    // Combo boxes: both drop-down kinds read back alike.
    EXPECT_EQ(comboBoxStyleBits(0x1), DWORD(CBS_DROPDOWN));
    EXPECT_EQ(comboBoxSdkBits(CBS_DROPDOWN), 0x1u | 0x2u);
    EXPECT_EQ(comboBoxSdkBits(CBS_DROPDOWNLIST), 0x1u | 0x2u);
    EXPECT_EQ(comboBoxSdkBits(CBS_SIMPLE), 0x2u);
    EXPECT_EQ(comboBoxSdkBits(CBS_SORT | CBS_AUTOHSCROLL), 0x10u | 0x4u);
    // Edits: 0x200 is the absence of vertical auto-scrolling.
    EXPECT_EQ(editStyleBits(0x200) & ES_AUTOVSCROLL, 0u);
    EXPECT_EQ(editStyleBits(0) & ES_AUTOVSCROLL, DWORD(ES_AUTOVSCROLL));
    EXPECT_EQ(editSdkBits(ES_MULTILINE), 0x4u | 0x200u);
    EXPECT_EQ(editSdkBits(ES_AUTOVSCROLL | ES_READONLY | ES_WANTRETURN), 0x10u | 0x400u);
    EXPECT_EQ(editStyleBits(0x1 | 0x2 | 0x20 | 0x40 | 0x100 | 0x200),
              DWORD(ES_RIGHT | ES_CENTER | ES_PASSWORD | ES_NOHIDESEL | ES_AUTOHSCROLL));
    // Sliders: ticks unless asked for none, top for either side bit, the
    // vertical-scroll bit vertical, always a fixed-length thumb.
    EXPECT_EQ(sliderStyleBits(0), DWORD(TBS_FIXEDLENGTH | TBS_NOTICKS));
    EXPECT_EQ(sliderStyleBits(0x1 | 0x2 | 0x10 | 0x100 | 0x200 | 0x20000000),
              DWORD(TBS_FIXEDLENGTH | TBS_AUTOTICKS | TBS_TOP | TBS_BOTH | TBS_ENABLESELRANGE | TBS_VERT));
    EXPECT_EQ(sliderSdkBits(TBS_NOTICKS), 0u);
    EXPECT_EQ(sliderSdkBits(TBS_TOP | TBS_VERT), 0x2u | 0x4u | 0x10u | 0x20000000u);
}

TEST_F(ControlsTest, ButtonChecksAreSetAsCheckedOrNot) {
    tyx::Button box(host.get(), "three", BS_AUTO3STATE, 0, 0, 0, 80, 20, 11);
    ASSERT_TRUE(box.Create());
    const hssdk::ButtonServices& table = buttonServicesTable();
    // Any non-zero flag checks: 2 is checked, not indeterminate.
    table.setChecked(handleOf(&box), 2);
    EXPECT_EQ(table.isChecked(handleOf(&box)), 1);
    table.setChecked(handleOf(&box), 0);
    EXPECT_EQ(table.isChecked(handleOf(&box)), 0);
    SendMessageW(box.GetHandle(), BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(table.isChecked(handleOf(&box)), 2);
    // A null handle fails with a text instead of crashing.
    EXPECT_EQ(table.isChecked(nullptr), 0);
    EXPECT_STRNE(serviceFailureText(), "");
}

TEST_F(ControlsTest, ComboBoxItemsCrossAsUtf8) {
    tyx::ComboBox combo(host.get(), "", CBS_DROPDOWNLIST, 0, 0, 0, 120, 100, 12);
    ASSERT_TRUE(combo.Create());
    const hssdk::ComboBoxServices& table = comboBoxServicesTable();
    void* h = handleOf(&combo);
    EXPECT_EQ(table.addString(h, "alpha"), 0);
    EXPECT_EQ(table.addString(h, "caf\xC3\xA9"), 1);
    EXPECT_EQ(table.addString(h, nullptr), 2);
    EXPECT_EQ(table.insertString(h, 0, "Beta"), 0);
    EXPECT_EQ(table.getCount(h), 4);

    // Four characters in five bytes: the length in bytes, the copy with
    // its terminator into six, the answer in characters.
    EXPECT_EQ(table.getItemTextLength(h, 2), 5);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(table.getItemText(h, 2, buffer, 6), 4);
    EXPECT_EQ(std::string(buffer, 6), std::string("caf\xC3\xA9\0", 6));
    EXPECT_EQ(buffer[6], 'x');
    // Size 1 copies nothing, even for the empty item, and still answers.
    for (int index : {2, 3}) {
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(table.getItemText(h, index, buffer, 1), index == 2 ? 4 : 0);
        EXPECT_EQ(buffer[0], 'x');
    }
    EXPECT_EQ(table.getItemText(h, 9, buffer, 6), -1);
    EXPECT_EQ(table.getItemTextLength(h, 9), 0);

    // Exact, case-insensitive search after the start, wrapping.
    struct Search {
        int start;
        const char* text;
        int found;
    } searches[] = {{-1, "BETA", 0}, {0, "beta", 0}, {1, "Beta", 0}, {-1, "CAF\xC3\x89", 2},
                    {2, "alpha", 1}, {-1, "alp", -1}};
    for (const Search& s : searches)
        EXPECT_EQ(table.findStringExact(h, s.start, s.text), s.found) << s.start << " " << s.text;

    EXPECT_EQ(table.setSelection(h, 1), 1);
    EXPECT_EQ(table.getSelection(h), 1);
    EXPECT_EQ(table.deleteString(h, 0), 3);
    table.clear(h);
    EXPECT_EQ(table.getCount(h), 0);
    EXPECT_EQ(table.getSelection(h), -1);
}

TEST_F(ControlsTest, ComboBoxEntriesRefuseAnotherKindOfWindow) {
    tyx::Button button(host.get(), "b", BS_PUSHBUTTON, 0, 0, 0, 40, 20, 13);
    ASSERT_TRUE(button.Create());
    EXPECT_EQ(comboBoxServicesTable().addString(handleOf(&button), "x"), -1);
    EXPECT_NE(std::string(serviceFailureText()).find("combo box"), std::string::npos);
}

TEST_F(ControlsTest, EditSelectionsLinesAndReplacements) {
    tyx::Edit single(host.get(), "", ES_AUTOHSCROLL, 0, 0, 0, 120, 20, 14);
    tyx::Edit multi(host.get(), "", ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 30, 120, 60, 15);
    ASSERT_TRUE(single.Create());
    ASSERT_TRUE(multi.Create());
    const hssdk::EditServices& table = editServicesTable();
    void* s = handleOf(&single);
    void* m = handleOf(&multi);
    int32_t start = -7;
    int32_t end = -7;

    // Replacement text is UTF-8, as every text of the tables.
    table.replaceSelection(s, "\xC3\xA9t\xC3\xA9", 1);
    EXPECT_EQ(GetWindowTextLengthW(single.GetHandle()), 3);
    EXPECT_EQ(table.getLineLength(s, 0), 5);
    EXPECT_TRUE(table.canUndo(s));

    // (0, -1) selects everything, (-1, 0) keeps the caret and selects nothing.
    table.setSelection(s, 0, -1);
    table.getSelection(s, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    table.setSelection(s, -1, 0);
    table.getSelection(s, &start, &end);
    EXPECT_EQ(start, end);


    // Lines: line 1 of a multi-line edit wherever the caret is; size 1
    // writes nothing; a single-line edit gives its whole text.
    SetWindowTextW(multi.GetHandle(), L"first\r\nabc\r\nthird");
    table.setSelection(m, 0, 0);
    EXPECT_EQ(table.getLineCount(m), 3);
    EXPECT_EQ(table.getLineLength(m, 1), 3);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    table.getLine(m, buffer, 4, 1);
    EXPECT_STREQ(buffer, "abc");
    std::memset(buffer, 'x', sizeof buffer);
    table.getLine(m, buffer, 1, 1);
    table.getLine(m, buffer, 4, -1);
    EXPECT_EQ(buffer[0], 'x');
    table.getLine(m, buffer, 8, 7);
    EXPECT_STREQ(buffer, "");
    SetWindowTextW(single.GetHandle(), L"whole");
    table.getLine(s, buffer, 3, 5);
    EXPECT_EQ(std::string(buffer, 3), "who");

    // Flags and undo pass through.
    table.setModified(s, 1);
    EXPECT_EQ(table.isModified(s), 1);
    table.setReadOnly(s, 1);
    EXPECT_TRUE(GetWindowLongW(single.GetHandle(), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(table.getFirstVisibleLine(m), 0);
}

// An edit whose selection reaches beyond character 65535 answers EM_GETSEL
// with -1 (Wine's edit cuts the positions to 16 bits instead, so a window
// that answers as the system's edit stands in for it).
static LRESULT CALLBACK farSelection(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == EM_GETSEL ? -1 : DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(ControlsTest, ASelectionBeyondSixteenBitsReadsAs65535) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = farSelection;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FarSelectionEdit";
    RegisterClassW(&windowClass);
    HWND raw = RawChild(L"FarSelectionEdit", 0, 21);
    ASSERT_NE(raw, nullptr);
    auto* edit = new tyx::Window(raw, nullptr);
    int32_t start = 0;
    int32_t end = 0;
    editServicesTable().getSelection(handleOf(edit), &start, &end);
    EXPECT_EQ(start, 65535);
    EXPECT_EQ(end, 65535);
}

TEST_F(ControlsTest, SliderMapsThreeHundredPositionsOntoItsRange) {
    SliderControl slider(host.get(), "", TBS_NOTICKS, 0, 0, 0, 200, 30, 16);
    ASSERT_TRUE(slider.Create());
    int moves = 0;
    slider.SetListener(new PositionCount(moves));
    const hssdk::SliderServices& table = sliderServicesTable();
    void* h = handleOf(&slider);

    // The initial state: min = max, every value at 0, reading min.
    table.setValue(h, 5);
    EXPECT_EQ(table.getPosition(h), 0);
    EXPECT_EQ(table.getValue(h), 0.0);

    struct Case {
        double min, max, value;
        intptr_t position;
        double read;
    } cases[] = {
        {0, 1, 0.5, 150, 0.5},
        {0, 1, 0.999, 299, 299.0 / 300},  // truncated, not rounded to 300
        {10, 20, 25, 300, 20},            // clamped to the top
        {10, 20, -3, 0, 10},              // and to the bottom
        {-1, 1, 0.5, 225, 0.5},
    };
    for (const Case& c : cases) {
        table.setRange(h, c.min, c.max);
        EXPECT_EQ(table.getPosition(h), 0);
        EXPECT_EQ(table.getMin(h), c.min);
        EXPECT_EQ(table.getMax(h), c.max);
        table.setValue(h, c.value);
        EXPECT_EQ(table.getPosition(h), c.position) << c.value;
        EXPECT_DOUBLE_EQ(table.getValue(h), c.read) << c.value;
    }

    // The value the thumb shows already sends nothing.
    table.setRange(h, 0, 1);
    table.setValue(h, 0.5);
    int before = moves;
    table.setValue(h, 0.5);
    table.setValue(h, std::nan(""));
    EXPECT_EQ(moves, before);

    // The default is stored as given and clamped only when it is used.
    table.setDefaultValue(h, 5);
    EXPECT_EQ(table.getDefaultValue(h), 5.0);
    EXPECT_EQ(table.getPosition(h), 150);
    table.resetValue(h);
    EXPECT_EQ(table.getPosition(h), 300);

    table.setPageSize(h, 30);
    EXPECT_EQ(table.getPageSize(h), 30);
}

TEST_F(ControlsTest, AWrappedTrackBarHasThreeHundredPositionsAndAFixedThumb) {
    HWND raw = RawChild(TRACKBAR_CLASSW, 0, 17, RECT{0, 40, 200, 80});
    ASSERT_NE(raw, nullptr);
    // A thumb length asked of a track bar without TBS_FIXEDLENGTH is
    // ignored; the wrap adds the style first.
    SendMessageW(raw, TBM_SETTHUMBLENGTH, SliderControl::kThumbLength, 0);
    EXPECT_NE(SendMessageW(raw, TBM_GETTHUMBLENGTH, 0, 0), SliderControl::kThumbLength);
    SendMessageW(raw, TBM_SETPOS, TRUE, 40);
    auto* slider = new SliderControl(raw, nullptr);
    EXPECT_EQ(SendMessageW(raw, TBM_GETRANGEMAX, 0, 0), 300);
    EXPECT_EQ(SendMessageW(raw, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(raw, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendMessageW(raw, TBM_GETTHUMBLENGTH, 0, 0), SliderControl::kThumbLength);
    EXPECT_TRUE(GetWindowLongPtrW(raw, GWL_STYLE) & TBS_FIXEDLENGTH);
    EXPECT_EQ(slider->GetPositionCount(), 300u);
}

TEST_F(ControlsTest, ScrollBarTableWorksOnTheScrollablePointer) {
    SliderControl slider(host.get(), "", 0, 0, 0, 0, 200, 30, 18);
    ASSERT_TRUE(slider.Create());
    Scrollable* bar = &slider;
    const hssdk::ScrollBarServices& table = scrollBarServicesTable();
    table.setRange(bar, 0, 3);
    table.setValue(bar, 1.5);
    EXPECT_EQ(table.getPosition(bar), 150);
    EXPECT_DOUBLE_EQ(table.getValue(bar), 1.5);
    EXPECT_EQ(table.getMax(bar), 3.0);
    EXPECT_EQ(table.getId(bar), 18);
    EXPECT_EQ(table.testFlag(bar, 1), 0);
    EXPECT_EQ(table.getWindow(bar), static_cast<tyx::Window*>(&slider));
    table.hide(bar);
    EXPECT_FALSE(IsWindowVisible(slider.GetHandle()));
    table.show(bar);
    EXPECT_TRUE(IsWindowVisible(slider.GetHandle()));
    table.disable(bar);
    EXPECT_FALSE(IsWindowEnabled(slider.GetHandle()));
    table.enable(bar);
    EXPECT_TRUE(IsWindowEnabled(slider.GetHandle()));
    // A slider entry on a window that is no slider fails with a text.
    tyx::Button button(host.get(), "b", BS_PUSHBUTTON, 0, 0, 40, 40, 20, 19);
    ASSERT_TRUE(button.Create());
    EXPECT_EQ(sliderServicesTable().getPosition(handleOf(&button)), 0);
    EXPECT_NE(std::string(serviceFailureText()).find("slider"), std::string::npos);
}

class TabServicesTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        tabs = new tyx::TabControl(host.get(), 20, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
        ASSERT_TRUE(tabs->Create());
        MoveWindow(tabs->GetHandle(), 10, 10, 300, 200, TRUE);
        h = tabs;
        EXPECT_EQ(table.insertItem(h, 0, "Exposure"), 0);
        EXPECT_EQ(table.insertItem(h, 1, nullptr), 1);
        EXPECT_EQ(table.insertItem(h, 2, "D\xC3\xA9tail"), 2);
    }

    // A window at the screen place of the tab control's display area.
    tyx::Window* Page(const char* name) {
        RECT area = tabs->GetDisplayRect();
        MapWindowPoints(tabs->GetHandle(), host->GetHandle(), reinterpret_cast<POINT*>(&area), 2);
        auto* page = new tyx::Window(host.get(), name, WS_CHILD | WS_VISIBLE, 0, area.left + 4, area.top + 4, 60, 30);
        EXPECT_TRUE(page->Create());
        return page;
    }

    std::wstring Label(int index) {
        wchar_t text[32] = L"?";
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(tabs->GetHandle(), TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
        return text;
    }

    const hssdk::TabControlServices& table = tabControlServicesTable();
    tyx::TabControl* tabs = nullptr;  // the host's child
    void* h = nullptr;
};

TEST_F(TabServicesTest, LabelsAreUtf8AndNullIsEmpty) {
    EXPECT_EQ(table.getItemCount(h), 3);
    EXPECT_EQ(Label(1), L"");
    EXPECT_EQ(Label(2), L"D\u00E9tail");
    EXPECT_NE(table.setItemText(h, 1, "Colour"), 0);
    EXPECT_EQ(Label(1), L"Colour");
    EXPECT_EQ(table.getRowCount(h), 1);
    EXPECT_EQ(table.deleteItem(h, 1), 1);
    EXPECT_EQ(table.getItemCount(h), 2);
    EXPECT_EQ(table.ignorePage(h, 0, nullptr), 0);
}

TEST_F(TabServicesTest, PagesShowOnlyOnTheSelectedTab) {
    EXPECT_EQ(table.getCurSel(h), 0);
    tyx::Window* first = Page("first");
    tyx::Window* third = Page("third");
    tyx::Window* stray = Page("stray");
    // Past the tabs: nothing happens, 0.
    EXPECT_EQ(table.attachPage(h, 3, stray), 0);
    EXPECT_EQ(tabs->GetPage(3), nullptr);
    EXPECT_EQ(GetParent(stray->GetHandle()), host->GetHandle());

    RECT before = tyx::Window::GetWindowRect(first->GetHandle());
    EXPECT_EQ(table.attachPage(h, 0, first), 0);
    EXPECT_EQ(table.attachPage(h, 2, third), 0);
    // The page keeps its screen place; the selected tab's page shows at once.
    RECT after = tyx::Window::GetWindowRect(first->GetHandle());
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_TRUE(IsWindowVisible(first->GetHandle()));
    EXPECT_FALSE(IsWindowVisible(third->GetHandle()));

    // Selecting the selected tab again changes nothing.
    EXPECT_EQ(table.setCurSel(h, 0), 0);
    EXPECT_TRUE(IsWindowVisible(first->GetHandle()));
    EXPECT_FALSE(IsWindowVisible(third->GetHandle()));

    EXPECT_EQ(table.setCurSel(h, 2), 0);
    EXPECT_FALSE(IsWindowVisible(first->GetHandle()));
    EXPECT_TRUE(IsWindowVisible(third->GetHandle()));

    // A click on the first tab switches back.
    RECT tab{};
    SendMessageW(tabs->GetHandle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    SendMessageW(tabs->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
    SendMessageW(tabs->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
    EXPECT_EQ(table.getCurSel(h), 0);
    EXPECT_TRUE(IsWindowVisible(first->GetHandle()));
    EXPECT_FALSE(IsWindowVisible(third->GetHandle()));
}

// --- The proxies ----------------------------------------------------------------------------------

namespace {

// What a plug-in's callback saw: "code[:kind]" per event, and at a left
// click the tab selection or the grid's edit row, and the answer of a
// default request.
std::string proxyLog;
int (*probe)(void* handle) = nullptr;

intptr_t recordEvent(void* handle, uint64_t code, intptr_t parameter) {
    // Painting is left to the control.
    if (uint32_t(code) == hssdk::kEventPaint) return DefaultWindowProxy::FromHandle(handle)->RequestDefault();
    proxyLog += std::to_string(uint32_t(code));
    if (uint32_t(code) == hssdk::kEventMouse) {
        auto* mouse = reinterpret_cast<const hssdk::MouseEventRecord*>(parameter);
        proxyLog += ':';
        proxyLog += std::to_string(mouse->kind);
        if (mouse->kind == hssdk::kMouseLeftDown) {
            if (probe) proxyLog.append(" at ").append(std::to_string(probe(handle)));
            proxyLog.append(" default ").append(std::to_string(DefaultWindowProxy::FromHandle(handle)->RequestDefault()));
        }
    }
    if (uint32_t(code) == hssdk::kEventDestroy && probe) proxyLog.append(" at ").append(std::to_string(probe(handle)));
    proxyLog += " ";
    return 0;
}

constexpr uint32_t kShownChild = hssdk::kStyleChild | hssdk::kStyleVisible;

} // namespace

TEST_F(ControlsTest, NewProxiesTakeAndReportTheirClassBits) {
    auto* box = new ButtonProxy(host.get(), 30, "box", 0, 0, 80, 20, kShownChild | 0x40 | 0x100, nullptr, recordEvent);
    auto* combo = new ComboBoxProxy(host.get(), 31, "", 0, 30, 80, 80, kShownChild | 0x1, nullptr, recordEvent);
    auto* plain = new EditProxy(host.get(), 32, "", 0, 60, 80, 20, kShownChild, nullptr, recordEvent);
    auto* bare = new EditProxy(host.get(), 33, "", 0, 90, 80, 20, kShownChild | 0x200, nullptr, recordEvent);
    auto* slider = new SliderProxy(host.get(), 34, "", 0, 120, 200, 30, kShownChild | 0x1, nullptr, recordEvent);
    auto* frame = new ButtonProxy(host.get(), 36, "group", 0, 160, 80, 40, kShownChild | 0x20 | 0x40 | 0x100, nullptr,
                                  recordEvent);
    for (tyx::Window* window : std::initializer_list<tyx::Window*>{box, combo, plain, bare, slider, frame})
        ASSERT_TRUE(window->Create());
    auto style = [](tyx::Window* w) { return DWORD(GetWindowLongPtrW(w->GetHandle(), GWL_STYLE)); };
    // Every control a user changes is a tab stop; a group box is none.
    for (tyx::Window* window : std::initializer_list<tyx::Window*>{box, combo, plain, bare, slider})
        EXPECT_TRUE(style(window) & WS_TABSTOP) << GetDlgCtrlID(window->GetHandle());
    EXPECT_EQ(style(frame) & BS_TYPEMASK, DWORD(BS_GROUPBOX));
    EXPECT_FALSE(style(frame) & WS_TABSTOP);
    EXPECT_EQ(style(box) & BS_TYPEMASK, DWORD(BS_AUTOCHECKBOX));
    EXPECT_EQ(box->GetSdkStyle() & hssdk::kStyleClassBits, 0x40u | 0x100u);
    EXPECT_EQ(box->GetSdkStyle() & kShownChild, kShownChild);
    EXPECT_EQ(style(combo) & 0x3, DWORD(CBS_DROPDOWN));
    EXPECT_EQ(combo->GetSdkStyle() & hssdk::kStyleClassBits, 0x1u | 0x2u);
    EXPECT_TRUE(style(plain) & ES_AUTOVSCROLL);
    EXPECT_EQ(plain->GetSdkStyle() & 0x200u, 0u);
    EXPECT_FALSE(style(bare) & ES_AUTOVSCROLL);
    EXPECT_EQ(bare->GetSdkStyle() & 0x200u, 0x200u);
    EXPECT_TRUE(style(slider) & TBS_FIXEDLENGTH);
    EXPECT_EQ(slider->GetSdkStyle() & hssdk::kStyleClassBits, 0x1u);
    EXPECT_EQ(SendMessageW(slider->GetHandle(), TBM_GETRANGEMAX, 0, 0), 300);
    EXPECT_EQ(SendMessageW(slider->GetHandle(), TBM_GETTHUMBLENGTH, 0, 0), SliderControl::kThumbLength);
    // The slider table finds the proxy through its handle; the scroll
    // interface names the proxy, not the handle.
    void* handle = static_cast<tyx::Window*>(slider);
    sliderServicesTable().setRange(handle, 0, 1);
    sliderServicesTable().setValue(handle, 0.5);
    EXPECT_EQ(sliderServicesTable().getPosition(handle), 150);
    EXPECT_EQ(static_cast<Scrollable*>(slider)->GetWindow(), static_cast<DefaultWindowProxy*>(slider));
}

TEST_F(ControlsTest, AWrappedTrackBarBecomesASliderProxy) {
    HWND raw = RawChild(TRACKBAR_CLASSW, TBS_NOTICKS, 35, RECT{0, 40, 200, 80});
    tyx::AliasCreatorT<SliderProxy> aliases;
    tyx::Window* wrapped = aliases.Create(raw);
    auto* slider = tyx::DispatchCast::To<SliderProxy>(wrapped);
    ASSERT_NE(slider, nullptr);
    EXPECT_NE(tyx::DispatchCast::To<SliderControl>(wrapped), nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(raw, GWL_STYLE) & TBS_FIXEDLENGTH);
    EXPECT_EQ(SendMessageW(raw, TBM_GETRANGEMAX, 0, 0), 300);
    EXPECT_EQ(slider->GetSdkStyle() & 0x2u, 0u);
}

TEST_F(ControlsTest, ATabClickSwitchesBeforeThePlugInHearsIt) {
    HWND raw = RawChild(WC_TABCONTROLW, WS_CLIPSIBLINGS, 36, RECT{10, 10, 310, 210});
    auto* tabs = tyx::DispatchCast::To<TabControlProxy>(tyx::AliasCreatorT<TabControlProxy>().Create(raw));
    ASSERT_NE(tabs, nullptr);
    tabs->SetCallback(recordEvent);
    void* h = static_cast<tyx::Window*>(tabs);
    tabControlServicesTable().insertItem(h, 0, "One");
    tabControlServicesTable().insertItem(h, 1, "Two");
    RECT second{};
    SendMessageW(raw, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    probe = [](void* handle) { return tabControlServicesTable().getCurSel(handle); };
    proxyLog.clear();
    SendMessageW(raw, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((second.left + second.right) / 2, second.top + 4));
    probe = nullptr;
    // The framework switched first; the plug-in's default request does nothing.
    EXPECT_NE(proxyLog.find("11:0 at 1 default 1 "), std::string::npos) << proxyLog;
    EXPECT_EQ(tabControlServicesTable().getCurSel(h), 1);
}

TEST_F(ControlsTest, AGridClickEditsBeforeThePlugInHearsItAndItsEndComesBeforeItsRowsGo) {
    HWND raw = RawChild(WC_LISTVIEWW, LVS_REPORT | LVS_EDITLABELS, 37, RECT{10, 10, 310, 210});
    auto* grid = tyx::DispatchCast::To<GridControlProxy>(tyx::AliasCreatorT<GridControlProxy>().Create(raw));
    ASSERT_NE(grid, nullptr);
    grid->SetCallback(recordEvent);
    void* h = static_cast<tyx::Window*>(grid);
    const hssdk::GridControlServices& table = gridControlServicesTable();
    ASSERT_TRUE(table.addColumn(h, "Value", 80));
    ASSERT_TRUE(table.insertRow(h, 0, nullptr, 0));
    ASSERT_TRUE(table.setCellText(h, 0, 0, "12"));
    RECT cell = grid->GetCellRect(0, 0);
    probe = [](void* handle) { return int(gridControlServicesTable().getEditRow(handle)); };
    proxyLog.clear();
    // The list view waits for the button to come up before it returns: the
    // button's release is heard first, then the press, with the edit open.
    LPARAM at = MAKELPARAM(cell.left + 4, (cell.top + cell.bottom) / 2);
    PostMessageW(raw, WM_LBUTTONUP, 0, at);
    SendMessageW(raw, WM_LBUTTONDOWN, MK_LBUTTON, at);
    while (app().PumpMessages()) {
    }
    EXPECT_NE(proxyLog.find("11:0 at 0 default 1 "), std::string::npos) << proxyLog;
    // The plug-in hears of the end while the rows are there.
    probe = [](void* handle) { return int(gridControlServicesTable().getRowCount(handle)); };
    proxyLog.clear();
    DestroyWindow(raw);
    probe = nullptr;
    EXPECT_NE(proxyLog.find("5 at 1 "), std::string::npos) << proxyLog;
}
