/*
 * Shows the preview image centred in its control, with the button-face colour around it.
 * setImageSize creates a display buffer fitted to the client area, showBuffer copies a preview
 * buffer into it and asks for a repaint, and onPaint draws it. Until setImageSize has succeeded,
 * the display size is 0 by 0 and painting fills the whole client area.
 */
#include "helioscribe/quendrik/PreviewControl.h"

#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/gui/Dc.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace helioscribe::quendrik {

// Scales down to fit inside a 4-pixel allowance and never enlarges. The added 0.5 keeps truncation
// from losing a pixel: a 400 by 100 image in a 204 by 104 client gets s = 200.5 / 400 = 0.50125,
// which gives 200 by 50.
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
    // A very small client or a very thin image can scale to zero or less, and then no buffer is
    // made and the caller gets false.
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
    // Repaints even when nothing was copied, so the control shows whatever the buffer holds.
    invalidate();
}

void PreviewControl::onPaint() {
    hssdk::PaintDc paint(*this);
    HDC dc = static_cast<HDC>(paint.getHdc());
    if (!dc) return;
    RECT client;
    GetClientRect(static_cast<HWND>(getHwnd()), &client);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    const hssdk::Size size = getDisplaySize();
    bool drawn = false;
    if (size.cx > 0 && size.cy > 0) {
        const hssdk::Point at = centredOrigin({client.left, client.top, client.right, client.bottom}, size.cx, size.cy);
        // Left, top, right and bottom bands around the image. They overlap in the corners but
        // leave the image area alone, which avoids flicker; a band without width or height is
        // skipped below.
        const RECT bands[] = {{client.left, client.top, at.x, client.bottom},
                              {client.left, client.top, client.right, at.y},
                              {at.x + size.cx, client.top, client.right, client.bottom},
                              {client.left, at.y + size.cy, client.right, client.bottom}};
        for (const RECT& band : bands)
            if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, face);
        // The display buffer draws itself: it keeps its rows bottom-up.
        const RECT to{at.x, at.y, at.x + size.cx, at.y + size.cy};
        drawn = hssdk::displayBufferUtilServices->draw(displayBuffer.handle, nullptr, paint.handle, &to);
    }
    // Covers both a missing buffer and a failed draw.
    if (!drawn) FillRect(dc, &client, face);
}

// The paint covers every pixel: nothing to erase first.
bool PreviewControl::onEraseBackground(hssdk::Dc&) { return true; }

} // namespace helioscribe::quendrik
