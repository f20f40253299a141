// List view and rebar wrappers: UTF-8 item texts cut where their buffers
// end, and band records built per attribute.

#include "ControlsFixture.h"

#include "tyx/ListView.h"
#include "tyx/Rebar.h"

#include <gtest/gtest.h>

#include <string>

using namespace tyx;
using tyx::testing::ControlsTest;

// Drives the two wrappers against real controls created on the fixture's host window. Values go in
// through wrapper calls and come back either through the wrapper's getters or through raw list
// view messages, so a setter is checked against what the control holds. Each test builds on its
// earlier steps: the items, columns and bands made first are addressed by index further down.
TEST_F(ControlsTest, ListViewItemsTakeUtf8AndGiveAtMost4095Characters) {
    ListView list(host.get(), "", LVS_REPORT, 0, 0, 0, 300, 200, 70);
    ASSERT_TRUE(list.Create());
    EXPECT_EQ(list.InsertColumn(0, LVCF_TEXT | LVCF_WIDTH, "name", LVCFMT_LEFT, 100, 0), 0);
    EXPECT_EQ(list.InsertColumn(1, LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM, "value", LVCFMT_LEFT, 100, 1), 1);
    std::string longText(5000, 'x');
    // Inserted at sub-item 0 whatever the mask asks.
    EXPECT_EQ(list.InsertItem(LVIF_TEXT | LVIF_PARAM, 0, longText.c_str(), 0, 0, 0, 77), 0);
    EXPECT_EQ(list.InsertItem(LVIF_TEXT, 1, "caf\xC3\xA9", 0, 0, 0, 0), 1);
    EXPECT_EQ(list.GetItemText(0, 0).Length(), 4095u);
    EXPECT_STREQ(list.GetItemText(1, 0).CStr(), "caf\xC3\xA9");
    // One character in three UTF-8 bytes, put in the second column, which has to exist by now.
    EXPECT_TRUE(list.SetItemText(1, 1, "\xE2\x82\xAC"));
    EXPECT_STREQ(list.GetItemText(1, 1).CStr(), "\xE2\x82\xAC");
    EXPECT_TRUE(list.SetItem(0, 1, LVIF_TEXT, "sub", 0, 0, 0, 0));
    EXPECT_STREQ(list.GetItemText(0, 1).CStr(), "sub");
    EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(SendMessageW(list.GetHandle(), LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    // The zeroed record already names item 0 and sub-item 0; only the mask has to be filled in to
    // get the 77 back.
    SendMessageW(list.GetHandle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.lParam, 77);
}

TEST_F(ControlsTest, RebarBandsAreBuiltPerAttribute) {
    Rebar rebar(host.get(), 71, CCS_NOPARENTALIGN | CCS_NORESIZE);
    ASSERT_TRUE(rebar.Create());
    // With CCS_NORESIZE and CCS_NOPARENTALIGN the rebar does not size itself to its parent, so the
    // test gives it its size.
    MoveWindow(rebar.GetHandle(), 0, 0, 400, 60, TRUE);
    std::string longText(1500, 'b');
    // Index -1 appends, so this becomes band 0 and the next one band 1.
    EXPECT_TRUE(rebar.InsertBandText(-1, longText.c_str(), -1));
    EXPECT_TRUE(rebar.InsertBandText(-1, nullptr, -1));
    EXPECT_EQ(rebar.GetBandText(0).Length(), 1023u);
    EXPECT_STREQ(rebar.GetBandText(1).CStr(), "");

    // The record the caller hands in goes with cbSize 112.
    REBARBANDINFOW raw{};
    raw.fMask = RBBIM_STYLE;
    raw.fStyle = RBBS_GRIPPERALWAYS;
    EXPECT_TRUE(rebar.SetBandInfo(0, &raw));
    EXPECT_EQ(raw.cbSize, 112u);

    // The 16-bit 0xFFFF is -1 and has to reach the int field sign-extended, not as 65535.
    EXPECT_TRUE(rebar.SetBandImage(0, int16_t(0xFFFF)));
    REBARBANDINFOW image{};
    image.cbSize = Rebar::kBandInfoSize;
    image.fMask = RBBIM_IMAGE;
    // A value other than the expected -1, so a field left unwritten fails the check.
    image.iImage = 5;
    ASSERT_TRUE(rebar.GetBandInfo(0, &image));
    EXPECT_EQ(image.iImage, -1);

    Window child(host.get(), "band child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 50, 20);
    ASSERT_TRUE(child.Create());
    EXPECT_TRUE(rebar.SetBandChild(1, &child));
    EXPECT_TRUE(rebar.SetBandChildSize(1, 30, 18));
    EXPECT_TRUE(rebar.SetBandColors(1, RGB(1, 2, 3), RGB(4, 5, 6)));
    EXPECT_TRUE(rebar.SetBandId(1, 900));
    Window* found = nullptr;
    int cxMin = 0, cyMin = 0;
    // The child comes back as the same Window object that was set, not merely as its handle.
    ASSERT_TRUE(rebar.GetBandChildInfo(1, &found, &cxMin, &cyMin));
    EXPECT_EQ(found, &child);
    EXPECT_EQ((std::vector<int>{cxMin, cyMin}), (std::vector<int>{30, 18}));
    COLORREF fore = 0, back = 0;
    ASSERT_TRUE(rebar.GetBandColors(1, &fore, &back));
    EXPECT_EQ((std::vector<COLORREF>{fore, back}), (std::vector<COLORREF>{RGB(1, 2, 3), RGB(4, 5, 6)}));
    UINT id = 0;
    ASSERT_TRUE(rebar.GetBandId(1, &id));
    EXPECT_EQ(id, 900u);
    int16_t shown = 0;
    ASSERT_TRUE(rebar.GetBandImage(0, &shown));
    EXPECT_EQ(shown, -1);

    // A band that is not there: false, and the out values untouched.
    id = 12345;
    EXPECT_FALSE(rebar.GetBandId(9, &id));
    EXPECT_EQ(id, 12345u);
    // Text has no failure result: a missing band reads as empty, just like band 1, inserted with
    // null text.
    EXPECT_STREQ(rebar.GetBandText(9).CStr(), "");
}
