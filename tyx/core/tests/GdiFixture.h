#pragma once
// Drawing checked pixel for pixel: a Canvas is a 32-bit DIB section selected
// into a memory context, read straight from its bits; a TestWindow is a
// plain Win32 window (own DC, so its context can be inspected after a
// paint) whose WM_PAINT runs a test's action.

#include "tyx/Dc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tyx::testing {

class Canvas {
public:
    Canvas(int width, int height, COLORREF background = RGB(255, 255, 255))
        : width_(width), height_(height), bitmap_(width, height, 32, 1, nullptr, nullptr) {
        dc.SelectBitmap(bitmap_);
        Fill(background);
    }

    void Fill(COLORREF colour) {
        Brush brush(colour);
        RECT all{0, 0, width_, height_};
        FillRect(dc.GetDc(), &all, brush.GetBrush());
    }

    // As a COLORREF; y counts from the top.
    COLORREF Pixel(int x, int y) {
        GdiFlush();
        uint32_t value = static_cast<const uint32_t*>(bitmap_.GetBits())[(height_ - 1 - y) * width_ + x];
        return RGB((value >> 16) & 255, (value >> 8) & 255, value & 255);
    }

    std::vector<uint32_t> Pixels() {
        GdiFlush();
        auto* bits = static_cast<const uint32_t*>(bitmap_.GetBits());
        return std::vector<uint32_t>(bits, bits + width_ * height_);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    HBITMAP Handle() const { return bitmap_.GetBitmap(); }

private:
    int width_;
    int height_;
    Bitmap bitmap_;

public:
    MemoryDc dc;  // destroyed before the bitmap
};

class TestWindow {
public:
    TestWindow() {
        static ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.style = CS_OWNDC;
            windowClass.lpfnWndProc = &TestWindow::Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kClassName;
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        window = CreateWindowExW(0, kClassName, L"gdi test", WS_OVERLAPPEDWINDOW, 10, 10, 120, 90, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(this));
    }
    ~TestWindow() { DestroyWindow(window); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    static constexpr const wchar_t* kClassName = L"HelioGdiTestWindow";

    HWND window;
    std::function<void(HWND)> onPaint;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_PAINT && self && self->onPaint) {
            self->onPaint(window);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

} // namespace tyx::testing
