// The image frame around a real document and view: its control strip, its
// size around the view, the cursor pane, closing, and the display exposure
// set by the strip's slider, edit and "Auto" through the frame's pipeline.

#include "views/ImageFrame.h"

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"

#include "views/HelioscribeStatusBar.h"

#include "ImageWindowFixture.h"

#include "services/PlugInServices.h"
#include "views/DisplayOptionsDlg.h"

#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ServiceBinding.h"
#include "../../tyx/frames/tests/ScreenShot.h"
#include "tyx/Button.h"
#include "tyx/NumFormatEdit.h"
#include "tyx/Slider.h"
#include "tyx/StatusPane.h"

#include <commctrl.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Answers the main frame's save and purge messages as the editor's main
// frame does, keeping what it was asked.
class MainFrameStandIn {
public:
    explicit MainFrameStandIn(HWND main) : main_(main) {
        current() = this;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainFrameStandIn::Procedure)));
    }
    ~MainFrameStandIn() {
        if (IsWindow(main_)) SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        current() = nullptr;
    }
    std::vector<UINT> received;
    SaveRequest save{};
    tyx::Document* document = nullptr;

private:
    static MainFrameStandIn*& current() {
        static MainFrameStandIn* standIn = nullptr;
        return standIn;
    }
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        MainFrameStandIn* self = current();
        if (message == AppFrameMessage::SaveDocument || message == AppFrameMessage::PurgeDocumentViews) {
            self->received.push_back(message);
            self->document = reinterpret_cast<tyx::Document*>(lParam);
            if (wParam) self->save = *reinterpret_cast<const SaveRequest*>(wParam);
            return 1;
        }
        return CallWindowProcW(self->previous_, window, message, wParam, lParam);
    }
    HWND main_;
    WNDPROC previous_ = nullptr;
};

class ImageFrameWindowTest : public ImageViewWindowTest {
protected:
    // A float image with a dynamic range, opened and shown.
    void OpenFloat(int width = 400, int height = 300, float value = 0.25f, double range = 6.5) {
        doc_->SetDynamicRange(range);
        Open(flatImage(width, height, value));
    }
    HelioscribeStatusBar& Strip() { return *frame_->GetStrip(); }
    HWND Control(int pane) {
        tyx::Window* control = frame_->GetStripControl(pane);
        return control ? control->tyx::Window::GetHandle() : nullptr;
    }
    tyx::Slider* Slider() { return tyx::DispatchCast::To<tyx::Slider>(frame_->GetStripControl(ImageFrame::SliderPane)); }
    tyx::NumFormatEdit* Edit() {
        return tyx::DispatchCast::To<tyx::NumFormatEdit>(frame_->GetStripControl(ImageFrame::EditPane));
    }
    std::string ControlText(int pane) {
        wchar_t text[64]{};
        GetWindowTextW(Control(pane), text, 64);
        std::string narrow;
        for (const wchar_t* c = text; *c; ++c) narrow += char(*c);
        return narrow;
    }
    // Pumps until the frame's pipeline has no run left: none in progress,
    // the end of the last one handled here (PipelineFinished, which ends
    // the frame's preview) and nothing queued that starts another. A run is
    // over on the pipeline's thread before its end is sent to this one; the
    // pipeline's wait returns only once it is sent, and the frame's stop
    // cancels nothing where no run is in progress (only this thread starts
    // runs). Once sent, the end waits in the queue until the next pump.
    void Settle() {
        const DWORD start = GetTickCount();
        for (;;) {
            pump();
            if (frame_->IsPipelineRunning()) {
                Sleep(5);
            } else {
                frame_->StopPipeline();
                if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) == 0) return;
            }
            if (GetTickCount() - start > 60000) {
                ADD_FAILURE() << "the frame's pipeline had not come to rest after a minute";
                return;
            }
        }
    }
    // The red channel at the middle of the view.
    int MiddleRed() {
        const Picture picture = paint(*view_);
        return int(picture.at(picture.width / 2, picture.height / 2) >> 16 & 0xFF);
    }
    // The slider dragged to the position: track messages, then the end.
    // previewing: whether the document was in preview mode after each step.
    void Drag(std::initializer_list<int> positions, std::vector<bool>* previewing = nullptr) {
        HWND slider = Control(ImageFrame::SliderPane);
        for (int position : positions) {
            PostMessageW(slider, TBM_SETPOS, TRUE, position);
            PostMessageW(Strip().tyx::Window::GetHandle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                         reinterpret_cast<LPARAM>(slider));
            Settle();
            if (previewing) previewing->push_back(doc_->IsPreviewActive());
        }
        PostMessageW(Strip().tyx::Window::GetHandle(), WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
        Settle();
    }
};

// --- The strip --------------------------------------------------------------------------------

TEST_F(ImageFrameWindowTest, TheStripShowsTheExposureControlsOnlyForFloatImagesWithADynamicRange) {
    struct Pane {
        int id;
        const char* kind;
        UINT style;
        int width;  // 0: not checked (pictures, measured texts)
        bool enabled;
    };
    const std::vector<Pane> always1 = {{-1, "text", 0x10031, 18, true}, {-1, "text", 0x10011, 2, false}};
    const std::vector<Pane> exposure = {
        {ImageFrame::RangePane, "bitmap", 16, 0, true},
        {ImageFrame::RangePane, "text", 0x50011, 0, true},
        {ImageFrame::ExposurePicture, "bitmap", 16, 0, false},
        {ImageFrame::SliderPane, "control", 17, 130, true},
        {ImageFrame::EditPane, "control", 17, 0, true},  // 40 or what "-16.00" needs (below)
        {-1, "text", 0x10011, 25, true},
        {ImageFrame::AutoPane, "control", 49, 67, true},
        {-1, "text", 0x10011, 2, false},
    };
    const std::vector<Pane> always2 = {
        {ImageFrame::SizePicture, "bitmap", 16, 0, true}, {ImageFrame::SizePane, "text", 0x50031, 0, true},
        {-1, "text", 0x10011, 2, false},                  {ImageFrame::CursorPicture, "bitmap", 16, 0, true},
        {ImageFrame::CursorPane, "text", 0x50011, 0, false},
    };
    const struct {
        const char* what;
        int bits, sampleFormat;
        double range;
        bool controls;
    } cases[] = {
        {"float with a range", 32, 3, 6.5, true},
        {"float with range 0", 32, 3, 0.0, false},
        {"8-bit", 8, 1, 6.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc_->SetDynamicRange(c.range);
        if (c.bits == 8) {
            hssdk::ImageBuffer buffer(300, 200, 3, 8, image::sampleFormatUnsigned, 2, "image", nullptr, 0);
            Open(buffer, 2, 8, 1);
        } else {
            Open(flatImage(300, 200, 0.5f));
        }
        std::vector<Pane> expected = always1;
        if (c.controls) expected.insert(expected.end(), exposure.begin(), exposure.end());
        expected.insert(expected.end(), always2.begin(), always2.end());
        ASSERT_EQ(Strip().GetPaneCount(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            tyx::StatusPane* pane = Strip().GetPaneAt(i);
            const std::string kind = dynamic_cast<tyx::ControlStatusPane*>(pane)  ? "control"
                                     : dynamic_cast<tyx::BitmapStatusPane*>(pane) ? "bitmap"
                                                                                  : "text";
            EXPECT_EQ(pane->GetId(), expected[i].id) << "pane " << i + 1;
            EXPECT_EQ(kind, expected[i].kind) << "pane " << i + 1;
            EXPECT_EQ(pane->GetStyle(), expected[i].style) << "pane " << i + 1;
            if (expected[i].width) {
                EXPECT_EQ(pane->GetWidth(), expected[i].width) << "pane " << i + 1;
            }
            EXPECT_EQ(pane->IsEnabled(), expected[i].enabled) << "pane " << i + 1;
        }
        EXPECT_STREQ(Strip().GetPane(ImageFrame::SizePane)->GetText(), "300 x 200");
        EXPECT_STREQ(Strip().GetPane(ImageFrame::CursorPane)->GetText(), "...");
        if (!c.controls) {
            EXPECT_EQ(frame_->GetStripControl(ImageFrame::SliderPane), nullptr);
            continue;
        }
        EXPECT_STREQ(Strip().GetPaneAt(3)->GetText(), "6.50");
        ASSERT_NE(Slider(), nullptr);
        EXPECT_EQ(Slider()->GetMinimum(), -16.0);
        EXPECT_EQ(Slider()->GetMaximum(), 16.0);
        EXPECT_EQ(SendMessageW(Control(ImageFrame::SliderPane), TBM_GETTHUMBLENGTH, 0, 0), 13);
        EXPECT_EQ(GetDlgCtrlID(Control(ImageFrame::EditPane)), ImageFrame::EditPane);
        EXPECT_GE(Strip().GetPane(ImageFrame::EditPane)->GetWidth(), 40);
        EXPECT_EQ(GetDlgCtrlID(Control(ImageFrame::AutoPane)), ImageFrame::AutoPane);
        EXPECT_EQ(ControlText(ImageFrame::AutoPane), "Auto");
        EXPECT_EQ(ControlText(ImageFrame::EditPane), "0.0");
        EXPECT_TRUE(IsWindowVisible(Control(ImageFrame::SliderPane)));
    }
}

TEST_F(ImageFrameWindowTest, TheStripIsTwoPixelsTallerWhileTheActiveBorderDiffersFromTheButtonFace) {
    OpenFloat();
    const int base = frame_->GetStripBaseHeight();
    ASSERT_GT(base, 0);
    const COLORREF border = GetSysColor(COLOR_ACTIVEBORDER), face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(Strip().GetHeight(), border != face ? base + 2 : base);

    // Each scheme in turn, then the one the system had.
    const int element = COLOR_ACTIVEBORDER;
    for (COLORREF colour : {face, COLORREF(face ^ 0x204060), border}) {
        SetSysColors(1, &element, &colour);
        SendMessageW(Frame(), WM_SYSCOLORCHANGE, 0, 0);
        EXPECT_EQ(Strip().GetHeight(), colour != face ? base + 2 : base) << std::hex << colour;
        // The view ends where the strip begins.
        RECT view{}, strip{};
        GetWindowRect(View(), &view);
        GetWindowRect(Strip().tyx::Window::GetHandle(), &strip);
        EXPECT_EQ(view.bottom, strip.top);
        EXPECT_EQ(strip.bottom - strip.top, Strip().GetHeight());
    }
}

TEST_F(ImageFrameWindowTest, TheCursorPaneShowsThePositionOrGreyDotsOffTheImage) {
    OpenFloat();
    tyx::StatusPane* pane = Strip().GetPane(ImageFrame::CursorPane);
    ASSERT_NE(pane, nullptr);
    const struct {
        int x, y;
        const char* text;
        bool enabled;
    } moves[] = {{12, 34, "12, 34", true}, {-1, -1, "...", false}, {0, 0, "0, 0", true}, {5, -1, "...", false}};
    for (const auto& move : moves) {
        doc_->NotifyCursorMoved(0, move.x, move.y);
        EXPECT_STREQ(pane->GetText(), move.text);
        EXPECT_EQ(pane->IsEnabled(), move.enabled) << move.text;
    }
}

// --- Sizing -----------------------------------------------------------------------------------

TEST_F(ImageFrameWindowTest, AReadyImagePutsTheFrameAtTenTenAroundViewAndStripAndShowsIt) {
    OpenFloat(200, 150);
    EXPECT_TRUE(IsWindowVisible(Frame()));
    RECT frame{};
    GetWindowRect(Frame(), &frame);
    MapWindowPoints(HWND_DESKTOP, GetParent(Frame()), reinterpret_cast<POINT*>(&frame), 2);
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 10);
    // The client holds the view (image at zoom 1) above the strip.
    const RECT client = tyx::Window::GetClientRect(Frame());
    const RECT view = tyx::Window::GetClientRect(View());
    EXPECT_EQ(view.right, 200);
    EXPECT_EQ(view.bottom, 150);
    EXPECT_EQ(client.bottom, 150 + Strip().GetHeight());
    // The framework's relayout follows.
    SendMessageW(Frame(), ImageFrameMessage::ImageReady, 0, 0);
    EXPECT_TRUE(takePosted(Frame(), 0x7ED3));

    // The size offered to the view: the MDI client less 10 and 5, the
    // frame's borders and the strip.
    int available[2] = {0, 0};
    SendMessageW(Frame(), ImageFrameMessage::QueryAvailableSize, 0, reinterpret_cast<LPARAM>(available));
    const RECT mdi = tyx::Window::GetWindowRect(GetParent(Frame()));
    RECT outer{0, 0, 100, 100};
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(Frame(), GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongW(Frame(), GWL_EXSTYLE)));
    EXPECT_EQ(available[0], (mdi.right - mdi.left) - 15 - (outer.right - outer.left - 100));
    EXPECT_EQ(available[1], (mdi.bottom - mdi.top) - 15 - (outer.bottom - outer.top - 100) - Strip().GetHeight());
}

// --- Closing ----------------------------------------------------------------------------------

TEST_F(ImageFrameWindowTest, ABusyDocumentStaysOpenWithTheBusyMessage) {
    OpenFloat();
    doc_->SetTitle("busy.exr");
    doc_->SetName("busy.exr");
    doc_->AddPendingAction();
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
    MainFrameStandIn main(main_->tyx::Window::GetHandle());
    SendMessageW(Frame(), WM_CLOSE, 0, 0);
    doc_->RemovePendingAction();
    EXPECT_TRUE(IsWindow(Frame()));
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"The file 'busy.exr' is being processed by a task.\n"
                             L"The closing of the file is possible after all tasks are completed.");
    EXPECT_EQ(shown[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_TRUE(main.received.empty());
}

TEST_F(ImageFrameWindowTest, TheSaveQuestionDecidesWhetherTheFrameCloses) {
    const struct {
        int answer;
        bool closes;
        std::vector<UINT> sent;
    } cases[] = {
        {IDCANCEL, false, {}},
        {IDYES, false, {AppFrameMessage::SaveDocument}},
        {IDNO, true, {AppFrameMessage::PurgeDocumentViews}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        OpenFloat();
        doc_->SetName("dusk.hdr");
        doc_->SetModified(true);
        HWND frame = Frame();
        helioscribe::testing::TyxMessageBoxRecorder boxes(c.answer);
        MainFrameStandIn main(main_->tyx::Window::GetHandle());
        SendMessageW(frame, WM_CLOSE, 0, 0);
        pump();
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, L"Save changes in 'dusk.hdr'?");
        EXPECT_EQ(shown[0].caption, L"Helioscribe 1.0");
        EXPECT_EQ(shown[0].type, UINT(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
        EXPECT_EQ(main.received, c.sent);
        EXPECT_EQ(IsWindow(frame) == FALSE, c.closes);
        if (c.answer == IDYES) {
            // A cancelled save leaves the frame; a completed one closes it
            // (the question again, answered No).
            ASSERT_NE(main.save.callback, nullptr);
            main.save.callback(main.save.data, 0, 1);
            EXPECT_FALSE(takePosted(frame, WM_CLOSE));
            main.save.callback(main.save.data, 0, 0);
            EXPECT_TRUE(takePosted(frame, WM_CLOSE));
        }
        if (c.closes) {
            frame_ = nullptr;
            view_ = nullptr;
            doc_ = nullptr;
        }
    }
}

// --- Display exposure -------------------------------------------------------------------------

TEST_F(ImageFrameWindowTest, ASliderDragRendersEachStepInOnePreviewEndedByTheTrackEnd) {
    OpenFloat(400, 300, 0.125f);
    const int before = MiddleRed();
    EXPECT_NEAR(before, 32, 2);
    WindowSpy spy(Frame());
    // Positions 0..300 span -16..16: 159 is 1.28 EV, 178 is 3.31 EV.
    std::vector<bool> previewing;
    Drag({159, 178}, &previewing);
    EXPECT_EQ(previewing, (std::vector<bool>{true, true})) << "the document previews during the drag";
    EXPECT_EQ(spy.Count(ImageFrameMessage::PreviewStarted), 1);
    EXPECT_EQ(spy.Count(ImageFrameMessage::PreviewEnded), 1);
    EXPECT_FALSE(doc_->IsPreviewActive());
    EXPECT_NEAR(doc_->GetExposure(), Slider()->GetValue(), 1e-12);
    EXPECT_NEAR(doc_->GetExposure(), -16.0 + 32.0 * 178 / 300, 1e-9);
    EXPECT_EQ(ControlText(ImageFrame::EditPane), ImageFrame::ExposureText(doc_->GetExposure()));
    // 0.125 at +3.31 EV is 1.24: white.
    EXPECT_GE(MiddleRed(), 250);
}

TEST_F(ImageFrameWindowTest, AnOutOfRangeEditValueTurnsTheFieldRedAndAValidOneAppliesOnce) {
    OpenFloat(400, 300, 0.125f);
    tyx::NumFormatEdit* edit = Edit();
    ASSERT_NE(edit, nullptr);
    WindowSpy spy(Frame());
    // A "2" typed before the "0.0" the box shows makes it 20: marked, and
    // the exposure stays the 0 the box read before.
    EXPECT_EQ(ControlText(ImageFrame::EditPane), "0.0");
    SendMessageW(Control(ImageFrame::EditPane), EM_SETSEL, 0, 0);
    SendMessageW(Control(ImageFrame::EditPane), WM_CHAR, L'2', 0);
    Settle();
    EXPECT_EQ(edit->GetColor("text"), ImageFrame::WrongText);
    EXPECT_EQ(edit->GetColor("background"), ImageFrame::WrongBackground);
    EXPECT_EQ(doc_->GetExposure(), 0.0);
    EXPECT_EQ(spy.Count(ImageFrameMessage::PreviewStarted), 0);

    SetWindowTextW(Control(ImageFrame::EditPane), L"");
    for (wchar_t c : std::wstring(L"-2")) SendMessageW(Control(ImageFrame::EditPane), WM_CHAR, c, 0);
    Settle();
    EXPECT_TRUE(edit->UsesDefaultColors());
    EXPECT_EQ(doc_->GetExposure(), -2.0);
    EXPECT_EQ(Slider()->GetValue(), -2.0);
    EXPECT_EQ(spy.Count(ImageFrameMessage::PreviewStarted), 1);
    EXPECT_EQ(spy.Count(ImageFrameMessage::PreviewEnded), 1);
    EXPECT_NEAR(MiddleRed(), 8, 2);  // 0.125 / 4

    // Keys queued together: the value of the last one stays, although the
    // first one's handler pumps the queue before it applies its own.
    SetWindowTextW(Control(ImageFrame::EditPane), L"");
    for (wchar_t c : std::wstring(L"3.5")) PostMessageW(Control(ImageFrame::EditPane), WM_CHAR, c, 0);
    Settle();
    EXPECT_EQ(doc_->GetExposure(), 3.5);
    EXPECT_EQ(Slider()->GetValue(), 3.5);

    // "1e1" typed over "3.5" stays as typed and marked, and the exposure is
    // the 3.5 the box read before it was typed, never the "1" typed before
    // the 'e'; the slider moved writes its value over it, which is no longer
    // marked.
    SendMessageW(Control(ImageFrame::EditPane), EM_SETSEL, 0, -1);
    for (wchar_t c : std::wstring(L"1e1")) SendMessageW(Control(ImageFrame::EditPane), WM_CHAR, c, 0);
    Settle();
    EXPECT_EQ(ControlText(ImageFrame::EditPane), "1e1");
    EXPECT_FALSE(edit->UsesDefaultColors());
    EXPECT_EQ(doc_->GetExposure(), 3.5);
    EXPECT_EQ(Slider()->GetValue(), 3.5);
    Drag({178});
    EXPECT_NEAR(doc_->GetExposure(), -16.0 + 32.0 * 178 / 300, 1e-9);
    EXPECT_EQ(ControlText(ImageFrame::EditPane), ImageFrame::ExposureText(doc_->GetExposure()));
    EXPECT_TRUE(edit->UsesDefaultColors());
}

// The edit's handler pumps the queue before it applies its value; a "Close
// All" waiting there deletes the frame with its strip and slider, and the
// handler must not touch either afterwards. -16 keeps the slider at
// position 0, so a freed slider would still read as the typed value.
TEST_F(ImageFrameWindowTest, AFrameDeletedWhileTheEditPumpsIsNotTouchedAfterwards) {
    OpenFloat(400, 300, 0.125f);
    doc_->SetModified(false);
    HWND edit = Control(ImageFrame::EditPane), frame = Frame();
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, L"-1");
    SendMessageW(edit, EM_SETSEL, 2, 2);
    HWND client = GetParent(frame);
    PostMessageW(client, WM_COMMAND, tyx::MDIClient::kCloseAll, 0);
    SendMessageW(edit, WM_CHAR, L'6', 0);
    EXPECT_FALSE(IsWindow(frame));
    frame_ = nullptr;
    view_ = nullptr;
    doc_ = nullptr;
    pump();
    EXPECT_EQ(GetWindow(client, GW_CHILD), nullptr);
}

TEST_F(ImageFrameWindowTest, AutoMeasuresTheInsetVisibleAreaAndFlipsBetweenTwoBuffers) {
    // Left half dark, right half bright; the view shows all of it.
    doc_->SetDynamicRange(8.0);
    Open(floatImage(400, 300, [](int x, int) { return x < 200 ? 0.02f : 0.5f; }));
    HWND box = Control(ImageFrame::AutoPane);
    ASSERT_NE(box, nullptr);
    SendMessageW(box, BM_CLICK, 0, 0);
    Settle();
    EXPECT_TRUE(frame_->IsAutoExposure());
    EXPECT_EQ(view_->GetDisplayBufferCount(), 2);
    EXPECT_FALSE(IsWindowEnabled(Control(ImageFrame::SliderPane)));
    EXPECT_FALSE(IsWindowEnabled(Control(ImageFrame::EditPane)));
    // The visible area less a fifth on each side: x 80..320 holds 120
    // columns of each half.
    const double mean = (0.02 + 0.5) / 2;
    EXPECT_NEAR(doc_->GetExposure(), std::log2(0.35 / mean), 1e-4);
    EXPECT_EQ(view_->GetCurrentDisplayIndex(), 1);
    EXPECT_EQ(ControlText(ImageFrame::EditPane), ImageFrame::ExposureText(doc_->GetExposure()));
    EXPECT_FALSE(doc_->IsPreviewActive());

    // The same area again changes nothing: no flip.
    doc_->NotifyViewAreaChanged(0, 0, 400, 300);
    Settle();
    EXPECT_EQ(view_->GetCurrentDisplayIndex(), 1);

    // Only the right half: the other buffer shows the new exposure.
    doc_->NotifyViewAreaChanged(200, 0, 200, 300);
    Settle();
    EXPECT_NEAR(doc_->GetExposure(), std::log2(0.35 / 0.5), 1e-4);
    EXPECT_EQ(view_->GetCurrentDisplayIndex(), 0);

    // Off: one buffer again, the controls back.
    SendMessageW(box, BM_CLICK, 0, 0);
    Settle();
    EXPECT_FALSE(frame_->IsAutoExposure());
    EXPECT_EQ(view_->GetDisplayBufferCount(), 1);
    EXPECT_TRUE(IsWindowEnabled(Control(ImageFrame::SliderPane)));
    EXPECT_EQ(Slider()->GetValue(), doc_->GetExposure());
}

TEST_F(ImageFrameWindowTest, AutoOnABusyDocumentStaysCheckedButOffAndStateChangesSwitchItOff) {
    OpenFloat(400, 300, 0.1f);
    HWND box = Control(ImageFrame::AutoPane);
    doc_->AddPendingAction();
    SendMessageW(box, BM_CLICK, 0, 0);
    Settle();
    doc_->RemovePendingAction();
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(frame_->IsAutoExposure());
    EXPECT_EQ(doc_->GetExposure(), 0.0);
    // The next click runs the unchecked path, the one after turns it on.
    SendMessageW(box, BM_CLICK, 0, 0);
    Settle();
    EXPECT_FALSE(frame_->IsAutoExposure());
    SendMessageW(box, BM_CLICK, 0, 0);
    Settle();
    EXPECT_TRUE(frame_->IsAutoExposure());
    EXPECT_NEAR(doc_->GetExposure(), std::log2(0.35 / 0.1), 1e-3);

    // A changed image switches it off and rebuilds the strip.
    SendMessageW(Frame(), ImageFrameMessage::StateChanged, 0, 0);
    EXPECT_FALSE(frame_->IsAutoExposure());
    EXPECT_EQ(view_->GetDisplayBufferCount(), 1);
    EXPECT_EQ(SendMessageW(Control(ImageFrame::AutoPane), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ImageFrameWindowTest, APreviewBegunElsewhereDisablesTheControlsUntilItEnds) {
    OpenFloat();
    // The frame's own preview of a typed value ended with its run.
    SetWindowTextW(Control(ImageFrame::EditPane), L"");
    SendMessageW(Control(ImageFrame::EditPane), WM_CHAR, L'3', 0);
    Settle();
    ASSERT_EQ(doc_->GetExposure(), 3.0);
    // Another component's preview of the document.
    ASSERT_TRUE(doc_->BeginPreview(2, 0, nullptr));
    for (int pane : {ImageFrame::SliderPane, ImageFrame::EditPane, ImageFrame::AutoPane})
        EXPECT_FALSE(IsWindowEnabled(Control(pane))) << pane;
    // The frame neither begins a preview of its own nor ends the other's.
    SendMessageW(Strip().tyx::Window::GetHandle(), WM_HSCROLL, TB_ENDTRACK,
                 reinterpret_cast<LPARAM>(Control(ImageFrame::SliderPane)));
    Settle();
    EXPECT_TRUE(doc_->IsPreviewActive());
    doc_->EndPreview(false);
    for (int pane : {ImageFrame::SliderPane, ImageFrame::EditPane, ImageFrame::AutoPane})
        EXPECT_TRUE(IsWindowEnabled(Control(pane))) << pane;
}

TEST_F(ImageFrameWindowTest, SliderMovesWhileAutoRunsWaitForThePipeline) {
    // A watchdog ends the program should the GUI thread hang on the pipeline.
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fprintf(stderr, "watchdog: the GUI thread hangs\n");
            std::fflush(stderr);
            ExitProcess(3);
        }
    });
    OpenFloat(1600, 1200, 0.2f);
    HWND box = Control(ImageFrame::AutoPane);
    HWND slider = Control(ImageFrame::SliderPane);
    HWND strip = Strip().tyx::Window::GetHandle();
    for (int round = 0; round < 20; ++round) {
        SendMessageW(box, BM_CLICK, 0, 0);
        doc_->NotifyViewAreaChanged(round * 10, 0, 800, 600);
        // The slider is disabled under "Auto"; its messages still arrive.
        PostMessageW(slider, TBM_SETPOS, TRUE, 100 + round);
        PostMessageW(strip, WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(slider));
        PostMessageW(strip, WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
        pump();
    }
    Settle();
    done = true;
    watchdog.join();
    EXPECT_FALSE(frame_->IsPipelineRunning());
    EXPECT_FALSE(doc_->IsPreviewActive());
}

// --- HDR display options ------------------------------------------------------------------

// The editor's plug-in window tables, bound for the SDK clients of this
// program.
bool bindWindowTables() {
    static const bool linked = linkPlugInWindowServices();
    hssdk::bindWindowServices();
    return linked && hssdk::formServices;
}

std::string itemText(HWND dialog, int id) {
    wchar_t text[64]{};
    GetDlgItemTextW(dialog, id, text, 64);
    std::string narrow;
    for (const wchar_t* c = text; *c; ++c) narrow += char(*c);
    return narrow;
}

// The slider of the form moved to the position as a drag does.
void moveSlider(HWND form, int id, int position) {
    HWND slider = GetDlgItem(form, id);
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    SendMessageW(form, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
}

void click(HWND form, int id) { SendMessageW(GetDlgItem(form, id), BM_CLICK, 0, 0); }

TEST_F(ImageFrameWindowTest, TheDisplayOptionsChangeTheDocumentLiveAndCancelRestoresIt) {
    ASSERT_TRUE(bindWindowTables());
    doc_->SetDisplay(0.0, 1.0);
    doc_->SetName("courtyard.pfm");
    OpenFloat(400, 300, 0.125f);
    // As the view command opens it.
    tyx::Window* tool = frame_->ShowDisplayOptions();
    ASSERT_NE(tool, nullptr);
    pump();
    HWND toolWindow = tool->tyx::Window::GetHandle();
    EXPECT_TRUE(IsWindowVisible(toolWindow));
    EXPECT_EQ(frame_->ShowDisplayOptions(), tool) << "one window per frame";
    HWND form = GetWindow(toolWindow, GW_CHILD);
    ASSERT_NE(GetDlgItem(form, DisplayOptionsDlg::GammaEdit), nullptr);
    // A gamma of 1.0 shows as 1.00 and stays 1.0 until the slider moves.
    EXPECT_EQ(itemText(form, DisplayOptionsDlg::GammaEdit), "1.00");
    EXPECT_EQ(itemText(form, DisplayOptionsDlg::ExposureEdit), "0.00");
    EXPECT_EQ(itemText(form, DisplayOptionsDlg::OffsetEdit), "0.00");
    EXPECT_EQ(doc_->GetGamma(), 1.0);
    for (int id : {DisplayOptionsDlg::GammaSlider, DisplayOptionsDlg::ExposureSlider, DisplayOptionsDlg::OffsetSlider})
        EXPECT_EQ(SendMessageW(GetDlgItem(form, id), TBM_GETPAGESIZE, 0, 0), 4) << id;
    // The frame's own controls wait while the options preview.
    EXPECT_TRUE(doc_->IsPreviewActive());
    EXPECT_FALSE(IsWindowEnabled(Control(ImageFrame::SliderPane)));

    // The exposure slider to +2 EV (position 168 of 0..300 is +1.92).
    const int before = MiddleRed();
    moveSlider(form, DisplayOptionsDlg::ExposureSlider, 169);
    Settle();
    EXPECT_NEAR(doc_->GetExposure(), -16.0 + 32.0 * 169 / 300, 1e-9);
    EXPECT_EQ(itemText(form, DisplayOptionsDlg::ExposureEdit), "2.03");
    // The options render on a pipeline of their own, which nothing here
    // waits for: the picture is awaited.
    for (const DWORD start = GetTickCount(); MiddleRed() == before && GetTickCount() - start < 60000;) {
        Sleep(5);
        pump();
    }
    EXPECT_NE(MiddleRed(), before) << "the options rendered nothing within a minute";
    pump();
    {
        SetForegroundWindow(toolWindow);
        RedrawWindow(toolWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        pump();
        Sleep(200);
        pump();
        RECT area{};
        GetWindowRect(toolWindow, &area);
        tyx::testing::ScreenShot(area).Save(helioscribe::testing::executableDirectory() + "\\display_options.bmp");
    }
    EXPECT_NEAR(MiddleRed(), 131, 3);  // 0.125 at +2.03 EV, linear

    // Cancel: every value back, the frame's controls too.
    click(form, IDCANCEL);
    pump();
    EXPECT_FALSE(IsWindow(toolWindow));
    EXPECT_FALSE(doc_->IsPreviewActive());
    EXPECT_EQ(doc_->GetExposure(), 0.0);
    EXPECT_EQ(doc_->GetGamma(), 1.0);
    EXPECT_TRUE(IsWindowEnabled(Control(ImageFrame::SliderPane)));
    EXPECT_NEAR(MiddleRed(), 32, 3);
}

// The dialog's document, recording what the dialog does to it.
// The values outlive the dialog, which deletes its document.
struct DisplayValues {
    double gamma = 2.2, exposure = 0.0, offset = 0.0;
};

class RecordingDocument : public DisplayOptionsDlg::Document {
public:
    RecordingDocument(std::vector<std::string>& log, DisplayValues& values, hssdk::ImageBuffer image,
                      hssdk::ImageBuffer display, bool previewAllowed)
        : log_(log), values_(values), image_(image), display_(display), previewAllowed_(previewAllowed) {}
    double getGamma() override { return values_.gamma; }
    double getExposure() override { return values_.exposure; }
    double getOffset() override { return values_.offset; }
    double getDefaultExposure() override { return 0.0; }
    void setGamma(double v, bool) override { values_.gamma = v; }
    void setExposure(double v, bool) override { values_.exposure = v; }
    void setOffset(double v, bool) override { values_.offset = v; }
    void setRawPreview(bool) override {}
    bool beginPreview() override {
        log_.push_back(previewAllowed_ ? "begin" : "refused");
        return previewAllowed_;
    }
    void endPreview(bool keep) override { log_.push_back(keep ? "end keep" : "end"); }
    void updatePreview() override {}
    hssdk::ImageBuffer getImageBuffer() override { return image_; }
    hssdk::ImageBuffer getDisplayBuffer() override { return display_; }

private:
    std::vector<std::string>& log_;
    DisplayValues& values_;
    hssdk::ImageBuffer image_, display_;
    bool previewAllowed_;
};

TEST_F(ImageFrameWindowTest, ClosingTheOptionsEndsOnlyTheirOwnPreviewKeepingItOnlyAfterChanges) {
    ASSERT_TRUE(bindWindowTables());
    const hssdk::ImageBuffer image = flatImage(64, 48, 0.5f);
    const hssdk::ImageBuffer display = hssdk::DisplayBufferUtil::create(64, 48);
    const struct {
        const char* what;
        bool previewAllowed;
        int moves;
        bool defaults;
        std::vector<std::string> log;
    } cases[] = {
        {"three moves", true, 3, false, {"begin", "end keep"}},
        {"no move", true, 0, false, {"begin", "end"}},
        {"Default at 2.2, 0, 0 changes nothing", true, 0, true, {"begin", "end"}},
        {"refused preview: another's is left alone", false, 3, false, {"refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        DisplayValues values;
        auto document = std::make_unique<RecordingDocument>(log, values, image, display, c.previewAllowed);
        helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
        auto* dialog = new DisplayOptionsDlg(std::move(document));
        ASSERT_TRUE(dialog->createWindow());
        HWND form = static_cast<HWND>(dialog->getHwnd());
        if (c.moves) {
            moveSlider(form, DisplayOptionsDlg::ExposureSlider, 200);
            moveSlider(form, DisplayOptionsDlg::GammaSlider, 30);
            moveSlider(form, DisplayOptionsDlg::OffsetSlider, 100);
            EXPECT_GT(values.exposure, 0.0);
            EXPECT_NE(values.gamma, 2.2);
            EXPECT_LT(values.offset, 0.0);
        }
        if (c.defaults) click(form, DisplayOptionsDlg::DefaultButton);
        click(form, IDCANCEL);
        pump();
        EXPECT_FALSE(IsWindow(form));
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(values.exposure, 0.0);
        EXPECT_EQ(values.gamma, 2.2);
        EXPECT_EQ(values.offset, 0.0);
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), c.previewAllowed ? 0u : 1u);
        if (!c.previewAllowed) {
            EXPECT_EQ(shown[0].text, L"Not enough memory!");
            EXPECT_EQ(shown[0].caption, L"Helioscribe");
        }
    }
}

TEST_F(ImageFrameWindowTest, OkKeepsTheNewValuesAndEndsThePreviewWithoutKeep) {
    ASSERT_TRUE(bindWindowTables());
    std::vector<std::string> log;
    DisplayValues values;
    auto document = std::make_unique<RecordingDocument>(log, values, flatImage(64, 48, 0.5f),
                                                        hssdk::DisplayBufferUtil::create(64, 48), true);
    auto* dialog = new DisplayOptionsDlg(std::move(document));
    ASSERT_TRUE(dialog->createWindow());
    HWND form = static_cast<HWND>(dialog->getHwnd());
    moveSlider(form, DisplayOptionsDlg::OffsetSlider, 75);
    EXPECT_EQ(values.offset, -0.5);
    // Typed keys: each one applies at once; 20 is past the range and
    // shows as its end.
    HWND exposure = GetDlgItem(form, DisplayOptionsDlg::ExposureEdit);
    SendMessageW(exposure, EM_SETSEL, 0, -1);
    SendMessageW(exposure, WM_CHAR, L'2', 0);
    EXPECT_EQ(values.exposure, 2.0);
    SendMessageW(exposure, WM_CHAR, L'0', 0);
    EXPECT_EQ(values.exposure, 16.0);
    EXPECT_EQ(itemText(form, DisplayOptionsDlg::ExposureEdit), "16.00");
    // "1.8" typed into the gamma box, whose range begins at 1.001: the "1"
    // it begins with is no number past the range as the box shows it
    // ("1.00"), so it stays as typed and the keys after it follow it.
    HWND gamma = GetDlgItem(form, DisplayOptionsDlg::GammaEdit);
    SendMessageW(gamma, EM_SETSEL, 0, -1);
    SendMessageW(gamma, WM_CHAR, L'1', 0);
    EXPECT_EQ(itemText(form, DisplayOptionsDlg::GammaEdit), "1");
    EXPECT_EQ(values.gamma, 1.001);
    SendMessageW(gamma, WM_CHAR, L'.', 0);
    SendMessageW(gamma, WM_CHAR, L'8', 0);
    EXPECT_EQ(itemText(form, DisplayOptionsDlg::GammaEdit), "1.8");
    EXPECT_EQ(values.gamma, 1.8);
    click(form, IDOK);
    pump();
    EXPECT_EQ(values.offset, -0.5);
    EXPECT_EQ(values.exposure, 16.0);
    EXPECT_EQ(values.gamma, 1.8);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}

} // namespace
