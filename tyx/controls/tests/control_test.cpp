// Control: the four constructions, the owner-draw dispatch by item action,
// painting by the system class or by the framework, and the plain
// control's colours.

#include "ControlsFixture.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"

#include <gtest/gtest.h>

#include <string>

using namespace tyx;
using tyx::testing::ControlsTest;

namespace {

// Records which owner-draw hook ran.
class Recorder : public Control {
public:
    // Wraps a window that already exists, so the messages sent in the test go through the
    // framework's dispatch to the hooks below.
    Recorder(HWND hwnd) : Control(hwnd, nullptr) {}
    // Each hook appends its name and a space, so a second hook run by the same message would
    // lengthen the string and fail the comparison.
    void DrawEntireItem(DRAWITEMSTRUCT*) override { calls += "entire "; }
    void DrawSelection(DRAWITEMSTRUCT*) override { calls += "selection "; }
    void DrawFocus(DRAWITEMSTRUCT*) override { calls += "focus "; }
    void MeasureItem(MEASUREITEMSTRUCT* item) override { item->itemHeight = 17; }
    void DeleteItem(DELETEITEMSTRUCT*) override { calls += "delete "; }
    int CompareItem(COMPAREITEMSTRUCT*) override { return -1; }
    std::string calls;
};

// A control of a framework class, painted by its Paint hook.
class Swatch : public Control {
public:
    explicit Swatch(Window* parent)
        : Control(parent, "swatch", WS_VISIBLE, 0, 10, 10, 30, 20, 7) {}
    // A class name of its own, not a system one, keeps kForeignClass clear, and painting then goes
    // through Paint.
    const wchar_t* GetClassName() const override { return L"TYX:TestSwatch"; }
    void Paint(Dc& dc, bool, RECT&) override {
        // Fills the whole client area and ignores the rectangle passed in, so the pixel read later
        // is red whatever part was asked for.
        RECT client = GetClientRect(GetHandle());
        Brush red(RGB(255, 0, 0));
        FillRect(dc.GetDc(), &client, red.GetBrush());
    }
};

} // namespace

TEST_F(ControlsTest, DrawItemCallsTheHookOfOneActionOnly) {
    Recorder control(RawChild(L"BUTTON", BS_OWNERDRAW, 3));
    struct Case {
        UINT action;
        const char* calls;
    };
    // The action is compared as a whole, not bit by bit: ODA_DRAWENTIRE is 1 and ODA_SELECT is 2,
    // so together they make 3, which equals no single action and runs no hook. The same holds for
    // 0 and for 7, all three bits at once.
    const Case cases[] = {{ODA_DRAWENTIRE, "entire "}, {ODA_SELECT, "selection "}, {ODA_FOCUS, "focus "},
                          {ODA_DRAWENTIRE | ODA_SELECT, ""}, {0, ""}, {7, ""}};
    for (const Case& c : cases) {
        control.calls.clear();
        DRAWITEMSTRUCT item{};
        item.itemAction = c.action;
        EXPECT_EQ(control.SendMessage(WM_DRAWITEM, 3, reinterpret_cast<LPARAM>(&item)), 0);
        EXPECT_EQ(control.calls, c.calls) << c.action;
    }
    // Zeroed first, so a height of 17 can only come from the hook.
    MEASUREITEMSTRUCT measure{};
    control.SendMessage(WM_MEASUREITEM, 3, reinterpret_cast<LPARAM>(&measure));
    EXPECT_EQ(measure.itemHeight, 17u);
    COMPAREITEMSTRUCT compare{};
    // The hook's return value has to come back as the result of the message.
    EXPECT_EQ(control.SendMessage(WM_COMPAREITEM, 3, reinterpret_cast<LPARAM>(&compare)), -1);
    control.calls.clear();
    DELETEITEMSTRUCT deleted{};
    control.SendMessage(WM_DELETEITEM, 3, reinterpret_cast<LPARAM>(&deleted));
    EXPECT_EQ(control.calls, "delete ");
}

TEST_F(ControlsTest, AForeignControlPaintsThroughItsClassAFrameworkOneThroughPaint) {
    // A bare window of the same class and size as the wrapped one serves as the reference; the
    // three children lie side by side without overlapping.
    HWND alone = RawChild(L"STATIC", SS_BLACKRECT, 3, RECT{110, 10, 150, 30});
    Control wrapped(RawChild(L"STATIC", SS_BLACKRECT, 4, RECT{60, 10, 100, 30}), nullptr);
    EXPECT_TRUE(wrapped.GetFlags() & Window::kForeignClass);
    Swatch swatch(host.get());
    ASSERT_TRUE(swatch.Create());
    EXPECT_FALSE(swatch.GetFlags() & Window::kForeignClass);

    COLORREF byClass = tyx::testing::snapshot(alone)->Pixel(20, 10);
    // Guards the next comparison: had the class painted nothing, two blank windows would match as
    // well.
    EXPECT_NE(byClass, tyx::testing::snapshot(host->GetHandle())->Pixel(200, 200));
    EXPECT_EQ(tyx::testing::snapshot(wrapped.GetHandle())->Pixel(20, 10), byClass);
    auto red = tyx::testing::snapshot(swatch.GetHandle());
    // The middle of the 30 by 20 swatch.
    EXPECT_EQ(red->Pixel(15, 10), RGB(255, 0, 0));
}

TEST_F(ControlsTest, ConstructionsDescribeTheirWindows) {
    HWND edit = RawChild(L"EDIT", ES_MULTILINE, 12);
    Control attached(edit, nullptr);
    EXPECT_EQ(attached.GetFlags() & 0xA1u, 0xA1u);  // attached, created, foreign class
    EXPECT_EQ(attached.Attributes().style, DWORD(GetWindowLongW(edit, GWL_STYLE)));
    // Only the handle was given, so the parent object was found from the window itself.
    EXPECT_EQ(attached.GetParent(), host.get());

    Control item(host.get(), 12);
    EXPECT_TRUE(item.GetFlags() & Window::kItem);
    EXPECT_EQ(item.Attributes().id, 12);
    EXPECT_EQ(item.Attributes().style, 0u);

    // Without WS_VISIBLE a new child is made hidden; Control adds WS_CHILD.
    Swatch hidden(host.get());
    // Must come before Create, which takes the style from the attributes.
    hidden.Attributes().style &= ~DWORD(WS_VISIBLE);
    ASSERT_TRUE(hidden.Create());
    EXPECT_FALSE(IsWindowVisible(hidden.GetHandle()));
    EXPECT_TRUE(GetWindowLongW(hidden.GetHandle(), GWL_STYLE) & WS_CHILD);

    // The plain control knows no colour.
    for (const char* key : {"TEXT", "background", "STATICRECT", "GROUPFRAME", "DEFAULT"}) {
        EXPECT_FALSE(attached.SetColor(key, RGB(1, 2, 3))) << key;
        // Still 0 after the refused SetColor, so nothing of RGB(1, 2, 3) was kept.
        EXPECT_EQ(attached.GetColor(key), 0u) << key;
    }
    EXPECT_EQ(DispatchCast::ToControl(&attached), &attached);
    // The host is a Window but not a Control, so the cast gives null, as it does for a null
    // pointer.
    EXPECT_EQ(DispatchCast::ToControl(host.get()), nullptr);
    EXPECT_EQ(DispatchCast::ToControl(nullptr), nullptr);
}
