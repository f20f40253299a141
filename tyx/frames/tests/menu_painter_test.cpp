// Owner-drawn menu entries and their painter: the entry's fields and the
// shared list of entries; sizes in both looks; and what each look paints,
// read back pixel by pixel from a 32-bit canvas: the embossed shadow of a
// greyed item (not when it is selected), the row fill for a selection
// change but not for a whole-item paint, the check box in place of a
// picture, and the checker pattern.

#include "ApplicationFixture.h"
#include "GdiFixture.h"

#include "tyx/MenuEntry.h"
#include "tyx/MenuPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::Canvas;

namespace {

constexpr COLORREF kCanvas = RGB(10, 200, 30);  // no system colour
constexpr COLORREF kRed = RGB(255, 0, 0);

// Counts its objects alive.
struct CountedEntry : MenuEntry {
    CountedEntry() { ++alive; }
    ~CountedEntry() override { --alive; }
    static int alive;
};
int CountedEntry::alive = 0;

// A 16 by 16 picture of one colour, its top-left pixel white (the colour
// that is left out).
Bitmap solidBitmap(COLORREF colour) {
    std::vector<uint32_t> bits(16 * 16, (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
    bits[15 * 16] = 0xFFFFFF;  // bottom-up: the last row is the top
    return Bitmap(16, 16, 32, 1, bits.data(), nullptr);
}

int countColour(Canvas& canvas, const RECT& area, COLORREF colour) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += canvas.Pixel(x, y) == colour;
    return count;
}

// Paints the entry into a row of the canvas.
void paint(Canvas& canvas, MenuEntry& entry, UINT state, UINT action, bool bitmapLook) {
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.itemAction = action;
    draw.itemState = state;
    draw.hDC = canvas.dc.GetDc();
    draw.rcItem = {0, 0, canvas.Width(), canvas.Height()};
    draw.itemData = reinterpret_cast<ULONG_PTR>(&entry);
    if (bitmapLook)
        MenuPainter::DrawItem(&draw);
    else
        MenuPainter::DrawCheckItem(&draw);
}

TEST_F(ApplicationTest, MenuEntriesKeepTheirFields) {
    MenuEntry entry;
    EXPECT_EQ(entry.GetId(), -1);
    entry.SetId(65535);
    EXPECT_EQ(entry.GetId(), 65535);
    entry.SetState(MFS_CHECKED);
    entry.AddState(MFS_GRAYED);
    entry.RemoveState(MFS_CHECKED);
    EXPECT_EQ(entry.GetState(), MFS_GRAYED);

    Bitmap picture = solidBitmap(kRed);
    entry.SetBitmap(picture);
    ASSERT_NE(entry.GetBitmap(), nullptr);
    EXPECT_NE(entry.GetBitmap()->GetBitmap(), picture.GetBitmap());  // a copy
    EXPECT_EQ(entry.GetBitmap()->GetWidth(), 16);
    entry.LoadBitmap(MAKEINTRESOURCEW(999), &app());  // missing: no picture
    EXPECT_EQ(entry.GetBitmap(), nullptr);

    entry.LoadDescription(MAKEINTRESOURCEW(40), &app());
    EXPECT_EQ(entry.GetDescription(), String("Resource frame"));
    entry.LoadDescription(L"a name", &app());  // names are ignored
    EXPECT_EQ(entry.GetDescription(), String("Resource frame"));
}

TEST(MenuEntryCollection, SharesEntriesAndAnswersOnlyForItsIndexes) {
    {
        MenuEntryCollection entries;
        CountedEntry* first = new CountedEntry;
        CountedEntry* third = new CountedEntry;
        entries.Add(first);
        entries.Add(new CountedEntry);
        entries.Add(third);
        EXPECT_EQ(entries.GetCount(), 3);
        EXPECT_EQ(entries.GetEntry(0), first);
        EXPECT_EQ(entries.GetEntry(-1), nullptr);
        EXPECT_EQ(entries.GetEntry(3), nullptr);
        entries.Remove(1);  // deleted: the last reference went
        EXPECT_EQ(CountedEntry::alive, 2);
        EXPECT_EQ(entries.GetEntry(1), third);
        entries.Remove(2);
        entries.Remove(-1);
        EXPECT_EQ(entries.GetCount(), 2);
    }
    EXPECT_EQ(CountedEntry::alive, 0);
}

TEST_F(ApplicationTest, EntriesMeasureInBothLooks) {
    Window window(nullptr, "measuring", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    window.Create();
    auto measure = [&](MenuEntry& entry, bool bitmapLook) {
        MEASUREITEMSTRUCT item{};
        item.CtlType = ODT_MENU;
        item.itemData = reinterpret_cast<ULONG_PTR>(&entry);
        if (bitmapLook)
            MenuPainter::MeasureItem(window, &item);
        else
            MenuPainter::MeasureCheckItem(window, &item);
        return SIZE{LONG(item.itemWidth), LONG(item.itemHeight)};
    };
    int menuHeight = GetSystemMetrics(SM_CYMENU);
    SIZE cell = MenuPainter::GetBitmapCellSize();

    MenuEntry separator;
    separator.SetType(MF_SEPARATOR);
    for (bool look : {true, false}) {
        SIZE size = measure(separator, look);
        EXPECT_EQ(size.cx, 0) << look;
        EXPECT_EQ(size.cy, menuHeight / 2) << look;
    }

    MenuEntry item;
    item.SetText("Open");
    item.SetBitmap(solidBitmap(kRed));
    SIZE withPicture = measure(item, true);
    SIZE withCheck = measure(item, false);
    EXPECT_GE(withCheck.cy, menuHeight);
    EXPECT_EQ(withPicture.cy, std::max<LONG>(withCheck.cy, cell.cy));  // the cell counts in one look only
    EXPECT_EQ(withPicture.cx - withCheck.cx, (cell.cx + 6) - (GetSystemMetrics(SM_CXMENUCHECK) + 5));

    // The entry's own font measures.
    Font large("Tahoma", 40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0);
    item.SetFont(large.GetFont());
    EXPECT_GT(measure(item, true).cy, 36);
    EXPECT_GT(measure(item, true).cx, withPicture.cx);
}

TEST_F(ApplicationTest, GreyedItemsCarryAShadowUnlessSelected) {
    COLORREF shadow = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    ASSERT_NE(shadow, grey);
    MenuEntry entry;
    entry.SetText("HHHH");
    struct Case {
        UINT state;
        UINT action;
        bool shadowed;
        COLORREF row;  // the colour at the row's right end
    } cases[] = {
        {ODS_GRAYED, ODA_DRAWENTIRE, true, kCanvas},  // drawn whole: the row is not filled
        {ODS_GRAYED, ODA_SELECT, true, GetSysColor(COLOR_MENU)},  // deselected: filled
        {ODS_GRAYED | ODS_SELECTED, ODA_SELECT, false, GetSysColor(COLOR_HIGHLIGHT)},
        {0, ODA_SELECT, false, GetSysColor(COLOR_MENU)},
    };
    for (bool look : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "look " << look << " state " << c.state << " action " << c.action);
            Canvas canvas(160, 24, kCanvas);
            paint(canvas, entry, c.state, c.action, look);
            RECT text{0, 0, 100, 24};
            if (c.row != shadow)  // a shadow on its own colour cannot be seen
                EXPECT_EQ(countColour(canvas, text, shadow) > 0, c.shadowed);
            if (c.state & ODS_GRAYED)
                EXPECT_GT(countColour(canvas, text, grey), 0);
            EXPECT_EQ(canvas.Pixel(158, 12), c.row);
        }
    }
}

TEST_F(ApplicationTest, PicturesAndChecksInEachLook) {
    MenuEntry entry;
    entry.SetText("Item");
    entry.SetBitmap(solidBitmap(kRed));
    RECT cell{0, 0, MenuPainter::GetBitmapCellSize().cx + 2, 24};
    struct Case {
        bool bitmapLook;
        UINT state;
        bool picture;  // red pixels in the cell
        bool mark;     // the check mark's dark pixels in the cell
    } cases[] = {
        {true, 0, true, false},
        {true, ODS_CHECKED, false, true},  // the check box in place of the picture
        {true, ODS_CHECKED | ODS_SELECTED, false, true},
        {false, 0, false, false},  // no pictures in the check-mark look
        {false, ODS_CHECKED, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "look " << c.bitmapLook << " state " << c.state);
        Canvas canvas(160, 24, kCanvas);
        paint(canvas, entry, c.state, ODA_DRAWENTIRE, c.bitmapLook);
        EXPECT_EQ(countColour(canvas, cell, kRed) > 0, c.picture);
        EXPECT_EQ(countColour(canvas, cell, RGB(0, 0, 0)) > 0, c.mark);
    }
}

TEST_F(ApplicationTest, SeparatorsAreAnEtchedLineAcrossTheMiddle) {
    MenuEntry separator;
    separator.SetType(MF_SEPARATOR);
    for (bool look : {true, false}) {
        Canvas canvas(60, 10, kCanvas);
        paint(canvas, separator, 0, ODA_DRAWENTIRE, look);
        EXPECT_NE(canvas.Pixel(30, 5), kCanvas) << look;
        EXPECT_EQ(canvas.Pixel(30, 2), kCanvas) << look;
        EXPECT_EQ(canvas.Pixel(30, 8), kCanvas) << look;
    }
}

TEST(MenuPainter, CheckerFillRunsColumnByColumnWithoutRestarting) {
    const COLORREF first = RGB(1, 1, 1);
    const COLORREF second = RGB(200, 200, 200);
    struct Case {
        int height;
        const char* rows;  // f or s per pixel, row by row
    } cases[] = {
        {2, "sss" "fff"},          // an even height: rows
        {3, "sfs" "fsf" "sfs"},    // an odd height: a checkerboard
    };
    for (const Case& c : cases) {
        Canvas canvas(5, 5, kCanvas);
        RECT area{1, 1, 4, 1 + c.height};
        MenuPainter::CheckerFill(canvas.dc, &area, &first, &second);
        std::string seen;
        for (int y = 1; y < 1 + c.height; ++y)
            for (int x = 1; x < 4; ++x)
                seen += canvas.Pixel(x, y) == first ? 'f' : canvas.Pixel(x, y) == second ? 's' : '?';
        EXPECT_EQ(seen, c.rows) << c.height;
        EXPECT_EQ(canvas.Pixel(0, 0), kCanvas);  // nothing outside
        EXPECT_EQ(canvas.Pixel(4, 4), kCanvas);
    }
}

} // namespace
