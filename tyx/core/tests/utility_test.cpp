// Command-line splitting, bitmap and packed-DIB conversion, window class
// names and the named-drawing-object registry.

#include "tyx/Utility.h"

#include "tyx/Dc.h"

#include "GdiFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::Canvas;

// The table runs quoting and blanks through the splitter and checks the count and the strings
// against one list. An unclosed quote runs to the end of the line, so a lone quote gives one empty
// argument, while a line of blanks gives none.
TEST(SplitCommandLine, CountAndArgumentsAgree) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"  \t ", {}},
        {"  a  \"b c\"  d", {"a", "b c", "d"}},
        {"\"abc", {"abc"}},
        {"\"", {""}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"a\"b c\"", {"a", "b c"}},  // a quote after a word starts a new argument
        {"x\ty \xC3\xA9", {"x", "y", "\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        char** argv = nullptr;
        int argc = -1;
        splitCommandLine(c.line, &argv, &argc);
        // A null or blank line must still yield an array, because argv[argc] is read below with
        // argc 0.
        ASSERT_NE(argv, nullptr);
        // A null line is printed as "(null)", since streaming a null char pointer is undefined.
        // The loop below needs no such guard: it runs only when there are arguments, and the null
        // line has none.
        ASSERT_EQ(argc, int(c.arguments.size())) << (c.line ? c.line : "(null)");
        for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.arguments[size_t(i)]) << c.line;
        EXPECT_EQ(argv[argc], nullptr) << "main relies on argv[argc] being null";
        // The caller owns the result and gives it back with a single std::free; the argument
        // strings get no release of their own.
        std::free(argv);
    }
    // The variable starts with its own address, a value that is not null, so the null seen
    // afterwards must have been written by the call.
    char** environment = reinterpret_cast<char**>(&environment);
    getMainEnvironment(&environment);
    EXPECT_EQ(environment, nullptr);
}

TEST(BitmapToDib, HeaderAndColourTableFollowTheDepth) {
    struct Case {
        uint8_t bitsPerPixel;
        DWORD colours;
        // Three pixels take 9 bytes at 24 bits and are padded to 12, take 3 at 8 bits and are
        // padded to 4, and take 12 at 32 bits; two rows give 24, 8 and 24.
        DWORD imageSize;  // 3 x 2 pixels, rows padded to 4 bytes
    } cases[] = {{24, 0, 2 * 12}, {8, 256, 2 * 4}, {32, 0, 2 * 12}};
    ScreenDc screen;
    for (const Case& c : cases) {
        Bitmap bitmap(3, 2, c.bitsPerPixel, 1, nullptr, nullptr);
        // The DIB is one block that belongs to the caller, who releases it with ::operator delete.
        BITMAPINFO* dib = bitmapToDib(screen.GetDc(), bitmap.GetBitmap());
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib->bmiHeader.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(dib->bmiHeader.biBitCount, c.bitsPerPixel);
        EXPECT_EQ(dib->bmiHeader.biClrUsed, c.colours);
        EXPECT_EQ(dib->bmiHeader.biSizeImage, c.imageSize);
        EXPECT_EQ(dib->bmiHeader.biWidth, 3);
        ::operator delete(dib);
    }
    EXPECT_EQ(bitmapToDib(screen.GetDc(), nullptr), nullptr);
}

TEST(DibToBitmap, RoundTripPixelForPixel) {
    Canvas source(7, 5);
    // Red rises to 180 with x, green to 200 with y, and blue falls no lower than 176, so no
    // channel overflows. No two pixels share a colour, and a shifted or mirrored copy would show.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) SetPixel(source.dc.GetDc(), x, y, RGB(x * 30, y * 50, 200 - x * y));
    std::vector<uint32_t> expected = source.Pixels();
    // The bitmap leaves its DC before the conversion: GDI's GetDIBits requires a bitmap that is
    // selected into no DC.
    source.dc.RestoreBitmap();

    ScreenDc screen;
    BITMAPINFO* dib = bitmapToDib(screen.GetDc(), source.Handle());
    ASSERT_NE(dib, nullptr);
    for (bool deviceDependent : {false, true}) {
        Bitmap back(dibToBitmap(dib, nullptr, nullptr, deviceDependent), 1);
        ASSERT_TRUE(back.IsValid());
        EXPECT_EQ(back.IsDibSection(), !deviceDependent);
        Canvas target(7, 5);
        // Declared after the bitmap, so the DC is destroyed before the bitmap it has selected.
        MemoryDc reader;
        reader.SelectBitmap(back);
        BitBlt(target.dc.GetDc(), 0, 0, 7, 5, reader.GetDc(), 0, 0, SRCCOPY);
        EXPECT_EQ(target.Pixels(), expected) << deviceDependent;
    }
    ::operator delete(dib);
}

TEST(DibToBitmap, PixelsFollowAShortColourTableAndBitFieldMasks) {
    // 8 bits with two colour entries: index 1 is green.
    struct Palette {
        // Header, table and rows lie in one piece, as in a packed DIB. With biClrUsed at 2 the
        // pixels start at byte 40 + 2 * 4 = 48, not behind a full table of 256 entries.
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
        uint8_t rows[2][4];
    } palette{};
    // A positive height means rows from the bottom up, so rows[0] is the lower line.
    palette.header = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    palette.colours[1] = RGBQUAD{0, 255, 0, 0};
    palette.rows[0][0] = 1;  // bottom left
    palette.rows[1][1] = 1;  // top right

    // 32 bits with masks that put red in the low byte.
    struct Masked {
        BITMAPINFOHEADER header;
        DWORD masks[3];
        uint32_t rows[2][2];
    } masked{};
    masked.header = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
    masked.masks[0] = 0x000000FF;  // red
    masked.masks[1] = 0x0000FF00;  // green
    masked.masks[2] = 0x00FF0000;  // blue
    // Read without the masks this value would be blue, because the plain 32-bit layout keeps blue
    // in the low byte.
    masked.rows[0][0] = 0x000000FF;
    masked.rows[1][1] = 0x000000FF;

    struct Case {
        const char* what;
        const BITMAPINFO* info;
        COLORREF set;
    } cases[] = {
        {"short colour table", reinterpret_cast<const BITMAPINFO*>(&palette), RGB(0, 255, 0)},
        {"bit-field masks", reinterpret_cast<const BITMAPINFO*>(&masked), RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        Bitmap bitmap(dibToBitmap(c.info, nullptr, nullptr, false), 1);
        ASSERT_TRUE(bitmap.IsValid()) << c.what;
        MemoryDc dc;
        dc.SelectBitmap(bitmap);
        // GetPixel counts y from the top, so rows[0][0] is found at (0, 1) and rows[1][1] at (1,
        // 0). The two black corners rule out a flipped picture.
        EXPECT_EQ(GetPixel(dc.GetDc(), 0, 1), c.set) << c.what;
        EXPECT_EQ(GetPixel(dc.GetDc(), 1, 0), c.set) << c.what;
        EXPECT_EQ(GetPixel(dc.GetDc(), 0, 0), RGB(0, 0, 0)) << c.what;
        EXPECT_EQ(GetPixel(dc.GetDc(), 1, 1), RGB(0, 0, 0)) << c.what;
    }
}

TEST(WindowClassName, OfAWindowAndOfNone) {
    tyx::testing::TestWindow window;
    EXPECT_EQ(std::wstring(getWindowClassName(window.window).CStr()), tyx::testing::TestWindow::kClassName);
    EXPECT_EQ(getWindowClassName(nullptr).Length(), 0u);
}

namespace {

// Draw does nothing, as the registry test compares addresses and draws nothing.
struct Drawer : TyxUI {
    void Draw(TyxUIDrawRequest&, int) override {}
};

} // namespace

TEST(UIRegistry, FirstRegistrationStays) {
    Drawer first, second;
    UIRegistry* registry = UIRegistry::Instance();
    ASSERT_NE(registry, nullptr);
    EXPECT_TRUE(registry->Add("dock.close.button", &first));
    EXPECT_FALSE(registry->Add("dock.close.button", &second));
    EXPECT_EQ(registry->Find("dock.close.button"), &first);
    EXPECT_EQ(registry->Find("dock.other"), nullptr);
    // The entry points to a local object, so it has to leave the registry before the test returns.
    registry->Remove("dock.close.button");
    EXPECT_EQ(registry->Find("dock.close.button"), nullptr);
}
