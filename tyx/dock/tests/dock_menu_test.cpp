// The dockable menu bar as an object: its measures against the menu font,
// the sizes it gives for each docking place, menu edits and the menu it
// is given, the hot, pressed and flat frames as they are painted, the menu
// messages it passes to the frame, and a bar without a menu acting empty.

#include "DockMenuFixture.h"

#include "tyx/Menu.h"
#include "tyx/MenuPainter.h"

#include <gtest/gtest.h>

using namespace tyx;
using namespace tyx::testing;

namespace {

// Measured in the system's menu font on the screen: the width DrawText
// gives a text, or the extent of a text when extent is set.
int menuFontWidth(const wchar_t* text, bool extent = false) {
    HFONT font = MenuPainter::CreateMenuFont();
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT rect{0, 0, 0, 0};
    SIZE size{};
    if (extent)
        GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
    else
        DrawTextW(dc, text, -1, &rect, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return extent ? size.cx : rect.right - rect.left;
}

} // namespace

TEST_F(DockMenuTest, EntriesAreMeasuredInTheMenuFont) {
    MakeBar(makeBarMenu());
    int margin = menuFontWidth(L"m", true) >> 1;
    ASSERT_GT(margin, 0);
    EXPECT_EQ(bar->GetTextMargin(), margin);
    int height = GetSystemMetrics(SM_CYMENUSIZE) + MulDiv(margin, 1, 2);
    EXPECT_EQ(bar->GetMenuSizeMetric(), height);

    const wchar_t* texts[] = {L"&File", L"&Edit", L"&Help", L"&View"};
    int sum = 0;
    int widest = 0;
    int widestAt = -1;
    for (int position = 0; position < 4; ++position) {
        DockMenuEntry* entry = bar->GetEntry(position);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetPosition(), position);
        int width = menuFontWidth(texts[position]) + 2 * margin;
        EXPECT_EQ(entry->GetWidth(), width) << position;
        sum += width;
        if (width > widest) {
            widest = width;
            widestAt = position;
        }
    }
    SIZE size{};
    bar->CalcHorizontalSize(&size);
    EXPECT_EQ(size.cx, sum);
    EXPECT_EQ(size.cy, height);
    bar->CalcVerticalSize(&size);
    EXPECT_EQ(size.cx, widest);
    EXPECT_EQ(size.cy, 4 * height);
    // Cached: the same on later calls.
    int at = -2;
    EXPECT_EQ(bar->GetMaxEntryWidth(&at), widest);
    EXPECT_EQ(at, widestAt);
    EXPECT_EQ(bar->GetMaxEntryWidth(&at), widest);
}

TEST_F(DockMenuTest, SizesForEachDockingPlace) {
    MakeBar(makeBarMenu());
    int height = bar->GetMenuSizeMetric();
    SIZE row{};
    bar->CalcHorizontalSize(&row);
    int narrowest = row.cx;
    for (int position = 0; position < 4; ++position)
        narrowest = std::min(narrowest, bar->GetEntry(position)->GetWidth());

    struct Case {
        const char* name;
        int side;
        int mode;
        SIZE available;
        SIZE expected;
    } cases[] = {
        // On top a bar spans the offered width, wrapping when it must.
        {"top, wide", kDockTop, 8, {row.cx + 50, 300}, {row.cx + 50, height}},
        {"top, narrow", kDockTop, 0, {row.cx - 1, 300}, {row.cx - 1, 2 * height}},
        // On the left it spans the offered height; one column when only that fits.
        {"left, short", kDockLeft, 9, {500, 4 * height}, {bar->GetMaxEntryWidth(), 4 * height}},
        {"left, tall", kDockLeft, 1, {500, 10 * height}, {bar->GetMaxEntryWidth(), 10 * height}},
        // Floating it takes only what it needs.
        {"floating", kDockFloating, 8, {row.cx + 50, 300}, {row.cx, height}},
        {"floating, by height", kDockFloating, 1, {0, height}, {row.cx, height}},
        // Any other mode leaves the size alone.
        {"mode 14", kDockTop, 14, {row.cx, 300}, {-7, -7}},
    };
    for (const Case& c : cases) {
        bar->SetSide(c.side);
        SIZE out{-7, -7};
        bar->CalcSize(&c.available, &out, c.mode);
        EXPECT_EQ(out.cx, c.expected.cx) << c.name;
        EXPECT_EQ(out.cy, c.expected.cy) << c.name;
    }
    // A column of two rows is enough for four entries in the height of two
    // when the wrap width grows by the narrowest entry.
    bar->SetSide(kDockLeft);
    SIZE available{500, 2 * height};
    SIZE out{};
    bar->CalcSize(&available, &out, 1);
    EXPECT_EQ(out.cy, 2 * height);
    EXPECT_EQ(bar->GetLayouter()->GetRowCount(), 2);
    EXPECT_GE(out.cx, narrowest);
}

TEST_F(DockMenuTest, AnEmptyMenuAndAMissingMenu) {
    // Without items: one entry high in a row, nothing when wrapped.
    MakeBar(CreateMenu());
    SIZE size{};
    bar->CalcHorizontalSize(&size);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, bar->GetMenuSizeMetric());
    SIZE available{300, 100};
    bar->CalcSize(&available, &size, 0);
    EXPECT_EQ(size.cx, 300);
    EXPECT_EQ(size.cy, 0);

    // A missing resource leaves the bar without a menu: it acts as empty.
    auto* missing = new DockMenu(frame.get(), "NO_SUCH_MENU", nullptr);
    EXPECT_EQ(missing->GetMenuHandle(), nullptr);
    ASSERT_TRUE(missing->Create());
    EXPECT_EQ(missing->GetItemCount(), 0);
    missing->CalcSize(&available, &size, 8);
    EXPECT_EQ(size.cx, 300);
    missing->CalcVerticalSize(&size);
    EXPECT_EQ(size.cy, 0);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(L"&New");
    EXPECT_FALSE(missing->SetItemInfo(0, true, &info, false));
    EXPECT_FALSE(missing->InsertItem(0, true, &info, false));
    EXPECT_EQ(missing->RemoveItem(0, true, false, true), 0);
    EXPECT_EQ(missing->FindMnemonic('n'), -1);
    EXPECT_EQ(missing->NextSelectable(-1, false), -1);
    // Alt is not taken: the focus stays where it was.
    SetFocus(frame->pane->Window::GetHandle());
    MSG alt{frame->pane->Window::GetHandle(), WM_SYSKEYDOWN, VK_MENU, 0};
    EXPECT_FALSE(missing->PreTranslateMessage(static_cast<const MSG*>(&alt)));
    missing->SendMessage(WM_SYSKEYUP, VK_MENU, 0);
    EXPECT_FALSE(missing->IsKeyboardMode());
    UpdateWindow(missing->Window::GetHandle());
}

TEST_F(DockMenuTest, NextSelectableGivesUpWhenNoPositionHasAPopup) {
    HMENU commands = CreateMenu();
    AppendMenuW(commands, MF_STRING, 1, L"&One");
    AppendMenuW(commands, MF_STRING, 2, L"&Two");
    MakeBar(commands);
    for (int start : {-1, 0, 1, 2, 5, -2})
        for (bool backward : {false, true})
            EXPECT_EQ(bar->NextSelectable(start, backward), -1) << start << backward;

    // With popups it skips the plain command and wraps around.
    MakeBar(makeBarMenu());
    struct Case {
        int start;
        bool backward;
        int expected;
    } cases[] = {
        {1, false, 3}, {3, true, 1}, {3, false, 0}, {0, true, 3}, {-1, false, 0}, {-1, true, 3}, {7, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(bar->NextSelectable(c.start, c.backward), c.expected) << c.start << c.backward;
}

TEST_F(DockMenuTest, MenuEditsRebuildAndAskForALayout) {
    MakeBar(makeBarMenu());
    int before = bar->GetEntry(1)->GetWidth();
    EXPECT_LT(bar->GetMaxEntryWidth(), 2 * before);
    int relayouts = frame->relayouts;

    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(L"&Edit and more");
    EXPECT_TRUE(bar->SetItemInfo(1, true, &info, true));
    EXPECT_EQ(bar->GetEntry(1)->GetText(), String("&Edit and more"));
    EXPECT_GT(bar->GetEntry(1)->GetWidth(), before);
    EXPECT_EQ(frame->relayouts, relayouts + 1);
    // The layout follows: the next entry starts where the wider one ends.
    EXPECT_EQ(bar->GetEntryRect(2).left, bar->GetEntryRect(1).right);
    // The widest width is measured again.
    EXPECT_EQ(bar->GetMaxEntryWidth(), bar->GetEntry(1)->GetWidth());

    // State changes are refused and change nothing.
    MENUITEMINFOW state{};
    state.cbSize = sizeof state;
    state.fMask = MIIM_STATE;
    state.fState = MFS_GRAYED;
    EXPECT_FALSE(bar->SetItemInfo(0, true, &state, true));
    EXPECT_EQ(GetMenuState(bar->GetMenuHandle(), 0, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_EQ(frame->relayouts, relayouts + 1);

    // An item inserted gets its entry; a removed one goes with its submenu.
    MENUITEMINFOW added{};
    added.cbSize = sizeof added;
    added.fMask = MIIM_STRING | MIIM_ID;
    added.wID = 501;
    added.dwTypeData = const_cast<wchar_t*>(L"&Tools");
    EXPECT_TRUE(bar->InsertItem(0, true, &added, false));
    EXPECT_EQ(bar->GetItemCount(), 5);
    EXPECT_EQ(bar->GetEntry(0)->GetText(), String("&Tools"));
    EXPECT_EQ(bar->GetEntry(1)->GetText(), String("&File"));
    HMENU file = bar->GetSubMenu(1);
    EXPECT_EQ(bar->RemoveItem(1, true, false, true), 0);
    EXPECT_EQ(bar->GetItemCount(), 4);
    EXPECT_FALSE(IsMenu(file));
    EXPECT_EQ(bar->GetLayouter()->GetItemCount(0), 4);
}

TEST_F(DockMenuTest, SetMenuDropsTheOldEntriesAndHandle) {
    MakeBar(makeBarMenu());
    HMENU old = bar->GetMenuHandle();
    HMENU other = CreateMenu();
    AppendMenuW(other, MF_STRING, 7, L"&Only");
    int relayouts = frame->relayouts;
    EXPECT_TRUE(bar->SetMenu(other));
    EXPECT_FALSE(IsMenu(old));
    EXPECT_EQ(bar->GetMenuHandle(), other);
    EXPECT_EQ(bar->GetItemCount(), 1);
    EXPECT_EQ(bar->GetEntry(0)->GetText(), String("&Only"));
    EXPECT_EQ(bar->GetLayouter()->GetItemCount(0), 1);
    EXPECT_EQ(frame->relayouts, relayouts + 1);

    // A Menu that gives its handle up.
    Menu given(makeBarMenu(), false);
    bar->SetMenu(given);
    EXPECT_FALSE(IsMenu(other));
    EXPECT_EQ(bar->GetItemCount(), 4);
}

TEST_F(DockMenuTest, HotPressedAndFlatFramesAsPainted) {
    MakeBar(makeBarMenu());
    COLORREF light = GetSysColor(COLOR_3DHILIGHT);
    COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
    COLORREF menu = GetSysColor(COLOR_MENU);
    // The menu colour may be the highlight's: each case differs from the
    // others at one corner at least.
    ASSERT_NE(light, shadow);
    ASSERT_NE(shadow, menu);
    struct Case {
        const char* name;
        bool hot;
        bool pressed;
        COLORREF topLeft;
        COLORREF bottomRight;
    } cases[] = {
        {"neither", false, false, menu, menu},
        {"hot", true, false, light, shadow},
        {"pressed", false, true, shadow, light},
        {"both", true, true, light, shadow},
    };
    HWND window = bar->Window::GetHandle();
    for (const Case& c : cases) {
        DockMenuEntry* entry = bar->GetEntry(1);
        entry->SetHot(c.hot);
        if (c.pressed)
            entry->AddState(DockMenu::kPressedState);
        else
            entry->RemoveState(DockMenu::kPressedState);
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        RECT r = bar->GetEntryRect(1);
        HDC dc = GetDC(window);
        EXPECT_EQ(GetPixel(dc, r.left, r.top + 2), c.topLeft) << c.name;
        EXPECT_EQ(GetPixel(dc, r.left + 2, r.top), c.topLeft) << c.name;
        EXPECT_EQ(GetPixel(dc, r.right - 1, r.bottom - 2), c.bottomRight) << c.name;
        EXPECT_EQ(GetPixel(dc, r.left + 2, r.bottom - 1), c.bottomRight) << c.name;
        ReleaseDC(window, dc);
    }
}

TEST_F(DockMenuTest, MenuMessagesGoOnToTheFrame) {
    MakeBar(makeBarMenu());
    HMENU file = bar->GetSubMenu(0);
    bar->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(3, 1));
    bar->SendMessage(WM_MENUSELECT, MAKEWPARAM(101, MF_HILITE), reinterpret_cast<LPARAM>(file));
    ASSERT_EQ(frame->messages.size(), 2u);
    EXPECT_EQ(frame->messages[0].message, UINT(WM_INITMENUPOPUP));
    EXPECT_EQ(frame->messages[0].wParam, reinterpret_cast<WPARAM>(file));
    EXPECT_EQ(frame->messages[0].lParam, MAKELPARAM(3, 1));
    EXPECT_EQ(frame->messages[1].message, UINT(WM_MENUSELECT));
    EXPECT_EQ(frame->messages[1].wParam, MAKEWPARAM(101, MF_HILITE));
    EXPECT_EQ(frame->messages[1].lParam, reinterpret_cast<LPARAM>(file));
}
