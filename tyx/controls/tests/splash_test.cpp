// The splash window: its placement as a function, its place beside a
// parent that is partly off the screen, its picture read back, and its
// closing timer (the only timer that closes it) inside the application's
// loop.

#include "BarsFixture.h"

#include "tyx/Gdi.h"
#include "tyx/Splash.h"

#include <gtest/gtest.h>

#include <string>

using namespace tyx;
using tyx::testing::ControlsTest;

namespace {

using SplashTest = ControlsTest;

// These hold a number in place of an address, so they must not be read as text.
const char* const kTemplate = MAKEINTRESOURCEA(330);
const char* const kPicture = MAKEINTRESOURCEA(320);  // 16 x 12

// The visible top-level dialog window of this thread (the splash: the
// tests leave no other one shown).
HWND shownDialog() {
    // Stays null when no window matches. The callback cannot capture anything, so it gets this
    // variable's address through its LPARAM.
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) {
            wchar_t name[16] = L"";
            GetClassNameW(window, name, 16);
            // Windows gives its dialogs the class name #32770.
            if (IsWindowVisible(window) && std::wstring(name) == L"#32770") {
                *reinterpret_cast<HWND*>(result) = window;
                // FALSE ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// RECT has no comparison operator of its own.
bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SplashPlacement, CentresOnTheAreaOrSitsAtTheOrigin) {
    struct Case {
        int placement;
        RECT area;
        SIZE size;
        RECT expected;
    };
    // Centring halves the spare room: (1920 - 400) / 2 = 760 and (1040 - 300) / 2 = 370. In the
    // fourth case the area is 400 x 140, so the left edge is -300 + 150 = -150 and the top is -40
    // + 45 = 5; negative results are not moved onto the screen. Placements other than the two
    // named ones ignore the area and use the origin.
    const Case cases[] = {
        {Splash::kCentreOnWorkArea, {0, 0, 1920, 1040}, {400, 300}, {760, 370, 1160, 670}},
        {Splash::kCentreOnWorkArea, {0, 0, 1921, 1041}, {401, 301}, {760, 370, 1161, 671}},
        {Splash::kCentreOnParent, {-300, 100, 100, 400}, {400, 300}, {-300, 100, 100, 400}},
        {Splash::kCentreOnParent, {-300, -40, 100, 100}, {100, 50}, {-150, 5, -50, 55}},
        {2, {500, 500, 900, 900}, {400, 300}, {0, 0, 400, 300}},
        {-7, {0, 0, 0, 0}, {16, 12}, {0, 0, 16, 12}},
    };
    for (const Case& c : cases) {
        RECT placed = Splash::PlaceRect(c.placement, c.area, c.size);
        EXPECT_TRUE(sameRect(placed, c.expected))
            << c.placement << ": " << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
    }
}

TEST_F(SplashTest, CentresOnItsParentsWindowRectangle) {
    auto* parent = new Window(host.get(), "parent", WS_CHILD | WS_VISIBLE, 0, -60, 20, 100, 80);
    ASSERT_TRUE(parent->Create());
    // Taken in screen coordinates, the same ones the splash must use, so the child's offset inside
    // the host does not matter.
    RECT area = Window::GetWindowRect(parent->GetHandle());
    Splash splash(parent, kTemplate, kPicture, 1000, Splash::kCentreOnParent);
    ASSERT_NE(splash.GetBitmap(), nullptr);
    EXPECT_TRUE(sameRect(splash.GetPlacementArea(), area));
    // The size is the picture's 16 x 12, not that of the dialog template.
    EXPECT_TRUE(sameRect(splash.GetSplashRect(), Splash::PlaceRect(1, area, SIZE{16, 12})));

    // Without a picture there is no size to place, so the rectangle stays empty instead of
    // becoming a point on the parent.
    Splash missing(parent, kTemplate, MAKEINTRESOURCEA(9999), 1000, Splash::kCentreOnParent);
    EXPECT_EQ(missing.GetBitmap(), nullptr);
    EXPECT_TRUE(sameRect(missing.GetSplashRect(), RECT{}));
}

TEST_F(SplashTest, ShowsItsPictureAndClosesOnlyOnItsOwnTimer) {
    tyx::testing::Watchdog watchdog;
    // Show returns while the splash is still open and gives no handle back, so the window is
    // looked up afterwards.
    EXPECT_EQ(Splash::Show(nullptr, kTemplate, kPicture, 200, Splash::kCentreOnWorkArea), 0);
    HWND splash = shownDialog();
    ASSERT_NE(splash, nullptr);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_TRUE(sameRect(Window::GetWindowRect(splash), Splash::PlaceRect(0, work, SIZE{16, 12})));
    EXPECT_TRUE(IsWindowVisible(splash));

    auto picture = tyx::testing::snapshot(splash);
    EXPECT_EQ(picture->Pixel(1, 1), RGB(0xE0, 0x20, 0x20));  // the red square at the top left
    EXPECT_EQ(picture->Pixel(8, 5), RGB(0xF0, 0xD0, 0x20));  // the yellow band
    EXPECT_EQ(picture->Pixel(8, 10), RGB(0x20, 0x50, 0xA0));

    // A timer message with an id that is not the splash's own. It is handled before SendMessageW
    // returns, so a wrong close would show at once.
    SendMessageW(splash, WM_TIMER, 7, 0);
    EXPECT_TRUE(IsWindow(splash));

    // The idle hook ends the loop once the splash is gone. Timer messages need a running loop, so
    // the wait for the 200 passes in MessageLoop.
    app().onIdle = [&](long) {
        if (!IsWindow(splash))
            PostQuitMessage(0);
        return false;
    };
    // The 0 is the code given to PostQuitMessage, so the loop ended through the hook's quit.
    EXPECT_EQ(app().MessageLoop(), 0u);
    EXPECT_FALSE(IsWindow(splash));
}

} // namespace
