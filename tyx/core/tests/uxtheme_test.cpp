// Visual-style binding. Wine's common controls report version 5 without a
// manifest and no theme is active, so the themed branches are driven by a
// binding made from a table of recording functions; the real binding is
// checked for the soft answers without the theme library.

#include "tyx/UxTheme.h"

#include "GdiFixture.h"

#include <gtest/gtest.h>

using namespace tyx;
using tyx::testing::Canvas;
using tyx::testing::TestWindow;

namespace {

// What the recording theme functions were asked and what they answer.
struct Recorder {
    // Counts the calls for colours, dialog textures and parent backgrounds; isAppThemed leaves it
    // alone, so asking whether themes are on does not disturb the counts.
    int calls = 0;
    HWND window = nullptr;
    int property = 0;
    DWORD flags = 0;
    RECT rect{};
    BOOL themed = TRUE;
    HRESULT result = S_OK;
};
// Global because the theme functions are plain function pointers with no place for a context. The
// fixture and the table loops reset it.
Recorder recorder;

BOOL WINAPI isAppThemed() { return recorder.themed; }

// Writes the colour whatever the result is, so a test with a failing result checks the return
// value and not the colour.
HRESULT WINAPI getThemeColor(HTHEME, int, int, int property, COLORREF* colour) {
    ++recorder.calls;
    recorder.property = property;
    *colour = RGB(1, 2, 3);
    return recorder.result;
}

HRESULT WINAPI enableThemeDialogTexture(HWND window, DWORD flags) {
    ++recorder.calls;
    recorder.window = window;
    recorder.flags = flags;
    return recorder.result;
}

// The colour depends on both coordinates, so a shifted or swapped picture shows: (10, 20) gives
// RGB(20, 60, 77). The remainder keeps a channel within a byte, as x = 130 gives 260 % 256 = 4.
COLORREF parentBackground(int x, int y) { return RGB(x * 2 % 256, y * 3 % 256, 77); }

// Paints parentBackground over the rectangle.
HRESULT WINAPI drawThemeParentBackground(HWND window, HDC dc, const RECT* rect) {
    ++recorder.calls;
    recorder.window = window;
    // The rectangle is copied, since the caller's may be gone when the test looks at it.
    recorder.rect = *rect;
    for (int y = rect->top; y < rect->bottom; ++y)
        for (int x = rect->left; x < rect->right; ++x) SetPixel(dc, x, y, parentBackground(x, y));
    return recorder.result;
}

DLLVERSIONINFO version(DWORD major, DWORD minor) {
    DLLVERSIONINFO info{};
    // DllGetVersion expects cbSize to be filled in before the call, which is why the test below
    // also starts from version(0, 0).
    info.cbSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    return info;
}

// A test can clear an entry of the returned table to play a theme library that lacks that
// function.
UxTheme::Functions allFunctions() {
    UxTheme::Functions functions;
    functions.getThemeColor = getThemeColor;
    functions.drawThemeParentBackground = drawThemeParentBackground;
    functions.enableThemeDialogTexture = enableThemeDialogTexture;
    functions.isAppThemed = isAppThemed;
    return functions;
}

class UxThemeTest : public ::testing::Test {
protected:
    // Without the reset a failing result or a themed flag of FALSE would leak into the next test.
    void SetUp() override { recorder = Recorder(); }
};

} // namespace

TEST_F(UxThemeTest, WithoutTheThemeLibraryEverythingAnswersSoftly) {
    // The common controls do report a version...
    HMODULE comCtl = LoadLibraryA("comctl32.dll");
    ASSERT_NE(comCtl, nullptr);
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(comCtl, "DllGetVersion")));
    ASSERT_NE(getVersion, nullptr);
    DLLVERSIONINFO reported = version(0, 0);
    ASSERT_EQ(getVersion(&reported), S_OK);
    EXPECT_GE(reported.dwMajorVersion, 5u);
    FreeLibrary(comCtl);

    // ...but without the theme library the binding says -1.
    UxTheme theme("helio-missing-uxtheme.dll", "comctl32.dll");
    EXPECT_EQ(theme.GetComCtlMajorVersion(), -1);
    EXPECT_FALSE(theme.IsAppThemed());
    EXPECT_FALSE(theme.IsThemeActive());
    TestWindow window;
    EXPECT_FALSE(theme.EnableDialogTexture(window.window, ETDT_ENABLETAB));
    Canvas canvas(4, 4);
    EXPECT_EQ(theme.CreateBackgroundBrush(window.window, canvas.dc.GetDc()), nullptr);
    RECT rect{0, 0, 4, 4};
    EXPECT_FALSE(theme.DrawParentBackground(window.window, canvas.dc.GetDc(), &rect));
    EXPECT_EQ(theme.OpenThemeData(window.window, L"TAB"), nullptr);
    EXPECT_FALSE(theme.CloseThemeData(nullptr));
    // The 7 is a marker: a refused request must leave the caller's colour as it was.
    COLORREF colour = 7;
    EXPECT_FALSE(theme.GetThemeColor(nullptr, 0, 0, "TEXT", &colour));
    EXPECT_EQ(colour, 7u);

    // The process-wide binding: one object over the system's theme library,
    // and no theme is active on common controls of version 5.
    UxTheme& instance = UxTheme::Instance();
    EXPECT_EQ(&UxTheme::Instance(), &instance);
    // The version obtained straight from the DLL serves as the expected value, so the test does
    // not depend on which version is installed.
    EXPECT_EQ(instance.GetComCtlMajorVersion(), int(reported.dwMajorVersion));
    EXPECT_FALSE(instance.IsThemeActive());
}

TEST_F(UxThemeTest, TheThemeLibraryComesFromTheSystemFolderOnly) {
    // A library of that name beside the program is not taken.
    const char* beside = "tyx_test_resources.dll";
    // If the library were already loaded, the same check after the construction would prove
    // nothing.
    ASSERT_EQ(GetModuleHandleA(beside), nullptr);
    {
        UxTheme theme(beside, "comctl32.dll");
        EXPECT_EQ(GetModuleHandleA(beside), nullptr);
        EXPECT_EQ(theme.GetComCtlMajorVersion(), -1);
    }
    // The counter-check: an ordinary search does find the file, so the refusal above comes from
    // where the binding looks and not from a missing library.
    HMODULE plain = LoadLibraryA(beside);
    EXPECT_NE(plain, nullptr) << "the library is there for a plain search";
    if (plain) FreeLibrary(plain);
}

TEST_F(UxThemeTest, ActiveOnlyWhenThemedAndAboveVersionFive) {
    struct Case {
        const char* what;
        DWORD major, minor;
        BOOL themed;
        bool bindIsAppThemed;
        // A table without isAppThemed counts as no binding, so the version reads -1 although 6.0
        // was passed in.
        int majorSeen;
        bool active;
    };
    const Case cases[] = {
        {"5.82 with themes on", 5, 82, TRUE, true, 5, false},
        {"6.0 with themes on", 6, 0, TRUE, true, 6, true},
        {"6.0 with themes off", 6, 0, FALSE, true, 6, false},
        {"6.0 without IsAppThemed", 6, 0, TRUE, false, -1, false},
    };
    TestWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder = Recorder();
        recorder.themed = c.themed;
        UxTheme::Functions functions = allFunctions();
        if (!c.bindIsAppThemed) functions.isAppThemed = nullptr;
        UxTheme theme(functions, version(c.major, c.minor));
        EXPECT_EQ(theme.GetComCtlMajorVersion(), c.majorSeen);
        EXPECT_EQ(theme.IsAppThemed(), c.themed && c.bindIsAppThemed);
        // Being themed is not enough. Version 5.82 with themes on answers true to IsAppThemed and
        // false here, because the major version has to be above 5.
        EXPECT_EQ(theme.IsThemeActive(), c.active);
        // The dialog texture is asked for only while a theme is active.
        EXPECT_EQ(theme.EnableDialogTexture(window.window, ETDT_ENABLETAB), c.active);
        // While no theme is active the answer is false without a call into the library.
        EXPECT_EQ(recorder.calls, c.active ? 1 : 0);
        if (c.active) {
            EXPECT_EQ(recorder.window, window.window);
            EXPECT_EQ(recorder.flags, DWORD(6));
            // With the theme still active, a failing HRESULT from the library has to come back as
            // false.
            recorder.result = E_FAIL;
            EXPECT_FALSE(theme.EnableDialogTexture(window.window, ETDT_ENABLETAB));
        }
    }
}

TEST_F(UxThemeTest, ColourKeysAreCaseBlindAndUnknownKeysAskNothing) {
    UxTheme theme(allFunctions(), version(6, 0));
    struct Case {
        const char* key;
        int property;  // 0: not asked
    };
    // "TEXT" and "text" both ask for property 3803. A key that is unknown, empty or null asks for
    // nothing, so the answer is false and the colour stays 0.
    const Case cases[] = {
        {"TEXT", 3803}, {"text", 3803}, {"Background", 1602}, {"fillColorHint", 3821}, {"BORDER", 0}, {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        // A fresh recorder for each key makes the call count and the property belong to that key
        // alone.
        recorder = Recorder();
        COLORREF colour = 0;
        EXPECT_EQ(theme.GetThemeColor(nullptr, 1, 2, c.key, &colour), c.property != 0);
        EXPECT_EQ(recorder.calls, c.property ? 1 : 0);
        EXPECT_EQ(recorder.property, c.property);
        EXPECT_EQ(colour, c.property ? RGB(1, 2, 3) : 0u);
    }
    recorder = Recorder();
    recorder.result = E_FAIL;
    COLORREF colour = 0;
    EXPECT_FALSE(theme.GetThemeColor(nullptr, 1, 2, "TEXT", &colour));
}

TEST_F(UxThemeTest, BackgroundBrushPaintsWhatTheParentBackgroundDrew) {
    // Not active (version 5): the parent background is drawn all the same.
    UxTheme theme(allFunctions(), version(5, 82));
    TestWindow window;
    RECT client{};
    GetClientRect(window.window, &client);
    // The client area must be larger than 8 by 8, so that a brush repeating a small tile could not
    // pass the pixel check below.
    ASSERT_GT(client.right, 8);
    ASSERT_GT(client.bottom, 8);

    // The canvas starts black, while parentBackground has 77 in its blue channel throughout, so a
    // pixel the brush missed fails the comparison.
    Canvas canvas(client.right, client.bottom, RGB(0, 0, 0));
    HBRUSH brush = theme.CreateBackgroundBrush(window.window, canvas.dc.GetDc());
    ASSERT_NE(brush, nullptr);
    // One call covers the whole client rectangle, and it goes to the window whose background is
    // wanted.
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.window, window.window);
    EXPECT_TRUE(EqualRect(&recorder.rect, &client));

    FillRect(canvas.dc.GetDc(), &client, brush);
    // The brush belongs to the caller and is deleted once the fill is done.
    DeleteObject(brush);
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x) ASSERT_EQ(canvas.Pixel(x, y), parentBackground(x, y)) << x << "," << y;

    RECT rect{0, 0, 2, 2};
    EXPECT_TRUE(theme.DrawParentBackground(window.window, canvas.dc.GetDc(), &rect));
    recorder.result = E_FAIL;
    EXPECT_FALSE(theme.DrawParentBackground(window.window, canvas.dc.GetDc(), &rect));
}
