#pragma once
// What the control tests share: a shown top-level host window (a tool
// window that never takes the activation) that records the notifications
// and commands it receives, pixel read-backs of a window's client area
// (written as BMP files by the end-to-end runs),
// and a recording visual-style binding that makes the themed branches
// reachable (Wine has no active theme).

#include "../../core/tests/ApplicationFixture.h"
#include "../../core/tests/GdiFixture.h"

#include "tyx/Control.h"
#include "tyx/UxTheme.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tyx::testing {

// One WM_NOTIFY or WM_COMMAND as it arrived.
struct Heard {
    UINT message;
    WPARAM wParam;
    HWND from;
    UINT_PTR id;
    UINT code;
    UINT key;    // NMKEY of code 0
    UINT flags;
};

class HeardList : public MessageListener {
public:
    explicit HeardList(std::vector<Heard>& heard) : heard_(heard) {}
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY && lParam) {
            auto* header = reinterpret_cast<const NMHDR*>(lParam);
            const auto* key = header->code == 0 ? reinterpret_cast<const NMKEY*>(lParam) : nullptr;
            heard_.push_back({message, wParam, header->hwndFrom, header->idFrom, header->code, key ? key->nVKey : 0,
                              key ? key->uFlags : 0});
        } else if (message == WM_COMMAND) {
            heard_.push_back({message, wParam, reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam), 0, 0});
        }
    }

private:
    std::vector<Heard>& heard_;
};

// The shown top-level window of the whole test program, at the screen's
// top-left corner: a tool window that never takes the activation. Made on
// first use and destroyed once, after the last test and before the
// application (hiding a shown top-level window waits for a window manager
// under Wine, which the virtual display has not).
class SharedTopLevelEnvironment : public ::testing::Environment {
public:
    static Window*& Instance() {
        static Window* window = nullptr;
        return window;
    }
    void TearDown() override {
        delete Instance();
        Instance() = nullptr;
    }
};

inline Window* sharedTopLevel() {
    Window*& window = SharedTopLevelEnvironment::Instance();
    if (!window) {
        window = new Window(nullptr, "controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                            WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 440, 320);
        EXPECT_TRUE(window->Create());
        // Added after the application's environment: torn down before it.
        ::testing::AddGlobalTestEnvironment(new SharedTopLevelEnvironment);
    }
    return window;
}

// A test's own shown window: a child covering the shared top-level
// window, recording the notifications and commands it receives.
class Host : public Window {
public:
    Host() : Window(sharedTopLevel(), "host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 440, 320) {
        EXPECT_TRUE(Create());
        SetListener(new HeardList(heard));
    }
    std::vector<Heard> heard;
};

// The client area of a window as the screen shows it, after every pending
// paint.
inline std::unique_ptr<Canvas> snapshot(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client{};
    GetClientRect(hwnd, &client);
    auto canvas = std::make_unique<Canvas>(client.right, client.bottom);
    HDC dc = GetDC(hwnd);
    BitBlt(canvas->dc.GetDc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    return canvas;
}

// How many pixels of the canvas have the colour.
inline int countColour(Canvas& canvas, COLORREF colour) {
    int count = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            count += canvas.Pixel(x, y) == colour;
    return count;
}

// Pixels darker than mid-grey in every channel (text on a light ground).
inline int countDark(Canvas& canvas) {
    int count = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            COLORREF c = canvas.Pixel(x, y);
            count += GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128;
        }
    return count;
}

// The canvas as a 24-bit BMP file (for the pictures end-to-end runs leave).
inline void writeBmp(Canvas& canvas, const std::string& path) {
    int width = canvas.Width();
    int height = canvas.Height();
    int row = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = DWORD(file.bfOffBits + row * height);
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = DWORD(row * height);
    std::string pixels(size_t(row) * size_t(height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = canvas.Pixel(x, height - 1 - y);
            char* p = &pixels[size_t(y) * size_t(row) + size_t(x) * 3];
            p[0] = char(GetBValue(c));
            p[1] = char(GetGValue(c));
            p[2] = char(GetRValue(c));
        }
    std::ofstream out(utf8ToWide(path.c_str()).c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out << pixels;
}

// A themed binding of common controls 6 whose parent background is one
// colour; what it was asked is recorded. UxTheme::Instance answers with it
// while it lives.
class RecordingTheme {
public:
    static constexpr COLORREF kParentBackground = RGB(12, 160, 90);

    RecordingTheme() : theme_(Functions(), Version()) { previous_ = UxTheme::SetInstance(&theme_); }
    ~RecordingTheme() { UxTheme::SetInstance(previous_); }
    RecordingTheme(const RecordingTheme&) = delete;
    RecordingTheme& operator=(const RecordingTheme&) = delete;

    struct Calls {
        int backgrounds = 0;
        HWND backgroundWindow = nullptr;
        int textures = 0;
        HWND textureWindow = nullptr;
        DWORD textureFlags = 0;
        BOOL themed = TRUE;
    };
    static Calls& calls() {
        static Calls value;
        return value;
    }

private:
    static UxTheme::Functions Functions() {
        calls() = Calls();
        UxTheme::Functions functions;
        functions.isAppThemed = []() -> BOOL { return calls().themed; };
        functions.drawThemeParentBackground = [](HWND window, HDC dc, const RECT* rect) -> HRESULT {
            ++calls().backgrounds;
            calls().backgroundWindow = window;
            HBRUSH brush = CreateSolidBrush(kParentBackground);
            FillRect(dc, rect, brush);
            DeleteObject(brush);
            return S_OK;
        };
        functions.enableThemeDialogTexture = [](HWND window, DWORD flags) -> HRESULT {
            ++calls().textures;
            calls().textureWindow = window;
            calls().textureFlags = flags;
            return S_OK;
        };
        return functions;
    }
    static DLLVERSIONINFO Version() {
        DLLVERSIONINFO version{};
        version.cbSize = sizeof version;
        version.dwMajorVersion = 6;
        return version;
    }

    UxTheme theme_;
    UxTheme* previous_;
};

// The control tests' fixture: the common-control classes registered and a
// host window per test.
class ControlsTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_COOL_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&classes);
        host = std::make_unique<Host>();
    }
    // The shared window is painted before the queue is drained: an
    // unpainted window keeps WM_PAINT in the queue.
    void TearDown() override {
        host.reset();
        RedrawWindow(sharedTopLevel()->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ApplicationTest::TearDown();
    }

    // A child window of a system class on the host, made without the
    // framework.
    HWND RawChild(const wchar_t* className, DWORD style, int id, RECT rect = RECT{0, 0, 80, 20},
                  const wchar_t* text = L"") {
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, host->GetHandle(),
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleW(nullptr), nullptr);
    }

    std::unique_ptr<Host> host;
};

} // namespace tyx::testing
