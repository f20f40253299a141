// The window-free parts of the resize and rotate dialogs: the filter
// descriptions of the string table, the units, the aspect lock, the blur
// slider's positions and the angle the rotate dialog hands on.

#include "views/ResizeDlg.h"
#include "views/RotateDlg.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

// Each row gives a text and what ParseFilterDescription must make of it. The first '.' or '!' ends
// the title, and a trailing "Filter" is left out of the name, so "Bell Filter." yields the name
// "Bell".
TEST(FilterDescriptions, TitleNameWarningAndDescription) {
    const struct {
        const char* text;
        bool added;
        const char* title;
        const char* name;
        // 1 when the title ends in '!', 0 when it ends in '.'.
        int warning;
        const char* description;
    } cases[] = {
        {"Bell Filter. Suitably for HDR images.", true, "Bell Filter", "Bell", 0, "Suitably for HDR images."},
        {"Catmull-Rom Filter! Only conditionally suitable for HDRIs, since this filter can produce artifacts.",
         true, "Catmull-Rom Filter", "Catmull-Rom", 1,
         "Only conditionally suitable for HDRIs, since this filter can produce artifacts."},
        // A name in angle brackets, which leave the title.
        {"The <Soft Box> kernel!   Wide.", true, "The Soft Box kernel", "Soft Box", 1, "Wide."},
        // A one-word title is its own name; the text may end at the mark.
        {"Lanczos!", true, "Lanczos", "Lanczos", 1, ""},
        // Without '.' or '!' nothing is added.
        {"No end mark here", false, "", "", 0, ""},
        {"", false, "", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FilterDescription record;
        // A marker value, so that a rejected text can be shown to leave the record's name as it
        // was.
        record.name = "untouched";
        ASSERT_EQ(ParseFilterDescription(c.text, record), c.added);
        if (!c.added) {
            EXPECT_EQ(record.name, "untouched");
            continue;
        }
        EXPECT_EQ(record.title, c.title);
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.warning, c.warning);
        EXPECT_EQ(record.description, c.description);
    }
}

TEST(ResizeUnits, ToAndFromPixels) {
    const struct {
        const char* what;
        // The reference is the pixel count that 100 percent stands for; 50 percent of 4000 gives
        // 2000.
        double value, reference;
        int unit;
        double resolution, pixels;
    } cases[] = {
        {"pixels stay", 1234, 4000, UnitPixel, 300, 1234},
        {"pixels round half up", 10.5, 4000, UnitPixel, 300, 11},
        {"percent of the reference", 50, 4000, UnitPercent, 300, 2000},
        {"2.54 cm at 300 DPI", 2.54, 4000, UnitCm, 300, 300},
        {"inches", 2, 4000, UnitInch, 150, 300},
        {"past the 32-bit range stays past the sizes", 1e12, 4000, UnitPercent, 300, double(INT_MAX)},
        {"far below", -1e12, 4000, UnitPixel, 300, double(INT_MIN)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared exactly, since pixel results are whole numbers. 1e12 percent of 4000 is 4e13,
        // which must stop at INT_MAX rather than wrap round to a small size.
        EXPECT_EQ(ResizeDlg::ToPixels(c.value, c.reference, c.unit, c.resolution), c.pixels);
    }
    // The way back divides by the resolution, 300 pixels at 150 DPI being 2 inches, so these
    // checks allow for floating-point rounding.
    EXPECT_DOUBLE_EQ(ResizeDlg::FromPixels(4000, 4000, UnitPercent, 300), 100.0);
    EXPECT_DOUBLE_EQ(ResizeDlg::FromPixels(300, 4000, UnitCm, 300), 2.54);
    EXPECT_DOUBLE_EQ(ResizeDlg::FromPixels(300, 4000, UnitInch, 150), 2.0);
    EXPECT_DOUBLE_EQ(ResizeDlg::FromPixels(321, 4000, UnitPixel, 150), 321.0);
}

TEST(ResizeUnits, TheAspectLockPerUnit) {
    // Width divided by height. A width of 50 pixels gives 37.5 and a height of 50 gives 66.67;
    // both lose their fraction, unlike ToPixels, which takes 10.5 up to 11.
    const double a = 4.0 / 3.0;
    const struct {
        const char* what;
        double x;
        int unit;
        bool fromWidth;
        double other;
    } cases[] = {
        {"pixel width gives a whole height", 50, UnitPixel, true, 37},
        {"pixel height gives a whole width", 50, UnitPixel, false, 66},
        {"percent keeps the percentage", 50, UnitPercent, true, 50},
        {"cm width", 3, UnitCm, true, 2.25},
        {"inch height", 3, UnitInch, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(ResizeDlg::LockedValue(c.x, c.unit, a, c.fromWidth), c.other);
    }
}

TEST(ValueSliderTest, ThreeHundredPositionsOverTheRange) {
    EXPECT_EQ(ValueSlider::PositionOf(0.2, 0.2, 1.0), 0);
    EXPECT_EQ(ValueSlider::PositionOf(1.0, 0.2, 1.0), 300);
    // (0.8 - 0.2) / (1.0 - 0.2) * 300 is 225.
    EXPECT_EQ(ValueSlider::PositionOf(0.8, 0.2, 1.0), 225);
    // Values outside the range sit at its ends.
    EXPECT_EQ(ValueSlider::PositionOf(-5.0, 0.2, 1.0), 0);
    EXPECT_EQ(ValueSlider::PositionOf(7.0, 0.2, 1.0), 300);
    EXPECT_DOUBLE_EQ(ValueSlider::ValueAt(0, 0.2, 1.0), 0.2);
    EXPECT_DOUBLE_EQ(ValueSlider::ValueAt(150, 0.2, 1.0), 0.6);
    // Positions are limited as well: 400 lies past the last one, 300, and gives the maximum.
    EXPECT_DOUBLE_EQ(ValueSlider::ValueAt(400, 0.2, 1.0), 1.0);

    // The left end shows 0.20; a default outside the range becomes the
    // minimum.
    ValueSlider slider;
    // The default of 3.0 lies above the maximum, yet the slider starts at 0.2, whereas PositionOf
    // would send such a value to the right end.
    slider.Attach(nullptr, nullptr, "%.2f", "resize", 3.0, 0, 0.2, 1.0);
    EXPECT_DOUBLE_EQ(slider.value, 0.2);
    EXPECT_EQ(slider.position, 0);
    EXPECT_EQ(slider.changed, 0);
    char text[16];
    // The result counts the characters without the terminating null.
    EXPECT_EQ(slider.FormatValue(sizeof text, text), 4);
    EXPECT_STREQ(text, "0.20");
    slider.SetValue(0.8, false);
    EXPECT_EQ(slider.changed, 1);
    EXPECT_EQ(slider.position, 225);
    // Setting the same value again clears the flag, so it speaks of the latest call only and does
    // not add up over several.
    slider.SetValue(0.8, false);
    EXPECT_EQ(slider.changed, 0);
}

TEST(RotateAngles, NormalisedIntoTheCircle) {
    const struct {
        double typed, angle;
    } cases[] = {
        {720, 0}, {370, 10}, {-90, 270}, {-450, 270}, {-360, 360}, {0.000001, 0}, {359.999995, 0},
        {45, 45}, {360, 0}, {-0.5, 359.5},
    };
    // The tolerance is far below the 0.000001 in the table, so that angle passes only if it really
    // becomes 0. Note that -360 gives 360 while 360 gives 0, so both ends of the circle can come
    // out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_NEAR(RotateDlg::NormaliseAngle(c.typed), c.angle, 1e-9);
    }
}
