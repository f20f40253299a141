// Static: rectangles, text and bitmaps painted by kind and read back from
// the screen, kinds left to the control class, the text copy behind the
// text messages, the off-screen buffer and the bitmap's palette.

#include "ControlsFixture.h"
#include "../../core/tests/DrawDibRecorder.h"

#include "tyx/Dib.h"
#include "tyx/Static.h"

#include <gtest/gtest.h>

#include <string>

using namespace tyx;
using tyx::testing::Canvas;
using tyx::testing::ControlsTest;
using tyx::testing::countColour;
using tyx::testing::countDark;
using tyx::testing::snapshot;

namespace {

int paletteSize(HPALETTE palette) {
    WORD entries = 0;
    return GetObjectW(palette, sizeof entries, &entries) ? entries : -1;
}

} // namespace

TEST_F(ControlsTest, RectanglesPaintTheColoursOfTheirMode) {
    Static grey(host.get(), "", WS_VISIBLE | SS_GRAYRECT, 0, 10, 10, 40, 20, 1);
    Static thin(host.get(), "", WS_VISIBLE | SS_GRAYRECT, 0, 10, 40, 40, 3, 2);
    ASSERT_TRUE(grey.Create());
    ASSERT_TRUE(thin.Create());
    EXPECT_EQ(snapshot(grey.GetHandle())->Pixel(20, 10), RGB(128, 128, 128));

    EXPECT_TRUE(grey.SetColor("staticrect", RGB(200, 30, 40)));
    EXPECT_EQ(grey.GetColorMode(), Static::kOwnColors);
    EXPECT_EQ(snapshot(grey.GetHandle())->Pixel(20, 10), RGB(200, 30, 40));

    // Etched in the system's colours, whatever colour was given: a double
    // frame, or a line on a rectangle at most 3 pixels high.
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    for (Static* etched : {&grey, &thin})
        EXPECT_TRUE(etched->SetColor("GroupFrame", RGB(1, 2, 3)));
    auto frame = snapshot(grey.GetHandle());
    EXPECT_EQ(frame->Pixel(0, 0), shadow);
    EXPECT_EQ(frame->Pixel(37, 17), shadow);
    EXPECT_EQ(frame->Pixel(38, 18), highlight);
    EXPECT_EQ(frame->Pixel(1, 18), highlight);
    auto line = snapshot(thin.GetHandle());
    EXPECT_EQ(line->Pixel(20, 0), shadow);
    EXPECT_EQ(line->Pixel(20, 1), highlight);
    EXPECT_EQ(grey.GetColor("GROUPFRAME"), 0u);
    EXPECT_EQ(grey.GetColor("STATICRECT"), RGB(1, 2, 3));

    EXPECT_FALSE(grey.SetColor("default", 0));
    EXPECT_EQ(snapshot(grey.GetHandle())->Pixel(20, 10), RGB(128, 128, 128));
}

TEST_F(ControlsTest, TextIsDrawnInOwnColoursAndOtherKindsByTheClass) {
    Static own(host.get(), "MMMM", WS_VISIBLE | SS_LEFT, 0, 10, 10, 80, 20, 1);
    Static left(host.get(), "MMMM", WS_VISIBLE | SS_NOPREFIX, 0, 10, 40, 80, 20, 2);
    // Colours set before the window exists are kept when it is made.
    EXPECT_TRUE(own.SetColor("TEXT", RGB(255, 0, 0)));
    EXPECT_TRUE(own.SetColor("BACKGROUND", RGB(0, 0, 255)));
    ASSERT_TRUE(own.Create());
    ASSERT_TRUE(left.Create());
    EXPECT_EQ(own.GetColor("TEXT"), RGB(255, 0, 0));
    auto drawn = snapshot(own.GetHandle());
    EXPECT_GT(countColour(*drawn, RGB(255, 0, 0)), 20);
    EXPECT_EQ(drawn->Pixel(78, 18), RGB(0, 0, 255));

    // SS_NOPREFIX is no kind the static paints: the class draws the text.
    auto byClass = snapshot(left.GetHandle());
    EXPECT_GT(countDark(*byClass), 20);
    EXPECT_EQ(countColour(*byClass, RGB(0, 0, 255)), 0);
}

TEST_F(ControlsTest, TheTextCopyAnswersTheTextMessages) {
    Static label(host.get(), "abc", WS_VISIBLE | SS_LEFT, 0, 10, 10, 80, 20, 1);
    ASSERT_TRUE(label.Create());
    label.SetColor("BACKGROUND", RGB(0, 0, 255));
    snapshot(label.GetHandle());
    // Paint the label green behind its back: a text it has already draws
    // nothing, a new one is drawn at once.
    HDC dc = GetDC(label.GetHandle());
    Brush green(RGB(0, 255, 0));
    RECT all{0, 0, 80, 20};
    FillRect(dc, &all, green.GetBrush());
    ReleaseDC(label.GetHandle(), dc);
    auto unchanged = [&] {
        Canvas canvas(80, 20);
        HDC screen = GetDC(label.GetHandle());
        BitBlt(canvas.dc.GetDc(), 0, 0, 80, 20, screen, 0, 0, SRCCOPY);
        ReleaseDC(label.GetHandle(), screen);
        return countColour(canvas, RGB(0, 255, 0)) == 80 * 20;
    };
    EXPECT_TRUE(SetWindowTextW(label.GetHandle(), L"abc"));
    EXPECT_TRUE(unchanged());
    EXPECT_TRUE(SetWindowTextW(label.GetHandle(), L"\u00E9\u20AC"));
    EXPECT_FALSE(unchanged());
    EXPECT_EQ(GetWindowTextLengthW(label.GetHandle()), 5);  // the copy's UTF-8 bytes
    wchar_t text[8] = {};
    EXPECT_EQ(GetWindowTextW(label.GetHandle(), text, 8), 2);
    EXPECT_STREQ(text, L"\u00E9\u20AC");

    // A static made elsewhere: the first read, even into a short buffer,
    // takes the whole text as the copy.
    HWND made = RawChild(L"STATIC", SS_LEFT, 2, RECT{10, 40, 90, 60}, L"Hello world");
    Static attached(made, nullptr);
    wchar_t part[4] = {};
    EXPECT_EQ(GetWindowTextW(made, part, 4), 3);
    EXPECT_STREQ(part, L"Hel");
    wchar_t whole[32] = {};
    EXPECT_EQ(GetWindowTextW(made, whole, 32), 11);
    EXPECT_STREQ(whole, L"Hello world");
}

TEST_F(ControlsTest, TheBufferedStaticErasesNothingAndCopiesItsTextInOneBlt) {
    Static label(host.get(), "first", WS_VISIBLE | SS_LEFT, 0, 10, 10, 80, 20, 1);
    ASSERT_TRUE(label.Create());
    label.SetColor("TEXT", RGB(255, 0, 0));
    label.SetColor("BACKGROUND", RGB(255, 255, 0));
    label.CreateOffscreenBuffer();
    EXPECT_TRUE(label.HasOffscreenBuffer());
    Canvas canvas(80, 20, RGB(0, 255, 0));
    EXPECT_EQ(label.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc.GetDc()), 0), 1);
    EXPECT_EQ(countColour(canvas, RGB(0, 255, 0)), 80 * 20);

    label.SetWindowText("second");
    auto drawn = snapshot(label.GetHandle());
    EXPECT_GT(countColour(*drawn, RGB(255, 0, 0)), 10);
    EXPECT_EQ(drawn->Pixel(78, 18), RGB(255, 255, 0));
    label.DestroyOffscreenBuffer();
    EXPECT_FALSE(label.HasOffscreenBuffer());
    EXPECT_STREQ(label.GetText(), "second");
}

TEST_F(ControlsTest, BitmapsAreDrawnWithAPaletteOfTheirOwn) {
    DrawDibLibrary library(tyx::testing::recordingFunctions());
    tyx::testing::InstalledLibrary installed(library);
    tyx::testing::Recorded& recorded = tyx::testing::recorded();
    recorded = tyx::testing::Recorded();
    Static picture(host.get(), "", WS_VISIBLE | SS_BITMAP, 0, 10, 10, 64, 32, 1);
    ASSERT_TRUE(picture.Create());

    // A true-colour picture: a halftone palette, realized in the background.
    CountedRef<Dib> colour = Dib::Create(8, 4, 24, true);
    ASSERT_TRUE(colour);
    picture.SetBitmap(colour);
    ASSERT_NE(picture.GetPalette(), nullptr);
    EXPECT_EQ(recorded.palette, picture.GetPalette());
    EXPECT_GE(paletteSize(picture.GetPalette()), 16);
    EXPECT_EQ(recorded.realizedInBackground, TRUE);
    snapshot(picture.GetHandle());
    EXPECT_GE(recorded.draws, 1);
    EXPECT_EQ((std::vector<int>{recorded.width, recorded.height, recorded.srcWidth, recorded.srcHeight}),
              (std::vector<int>{64, 32, -1, -1}));
    EXPECT_EQ(recorded.flags, UINT(kDrawDibBackgroundPalette));
    HDC dc = GetDC(picture.GetHandle());
    EXPECT_EQ(picture.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    ReleaseDC(picture.GetHandle(), dc);

    // A picture with a colour table: its own palette of its colours.
    CountedRef<Dib> twoColours = Dib::Create(8, 4, 1, true);
    ASSERT_TRUE(twoColours);
    twoColours->GetColorTable()[1] = RGBQUAD{0x30, 0x20, 0x10, 0};
    picture.SetBitmap(twoColours);
    EXPECT_EQ(paletteSize(picture.GetPalette()), 2);
    PALETTEENTRY entry{};
    GetPaletteEntries(picture.GetPalette(), 1, 1, &entry);
    EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue), RGB(0x10, 0x20, 0x30));
}
