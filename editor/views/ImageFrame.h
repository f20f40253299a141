#pragma once
// The image frame around an image view: for floating-point images its
// control strip sets the display exposure in EV, by hand or automatically
// ("Auto") from the mean luminance of the visible area.
//
// This header holds the frame's window-free parts as static members and a
// nested class: the luminance measure over float regions (run on pipeline
// workers, one accumulator each), the exposure that maps a mean to 0.35, the
// inset measuring area, the queue of areas waiting to be measured with its
// limit from the speed of the last runs, and the exposure text of the edit.
// The measure runs on any thread; the area queue belongs to the GUI thread.

#include "helioscribe/image/BufferDescriptor.h"
#include "helioscribe/image/PixelFormat.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/system/NumberEntry.h"
#include "helioscribe/system/RingBuffer.h"

#include "document/ImageDoc.h"

#include "hssdk/ActionQueue.h"
#include "hssdk/ImageBuffer.h"

#include "tyx/DockMDI.h"
#include "tyx/ScrollBar.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The image frame's private messages, sent or posted by its view, its
// pipeline and itself.
struct ImageFrameMessage {
    enum : UINT {
        // Sent from the pipeline's thread when a run finished.
        PipelineFinished = WM_USER + 1,
        // Posted by the frame: measure the oldest waiting area.
        MeasureNextArea = WM_USER + 2,
        // Posted by the view once the document has its image: size the frame
        // around the view and show it.
        ImageReady = WM_USER + 21,
        // Sent by the view; lParam two ints (width, height) starting at 0
        // that the frame sets to the client size an image may fill.
        QueryAvailableSize = WM_USER + 22,
        // Sent by the view: the image or its state changed.
        StateChanged = WM_USER + 35,
        // Sent by the view around a preview of the document.
        PreviewStarted = WM_USER + 36,
        PreviewEnded = WM_USER + 37,
        // Posted by the frame when it became the active document window:
        // the strip and its controls painted anew.
        RepaintStrip = WM_USER + 38,
    };
};

class HelioscribeStatusBar;
class ImageDoc;
class ImageView;
namespace tyx {
class Slider;
}

class ImageFrame : public tyx::DockMDIChild, public ViewListener, public hssdk::ActionPipelineListener {
    TYX_DISPATCH_CLASS(ImageFrame)
public:
    // Ids of the strip's panes and controls.
    enum : int {
        StripId = 112,
        SliderPane = 13400,
        EditPane = 13401,
        AutoPane = 13402,
        RangePane = 123,
        ExposurePicture = 304,
        SizePicture = 121,
        SizePane = 33023,
        CursorPicture = 122,
        CursorPane = 33022,
    };
    // The exposure edit's colours while its text is no number in range.
    static constexpr COLORREF WrongText = helioscribe::system::wrongNumberText;
    static constexpr COLORREF WrongBackground = helioscribe::system::wrongNumberBackground;

    // An MDI child of the main view around an image view, made hidden by the
    // template "ImageTemplate"; shown when the image is ready.
    ImageFrame(tyx::Window* mdiClient, const char* title, tyx::Window* view, bool sizeToClient, DWORD style,
               DWORD exStyle, int x, int y, int width, int height);
    ~ImageFrame() override;

    // Binds the view's document, listens to it and raises the strip by 2
    // pixels when the active border colour differs from the button face.
    void SetupWindow() override;
    // The view above the strip; the size given is not used.
    bool ResizeClient(int width, int height, bool repaint) override;

    // ImageFrameMessage::ImageReady: the frame takes the view's size plus
    // its borders and the strip at its place in the MDI client (PlaceOf),
    // builds the strip and shows itself.
    LRESULT OnImageReady(WPARAM, LPARAM);
    // ImageFrameMessage::QueryAvailableSize: the MDI client's size less the
    // frame's place, a margin of 5, the frame's borders and the strip.
    LRESULT OnQueryAvailableSize(WPARAM, LPARAM size);
    // ImageFrameMessage::StateChanged: automatic exposure off, the preview
    // ended and the strip rebuilt.
    LRESULT OnStateChanged(WPARAM, LPARAM);
    void OnSysColorChange();
    // A busy document stays open (box 33020); a modified one asks whether to
    // save it first.
    void OnClose();
    // The pipeline is stopped before the window goes.
    void OnDestroy(WPARAM wParam, LPARAM lParam);

    // The cursor pane: "x, y", or "..." greyed for a cursor off the image.
    void OnCursorMoved(int value, int x, int y) override;
    // With "Auto": queues the inset visible area for measuring.
    void OnViewAreaChanged(int x, int y, int width, int height) override;

    // The pipeline's listener: finished sends PipelineFinished.
    void started(int32_t* runFlag) override;
    void finished() override;

    // Keys in the exposure edit: Esc and Tab give the keys back to the
    // view.
    bool PreTranslateMessage(MSG* msg) override;
    // WM_NCLBUTTONDOWN: a press on the frame's caption or border takes the
    // keys out of the strip into the view.
    void OnFrameNcLButtonDown(WPARAM hit, LPARAM at);

    // Exposure controls.
    void OnExposureScroll(UINT code, tyx::IScrollBar& bar);
    int OnExposureEdit(UINT id, NMHDR* header);
    void OnAutoClicked();
    LRESULT OnMeasureNextArea(WPARAM, LPARAM);
    LRESULT OnPipelineFinished(WPARAM, LPARAM);
    LRESULT OnPreviewStarted(WPARAM, LPARAM);
    LRESULT OnPreviewEnded(WPARAM, LPARAM);
    // WM_MDIACTIVATE: the framework's handling; becoming the active child
    // (Ctrl+F6 between maximised documents included, also while another
    // window of the program is active) posts RepaintStrip: the switch moves
    // the windows with their drawing held back, which can leave the strip's
    // controls showing what was there before until they are painted again.
    LRESULT OnFrameMdiActivate(WPARAM deactivated, LPARAM activated);
    LRESULT OnRepaintStrip(WPARAM, LPARAM);

    // The strip's panes built for the document (exposure controls only for
    // a float image with a dynamic range above 0).
    void BuildControlStrip();
    // The control of a control pane of the strip, or null.
    tyx::Window* GetStripControl(int paneId) const;
    HelioscribeStatusBar* GetStrip() const { return strip_; }
    int GetStripBaseHeight() const { return stripBaseHeight_; }
    // Writes ev into the exposure edit ("+%.1f", "%.1f").
    void ShowExposureText(double ev);
    // The strip at the bottom of the client area, the view above it.
    void LayoutChildren();
    // A manual exposure change rendered by the pipeline.
    void ApplyExposure(double ev);

    ImageDoc* GetDocument() const { return document_; }
    ImageView* GetImageView() const;
    bool IsAutoExposure() const { return autoExposure_ != 0; }
    bool IsPipelineRunning() const;
    // Cancels a run of the pipeline and waits for it to end.
    void StopPipeline();

    // A full-size preview of the document begun by this frame; false while
    // the document is busy or previewing. Its end tells the views whether
    // to keep what was shown.
    bool BeginPreview();
    void EndPreview(bool keep);

    // Opens the HDR display options for the frame's document in a tool
    // window in front, the keyboard focus left in the image view; the window
    // open already is brought forward. Null when there is no document or
    // the window cannot be made.
    tyx::Window* ShowDisplayOptions();
    // Takes the keys into the open display options: their window active,
    // the focus in the exposure field with its value selected. False when
    // none are open.
    bool FocusDisplayOptions();

    // --- Automatic exposure ----------------------------------------------------

    // One worker's share of a measure.
    struct MeasureSum {
        uint64_t count = 0;  // pixels measured
        double sum = 0.0;    // their luminance
    };

    // Adds the luminance of the pixels of a locked float region that lie in
    // area (image pixels; rectangles that only touch do not overlap): the
    // sample of one channel, Y = 0.212656 R + 0.715158 G + 0.072186 B of
    // three or four (alpha skipped). The region's sum is taken in single
    // precision and added to the worker's in double. Regions of another
    // channel count, or not of 32-bit float samples, add nothing.
    static void MeasureRegion(const helioscribe::image::LockedRegion& region, const RECT& area, MeasureSum& sum);
    // The mean luminance over every worker's share, in double; NaN when no
    // pixel was measured.
    static double ReduceMeasure(const MeasureSum* sums, size_t count);
    // log2(0.35 / mean), the exposure that shows the mean at 0.35; nothing
    // for a mean that is not above 0 (or not a number).
    static std::optional<double> TargetExposure(double mean);

    // The area measured for a visible image area: a fifth of each side is
    // left out on both sides; a side of 20 pixels or less gives an area
    // without pixels (and the run changes nothing).
    static RECT MeasuringArea(int x, int y, int width, int height);

    // Runs per second of a run that started and ended at these
    // GetTickCount values (the difference taken as an unsigned 32-bit
    // number, so a wrap of the counter does not matter). A run that took
    // under a tick counts as the fastest possible: infinity.
    static double RunsPerSecond(DWORD startTick, DWORD endTick);
    // How many areas may wait, 1 to 7 by the runs per second: at most 2 runs
    // a second keep only the newest area, each 2 more runs one more area.
    static int AreaQueueLimit(double runsPerSecond);

    // Visible areas waiting to be measured, oldest first.
    class AreaQueue {
    public:
        // Appends an area unless it equals the newest one waiting, first
        // dropping the oldest areas until fewer than limit (at least 1)
        // wait. True when the area was appended.
        bool Add(const RECT& area, int limit);
        // Takes the oldest area; false when none waits.
        bool Take(RECT& area);
        void Clear() { areas_.clear(); }
        bool IsEmpty() const { return areas_.empty(); }
        uint64_t Size() const { return areas_.size(); }

    private:
        helioscribe::system::RingBuffer<RECT> areas_;
    };

    // Converts a locked float image region into the display buffer's
    // region of the same place and size, with the exposure and offset as
    // single precision and the display curves (null: linear). False when
    // the image operations refuse the pair.
    static bool RenderRegion(const helioscribe::image::LockedRegion& image,
                             const helioscribe::image::LockedRegion& display, double exposure, double offset,
                             const helioscribe::image::DisplayLookup* curve);

    // The regions of a display re-render of an image this wide: bands of
    // whole rows, so that each conversion call runs over long stretches of
    // contiguous memory rather than short pieces of many rows, about a
    // quarter of a million pixels each so that the workers still share
    // the image evenly. Width and height, as processImages takes them.
    struct RenderBand {
        int32_t size[2];
    };
    static RenderBand RenderBandFor(int32_t imageWidth);

    // Workers of a display pipeline: the system property "cpu.count", else
    // the processors.
    static int WorkerCount();
    // Cancels a pipeline's run and waits for it (null: nothing).
    static void CancelAndWait(hssdk::ActionPipeline* pipeline);

    // The exposure edit's text: "+%.1f" above 0, else "%.1f".
    static std::string ExposureText(double ev);

    // Where an image frame goes in an MDI client of this size, the other
    // shown frames' top-left corners given: (10, 10), or, when a frame is
    // there already, the first step of a cascade from it that none holds,
    // each step one caption down and right, so that frames opened together
    // each show their caption. The steps stay within the upper left half
    // of the client; when all are taken the cascade starts again.
    static POINT PlaceOf(const std::vector<POINT>& taken, SIZE client, int step);

private:
    void CreatePipeline();
    void DeletePipeline();
    bool DocumentPreviewing() const;
    void SetStripHeightForColours();
    void EnableExposureControls(bool slider, bool autoBox);
    void ShowDocumentExposure();
    void FocusView();
    tyx::Slider* ExposureSlider() const;

    static void ResetMeasureStage(void* frame);
    static void MeasureRegionStage(helioscribe::image::RegionJob* job);
    static void MergeMeasure(helioscribe::image::RegionReductionSummary* summary);
    static void ComputeExposureStage(void* frame);
    static void RenderRegionStage(helioscribe::image::RegionJob* job);
    static void PresentDisplayStage(void* frame);

    // Expires when the frame is deleted: a handler that pumps messages,
    // during which the frame may be closed and deleted, checks it before it
    // touches the frame or its controls again.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    int exposureChanging_ = 0;
    int previewOwned_ = 0;
    int autoExposure_ = 0;
    // A preview of the document that this frame began and did not end.
    int framePreview_ = 0;
    int nextDisplayIndex_ = 1;
    int displayBufferCount_ = 1;
    HelioscribeStatusBar* strip_ = nullptr;
    int stripBaseHeight_ = 0;
    hssdk::ActionPipeline* pipeline_ = nullptr;
    ImageDoc* document_ = nullptr;
    double meanLuminance_ = 0.0;
    double targetExposure_ = 0.0;
    double exposureChange_ = 0.0;
    RECT measuringArea_{};
    AreaQueue areas_;
    int64_t areaQueueLimit_ = 1;
    DWORD startTick_ = 0;
    double runsPerSecond_ = 0.0;
    // The pipeline's buffers: the image, the display buffer shown when it
    // was made and, with "Auto", a second one.
    std::vector<hssdk::ImageBuffer> buffers_;
    MeasureSum measureStart_{};
    MeasureSum measureResult_{};
    helioscribe::image::RegionReduction reduction_{};
    RenderBand renderBand_{};
    // The display options tool window open for the document, and its form;
    // or null.
    HWND displayOptions_ = nullptr;
    HWND displayOptionsForm_ = nullptr;
};
