// The dock close-button painter read back from a DIB section: the glyph
// centred, its shadow one channel step darker per channel, the pressed look
// without shadow, a button smaller than its glyph; and the guard of the
// message loop's run.

#include "app/Program.h"
#include "views/DockButtonUI.h"

#include "tyx/Dc.h"
#include "tyx/DockButton.h"
#include "tyx/Utility.h"

#include "helioscribe/testing/TyxMessageBoxRecorder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace {

// A 24-bit top-down DIB section selected into a memory context.
class Canvas {
public:
    Canvas(int width, int height) : width_(width) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB};
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    COLORREF At(int x, int y) const {
        GdiFlush();
        const uint32_t p = bits_[y * width_ + x];
        return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    }
    void Set(int x, int y, COLORREF c) { bits_[y * width_ + x] = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

private:
    int width_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint32_t* bits_ = nullptr;
};

// Every glyph pixel its own colour.
COLORREF glyphPixel(int x, int y) { return RGB(0x20 + 20 * x, 0x20 + 20 * y, 0xA0); }

constexpr int kGlyph = 4;

void paint(Canvas& button, int size, UINT state, HBITMAP glyph, COLORREF background) {
    paintCloseButton({state, RECT{0, 0, size, size}, button.Dc(), glyph, background});
}

TEST(CloseButtonShadow, IsDarkerPerChannelStoppingAtZero) {
    const struct {
        COLORREF background, shadow;
    } cases[] = {
        {RGB(0xC0, 0xC0, 0xC0), RGB(0x90, 0x90, 0x90)},
        {RGB(0x40, 0x20, 0x10), RGB(0x10, 0x00, 0x00)},  // no borrow into the next channel
        {RGB(0x00, 0xFF, 0x30), RGB(0x00, 0xCF, 0x00)},
        {RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0x00)},
    };
    for (const auto& c : cases) EXPECT_EQ(closeButtonShadow(c.background), c.shadow) << std::hex << c.background;
}

TEST(CloseButtonPainter, CentresTheGlyphWithAShadowAndMovesItWhenPressed) {
    Canvas glyph(kGlyph, kGlyph);
    for (int y = 0; y < kGlyph; ++y)
        for (int x = 0; x < kGlyph; ++x) glyph.Set(x, y, glyphPixel(x, y));
    const COLORREF background = RGB(0x40, 0x20, 0x10);
    const COLORREF shadow = RGB(0x10, 0x00, 0x00);
    // The glyph must not be selected elsewhere while it is drawn.
    HBITMAP source = CreateBitmap(1, 1, 1, 1, nullptr);
    SelectObject(glyph.Dc(), source);
    HBITMAP glyphBitmap = glyph.Bitmap();

    Canvas up(12, 12);
    paint(up, 12, 0, glyphBitmap, background);
    // Centred at (4, 4); the shadow right of it from y 5 and below it from x 5.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            COLORREF expected = background;
            if (x >= 4 && x < 8 && y >= 4 && y < 8) expected = glyphPixel(x - 4, y - 4);
            if ((x == 8 && y >= 5 && y < 8) || (y == 8 && x >= 5 && x <= 8)) expected = shadow;
            EXPECT_EQ(up.At(x, y), expected) << x << ", " << y;
        }

    Canvas pressed(12, 12);
    paint(pressed, 12, ODS_SELECTED, glyphBitmap, background);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inGlyph = x >= 5 && x < 9 && y >= 5 && y < 9;
            EXPECT_EQ(pressed.At(x, y), inGlyph ? glyphPixel(x - 5, y - 5) : background) << x << ", " << y;
        }

    // Smaller than the glyph: centred at (-1, -1) and cut at the button.
    Canvas small(2, 2);
    paint(small, 2, ODS_SELECTED, glyphBitmap, background);
    EXPECT_EQ(small.At(0, 0), glyphPixel(0, 0));
    EXPECT_EQ(small.At(1, 1), glyphPixel(1, 1));
    DeleteObject(source);
}

TEST(CloseButtonPainter, IsTheFrameworksDockCloseButtonDrawingOnceRegistered) {
    registerDockButtonUI();
    tyx::TyxUI* painter = tyx::UIRegistry::Instance()->Find("dock.close.button");
    ASSERT_NE(painter, nullptr);
    // What a dock close button hands it is drawn as the painter draws it.
    Canvas glyph(kGlyph, kGlyph);
    for (int y = 0; y < kGlyph; ++y)
        for (int x = 0; x < kGlyph; ++x) glyph.Set(x, y, glyphPixel(x, y));
    HBITMAP source = CreateBitmap(1, 1, 1, 1, nullptr);
    SelectObject(glyph.Dc(), source);
    tyx::Bitmap bitmap(glyph.Bitmap(), 0);
    const COLORREF background = RGB(0xC0, 0xC0, 0xC0);
    Canvas drawn(12, 12), expected(12, 12);
    RECT item{0, 0, 12, 12};
    tyx::Dc dc(drawn.Dc());
    tyx::TyxUIDrawRequest request{ODA_DRAWENTIRE, 0, 0, ODT_BUTTON, 1, nullptr, &item, &dc, nullptr, &bitmap, background};
    painter->Draw(request, 0);
    paint(expected, 12, 0, glyph.Bitmap(), background);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(drawn.At(x, y), expected.At(x, y)) << x << ", " << y;
    DeleteObject(source);
}

TEST(MessageLoopGuard, AStandardExceptionIsReportedAndEndsWithMinusOne) {
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
    const RunOutcome normal = runGuarded([] { return 0; });
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_TRUE(normal.completed);
    EXPECT_TRUE(boxes.Boxes().empty());

    const RunOutcome failed = runGuarded([]() -> int { throw std::runtime_error("plug-in fault"); });
    EXPECT_EQ(failed.exitCode, -1);
    EXPECT_FALSE(failed.completed);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Helioscribe internal error");
    EXPECT_EQ(boxes.Boxes()[0].text, L"plug-in fault");
    EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
    EXPECT_TRUE(boxes.Boxes()[0].type & MB_ICONERROR);
}

} // namespace
