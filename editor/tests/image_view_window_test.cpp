// The image view's window on a real image document in its frame, with the
// core plug-in loaded: the hints of the document, the pixels it paints, zoom,
// scroll bars and panning through posted messages, the cursor and visible
// area it reports, previews from worker threads through the refresh thread,
// and the list of display buffers.
//
// Pictures are read back by painting the view into a memory bitmap of its
// client size (the window's own paint code on another device context).

#include "views/ImageView.h"

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "document/ImageDoc.h"
#include "views/HelioscribeView.h"
#include "views/ImageFrame.h"

#include "ApplicationFixture.h"
#include "ImageWindowFixture.h"

#include "helioscribe/image/BufferDescriptor.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/plugin/Registry.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/Image.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ServiceBinding.h"
#include "tyx/Dc.h"
#include "tyx/DocManager.h"
#include "tyx/DocTemplate.h"
#include "tyx/MDIClient.h"
#include "tyx/MDIFrame.h"
#include "tyx/Seams.h"
#include "../../tyx/frames/tests/ScreenShot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- The core plug-in for the whole program ----------------------------------------------

class CorePlugIns : public ::testing::Environment {
public:
    void SetUp() override {
        // The core's tables take these names (as the editor's start does).
        helioscribe::system::NamingService::instance()->remove("hssdk::App");
        helioscribe::system::NamingService::instance()->remove("hssdk::ImageUtil");
        helioscribe::plugin::loadProgramPlugIns("hsimageio*", "1.0", registry_, nullptr, nullptr);
        helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry_, nullptr, nullptr);
        hssdk::bindServices();
        hssdk::bindThreadServices();
    }
    void TearDown() override { registry_.unloadAll(); }

private:
    helioscribe::plugin::Registry registry_;
};

[[maybe_unused]] ::testing::Environment* const corePlugIns = ::testing::AddGlobalTestEnvironment(new CorePlugIns);


// --- The template -----------------------------------------------------------------------------

TEST(ImageViewTemplate, ImageTemplateMakesADocumentInAFrameInsideTheView) {
    auto* view = new HelioscribeView(nullptr, nullptr);
    tyx::MDIFrame frame("main", nullptr, view, WS_OVERLAPPEDWINDOW, 0, 0, 0, 500, 400);
    ASSERT_TRUE(frame.Create());
    // Documents belong to the application's manager.
    tyx::Application* application = tyx::testing::testApplication();
    auto* manager = new tyx::DocManager(application);
    delete application->SetDocManager(manager);
    HelioscribeApp::AddImageTemplate(*manager, view);

    const tyx::DispatchCast made = manager->NewDocument("ImageTemplate", 0, nullptr);
    auto* image = tyx::DispatchCast::To<ImageFrame>(made.frame);
    ASSERT_NE(image, nullptr);
    auto* doc = tyx::DispatchCast::To<ImageDoc>(made.document);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(GetParent(image->tyx::Window::GetHandle()), view->tyx::Window::GetHandle());
    auto* imageView = tyx::DispatchCast::To<ImageView>(image->GetClient());
    ASSERT_NE(imageView, nullptr);
    EXPECT_EQ(imageView->GetDocument(), made.document);
    EXPECT_EQ(view->GetChildCount(), 1);
    // The last view closes and deletes its document (a new one counts as
    // unsaved: nothing to keep here).
    doc->SetModified(false);
    view->CloseAllChildren();
    EXPECT_EQ(manager->GetDocumentCount(), 0);
    frame.Destroy();
    delete application->SetDocManager(nullptr);
}

// --- Hints -----------------------------------------------------------------------------------

TEST_F(ImageViewWindowTest, AnOpenedImageIsFittedIntoTheFrameAndNamedInTheTitle) {
    doc_->SetTitle("river.tif");
    Open(flatImage(3000, 2000, 0.5f));
    // The frame offers the MDI client less its margins and borders.
    int available[2] = {0, 0};
    SendMessageW(Frame(), ImageFrameMessage::QueryAvailableSize, 0, reinterpret_cast<LPARAM>(available));
    const RECT mdi = tyx::Window::GetClientRect(main_->GetClient()->GetHandle());
    EXPECT_GT(available[0], mdi.right - 60);
    EXPECT_LT(available[0], mdi.right - 15);
    const double zoom = ImageView::FitZoomStep(3000, 2000, available[0], available[1]);
    EXPECT_EQ(view_->GetZoom(), zoom);
    const RECT client = tyx::Window::GetClientRect(View());
    EXPECT_EQ(client.right, int(3000 * zoom + 0.5));
    EXPECT_EQ(client.bottom, int(2000 * zoom + 0.5));
    EXPECT_TRUE(IsWindowVisible(Frame()));  // the frame took ImageReady
    EXPECT_EQ(Title().rfind("river.tif (", 0), 0u) << Title();
    EXPECT_NE(Title().find("|RGB|32-Bit)"), std::string::npos) << Title();
    char percent[32];
    std::snprintf(percent, sizeof percent, "(%g%%|", ImageView::ZoomPercent(zoom));
    EXPECT_NE(Title().find(percent), std::string::npos) << Title();
    // Rendered through exposure 0: 0.5 shows as 128 (linear, gamma 1).
    const Picture picture = paint(*view_);
    EXPECT_NEAR(int(picture.at(client.right / 2, client.bottom / 2) & 0xFF), 128, 2);
    // The document finds its view and the buffer on screen.
    EXPECT_EQ(doc_->GetImageView(), static_cast<tyx::View*>(view_));
    hssdk::ImageBuffer* shown = nullptr;
    EXPECT_EQ(Hint(ImageDocHint::QueryDisplayBuffer, &shown), 1u);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->handle, view_->GetDisplayBuffer().handle);
}

TEST_F(ImageViewWindowTest, WithoutPixelDataTheViewIsDarkGreyAndTitledWithTheName) {
    doc_->SetTitle("empty");
    doc_->SetModified(true);
    EXPECT_EQ(Hint(ImageDocHint::ImageOpened, nullptr), 1u);
    EXPECT_EQ(Title(), "empty *");
    const Picture picture = paint(*view_);
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(picture.at(picture.width / 2, picture.height / 2), 0x404040u);
    EXPECT_EQ(GetWindowLongW(View(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_F(ImageViewWindowTest, ChangesRedrawFromTheDocumentAndADisplayRedrawFollowsTheByte) {
    Open(flatImage(64, 48, 0.25f));
    auto centre = [this] {
        const Picture p = paint(*view_);
        return int(p.at(p.width / 2, p.height / 2) & 0xFF);
    };
    EXPECT_NEAR(centre(), 64, 2);
    // Hint 105 without the byte leaves the picture; with it the new
    // exposure shows at once.
    doc_->SetDisplay(1.0, 1.0);
    unsigned char redraw = 0;
    EXPECT_EQ(Hint(ImageDocHint::DisplayChanged, &redraw), 0u);
    EXPECT_NEAR(centre(), 64, 2);
    redraw = 1;
    Hint(ImageDocHint::DisplayChanged, &redraw);
    EXPECT_NEAR(centre(), 128, 2);
    // Hint 104 makes the gamma curve: 1.001 has none, 1.0011 one.
    const struct {
        double gamma;
        bool curve;
    } gammas[] = {{1.0, false}, {1.001, false}, {1.0011, true}, {2.2, true}, {1.0, false}};
    for (const auto& g : gammas) {
        doc_->SetDisplay(0.0, g.gamma);
        redraw = 0;
        Hint(ImageDocHint::GammaChanged, &redraw);
        void* curve = reinterpret_cast<void*>(1);
        EXPECT_EQ(Hint(ImageDocHint::QueryDisplayCurve, &curve), 1u);
        EXPECT_EQ(curve != nullptr, g.curve) << g.gamma;
    }
    // Hint 100 without a record: pixels changed in place.
    doc_->SetImage(flatImage(64, 48, 0.75f), 2, 32, 3);
    EXPECT_EQ(Hint(ImageDocHint::ImageChanged, nullptr), 1u);
    EXPECT_NEAR(centre(), 191, 2);
    // Hint 102 renders again at the same size.
    doc_->SetDisplay(-1.0, 1.0);
    EXPECT_EQ(Hint(ImageDocHint::StateApplied, nullptr), 1u);
    EXPECT_NEAR(centre(), 96, 2);
    // A display gamma shows through its curve: 0.375 at gamma 2.2.
    doc_->SetDisplay(-1.0, 2.2);
    redraw = 1;
    Hint(ImageDocHint::GammaChanged, &redraw);
    EXPECT_NEAR(centre(), 255 * std::pow(0.375, 1 / 2.2), 2);
}

TEST_F(ImageViewWindowTest, ANewImageWithARecordIsFittedAndItsShowFlagDecidesTheFrameMessage) {
    Open(flatImage(64, 48, 0.5f));
    takePosted(Frame(), ImageFrameMessage::ImageReady);
    hssdk::ImageBuffer given = hssdk::DisplayBufferUtil::create(200, 100);
    doc_->SetImage(flatImage(200, 100, 0.5f), 2, 32, 3);
    ImageChangedRecord afterAction{&given, 1};
    EXPECT_EQ(Hint(ImageDocHint::ImageChanged, &afterAction), 1u);
    EXPECT_EQ(view_->GetDisplayBuffer().handle, given.handle);  // shared, not copied
    EXPECT_TRUE(takePosted(Frame(), ImageFrameMessage::ImageReady));
    const RECT client = tyx::Window::GetClientRect(View());
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    // After a load (flag 0) only a hidden frame is told.
    ImageChangedRecord afterLoad{&given, 0};
    Hint(ImageDocHint::ImageChanged, &afterLoad);
    EXPECT_FALSE(takePosted(Frame(), ImageFrameMessage::ImageReady));
    ShowWindow(Frame(), SW_HIDE);
    Hint(ImageDocHint::ImageChanged, &afterLoad);
    EXPECT_TRUE(takePosted(Frame(), ImageFrameMessage::ImageReady));
}

TEST_F(ImageViewWindowTest, ActionsGoToTheMainWindowAndErrorsToABoxItOwns) {
    Open(flatImage(32, 32, 0.5f));
    HWND main = main_->tyx::Window::GetHandle();
    WindowSpy spy(main);
    int request = 7;
    EXPECT_EQ(Hint(ImageDocHint::RunAction, &request), 1u);
    ASSERT_EQ(spy.Count(AppFrameMessage::RunAction), 1);
    for (size_t i = 0; i < spy.messages.size(); ++i)
        if (spy.messages[i] == AppFrameMessage::RunAction) {
            EXPECT_EQ(spy.lParams[i], reinterpret_cast<LPARAM>(&request));
        }

    helioscribe::testing::TyxMessageBoxRecorder boxes;
    ImageErrorRecord error{"Rotation failed: \xC3\xA9", "Helioscribe 1.0"};
    EXPECT_EQ(Hint(ImageDocHint::ShowError, &error), 1u);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, main);
    EXPECT_EQ(shown[0].text, L"Rotation failed: \u00E9");
    EXPECT_EQ(shown[0].caption, L"Helioscribe 1.0");
    EXPECT_EQ(shown[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST_F(ImageViewWindowTest, QueriesAnswerZeroForNullPointers) {
    Open(flatImage(32, 32, 0.5f));
    for (UINT code : {ImageDocHint::QueryViewSize, ImageDocHint::QueryDisplayBuffer, ImageDocHint::QueryDisplayCurve,
                      ImageDocHint::QueryVisibleRect})
        EXPECT_EQ(Hint(code, nullptr), 0u) << code;
    EXPECT_EQ(Hint(ImageDocHint::QueryView, nullptr), 1u);
    EXPECT_EQ(Hint(ImageDocHint::UpdatePreview, nullptr), 0u);  // no preview either
    // The whole small image is visible.
    RECT visible{};
    EXPECT_EQ(Hint(ImageDocHint::QueryVisibleRect, &visible), 1u);
    EXPECT_EQ(visible.right, 32);
    EXPECT_EQ(visible.bottom, 32);
}

// --- Pixels ------------------------------------------------------------------------------------

// A picture far longer than wide fits at a zoom that leaves its narrow side
// less than a pixel: the side keeps one, and the picture shows, a white
// column in the middle of the frame's narrowest width.
TEST_F(ImageViewWindowTest, AnImageFarLongerThanWideShowsItsNarrowSide) {
    Open(flatImage(1, 60000, 1.0f));
    EXPECT_TRUE(IsWindowVisible(Frame()));
    const RECT client = tyx::Window::GetClientRect(View());
    ASSERT_GT(client.right, 2);
    EXPECT_GT(client.bottom, 100);
    const Picture picture = paint(*view_);
    const int column = (client.right - 1) / 2, y = client.bottom / 2;
    EXPECT_EQ(picture.at(column - 1, y), 0xC0C0C0u);
    EXPECT_EQ(picture.at(column, y), 0xFFFFFFu);
    EXPECT_EQ(picture.at(column + 1, y), 0xC0C0C0u);
}

TEST_F(ImageViewWindowTest, ASmallImageIsCentredOnGreyStripsWithTheOddPixelRightAndBelow) {
    Open(flatImage(11, 7, 1.0f));
    SizeClient(200, 150);
    const Picture p = paint(*view_);
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 150);
    // (200 - 11) / 2 = 94 left, 95 right; (150 - 7) / 2 = 71 above, 72 below.
    EXPECT_EQ(p.at(93, 74), 0xC0C0C0u);
    EXPECT_EQ(p.at(94, 74), 0xFFFFFFu);
    EXPECT_EQ(p.at(104, 74), 0xFFFFFFu);
    EXPECT_EQ(p.at(105, 74), 0xC0C0C0u);
    EXPECT_EQ(p.at(99, 70), 0xC0C0C0u);
    EXPECT_EQ(p.at(99, 71), 0xFFFFFFu);
    EXPECT_EQ(p.at(99, 77), 0xFFFFFFu);
    EXPECT_EQ(p.at(99, 78), 0xC0C0C0u);
    for (int x = 0; x < 200; ++x) EXPECT_NE(p.at(x, 149), 0xFF00FFu) << "every pixel painted";
}

// The checkerboard's two greys (blending may be off by one).
bool isCheckerGrey(uint32_t c) {
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    return r == g && g == b && (std::abs(r - 0x99) <= 1 || std::abs(r - 0x66) <= 1);
}

// An 8-bit RGBA image: opaque red on the left half, transparent on the right.
hssdk::ImageBuffer halfTransparent(int width, int height) {
    hssdk::ImageBuffer buffer(width, height, 4, 8, image::sampleFormatUnsigned, 2, "rgba", nullptr, 0);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        const bool opaque = x < width / 2;
        row[size_t(x) * 4 + 0] = 255;
        row[size_t(x) * 4 + 1] = 0;
        row[size_t(x) * 4 + 2] = 0;
        row[size_t(x) * 4 + 3] = opaque ? 255 : 0;
    }
    for (int y = 0; y < height; ++y) hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
    return buffer;
}

TEST_F(ImageViewWindowTest, TransparentPixelsShowTheCheckerboardOnlyWithAlphaOn) {
    Open(halfTransparent(256, 128), 2, 8, 1);
    SizeClient(256, 128);  // exactly the image: no bars, no margins
    ASSERT_EQ(view_->GetZoom(), 1.0);
    ASSERT_EQ(GetWindowLongW(View(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    ASSERT_NE(doc_->GetAlphaType(), 0);
    Picture p = paint(*view_);
    EXPECT_EQ(p.at(5, 5) & 0xF0F0F0, 0xF00000u);  // opaque: the colour
    // Transparent: squares of 8 in the two greys.
    EXPECT_EQ(p.at(128, 0), p.at(135, 7));
    EXPECT_NE(p.at(128, 0), p.at(136, 0));
    EXPECT_NE(p.at(128, 0), p.at(128, 8));
    for (int x = 128; x < 256; x += 4)
        for (int y = 0; y < 128; y += 4) EXPECT_TRUE(isCheckerGrey(p.at(x, y))) << x << "," << y << " " << std::hex << p.at(x, y);
    view_->SetAlphaEnabled(false);
    p = paint(*view_);
    EXPECT_EQ(p.at(200, 10) & 0xF0F0F0, 0xF00000u);  // the plain colour
    // An image without alpha never shows the board.
    view_->SetAlphaEnabled(true);
    Open(flatImage(256, 128, 0.0f));
    p = paint(*view_);
    EXPECT_EQ(p.at(200, 10), 0x000000u);
}

// --- Zoom, scroll bars and panning ----------------------------------------------------------------

TEST_F(ImageViewWindowTest, TheWheelZoomsStepwiseAndStopsAtTwentyAndAtFourPixels) {
    Open(flatImage(40, 40, 0.5f));
    SizeClient(200, 200);
    ASSERT_EQ(view_->GetZoom(), 1.0);
    auto wheel = [this](short delta) {
        PostMessageW(View(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(10, 10));
        pump();
    };
    wheel(WHEEL_DELTA);
    EXPECT_EQ(view_->GetZoom(), 1.5);
    for (int i = 0; i < 20; ++i) wheel(WHEEL_DELTA);
    EXPECT_EQ(view_->GetZoom(), 20.0);
    EXPECT_NE(Title().find("(2000%|"), std::string::npos) << Title();
    for (int i = 0; i < 40; ++i) wheel(-WHEEL_DELTA);
    // 40 pixels at 0.125 are 5 wide; 0.0833 would make 3.
    EXPECT_EQ(view_->GetZoom(), 0.125);
    wheel(0);
    EXPECT_EQ(view_->GetZoom(), 0.125);
}

TEST_F(ImageViewWindowTest, ScrollCodesPanningAndResizesMoveTheBarsInTenthsOfAPixel) {
    // Pixel x shows x / 400 (0 to 255 across).
    Open(floatImage(400, 300, [](int x, int) { return float(x) / 400.0f; }));
    SizeClient(200, 150);
    view_->ActualSize();
    pump();
    ASSERT_EQ(GetWindowLongW(View(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    SCROLLINFO info{sizeof info, SIF_ALL};
    GetScrollInfo(View(), SB_HORZ, &info);
    EXPECT_EQ(info.nMax, 4000);
    const int last = info.nMax - int(info.nPage);
    auto scroll = [this](UINT message, int code) {
        PostMessageW(View(), message, MAKEWPARAM(code, 0), 0);
        pump();
    };
    scroll(WM_HSCROLL, SB_TOP);
    EXPECT_EQ(Position(SB_HORZ), 0);
    scroll(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(Position(SB_HORZ), 10);
    scroll(WM_HSCROLL, SB_PAGERIGHT);
    EXPECT_EQ(Position(SB_HORZ), 10 + int(info.nPage));
    scroll(WM_HSCROLL, SB_BOTTOM);
    EXPECT_EQ(Position(SB_HORZ), last);
    scroll(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(Position(SB_HORZ), last);
    scroll(WM_HSCROLL, SB_LINELEFT);
    EXPECT_EQ(Position(SB_HORZ), last - 10);
    scroll(WM_HSCROLL, SB_PAGELEFT);
    EXPECT_EQ(Position(SB_HORZ), last - 10 - int(info.nPage));
    scroll(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(Position(SB_VERT), 10);

    // A drag one pixel right shows the image one display pixel further right.
    const int before = Position(SB_HORZ);
    PostMessageW(View(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    PostMessageW(View(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(51, 50));
    PostMessageW(View(), WM_LBUTTONUP, 0, MAKELPARAM(51, 50));
    pump();
    EXPECT_EQ(Position(SB_HORZ), before - 10);
    EXPECT_EQ(GetCapture(), nullptr);
    // The picture follows: the left column shows image pixel position / 10.
    const int shownX = Position(SB_HORZ) / 10;
    EXPECT_NEAR(int(paint(*view_).at(0, 20) & 0xFF), shownX * 255 / 400, 2);

    // A resize at the same zoom keeps the positions.
    const int horizontal = Position(SB_HORZ), vertical = Position(SB_VERT);
    SizeClient(180, 140);
    EXPECT_EQ(view_->GetZoom(), 1.0);
    EXPECT_EQ(Position(SB_HORZ), horizontal);
    EXPECT_EQ(Position(SB_VERT), vertical);
    // The document's listeners saw the visible area move.
    ASSERT_FALSE(doc_->listener.areas.empty());
    const RECT area = doc_->listener.areas.back();
    EXPECT_EQ(area.left, horizontal / 10);
    EXPECT_EQ(area.top, vertical / 10);
}

TEST_F(ImageViewWindowTest, AnImageWiderThanTheMaximisedWindowScrollsTheWholePicture) {
    // Twice the maximised width (read from the system, as the view does)
    // at zoom 0.5: the destination is the maximised width and scrolling
    // moves the drawing's origin. Pixel x shows x mod 256.
    const int wide = 2 * GetSystemMetrics(SM_CXMAXIMIZED);
    Open(floatImage(wide, 64, [](int x, int) { return float(x % 256) / 255.0f; }));
    SizeClient(300, 120);
    view_->SetZoom(0.5, true);
    pump();
    ASSERT_TRUE(GetWindowLongW(View(), GWL_STYLE) & WS_HSCROLL);
    for (int page = 0; page < 5; ++page) {
        PostMessageW(View(), WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0);
        pump();
        const int first = Position(SB_HORZ) / 5;  // tenths of a display pixel at zoom 0.5
        const Picture p = paint(*view_);
        const int shown = int(p.at(0, p.height / 2) & 0xFF);  // centred vertically
        const int wanted = first % 256;
        EXPECT_TRUE(std::abs(shown - wanted) <= 3 || std::abs(shown - wanted) >= 252)
            << "page " << page << ": " << shown << " for image pixel " << first;
    }
}

POINT cursorAt{0, 0};
BOOL cursorPosition(POINT* point) {
    *point = cursorAt;
    return TRUE;
}

TEST_F(ImageViewWindowTest, TheCursorIsReportedInImagePixelsAndItsLeavingByTheTimer) {
    Open(flatImage(10, 10, 0.5f));
    SizeClient(200, 120);
    const tyx::CursorPosFunction previous = tyx::setCursorPosFunction(&cursorPosition);
    POINT inside{97, 56};
    ClientToScreen(View(), &inside);
    cursorAt = inside;
    // Image at zoom 1 centred: 95..105 by 55..65.
    PostMessageW(View(), WM_MOUSEMOVE, 0, MAKELPARAM(97, 56));
    PostMessageW(View(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    pump();
    auto& seen = doc_->listener.cursor;
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2].x, 2);
    EXPECT_EQ(seen[seen.size() - 2].y, 1);
    EXPECT_EQ(seen.back().x, -1);  // over the grey margin
    EXPECT_EQ(seen.back().y, -1);
    // The pointer leaves the window: within about 100 ms the timer says so.
    PostMessageW(View(), WM_MOUSEMOVE, 0, MAKELPARAM(97, 56));
    pump();
    seen.clear();
    POINT outside{-50, -50};
    ClientToScreen(View(), &outside);
    cursorAt = outside;
    const DWORD start = GetTickCount();
    while (seen.empty() && GetTickCount() - start < 60000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, -1);
    tyx::setCursorPosFunction(previous);
}

// --- Previews ------------------------------------------------------------------------------------

// A locked float region of a source image, as a pipeline worker holds it.
struct Region {
    Region(const hssdk::ImageBuffer& source, const RECT& r) : buffer(source.handle), rect(r) {
        locked = hssdk::imageBufferServices->lock(buffer, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                                  image::lockModeRead);
    }
    ~Region() { hssdk::imageBufferServices->unlock(buffer); }
    PreviewUpdateRecord Record(int32_t redraw) {
        return PreviewUpdateRecord{reinterpret_cast<hssdk::ImageBuffer*>(locked), &rect, redraw};
    }
    void* buffer;
    RECT rect;
    image::LockedRegion* locked;
};

TEST_F(ImageViewWindowTest, AFullSizePreviewDrawsIntoTheDisplayAndEndsKeptOrNot) {
    Open(flatImage(256, 256, 0.25f));
    ASSERT_EQ(tyx::Window::GetClientRect(View()).right, 256);  // no margins
    hssdk::ImageBuffer source = flatImage(256, 256, 1.0f);
    EXPECT_EQ(Hint(ImageDocHint::BeginPreview, &source), 1u);
    EXPECT_TRUE(view_->IsPreviewShown());
    EXPECT_FALSE(view_->IsReducedPreview());
    EXPECT_EQ(Hint(ImageDocHint::BeginPreview, &source), 0u);  // one at a time
    {
        Region region(source, RECT{0, 0, 16, 16});
        PreviewUpdateRecord record = region.Record(1);
        EXPECT_EQ(Hint(ImageDocHint::UpdatePreview, &record), 1u);  // drawn at once on the GUI thread
    }
    Picture p = paint(*view_);
    EXPECT_EQ(p.at(2, 2) & 0xFF, 255u);
    EXPECT_NEAR(int(p.at(100, 100) & 0xFF), 64, 2);
    // The wheel still zooms during a full-size preview.
    const double zoom = view_->GetZoom();
    PostMessageW(View(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    pump();
    EXPECT_NE(view_->GetZoom(), zoom);
    view_->SetZoom(zoom, true);
    // Not kept: the preview picture stays until the next render.
    int64_t keep = 0;
    EXPECT_EQ(Hint(ImageDocHint::EndPreview, &keep), 1u);
    EXPECT_EQ(paint(*view_).at(2, 2) & 0xFF, 255u);
    // Kept: rendered again from the document.
    Hint(ImageDocHint::BeginPreview, &source);
    keep = 1;
    EXPECT_EQ(Hint(ImageDocHint::EndPreview, &keep), 1u);
    EXPECT_NEAR(int(paint(*view_).at(2, 2) & 0xFF), 64, 2);
    // Null: ends it, answers 0; nothing shown: 0.
    Hint(ImageDocHint::BeginPreview, &source);
    EXPECT_EQ(Hint(ImageDocHint::EndPreview, nullptr), 0u);
    EXPECT_FALSE(view_->IsPreviewShown());
    EXPECT_EQ(Hint(ImageDocHint::EndPreview, &keep), 0u);
}

TEST_F(ImageViewWindowTest, AReducedPreviewZoomsToItsSizeIgnoresTheWheelAndRestoresTheZoom) {
    Open(flatImage(400, 200, 0.25f));
    SizeClient(400, 200);
    ASSERT_EQ(view_->GetZoom(), 1.0);
    // The document asks the view how large its preview should be.
    SizeClient(150, 100);
    view_->FitToView();
    RECT size{};
    EXPECT_EQ(Hint(ImageDocHint::QueryViewSize, &size), 1u);
    const double fitted = ImageView::FitZoomStep(400, 200, 151, 101);
    EXPECT_EQ(size.right - size.left, int(400 * fitted));
    const double before = view_->GetZoom();
    hssdk::ImageBuffer source = flatImage(100, 50, 1.0f);
    EXPECT_EQ(Hint(ImageDocHint::BeginPreview, &source), 1u);
    EXPECT_TRUE(view_->IsReducedPreview());
    EXPECT_EQ(view_->GetZoom(), ImageView::FitZoomStep(400, 200, 101, 51));
    const double previewZoom = view_->GetZoom();
    PostMessageW(View(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    pump();
    EXPECT_EQ(view_->GetZoom(), previewZoom);
    const Picture p = paint(*view_);
    EXPECT_EQ(p.at(p.width / 2, p.height / 2) & 0xFF, 255u);  // the preview buffer on screen
    hssdk::ImageBuffer* shown = nullptr;
    EXPECT_EQ(Hint(ImageDocHint::QueryDisplayBuffer, &shown), 1u);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(hssdk::imageBufferServices->getWidth(shown->handle), 100);
    int64_t keep = 0;
    EXPECT_EQ(Hint(ImageDocHint::EndPreview, &keep), 1u);
    EXPECT_EQ(view_->GetZoom(), before);
    // Ending with a null parameter leaves the preview zoom.
    Hint(ImageDocHint::BeginPreview, &source);
    Hint(ImageDocHint::EndPreview, nullptr);
    EXPECT_EQ(view_->GetZoom(), previewZoom);
}

// --- The refresh thread ------------------------------------------------------------------------

TEST_F(ImageViewWindowTest, RegionsFromWorkersReachTheWindowThroughTheRefreshThread) {
    Open(flatImage(512, 256, 0.0f));
    SizeClient(512, 256);
    hssdk::ImageBuffer source = flatImage(512, 256, 1.0f);
    ASSERT_EQ(Hint(ImageDocHint::BeginPreview, &source), 1u);
    pump();
    WindowSpy spy(View());
    // 1000 tiles of 16 x 8 in bands of 32, from four workers, while the
    // GUI thread does not look at its queue.
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([this, &source, w] {
            for (int i = w; i < 1000; i += 4) {
                const int x = (i % 32) * 16, y = (i / 32) * 8;
                Region region(source, RECT{x, y, x + 16, y + 8});
                PreviewUpdateRecord record = region.Record(1);
                tyx::View::SendViewEvent(view_, ImageDocHint::UpdatePreview, reinterpret_cast<LPARAM>(&record));
            }
        });
    for (std::thread& worker : workers) worker.join();
    // The client area of the 31 full bands of the 1000 tiles, and what of
    // it the painted rectangles do not cover yet.
    RECT tiles = ImageView::ImageToClientRect(RECT{0, 0, 512, 248}, view_->GetZoom(), view_->CurrentGeometry());
    InflateRect(&tiles, -1, -1);
    const auto uncovered = [&] {
        HRGN covered = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& r : spy.painted) {
            HRGN part = CreateRectRgnIndirect(&r);
            CombineRgn(covered, covered, part, RGN_OR);
            DeleteObject(part);
        }
        HRGN wanted = CreateRectRgnIndirect(&tiles);
        HRGN missing = CreateRectRgn(0, 0, 0, 0);
        const int kind = CombineRgn(missing, wanted, covered, RGN_DIFF);
        DeleteObject(missing);
        DeleteObject(wanted);
        DeleteObject(covered);
        return kind;
    };
    // Until every band was drawn, then until the refresh thread has
    // nothing more to say.
    for (int waited = 0; waited < 60000 && uncovered() != NULLREGION; waited += 20) {
        Sleep(20);
        pump();
    }
    for (int quiet = 0, seen = -1; quiet < 10; ++quiet) {
        Sleep(20);
        pump();
        const int now = spy.Count(ImageViewMessage::Refresh);
        if (now != seen) quiet = 0;
        seen = now;
    }
    const int refreshes = spy.Count(ImageViewMessage::Refresh);
    // One message per wake-up of the refresh thread, at most one per region.
    EXPECT_GE(refreshes, 1);
    EXPECT_LE(refreshes, 1000);
    // Every band was drawn: the painted rectangles cover the tiles' area.
    EXPECT_EQ(uncovered(), NULLREGION);
    EXPECT_EQ(paint(*view_).at(300, 100) & 0xFF, 255u);
    int64_t keep = 0;
    Hint(ImageDocHint::EndPreview, &keep);
}

TEST(ImageViewRefreshThread, DestroyingTheViewWhileWorkersPushEndsTheThreadAtOnce) {
    tyx::testing::TestApplication* application = tyx::testing::testApplication();
    auto* manager = new tyx::DocManager(application);
    delete application->SetDocManager(manager);
    hssdk::ImageBuffer source = flatImage(64, 64, 1.0f);
    const int running = ImageView::RunningRefreshLoops();
    for (int round = 0; round < 20; ++round) {
        auto* doc = new TestImageDoc;
        doc->SetImage(flatImage(64, 64, 0.0f), 2, 32, 3);
        auto* view = new ImageView(doc, nullptr);
        doc->AddView(view);
        view->Attributes().style = WS_POPUP;
        view->Attributes().width = 100;
        view->Attributes().height = 100;
        ASSERT_TRUE(view->Create());
        ASSERT_EQ(tyx::View::SendViewEvent(view, ImageDocHint::ImageOpened, 0).result, 1);
        ASSERT_EQ(tyx::View::SendViewEvent(view, ImageDocHint::BeginPreview, reinterpret_cast<LPARAM>(&source)).result,
                  1);
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w)
            workers.emplace_back([&, w] {
                for (int i = 0; !stop; ++i) {
                    const int x = ((i + w) % 8) * 8;
                    Region region(source, RECT{x, 0, x + 8, 8});
                    PreviewUpdateRecord record = region.Record(1);
                    tyx::View::SendViewEvent(view, ImageDocHint::UpdatePreview, reinterpret_cast<LPARAM>(&record));
                }
            });
        Sleep(round % 3);
        view->Destroy();
        EXPECT_EQ(ImageView::RunningRefreshLoops(), running) << "round " << round;
        stop = true;
        for (std::thread& worker : workers) worker.join();
        pump();
        delete view;  // the last view takes its document along
    }
    delete application->SetDocManager(nullptr);
}

TEST(ImageViewRefreshThread, AViewWithoutWindowEndsItsThreadWhenDeleted) {
    tyx::testing::TestApplication* application = tyx::testing::testApplication();
    auto* manager = new tyx::DocManager(application);
    delete application->SetDocManager(manager);
    const int running = ImageView::RunningRefreshLoops();
    auto* doc = new TestImageDoc;
    auto* view = new ImageView(doc, nullptr);
    doc->AddView(view);
    const DWORD start = GetTickCount();
    while (ImageView::RunningRefreshLoops() == running && GetTickCount() - start < 60000) Sleep(1);
    EXPECT_EQ(ImageView::RunningRefreshLoops(), running + 1);
    delete view;
    EXPECT_EQ(ImageView::RunningRefreshLoops(), running);
    delete application->SetDocManager(nullptr);
}

// --- Display buffers ------------------------------------------------------------------------------

TEST_F(ImageViewWindowTest, TheListOfDisplayBuffersKeepsThePictureOnScreen) {
    Open(flatImage(32, 16, 0.5f));
    const hssdk::ImageBuffer first = view_->GetDisplayBuffer();
    EXPECT_EQ(view_->GetDisplayBufferCount(), 1);
    // Another size or another storage type is refused.
    EXPECT_FALSE(view_->AddDisplayBuffer(hssdk::DisplayBufferUtil::create(16, 16)));
    EXPECT_FALSE(view_->AddDisplayBuffer(flatImage(32, 16, 0.0f)));
    const hssdk::ImageBuffer second = hssdk::DisplayBufferUtil::create(32, 16);
    const hssdk::ImageBuffer third = hssdk::DisplayBufferUtil::create(32, 16);
    ASSERT_TRUE(view_->AddDisplayBuffer(second));
    ASSERT_TRUE(view_->AddDisplayBuffer(third));
    EXPECT_FALSE(view_->SelectDisplayBuffer(3));
    ASSERT_TRUE(view_->SelectDisplayBuffer(2));
    EXPECT_EQ(view_->GetDisplayBuffer().handle, third.handle);
    // Removing an entry below the one on screen: the index follows it.
    EXPECT_TRUE(view_->RemoveDisplayBuffer(0));
    EXPECT_EQ(view_->GetCurrentDisplayIndex(), 1);
    ASSERT_TRUE(view_->SelectDisplayBuffer(view_->GetCurrentDisplayIndex()));
    EXPECT_EQ(view_->GetDisplayBuffer().handle, third.handle);
    // Removing the entry on screen: the one before takes its buffer.
    EXPECT_TRUE(view_->RemoveDisplayBuffer(1));
    EXPECT_EQ(view_->GetDisplayBufferCount(), 1);
    EXPECT_EQ(view_->GetCurrentDisplayIndex(), 0);
    EXPECT_EQ(view_->GetDisplayBuffer().handle, third.handle);
    // Entry 0 on screen: it stays entry 0 with the buffer on screen.
    ASSERT_TRUE(view_->AddDisplayBuffer(first));
    EXPECT_TRUE(view_->RemoveDisplayBuffer(0));
    EXPECT_EQ(view_->GetDisplayBufferCount(), 1);
    ASSERT_TRUE(view_->SelectDisplayBuffer(0));
    EXPECT_EQ(view_->GetDisplayBuffer().handle, third.handle);
    EXPECT_FALSE(view_->RemoveDisplayBuffer(1));
    EXPECT_FALSE(view_->RemoveDisplayBuffer(-1));
}

} // namespace

// --- Pictures of a sample photograph ------------------------------------------------------------

// A PFM file ("PF", RGB, little-endian, rows bottom-up) as a float buffer.
hssdk::ImageBuffer readPfm(const std::string& path) {
    FILE* file = _wfopen(helioscribe::system::utf8ToWide(path).c_str(), L"rb");
    if (!file) return hssdk::ImageBuffer(nullptr);
    char kind[3]{};
    int width = 0, height = 0;
    double scale = 0.0;
    const bool header = std::fscanf(file, "%2s %d %d %lf", kind, &width, &height, &scale) == 4 &&
                        std::string(kind) == "PF" && scale < 0 && width > 0 && height > 0;
    std::fgetc(file);
    hssdk::ImageBuffer buffer(nullptr);
    std::vector<float> row(size_t(width) * 3);
    if (header) {
        buffer = hssdk::ImageBuffer(width, height, 3, 32, image::sampleFormatFloat, 2, "photo", nullptr, 0);
        for (int y = height - 1; y >= 0; --y) {
            if (std::fread(row.data(), sizeof(float), row.size(), file) != row.size()) break;
            hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
        }
    }
    std::fclose(file);
    return buffer;
}

std::string samplesFolder() {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) return {};
    return (samples[0] == '/' ? "Z:" : "") + std::string(samples);
}

// The window's area on the screen, as it shows there.
void saveScreenOf(HWND window, const char* name) {
    RECT area = tyx::Window::GetWindowRect(window);
    tyx::testing::ScreenShot shot(area);
    const std::string path = helioscribe::testing::executableDirectory() + "\\" + name;
    EXPECT_TRUE(shot.Save(path)) << path;
}

TEST_F(ImageViewWindowTest, PicturesOfTheFittedPhotographAndOfTransparencyAtFourHundredPercent) {
    const std::string samples = samplesFolder();
    if (samples.empty()) GTEST_SKIP() << "HELIO_SAMPLES_DIR names no sample data";
    const hssdk::ImageBuffer photo = readPfm(samples + "/photos/courtyard.pfm");
    ASSERT_NE(photo.handle, nullptr);
    // Shown with gamma 2.2 and an exposure that puts the mean at 0.35.
    double sum = 0.0;
    const int width = hssdk::imageBufferServices->getWidth(photo.handle);
    const int height = hssdk::imageBufferServices->getHeight(photo.handle);
    std::vector<float> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        hssdk::imageBufferServices->read(photo.handle, 0, y, width, 1, row.data(), 0);
        for (int x = 0; x < width; ++x)
            sum += 0.212656 * row[x * 3] + 0.715158 * row[x * 3 + 1] + 0.072186 * row[x * 3 + 2];
    }
    const double exposure = ImageFrame::TargetExposure(sum / (double(width) * height)).value_or(0.0);
    doc_->SetTitle("courtyard.pfm");
    doc_->SetDisplay(exposure, 2.2);
    Open(photo);
    SetForegroundWindow(main_->tyx::Window::GetHandle());
    UpdateWindow(main_->tyx::Window::GetHandle());
    RedrawWindow(main_->tyx::Window::GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    saveScreenOf(main_->tyx::Window::GetHandle(), "image_view_fitted.bmp");
    // The picture is the photograph, not the background: varied and mid-grey
    // on average.
    const Picture p = paint(*view_);
    double mean = 0.0;
    for (uint32_t pixel : p.pixels) mean += double(pixel & 0xFF);
    mean /= double(p.pixels.size());
    EXPECT_GT(mean, 40.0);
    EXPECT_LT(mean, 215.0);

    // A crop with a round transparent hole, 8-bit RGBA, at 400 %.
    const int side = 96;
    hssdk::ImageBuffer rgba(side, side, 4, 8, image::sampleFormatUnsigned, 2, "rgba", nullptr, 0);
    std::vector<uint8_t> out(size_t(side) * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = x - side / 2.0, dy = y - side / 2.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            out[size_t(x) * 4 + 0] = uint8_t(40 + x * 2);
            out[size_t(x) * 4 + 1] = uint8_t(200 - y);
            out[size_t(x) * 4 + 2] = 90;
            out[size_t(x) * 4 + 3] = uint8_t(d < 20 ? 0 : d < 36 ? (d - 20) * 255 / 16 : 255);
        }
        hssdk::imageBufferServices->write(rgba.handle, 0, y, side, 1, out.data(), 0);
    }
    doc_->SetTitle("hole.tif");
    doc_->SetDisplay(0.0, 1.0);
    Open(rgba, 2, 8, 1);
    SizeClient(360, 360);
    view_->SetZoom(4.0, true);
    UpdateWindow(View());
    pump();
    EXPECT_NE(Title().find("(400%|RGBA|8-Bit)"), std::string::npos) << Title();
    saveScreenOf(Frame(), "image_view_rgba_400.bmp");
    const Picture q = paint(*view_);
    // The hole's centre shows the checkerboard.
    const uint32_t centre = q.at(q.width / 2, q.height / 2);
    EXPECT_TRUE(isCheckerGrey(centre)) << std::hex << centre;
}
