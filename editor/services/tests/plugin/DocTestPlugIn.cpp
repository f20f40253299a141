// A plug-in that works on the editor's documents through the SDK, driven by
// a test on the editor's GUI thread through its exports: a preview of the
// inverted image filled region by region from a worker thread, ended
// without keeping it; then the change itself, after an undo state, on a
// band of the image; and a tool frame over the document whose client
// paints a text, a rectangle and a 32-bit bitmap. What happens is logged.

#include "hssdk/App.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/PlugIn.h"
#include "hssdk/gui/Dc.h"
#include "hssdk/gui/Window.h"

#include "helioscribe/image/RegionRunner.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

namespace image = helioscribe::image;

std::string eventLog;
void log(const std::string& entry) { eventLog += entry + " "; }

class DocTestPlugIn : public hssdk::ClassPlugIn {
public:
    int32_t init() override { return 1; }
    int32_t exit() override { return 1; }
    const char* description() override { return "document tests"; }
} plugIn;

const hssdk::ImageBufferServices& buffers() { return *hssdk::imageBufferServices; }

// Inverts 16-bit samples of the source region into the result region.
void invert(const image::LockedRegion& from, const image::LockedRegion& to) {
    const size_t samples = size_t(from.width) * from.descriptor->channels;
    for (int32_t y = 0; y < from.height; ++y) {
        auto* in = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(from.data) +
                                                     y * (samples * 2 + from.rowSkip));
        auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(to.data) + y * (samples * 2 + to.rowSkip));
        for (size_t k = 0; k < samples; ++k) out[k] = uint16_t(65535 - in[k]);
    }
}

// The tool frame's client.
class Canvas : public hssdk::Window {
public:
    using hssdk::Window::Window;
    ~Canvas() override { log("~canvas"); }
    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkVoid<Canvas> paint(&Canvas::onPaint);
        addLink(hssdk::kEventPaint, &paint);
    }
    void onPaint() {
        hssdk::PaintDc dc(*this);
        const hssdk::Rect area = getClientRect();
        hssdk::Brush white(RGB(255, 255, 240), hssdk::brushSolid);
        hssdk::Pen red(RGB(200, 0, 0), 1, hssdk::penSolid);
        dc.selectBrush(&white);
        dc.selectPen(&red);
        dc.drawRectangle(0, 0, area.right - area.left, area.bottom - area.top);
        hssdk::Brush blue(RGB(40, 60, 200), hssdk::brushSolid);
        dc.selectBrush(&blue);
        dc.drawRectangle(170, 40, 60, 40);
        dc.setTextColor(RGB(0, 0, 120));
        dc.textOut("Plug-in tool frame", 10, 10);
        // A 32-bit bitmap fading out from left to right.
        std::vector<uint32_t> pixels(64 * 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) pixels[size_t(y) * 64 + x] = (uint32_t(255 - x * 4) << 24) | 0x00C02000u;
        hssdk::Bitmap fading(64, 40, 32, 1, pixels.data());
        const bool drawn = dc.drawBitmap(fading, 10, 40);
        if (!painted++) log(drawn ? "painted" : "not-painted");
    }
    int painted = 0;
};

void documentClosed(void*, void*) { log("closed"); }

} // namespace

extern "C" __declspec(dllexport) const char* docTestLog() { return eventLog.c_str(); }

// Begins a preview at the view's size and fills its result, inverted,
// from a worker thread in 64-pixel tiles, each handed to the view.
extern "C" __declspec(dllexport) void docTestPreview(void* handle) {
    hssdk::ImageDoc* document = hssdk::ImageDoc::getImageDocument(handle);
    if (!document) return log("no-document");
    log(document->startBackup() ? "backup" : "no-backup");
    int32_t size[2] = {0, 0};
    document->getPreviewSize(true, size);
    void* source = document->getImageBuffer();
    const hssdk::PreviewBufferDescription result{size[0],
                                                 size[1],
                                                 buffers().getPhotometric(source),
                                                 buffers().getChannels(source),
                                                 buffers().getBitsPerSample(source),
                                                 buffers().getSampleFormat(source),
                                                 "result"};
    if (!document->beginPreview(true, 1, &result)) return log("refused");
    log("preview " + std::to_string(document->getPreviewBufferCount()));
    int tiles = 0;
    std::thread worker([&] {
        void* from = document->getPreviewBuffer(0);
        void* to = document->getPreviewBuffer(1);
        const int32_t width = buffers().getWidth(from), height = buffers().getHeight(from);
        for (int32_t y = 0; y < height; y += 64)
            for (int32_t x = 0; x < width; x += 64) {
                image::LockedRegion* in = buffers().lock(from, x, y, 64, 64, image::lockModeRead);
                image::LockedRegion* out = buffers().lock(to, x, y, 64, 64, image::lockModeWrite);
                if (in && out) {
                    invert(*in, *out);
                    image::LockedRegion* regions[2] = {in, out};
                    image::RegionJob job{width, height, in->x, in->y, in->width, in->height,
                                         nullptr, nullptr, 0, 2, regions};
                    document->updatePreview(&job);
                    ++tiles;
                }
                if (in) buffers().unlock(from);
                if (out) buffers().unlock(to);
            }
    });
    worker.join();
    log("tiles " + std::to_string(tiles));
}

// Drops the preview, saves an undo state, then inverts the top quarter of
// the image itself and tells the views.
extern "C" __declspec(dllexport) void docTestApply(void* handle) {
    hssdk::ImageDoc* document = hssdk::ImageDoc::getImageDocument(handle);
    if (!document) return log("no-document");
    document->endPreview(false);
    log(document->isPreviewActive() ? "still-previewing" : "ended");
    void* target = document->pushUndoState("Invert band");
    if (!target) return log("no-undo-state");
    const int32_t width = document->getWidth(), band = document->getHeight() / 4;
    image::LockedRegion* region = buffers().lock(target, 0, 0, width, band, 0);
    if (!region) return log("no-region");
    invert(*region, *region);
    buffers().unlock(target);
    document->notifyImageChanged();
    log("applied");
}

// A tool frame over the document, captioned "Canvas (<title>)", whose
// client paints; the document's closing is logged.
extern "C" __declspec(dllexport) void* docTestOpenFrame(void* handle) {
    hssdk::ImageDoc* document = hssdk::ImageDoc::getImageDocument(handle);
    if (!document) return nullptr;
    auto* canvas = new Canvas(nullptr, 0, "canvas", 0, 0, 300, 100, WS_CHILD | WS_VISIBLE);
    hssdk::Window* frame = hssdk::App::createToolFrame(nullptr, canvas, document, 160, 160, 320, 140);
    if (!frame) return nullptr;
    document->addCloseListener(&documentClosed, nullptr);
    frame->setText("Canvas");
    frame->createWindow();
    frame->show();
    frame->update();
    // A frame's window handle names its client; the frame is its root.
    return GetAncestor(static_cast<HWND>(frame->getHwnd()), GA_ROOT);
}
