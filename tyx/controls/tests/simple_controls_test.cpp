// Button, combo box, slider and progress bar: their classes and
// visibility, combo-box texts and searches, the slider's map between thumb
// positions and values, and the progress bar's 32-bit range.

#include "ControlsFixture.h"

#include "tyx/Button.h"
#include "tyx/ComboBox.h"
#include "tyx/ProgressBar.h"
#include "tyx/Slider.h"
#include "tyx/Static.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace tyx;
using tyx::testing::ControlsTest;

namespace {

std::wstring classOf(HWND hwnd) {
    wchar_t name[64] = {};
    // The buffer starts zeroed, so a failed call yields an empty name.
    GetClassNameW(hwnd, name, 64);
    return name;
}

// Counts the TBM_SETPOS a track bar gets.
class PositionCount : public MessageListener {
public:
    explicit PositionCount(int& count) : count_(count) {}
    // The comparison adds 1 for TBM_SETPOS and 0 for other messages.
    void OnMessage(UINT message, WPARAM, LPARAM) override { count_ += message == TBM_SETPOS; }

private:
    int& count_;
};

} // namespace

TEST_F(ControlsTest, NewChildrenAreMadeOfTheirClassesVisibleUnlessTheyWait) {
    Window* parent = host.get();
    struct Case {
        std::unique_ptr<Control> control;
        const wchar_t* className;
        bool visible;
    };
    // No case passes WS_VISIBLE, so the last column shows which classes add it themselves: button,
    // combo box and progress bar do, slider and static do not.
    Case cases[] = {
        {std::make_unique<Button>(parent, "b", 0, 0, 0, 0, 40, 20, 1), L"Button", true},
        {std::make_unique<ComboBox>(parent, "", CBS_DROPDOWNLIST, 0, 0, 0, 40, 80, 2), L"ComboBox", true},
        {std::make_unique<ProgressBar>(parent, 3, 0, 0, 40, 20), L"msctls_progress32", true},
        {std::make_unique<Slider>(parent, "", 0, 0, 0, 0, 80, 30, 4), L"msctls_trackbar32", false},
        {std::make_unique<Static>(parent, "s", 0, 0, 0, 0, 40, 20, 5), L"Static", false},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.control->Create());
        // Windows ignores case in class names, so the comparison does too.
        EXPECT_EQ(_wcsicmp(classOf(c.control->GetHandle()).c_str(), c.className), 0);
        // IsWindowVisible needs the parent shown as well, so this relies on a visible host.
        EXPECT_EQ(IsWindowVisible(c.control->GetHandle()) != 0, c.visible);
        EXPECT_EQ(windowFromHandle(c.control->GetHandle()), c.control.get());
    }
}

TEST_F(ControlsTest, ComboBoxTextsAreUtf8AndMissesAreErrors) {
    // Without CBS_SORT, AddString appends, which makes the indexes below predictable.
    ComboBox combo(host.get(), "", CBS_DROPDOWNLIST, 0, 0, 0, 120, 100, 20);
    ASSERT_TRUE(combo.Create());
    EXPECT_EQ(combo.AddString("apple"), 0);
    EXPECT_EQ(combo.AddString("caf\xC3\xA9"), 1);
    // A null text is added as an empty item. At index 0 it moves "apple" to 1 and the accented
    // word to 2.
    EXPECT_EQ(combo.InsertString(0, nullptr), 0);
    EXPECT_STREQ(combo.GetItemText(2).CStr(), "caf\xC3\xA9");
    // The length counts UTF-8 bytes: four characters, the last of two bytes.
    EXPECT_EQ(combo.GetItemTextLength(2), 5);
    EXPECT_STREQ(combo.GetItemText(0).CStr(), "");
    // An index without an item also reads as empty text, so the text alone cannot tell it from the
    // empty item at 0.
    EXPECT_STREQ(combo.GetItemText(9).CStr(), "");
    // With -1 the search starts at the first item, and FindString accepts the beginning of a text.
    EXPECT_EQ(combo.FindString(-1, "ap"), 1);
    // The whole text must match, but case is ignored, for the accented letter too.
    EXPECT_EQ(combo.FindStringExact(-1, "CAF\xC3\x89"), 2);
    EXPECT_EQ(combo.FindStringExact(-1, "pear"), CB_ERR);
    EXPECT_EQ(combo.SelectString(-1, "app"), 1);
    EXPECT_EQ(SendMessageW(combo.GetHandle(), CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, ASliderMapsItsThumbToValues) {
    Slider slider(host.get(), "", WS_VISIBLE, 0, 0, 0, 200, 30, 21);
    ASSERT_TRUE(slider.Create());
    HWND hwnd = slider.GetHandle();
    EXPECT_EQ(slider.GetPositionCount(), 300);
    EXPECT_EQ(SendMessageW(hwnd, TBM_GETRANGEMAX, 0, 0), 300);
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & TBS_FIXEDLENGTH);
    int sets = 0;
    slider.SetListener(new PositionCount(sets));

    slider.SetRange(0, 1);
    slider.SetValue(0.5);
    // Half of the range 0 to 1 is half of 300 positions.
    EXPECT_EQ(slider.GetPos(), 150);
    EXPECT_EQ(slider.GetValue(), 0.5);
    // Sent straight to the window, so SetValue is not involved. GetValue has to notice the moved
    // thumb: 30 / 300 = 0.1.
    SendMessageW(hwnd, TBM_SETPOS, TRUE, 30);  // the user drags
    EXPECT_DOUBLE_EQ(slider.GetValue(), 0.1);
    SendMessageW(hwnd, TBM_SETPOS, TRUE, 150);
    EXPECT_DOUBLE_EQ(slider.GetValue(), 0.5);

    // The value it has, and NaN, send nothing; a value beyond the range
    // puts the thumb at its end.
    sets = 0;
    slider.SetValue(0.5);
    slider.SetValue(std::numeric_limits<double>::quiet_NaN());
    // Only messages since the reset count; the direct ones above were seen by the listener as
    // well.
    EXPECT_EQ(sets, 0);
    EXPECT_DOUBLE_EQ(slider.GetValue(), 0.5);
    slider.SetValue(4);
    // The value 4 lies beyond the maximum of 1 and still costs just one message.
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(slider.GetPos(), 300);
    slider.SetValue(-1);
    EXPECT_EQ(slider.GetPos(), 0);

    // An empty range: every value sits at 0 and reads as the minimum.
    slider.SetRange(2, 2);
    slider.SetValue(5);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.GetValue(), 2);
    // Even a thumb moved off 0 reads as 2, since a range with no width has no other value.
    SendMessageW(hwnd, TBM_SETPOS, TRUE, 77);
    EXPECT_EQ(slider.GetValue(), 2);
}

TEST_F(ControlsTest, AThumbLongerThanThePositionsDoublesThem) {
    // The track bar comes first and the slider finds it by id 22. A thumb length can be set only
    // with TBS_FIXEDLENGTH.
    HWND bar = RawChild(TRACKBAR_CLASSW, TBS_FIXEDLENGTH, 22, RECT{0, 0, 200, 40});
    SendMessageW(bar, TBM_SETTHUMBLENGTH, 20, 0);
    ASSERT_EQ(SendMessageW(bar, TBM_GETTHUMBLENGTH, 0, 0), 20);
    Slider slider(host.get(), 22);
    slider.SetPositionCount(10);
    // The child exists already, so Create takes it over; the next check compares the handles.
    ASSERT_TRUE(slider.Create());
    EXPECT_EQ(slider.GetHandle(), bar);
    // The 10 positions asked for are fewer than the thumb's length of 20. The outcome is 40, twice
    // that length and not twice the 10.
    EXPECT_EQ(slider.GetPositionCount(), 40);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 40);
}

TEST_F(ControlsTest, AProgressBarKeepsA32BitRange) {
    ProgressBar progress(host.get(), 23, 0, 0, 200, 20);
    ASSERT_TRUE(progress.Create());
    // The older range message packs both limits into 16-bit words, where 70000 would become 4464.
    progress.SetRange(-5, 70000);
    PBRANGE range{};
    SendMessageW(progress.GetHandle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, -5);
    EXPECT_EQ(range.iHigh, 70000);
    // Above 65535, so a position cut to 16 bits would show as well.
    progress.SetPos(66000);
    EXPECT_EQ(SendMessageW(progress.GetHandle(), PBM_GETPOS, 0, 0), 66000);
    EXPECT_EQ(progress.GetMaximum(), 70000);
}
