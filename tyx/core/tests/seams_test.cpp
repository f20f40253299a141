// The replaceable system answers: each test replacement answers for its
// scope only, nested ones put back what they replaced, and the framework's
// callers (Window::GetCursorPos, UxTheme::Instance) see the replacement.

#include "Seams.h"

#include "tyx/Window.h"

#include <gtest/gtest.h>

using namespace tyx;
using namespace tyx::testing;

namespace {

TEST(Seams, CursorPositionAndKeysAnswerForTheirScope) {
    POINT system{};
    ::GetCursorPos(&system);
    {
        CursorAt cursor(POINT{-3, 7});
        POINT point{};
        EXPECT_TRUE(Window::GetCursorPos(&point));
        EXPECT_EQ(point.x, -3);
        EXPECT_EQ(point.y, 7);
        {
            CursorAt inner(POINT{40, 50});
            Window::GetCursorPos(&point);
            EXPECT_EQ(point.x, 40);
        }
        Window::GetCursorPos(&point);
        EXPECT_EQ(point.x, -3);  // the outer replacement again

        KeysDown keys{VK_CONTROL, VK_LBUTTON};
        EXPECT_TRUE(keyState(VK_CONTROL) & 0x8000);
        EXPECT_TRUE(keyState(VK_LBUTTON) & 0x8000);
        EXPECT_EQ(keyState(VK_SHIFT), 0);
    }
    POINT point{};
    Window::GetCursorPos(&point);
    EXPECT_EQ(point.x, system.x);  // the system's answer once the scope ended
    EXPECT_EQ(point.y, system.y);
    EXPECT_EQ(keyState(VK_CONTROL), GetKeyState(VK_CONTROL));
}

TEST(Seams, PopupTrackingRecordsTheCallAndAnswersAtOnce) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 42, L"item");
    {
        PopupTracking tracking(42);
        EXPECT_EQ(trackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 10, 20, nullptr, nullptr), 42);
        const PopupTracking::Call& call = tracking.LastCall();
        EXPECT_EQ(call.count, 1);
        EXPECT_EQ(call.menu, menu);
        EXPECT_EQ(call.flags, UINT(TPM_RETURNCMD | TPM_NONOTIFY));
        EXPECT_EQ(call.at.x, 10);
        EXPECT_EQ(call.at.y, 20);
    }
    DestroyMenu(menu);
}

TEST(Seams, ThemeBindingStandsInForTheProcessBinding) {
    UxTheme& process = UxTheme::Instance();
    struct Case {
        DWORD major;
        bool themed;
        bool active;
    } cases[] = {{6, true, true}, {6, false, false}, {5, true, false}};
    for (const Case& c : cases) {
        ThemeBinding binding(c.major, c.themed);
        EXPECT_NE(&UxTheme::Instance(), &process);
        EXPECT_EQ(UxTheme::Instance().GetComCtlMajorVersion(), int(c.major));
        EXPECT_EQ(UxTheme::Instance().IsThemeActive(), c.active) << c.major << c.themed;
    }
    EXPECT_EQ(&UxTheme::Instance(), &process);
    // The process binding as Wine gives it: no common controls 6, no theme.
    EXPECT_FALSE(UxTheme::Instance().IsThemeActive());
}

} // namespace
