#pragma once
// A copy of part of the screen in a 24-bit DIB section: its pixels can be
// read and it can be written as a BMP file, to be looked at.

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace tyx::testing {

class ScreenShot {
public:
    explicit ScreenShot(const RECT& area)
        : area_(area), width_(area.right - area.left), height_(area.bottom - area.top) {
        info_.bmiHeader.biSize = sizeof info_.bmiHeader;
        info_.bmiHeader.biWidth = width_;
        info_.bmiHeader.biHeight = height_;
        info_.bmiHeader.biPlanes = 1;
        info_.bmiHeader.biBitCount = 24;
        HDC screen = GetDC(nullptr);
        bitmap_ = CreateDIBSection(screen, &info_, DIB_RGB_COLORS, &bits_, nullptr, 0);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ previous = SelectObject(memory, bitmap_);
        BitBlt(memory, 0, 0, width_, height_, screen, area.left, area.top, SRCCOPY);
        GdiFlush();
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    ~ScreenShot() { DeleteObject(bitmap_); }
    ScreenShot(const ScreenShot&) = delete;
    ScreenShot& operator=(const ScreenShot&) = delete;

    // The pixel at a screen point inside the area.
    COLORREF Pixel(POINT screen) const {
        int x = screen.x - area_.left;
        int y = height_ - 1 - (screen.y - area_.top);
        const auto* pixel = static_cast<const uint8_t*>(bits_) + size_t(y) * RowBytes() + size_t(x) * 3;
        return RGB(pixel[2], pixel[1], pixel[0]);
    }

    // Pixels of the colour in a screen rectangle inside the area.
    int Count(const RECT& screen, COLORREF colour) const {
        int count = 0;
        for (LONG y = screen.top; y < screen.bottom; ++y)
            for (LONG x = screen.left; x < screen.right; ++x)
                count += Pixel(POINT{x, y}) == colour;
        return count;
    }

    bool Save(const std::string& path) const {
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof info_.bmiHeader;
        file.bfSize = file.bfOffBits + DWORD(RowBytes() * size_t(height_));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&info_.bmiHeader), sizeof info_.bmiHeader);
        out.write(static_cast<const char*>(bits_), std::streamsize(RowBytes() * size_t(height_)));
        return bool(out);
    }

private:
    size_t RowBytes() const { return size_t((width_ * 3 + 3) & ~3); }

    RECT area_;
    int width_;
    int height_;
    BITMAPINFO info_{};
    void* bits_ = nullptr;
    HBITMAP bitmap_ = nullptr;
};

} // namespace tyx::testing
