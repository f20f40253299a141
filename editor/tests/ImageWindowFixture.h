#pragma once
// A main frame with its MDI client and one image document of the test's
// making in an image frame and view, for the tests of the image window:
// images are handed to the document as an open does; pictures are read back
// by painting the view into a memory bitmap of its client size.

#include "views/ImageView.h"

#include "app/AppFrame.h"
#include "document/ImageDoc.h"
#include "views/HelioscribeStatusBar.h"
#include "views/HelioscribeView.h"
#include "views/ImageFrame.h"

#include "ApplicationFixture.h"

#include "helioscribe/image/BufferDescriptor.h"
#include "hssdk/Image.h"
#include "hssdk/ImageDirectory.h"
#include "tyx/Dc.h"
#include "tyx/DocManager.h"
#include "tyx/DocTemplate.h"
#include "tyx/MDIClient.h"
#include "tyx/MDIFrame.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace image = helioscribe::image;

// --- A document with an image of our making -----------------------------------------------

struct Listener : ViewListener {
    std::vector<POINT> cursor;
    std::vector<RECT> areas;
    void OnCursorMoved(int, int x, int y) override { cursor.push_back(POINT{x, y}); }
    void OnViewAreaChanged(int x, int y, int width, int height) override {
        areas.push_back(RECT{x, y, x + width, y + height});
    }
};

class TestImageDoc : public ImageDoc {
    TYX_DISPATCH_CLASS(TestImageDoc)
public:
    explicit TestImageDoc(intptr_t resourceId = 0, tyx::Document* parent = nullptr) : ImageDoc(resourceId, parent) {
        AddViewListener(&listener);
    }
    ~TestImageDoc() override { RemoveViewListener(&listener); }

    // Float RGB (3 channels), 8-bit RGBA (4, unassociated alpha) or grey.
    void SetImage(const hssdk::ImageBuffer& buffer, int photometric, int bits, int sampleFormat) {
        const int channels = int(hssdk::imageBufferServices->getChannels(buffer.handle));
        hssdk::ImageLayer layer("main");
        layer.addBuffer(buffer);
        image_ = hssdk::Image();
        image_.addLayer(layer);
        width_ = hssdk::imageBufferServices->getWidth(buffer.handle);
        height_ = hssdk::imageBufferServices->getHeight(buffer.handle);
        directory_ = hssdk::ImageDirectory();
        directory_.addEntry(262, 3, 1, photometric);
        if (channels == 1) {
            directory_.addEntry(258, 3, 1, bits);
            directory_.addEntry(339, 3, 1, sampleFormat);
        } else if (channels == 3) {
            directory_.addEntry(258, 3, 3, bits, bits, bits);
            directory_.addEntry(339, 3, 3, sampleFormat, sampleFormat, sampleFormat);
        } else {
            directory_.addEntry(258, 3, 4, bits, bits, bits, bits);
            directory_.addEntry(339, 3, 4, sampleFormat, sampleFormat, sampleFormat, sampleFormat);
            directory_.addEntry(338, 3, 1, 2);
        }
    }
    void SetTitle(const char* title) { title_ = title; }
    void SetDisplay(double exposure, double gamma) {
        exposure_ = exposure;
        gamma_ = gamma;
    }
    void SetRawPreview(bool raw) { rawPreview_ = raw ? 1 : 0; }
    // The dynamic range in stops a load stores.
    void SetDynamicRange(double stops) { stateValue1_ = stops; }

    Listener listener;
};

TYX_DISPATCH_TOKEN(TestImageDoc)
void* TestImageDoc::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : ImageDoc::CastTo(token); }
void TestImageDoc::RegisterEvents() { ImageDoc::RegisterEvents(); }

// A float RGB image whose pixel (x, y) is value(x, y) in every channel.
template <typename Value>
inline hssdk::ImageBuffer floatImage(int width, int height, Value value) {
    hssdk::ImageBuffer buffer(width, height, 3, 32, image::sampleFormatFloat, 2, "image", nullptr, 0);
    std::vector<float> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[size_t(x) * 3] = row[size_t(x) * 3 + 1] = row[size_t(x) * 3 + 2] = value(x, y);
        hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
    }
    return buffer;
}

inline hssdk::ImageBuffer flatImage(int width, int height, float value) {
    return floatImage(width, height, [value](int, int) { return value; });
}

// --- Pictures --------------------------------------------------------------------------------

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
};

// What the view paints into its client area now.
inline Picture paint(ImageView& view) {
    const RECT client = tyx::Window::GetClientRect(view.tyx::Window::GetHandle());
    Picture picture{client.right, client.bottom, {}};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const RECT all{0, 0, client.right, client.bottom};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(memory, &all, magenta);
    DeleteObject(magenta);
    {
        tyx::Dc dc(memory);
        RECT update = all;
        view.OnEraseBackground(memory);
        view.Paint(dc, true, update);
    }
    GdiFlush();
    const auto* first = static_cast<const uint32_t*>(bits);
    picture.pixels.assign(first, first + size_t(client.right) * size_t(client.bottom));
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

// Sent messages of the other threads (SendNotifyMessage) and posted ones.
inline void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

inline bool takePosted(HWND window, UINT message) {
    MSG found;
    bool seen = false;
    while (PeekMessageW(&found, window, message, message, PM_REMOVE)) seen = true;
    return seen;
}

// Records what reaches a window (subclassed on top of the framework's
// procedure) and passes everything on.
class WindowSpy {
public:
    explicit WindowSpy(HWND window) : window_(window) {
        SetPropW(window, L"spy", this);
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowSpy::Procedure)));
    }
    ~WindowSpy() {
        if (IsWindow(window_)) {
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
            RemovePropW(window_, L"spy");
        }
    }
    int Count(UINT message) const {
        int count = 0;
        for (UINT m : messages) count += m == message ? 1 : 0;
        return count;
    }
    std::vector<UINT> messages;
    std::vector<LPARAM> lParams;
    std::vector<RECT> painted;  // the update rectangle of each WM_PAINT

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* spy = static_cast<WindowSpy*>(GetPropW(window, L"spy"));
        spy->messages.push_back(message);
        spy->lParams.push_back(lParam);
        if (message == WM_PAINT) {
            RECT update{};
            GetUpdateRect(window, &update, FALSE);
            spy->painted.push_back(update);
        }
        return CallWindowProcW(spy->previous_, window, message, wParam, lParam);
    }
    HWND window_;
    WNDPROC previous_ = nullptr;
};

// The main frame's window answers the calls other code sends or posts to a
// plug-in window through it (WM_USER+29 and WM_USER+30), as the program's
// frame does, so that controls of forms reach their forms.
struct WindowCallbacks {
    static void Install(HWND main) {
        Previous() = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowCallbacks::Procedure)));
    }
    static WNDPROC& Previous() {
        static WNDPROC previous = nullptr;
        return previous;
    }
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == AppFrameMessage::CallWindowCallback || message == AppFrameMessage::PostWindowCallback) {
            auto* record = reinterpret_cast<hssdk::WindowCallbackRecord*>(lParam);
            const LRESULT result =
                record && record->callback ? record->callback(record->window, record->event, record->parameter) : 0;
            if (message == AppFrameMessage::PostWindowCallback) std::free(record);
            return result;
        }
        return CallWindowProcW(Previous(), window, message, wParam, lParam);
    }
};

// --- The fixture: a main frame, its MDI client and one image document ------------------------

class ImageViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        application_ = tyx::testing::testApplication();
        main_ = new tyx::MDIFrame("main", nullptr, new HelioscribeView(nullptr, nullptr),
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 1000, 800);
        ASSERT_TRUE(main_->Create());
        WindowCallbacks::Install(main_->tyx::Window::GetHandle());
        application_->SetMainWindow(main_);
        manager_ = new tyx::DocManager(application_);
        delete application_->SetDocManager(manager_);
        manager_->AddTemplate(new tyx::StdDocTemplate("TestImage", new FrameCreatorT<ImageFrame>(main_->GetClient()),
                                                      new tyx::ViewCreatorT<ImageView>,
                                                      new tyx::DocCreatorT<TestImageDoc>));
        const tyx::DispatchCast made = manager_->NewDocument("TestImage", 0, nullptr);
        doc_ = tyx::DispatchCast::To<TestImageDoc>(made.document);
        frame_ = tyx::DispatchCast::To<ImageFrame>(made.frame);
        ASSERT_NE(doc_, nullptr);
        ASSERT_NE(frame_, nullptr);
        view_ = tyx::DispatchCast::To<ImageView>(frame_->GetClient());
        ASSERT_NE(view_, nullptr);
        pump();
    }
    void TearDown() override {
        application_->SetMainWindow(nullptr);
        if (doc_) doc_->SetModified(false);  // new documents count as unsaved
        if (main_) {
            if (auto* client = dynamic_cast<tyx::MDIClient*>(main_->GetClient())) client->CloseAllChildren();
            pump();
            main_->Destroy();
            delete main_;
        }
        delete application_->SetDocManager(nullptr);
    }

    HWND View() const { return view_->tyx::Window::GetHandle(); }
    HWND Frame() const { return frame_->tyx::Window::GetHandle(); }

    // The document gets the image and tells its views as an open does.
    void Open(const hssdk::ImageBuffer& buffer, int photometric = 2, int bits = 32, int sampleFormat = 3) {
        doc_->SetImage(buffer, photometric, bits, sampleFormat);
        EXPECT_TRUE(doc_->UpdateAllViews(ImageDocHint::ImageOpened, 0, nullptr));
        pump();
    }
    // The view's client area set to the size (the frame around it).
    void SizeClient(int width, int height) {
        // The frame's control strip lies below the view.
        RECT strip{};
        if (frame_->GetStrip()) GetWindowRect(frame_->GetStrip()->tyx::Window::GetHandle(), &strip);
        RECT outer{0, 0, width, height + (strip.bottom - strip.top)};
        AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(Frame(), GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongW(Frame(), GWL_EXSTYLE)));
        SetWindowPos(Frame(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        pump();
    }
    std::string Title() const {
        wchar_t text[256]{};
        GetWindowTextW(Frame(), text, 256);
        std::string narrow;
        for (const wchar_t* c = text; *c; ++c) narrow += char(*c);
        return narrow;
    }
    UINT Hint(UINT code, const void* parameter) {
        return UINT(tyx::View::SendViewEvent(view_, code, reinterpret_cast<LPARAM>(parameter)).result);
    }
    int Position(int bar) {
        SCROLLINFO info{sizeof info, SIF_POS};
        GetScrollInfo(View(), bar, &info);
        return info.nPos;
    }

    tyx::testing::TestApplication* application_ = nullptr;
    tyx::MDIFrame* main_ = nullptr;
    tyx::DocManager* manager_ = nullptr;
    TestImageDoc* doc_ = nullptr;
    ImageFrame* frame_ = nullptr;
    ImageView* view_ = nullptr;
};

} // namespace
