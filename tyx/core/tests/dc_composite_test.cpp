// Composite bitmap drawing checked pixel for pixel on 32-bit DIB sections:
// each expected picture is computed from the source picture by the rule the
// operation promises, and every pixel outside the destination must stay.

#include "tyx/Dc.h"

#include "GdiFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace tyx;
using tyx::testing::Canvas;

namespace {

using Picture = std::function<COLORREF(int x, int y)>;

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 32-bit DIB section painted with picture (y from the top), not selected anywhere.
Bitmap makeBitmap(int width, int height, const Picture& picture) {
    std::vector<uint32_t> bits(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = picture(x, y);
            bits[size_t(height - 1 - y) * size_t(width) + size_t(x)] =
                uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
        }
    return Bitmap(width, height, 32, 1, bits.data(), nullptr);
}

void paint(Canvas& canvas, const Picture& picture) {
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) SetPixel(canvas.dc.GetDc(), x, y, picture(x, y));
}

// The canvas's raw 0xAARRGGBB words, bottom row first.
uint32_t* rawBits(Canvas& canvas) {
    DIBSECTION section{};
    GetObjectW(canvas.Handle(), sizeof(section), &section);
    GdiFlush();
    return static_cast<uint32_t*>(section.dsBm.bmBits);
}

// Every pixel of canvas: inside the w x h rectangle at (x, y) the expected
// colour for the offset (i, j), outside it the colour it had before.
void expectDrawn(Canvas& canvas, const Picture& before, int x, int y, int w, int h,
                 const std::function<COLORREF(int i, int j)>& inside) {
    for (int py = 0; py < canvas.Height(); ++py)
        for (int px = 0; px < canvas.Width(); ++px) {
            bool in = px >= x && px < x + w && py >= y && py < y + h;
            COLORREF expected = in ? inside(px - x, py - y) : before(px, py);
            ASSERT_EQ(canvas.Pixel(px, py), expected) << px << "," << py;
        }
}

// A source with a magenta (transparent) diagonal, one white pixel (the
// source context's background colour) and a gradient elsewhere.
COLORREF sourcePicture(int x, int y) {
    if ((x + y) % 3 == 0) return kMagenta;
    if (x == 4 && y == 2) return kWhite;
    return RGB(20 * x, 30 * y, 90);
}

COLORREF blue(int, int) { return RGB(0, 0, 255); }

} // namespace

// --- Transparent drawing ---------------------------------------------------------

TEST(TransparentBlt, CopiesAllButTheTransparentColourFromAnInnerSourcePoint) {
    Canvas source(8, 6);
    paint(source, sourcePicture);
    Canvas target(12, 10);
    paint(target, blue);
    target.dc.SetBkColor(RGB(1, 2, 3));
    target.dc.SetTextColor(RGB(4, 5, 6));

    target.dc.TransparentBlt(3, 2, 5, 4, source.dc.GetDc(), 2, 2, kMagenta);

    expectDrawn(target, blue, 3, 2, 5, 4, [](int i, int j) {
        COLORREF s = sourcePicture(2 + i, 2 + j);
        return s == kMagenta ? RGB(0, 0, 255) : s;
    });
    EXPECT_EQ(target.dc.GetBkColor(), RGB(1, 2, 3));
    EXPECT_EQ(target.dc.GetTextColor(), RGB(4, 5, 6));
    EXPECT_EQ(source.dc.GetBkColor(), kWhite);
}

TEST(DrawTransparentBitmap, EachFormTakesItsRectangleAndTransparentColour) {
    Bitmap bitmap = makeBitmap(8, 6, sourcePicture);
    struct Case {
        const char* form;
        int x, y, w, h, sx, sy;
        COLORREF transparent;
        COLORREF expectedTransparent;
    };
    const Case cases[] = {
        {"pixel at the source point", 1, 2, 5, 3, 2, 2, CLR_INVALID, RGB(40, 60, 90)},
        {"explicit colour", 0, 0, 6, 4, 1, 1, RGB(20, 30, 90), RGB(20, 30, 90)},
        {"rectangle", 4, 3, 4, 3, 3, 0, kMagenta, kMagenta},
        {"whole bitmap at a point", 2, 1, 8, 6, 0, 0, CLR_INVALID, kMagenta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Canvas target(12, 10);
        paint(target, blue);
        std::string form = c.form;
        if (form == "rectangle")
            target.dc.DrawTransparentBitmap(RECT{c.x, c.y, c.x + c.w, c.y + c.h}, bitmap.GetBitmap(),
                                            POINT{c.sx, c.sy}, c.transparent);
        else if (form == "whole bitmap at a point")
            target.dc.DrawTransparentBitmap(POINT{c.x, c.y}, bitmap.GetBitmap(), c.transparent);
        else
            target.dc.DrawTransparentBitmap(c.x, c.y, c.w, c.h, bitmap.GetBitmap(), c.sx, c.sy, c.transparent);
        expectDrawn(target, blue, c.x, c.y, c.w, c.h, [&](int i, int j) {
            COLORREF s = sourcePicture(c.sx + i, c.sy + j);
            return s == c.expectedTransparent ? RGB(0, 0, 255) : s;
        });
    }
    // Borrowed: still a bitmap, and free to be selected elsewhere.
    EXPECT_EQ(GetObjectType(bitmap.GetBitmap()), DWORD(OBJ_BITMAP));
    MemoryDc other;
    EXPECT_NE(other.SelectBitmap(bitmap), nullptr);
}

// --- Disabled look ---------------------------------------------------------------

TEST(DisabledBlt, EmbossesTheShapeInTheButtonColours) {
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    ASSERT_NE(highlight, shadow);
    // Shape: every pixel neither magenta (transparent) nor white (the
    // source context's background colour).
    auto shape = [](int i, int j) {
        if (i < 0 || j < 0) return false;
        COLORREF s = sourcePicture(i, j);
        return s != kMagenta && s != kWhite;
    };
    const COLORREF given = RGB(200, 100, 50);
    const COLORREF underneath = RGB(10, 120, 30);
    Picture target = [&](int x, int y) { return x < 6 ? underneath : RGB(0, 0, 255); };

    for (bool fromBitmap : {false, true}) {
        SCOPED_TRACE(fromBitmap ? "DrawDisabledBitmap, colours from the pixels" : "DisabledBlt, colours given");
        Canvas canvas(14, 10);
        paint(canvas, target);
        HGDIOBJ brush = GetCurrentObject(canvas.dc.GetDc(), OBJ_BRUSH);
        COLORREF background = given;
        if (fromBitmap) {
            Bitmap bitmap = makeBitmap(8, 6, sourcePicture);
            canvas.dc.DrawDisabledBitmap(POINT{3, 2}, bitmap.GetBitmap(), CLR_INVALID, CLR_INVALID);
            background = underneath;  // the canvas at (3, 2); transparent: the bitmap's (0, 0), magenta
        } else {
            Canvas source(8, 6);
            paint(source, sourcePicture);
            canvas.dc.DisabledBlt(3, 2, 8, 6, source.dc.GetDc(), 0, 0, given, kMagenta);
        }
        expectDrawn(canvas, target, 3, 2, 8, 6, [&](int i, int j) {
            if (shape(i, j)) return shadow;
            if (shape(i - 1, j - 1)) return highlight;
            return background;
        });
        EXPECT_EQ(GetCurrentObject(canvas.dc.GetDc(), OBJ_BRUSH), brush);
    }
}

// --- Alpha blending --------------------------------------------------------------

TEST(AlphaBlend, BlendsEachChannelByTheSourceAlpha) {
    struct Case {
        uint32_t source, destination, expected;  // 0xAARRGGBB
    };
    const Case cases[] = {
        {0xFFC8640Au, 0x00326496u, 0xFFC76309u},  // opaque: s * 255 / 256, not s
        {0x00C8640Au, 0x0064C8FFu, 0x0063C7FEu},  // transparent: d * 255 / 256, not d
        {0x80C8640Au, 0x0064C8FFu, 0x80959583u},  // half: (d * 127 + s * 128) / 256
        {0x01FFFFFFu, 0x00000000u, 0x01000000u},  // 255 * 1 / 256 truncates to 0
    };
    const int n = int(sizeof(cases) / sizeof(cases[0]));

    // Two rows, each pixel one case in the bottom row and the same case in
    // the top row; the source starts one pixel in, the destination one down
    // and right, inside a border that must stay.
    Canvas source(n + 1, 2);
    Canvas target(n + 2, 4);
    uint32_t* s = rawBits(source);
    uint32_t* t = rawBits(target);
    const uint32_t border = 0x00123456u;
    for (int i = 0; i < (n + 1) * 2; ++i) s[i] = 0xFF00FF00u;
    for (int i = 0; i < (n + 2) * 4; ++i) t[i] = border;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < n; ++i) {
            s[row * (n + 1) + 1 + i] = cases[i].source;
            t[(row + 1) * (n + 2) + 1 + i] = cases[i].destination;
        }

    ASSERT_TRUE(target.dc.AlphaBlend(RECT{1, 1, n + 1, 3}, source.dc.GetDc(), POINT{1, 0}));

    t = rawBits(target);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < n + 2; ++x) {
            uint32_t value = t[row * (n + 2) + x];
            bool inside = row >= 1 && row <= 2 && x >= 1 && x <= n;
            uint32_t expected = inside ? cases[x - 1].expected : border;
            EXPECT_EQ(value, expected) << std::hex << "row " << row << " x " << x;
        }
}

TEST(AlphaBlend, NegativeOrEmptyRectanglesDrawNothing) {
    Canvas source(4, 4, RGB(255, 0, 0));
    Canvas target(4, 4, RGB(0, 0, 255));
    std::vector<uint32_t> before = target.Pixels();
    struct Case {
        RECT destination;
        POINT origin;
    };
    const Case cases[] = {
        {{-1, 0, 2, 2}, {0, 0}}, {{0, -1, 2, 2}, {0, 0}}, {{0, 0, -1, 2}, {0, 0}}, {{0, 0, 2, -1}, {0, 0}},
        {{2, 0, 2, 2}, {0, 0}},  // no width
        {{0, 3, 2, 1}, {0, 0}},  // upside down
        {{0, 0, 2, 2}, {-1, 0}}, {{0, 0, 2, 2}, {0, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(target.dc.AlphaBlend(c.destination, source.dc.GetDc(), c.origin))
            << c.destination.left << "," << c.destination.top << "," << c.destination.right << ","
            << c.destination.bottom << " from " << c.origin.x << "," << c.origin.y;
    }
    EXPECT_EQ(target.Pixels(), before);
}

// --- Inverted colour -------------------------------------------------------------

TEST(GetInvertedColor, IsTheComplementOnATrueColourDevice) {
    Canvas canvas(2, 2);
    const COLORREF cases[][2] = {
        {RGB(255, 255, 255), RGB(0, 0, 0)},
        {RGB(0, 0, 0), RGB(255, 255, 255)},
        {RGB(10, 20, 30), RGB(245, 235, 225)},
    };
    for (const auto& c : cases) EXPECT_EQ(canvas.dc.GetInvertedColor(c[0]), c[1]) << std::hex << c[0];
    EXPECT_EQ(canvas.Pixel(0, 0), kWhite);  // drawn off-screen only
}
