// The about box and the text-file dialog in modal runs over the program's
// own templates and pictures, each ended by the modal driver after the test
// looked at it: the about box sizes itself to its content and stays on the
// screen; the text-file dialog shows its caption and the file's text in
// every usual encoding, and an empty edit for a missing file.

#include "views/AboutDlg.h"
#include "views/TextDlg.h"

#include "ApplicationFixture.h"
#include "ModalDriver.h"
#include "helioscribe/testing/TempFolder.h"

#include "helioscribe/system/Utf.h"
#include "tyx/Dib.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using helioscribe::testing::ModalDriver;

namespace {

std::wstring windowText(HWND window) {
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

class Dialogs : public tyx::testing::ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        host = std::make_unique<tyx::Window>(nullptr, "host", WS_OVERLAPPEDWINDOW, 0, 0, 0, 400, 300);
        host->Create();
    }
    void TearDown() override {
        host->Destroy();
        host.reset();
        ApplicationTest::TearDown();
    }
    std::unique_ptr<tyx::Window> host;
};

TEST_F(Dialogs, AboutBoxFitsItsContentOnTheScreen) {
    AboutDlg about(host.get(), nullptr);
    EXPECT_EQ(about.GetCpuText().rfind("CPU count: ", 0), 0u);
    const SIZE content = about.ContentSize();
    const tyx::Dib banner(MAKEINTRESOURCEW(116));
    ASSERT_FALSE(banner.IsEmpty());
    EXPECT_EQ(content.cx, banner.GetWidth());
    EXPECT_GT(content.cy, std::abs(banner.GetHeight()) + 80) << "seven measured lines below the banner";

    RECT client{}, window{};
    COLORREF panel = 0;
    AboutDlg::Layout layout{};
    ModalDriver driver([&](HWND dialog) {
        GetClientRect(dialog, &client);
        GetWindowRect(dialog, &window);
        HDC dc = GetDC(dialog);
        panel = GetPixel(dc, 3, client.bottom - 40);
        layout = about.ComputeLayout(dc, client.bottom);
        ReleaseDC(dialog, dc);
    });
    about.DoModal();
    EXPECT_EQ(ModalDriver::Ended(), 1);
    EXPECT_EQ(client.right, content.cx);
    // The system's menu flag adds a menu bar's height below the content.
    EXPECT_GE(client.bottom, content.cy);
    EXPECT_LE(window.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(window.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(panel, RGB(0xF0, 0xF0, 0xF0)) << "the panel below the banner";
    // Nothing painted over anything else: the lines one below the other,
    // the separator below the last, the processor line below it inside.
    const tyx::Dib emblem(MAKEINTRESOURCEW(115));
    EXPECT_GE(layout.top[0], std::abs(banner.GetHeight()) + 20 + std::abs(emblem.GetHeight()));
    for (int i = 1; i < AboutDlg::Layout::kLines; ++i)
        EXPECT_GE(layout.top[i], layout.top[i - 1] + layout.height[i - 1]) << i;
    EXPECT_LT(layout.top[7] + layout.height[7], layout.rule);
    EXPECT_GE(layout.cpuTop, layout.rule);
    EXPECT_LE(layout.cpuTop + layout.cpuHeight, client.bottom);
}

TEST(AboutDlgTest, KeepsOnTheScreenMovingOnlyLeftAndUp) {
    const SIZE screen{800, 600};
    const struct {
        const char* what;
        RECT window, placed;
    } cases[] = {
        {"inside", {10, 20, 310, 420}, {10, 20, 310, 420}},
        {"past the right edge", {600, 20, 900, 420}, {500, 20, 800, 420}},
        {"past the bottom", {10, 300, 310, 700}, {10, 200, 310, 600}},
        {"past both", {700, 500, 1000, 900}, {500, 200, 800, 600}},
        {"left of and above the screen: not moved right or down", {-50, -40, 250, 360}, {-50, -40, 250, 360}},
    };
    for (const auto& c : cases) {
        const RECT placed = AboutDlg::KeepOnScreen(c.window, screen);
        EXPECT_TRUE(EqualRect(&placed, &c.placed)) << c.what;
    }
}

TEST_F(Dialogs, TextDialogShowsItsFileInEveryUsualEncoding) {
    const std::string lines = "License\r\n\xC3\xA4 \xE2\x82\xAC\r\n";
    const std::wstring shown = L"License\r\n\u00E4 \u20AC\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"UTF-8 with mark and CR LF", "\xEF\xBB\xBF" + lines, shown},
        {"UTF-16LE with mark", std::string("\xFF\xFE" "L\0i\0c\0e\0n\0s\0e\0\r\0\n\0\xE4\0 \0\xAC\x20\r\0\n\0", 30), shown},
        {"8-bit: bytes as Latin-1", "caf\xE9 \xFF", L"caf\u00E9 \u00FF"},
        {"surrogate pair", std::string("\xFF\xFE" "=\xD8\0\xDE", 6), L"\U0001F600"},
    };
    helioscribe::testing::TempFolder folder;
    for (const auto& c : cases) {
        folder.write("license_en.txt", c.bytes);
        TextDlg dialog(host.get(), "License", folder.file("license_en.txt"));
        std::wstring caption, text;
        ModalDriver driver([&](HWND window) {
            caption = windowText(window);
            text = windowText(GetDlgItem(window, 5011));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.what;
        EXPECT_EQ(caption, L"License") << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }

    TextDlg missing(host.get(), "Credits", folder.file("credits_xx.txt"));
    std::wstring caption = L"?", text = L"?";
    ModalDriver driver([&](HWND window) {
        caption = windowText(window);
        text = windowText(GetDlgItem(window, 5011));
    });
    missing.DoModal();
    EXPECT_EQ(caption, L"Credits");
    EXPECT_EQ(text, L"");
}

} // namespace
