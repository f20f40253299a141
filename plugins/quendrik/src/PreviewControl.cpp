#include "helioscribe/quendrik/PreviewControl.h"

#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ImageUtil.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace helioscribe::quendrik {

hssdk::Size fitPreview(int32_t clientWidth, int32_t clientHeight, int32_t imageWidth, int32_t imageHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return {0, 0};
    const double sy = (clientHeight - 4 + 0.5) / imageHeight;
    const double sx = (clientWidth - 4 + 0.5) / imageWidth;
    const double s = std::min(sx, sy);
    if (s > 1) return {imageWidth, imageHeight};
    return {int32_t(imageWidth * s), int32_t(imageHeight * s)};
}

hssdk::Point centredOrigin(const hssdk::Rect& client, int32_t width, int32_t height) {
    return {(client.right - client.left - width) / 2, (client.bottom - client.top - height) / 2};
}

hssdk::EventTable& PreviewControl::getEventSupport() {
    static hssdk::EventTable events;
    return events;
}

void PreviewControl::registerEvents() {
    static hssdk::LinkVoid<PreviewControl> paint(&PreviewControl::onPaint);
    static hssdk::LinkEraseBkgnd<PreviewControl> erase(&PreviewControl::onEraseBackground);
    addLink(hssdk::kEventPaint, &paint);
    addLink(hssdk::kEventEraseBackground, &erase);
}

bool PreviewControl::setImageSize(int32_t width, int32_t height) {
    const hssdk::Rect client = getClientRect();
    const hssdk::Size size = fitPreview(client.right - client.left, client.bottom - client.top, width, height);
    displayBuffer = size.cx > 0 && size.cy > 0 ? hssdk::DisplayBufferUtil::create(size.cx, size.cy)
                                               : hssdk::ImageBuffer(static_cast<void*>(nullptr));
    if (!displayBuffer.handle) return false;
    hssdk::displayBufferUtilServices->fill(displayBuffer.handle, getSysColor(3));
    return true;
}

hssdk::Size PreviewControl::getDisplaySize() {
    if (!displayBuffer.handle) return {0, 0};
    return {hssdk::imageBufferServices->getWidth(displayBuffer.handle),
            hssdk::imageBufferServices->getHeight(displayBuffer.handle)};
}

void PreviewControl::showBuffer(void* previewBuffer) {
    if (displayBuffer.handle && previewBuffer) {
        const hssdk::ImageBuffer source(previewBuffer);
        hssdk::ImageUtil::copy(source, nullptr, displayBuffer, nullptr, nullptr, 0.0f, 0.0f);
    }
    invalidate();
}

void PreviewControl::onPaint() {
    HWND window = static_cast<HWND>(getHwnd());
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    const hssdk::Size size = getDisplaySize();
    std::vector<uint32_t> pixels(size_t(size.cx) * size_t(std::max(size.cy, 0)));
    if (!pixels.empty() && hssdk::imageBufferServices->read(displayBuffer.handle, 0, 0, size.cx, size.cy,
                                                            pixels.data(), 0)) {
        const hssdk::Point at = centredOrigin({client.left, client.top, client.right, client.bottom}, size.cx, size.cy);
        const RECT bands[] = {{client.left, client.top, at.x, client.bottom},
                              {client.left, client.top, client.right, at.y},
                              {at.x + size.cx, client.top, client.right, client.bottom},
                              {client.left, at.y + size.cy, client.right, client.bottom}};
        for (const RECT& band : bands)
            if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, face);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        info.bmiHeader.biHeight = -size.cy;  // rows from the top, as the buffer keeps them
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, at.x, at.y, DWORD(size.cx), DWORD(size.cy), 0, 0, 0, UINT(size.cy), pixels.data(), &info,
                          DIB_RGB_COLORS);
    } else {
        FillRect(dc, &client, face);
    }
    EndPaint(window, &paint);
}

// The paint covers every pixel: nothing to erase first.
bool PreviewControl::onEraseBackground(hssdk::Dc&) { return true; }

} // namespace helioscribe::quendrik
