#pragma once
// The image view of one image document: its display buffer drawn at one of
// 33 zoom steps with scroll positions in tenths of a display pixel, and the
// queue through which preview workers ask for redraws.
//
// The window draws the display buffer, an 8-bit rendition of the document's
// image through its exposure, gamma and offset, centred on grey when it is
// smaller than the client area and over a checkerboard where it is
// transparent. It answers the document's hints (ImageDocHint): new images,
// changes, display values, previews and the queries of the document. Zoom,
// the view's own scroll bars, panning with the left button and the mouse
// wheel change what is shown; cursor position and visible area go back to
// the document's listeners.
//
// Threads: the window is the GUI thread's. A preview region may arrive on a
// worker (hint 110): it is converted there and its rectangle queued; the
// view's refresh thread then wakes the GUI thread with one
// ImageViewMessage::Refresh, whose handler draws every queued band. The
// display-buffer list may also be changed from another thread; it and the
// paint hold displayLock_. The window's destruction ends the refresh thread
// and waits for it, so the thread never outlives the view.
//
// The static members are the window-free arithmetic: zoom steps and
// fitting, the drawing layout, the visible image rectangle, the scroll bars
// a zoom needs and the scroll codes, the title text, and the band merge of
// queued redraw rectangles. Each takes what the window would tell (client
// size, bars shown, scroll positions, system metrics) as a Geometry.

#include "helioscribe/system/RingBuffer.h"

#include "hssdk/ImageBuffer.h"
#include "hssdk/Threads.h"
#include "tyx/Gdi.h"
#include "tyx/ScrollBar.h"
#include "tyx/View.h"
#include "views/ResizeDlg.h"
#include "views/RotateDlg.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hssdk {
struct DisplayLookup;
struct LockedRegion;
}
class ImageDoc;

// The view's own private message.
struct ImageViewMessage {
    enum : UINT {
        // Sent (as a notify message) by the refresh thread to the view's
        // window: draw the queued preview regions.
        Refresh = WM_USER + 10,
    };
};


class ImageView : public tyx::WindowView {
    TYX_DISPATCH_CLASS(ImageView)
public:
    // The view of an image document inside its frame. Starts the refresh
    // thread (idle priority); the window comes with Create.
    ImageView(tyx::Document* document, tyx::Window* parent);
    // Ends and waits for the refresh thread when the window did not.
    ~ImageView() override;
    const char* GetTypeName() const override { return "ImageView"; }

    // --- Zoom steps ----------------------------------------------------------

    static constexpr int ZoomStepCount = 33;
    // Display pixels per image pixel, largest first, stored as written.
    static constexpr double ZoomSteps[ZoomStepCount] = {
        20.0, 16.0, 12.0, 8.0, 7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.5,
        1.0, 0.666667, 0.5, 0.3333333, 0.25, 0.1666667, 0.125, 0.0833, 0.0625, 0.05, 0.04,
        0.03, 0.02, 0.015, 0.01, 0.007, 0.005, 0.004, 0.003, 0.002, 0.001, 0.0008,
    };

    // Index of the step nearest to z; a tie goes to the larger factor.
    static int NearestZoomStep(double z);
    // The largest step at which the image fits the available size, never
    // above 1 (a fit does not enlarge); 0.0008 when none fits. An image
    // without pixels fits at 1.
    static double FitZoomStep(int imageWidth, int imageHeight, int availableWidth, int availableHeight);
    // Scroll units of one image pixel, trunc(10 x zoom + 0.5): 0 below zoom
    // 0.05, where the scroll arrows do not move the image.
    static int LineStep(double zoom);

    // --- Geometry ------------------------------------------------------------

    // What the window tells at the time of a call.
    struct Geometry {
        SIZE image{};                     // image width and height in pixels
        RECT client{};                    // client rectangle, left and top 0
        bool showsVerticalBar = false;    // the window has WS_VSCROLL
        bool showsHorizontalBar = false;  // the window has WS_HSCROLL
        int verticalBarWidth = 0;         // GetSystemMetrics(SM_CXVSCROLL)
        int horizontalBarHeight = 0;      // GetSystemMetrics(SM_CYHSCROLL)
        int horizontalPosition = 0;       // scroll positions, tenths of a display pixel
        int verticalPosition = 0;
        SIZE maxDraw{};                   // maxDrawWidth, maxDrawHeight
    };

    // Image coordinates as doubles.
    struct DoubleRect {
        double left, top, right, bottom;
        bool IsEmpty() const { return !(left < right && top < bottom); }
    };

    // Client, source (display-buffer pixels) and destination rectangles of
    // drawing at one zoom.
    struct Layout {
        RECT client;
        RECT source;
        RECT destination;
    };

    // Results of NeededScrollBars.
    static constexpr int NoScrollBars = -1;
    static constexpr int BothScrollBars = SB_BOTH;         // 3
    static constexpr int VerticalScrollBar = SB_VERT;      // 1
    static constexpr int HorizontalScrollBar = SB_HORZ;    // 0

    // The bars the image needs at zoom z, counting the room the bars shown
    // now take: NoScrollBars, BothScrollBars, VerticalScrollBar or
    // HorizontalScrollBar. A vertical bar can make the horizontal one
    // necessary and the other way round.
    static int NeededScrollBars(double z, const Geometry& g);
    static bool NeedsHorizontalBar(int needed) { return needed == BothScrollBars || needed == HorizontalScrollBar; }
    static bool NeedsVerticalBar(int needed) { return needed == BothScrollBars || needed == VerticalScrollBar; }

    // The image rectangle the client area shows at zoom z with the present
    // scroll positions.
    static DoubleRect GetVisibleRect(double z, const Geometry& g);

    // Where the display buffer is drawn at zoom z: an image smaller than the
    // client area is centred (an odd margin puts the extra pixel right and
    // below); a destination wider or taller than the limit (the maximised
    // window size at zoom 1 or less, the client size above it) is cut at
    // the right and bottom, with its source cut to match.
    static Layout ComputeLayout(double z, const Geometry& g);

    // The client rectangle an image rectangle covers at the view's zoom; the
    // empty rectangle when none of it is visible.
    static RECT ImageToClientRect(const RECT& image, double zoom, const Geometry& g);
    // The image pixel under a client point, or (-1, -1) outside the image.
    static POINT ClientToImage(POINT point, double zoom, const Geometry& g);

    // --- Zoom changes and scrolling --------------------------------------------

    // The step one zoom-in goes to: the next larger one, at most 20 (also
    // from a fitted zoom above 20).
    static double ZoomInStep(double zoom);
    // The step one zoom-out goes to, or nothing when the image would be 4
    // display pixels wide or less there.
    static std::optional<double> ZoomOutStep(double zoom, const Geometry& g);
    // The scroll positions that keep the centre of the visible area in place
    // when the zoom changes from oldZoom to newZoom; nothing when no image
    // area is visible.
    static std::optional<POINT> CentredScrollPositions(double oldZoom, double newZoom, const Geometry& g);
    // A position carried over to a bar whose range maximum changes: the same
    // share of the range, and unchanged when the range is.
    static int KeptScrollPosition(int position, int oldRangeMax, int newRangeMax);

    // What one WM_HSCROLL or WM_VSCROLL code does.
    struct ScrollStep {
        enum Kind {
            Move,     // scroll to position
            Stay,     // nothing happens
            Default,  // the framework's default handling runs
        } kind;
        int position;
    };
    // code: SB_LINEUP to SB_BOTTOM or another; rangeMax is the bar's range
    // maximum (the last position is rangeMax - page).
    static ScrollStep ScrollCommand(int code, int position, int page, int rangeMax, int trackPosition, double zoom);

    // --- Title ---------------------------------------------------------------

    // What the title shows of the document.
    struct TitleFacts {
        std::string documentName;
        bool hasPixelData = false;
        double zoom = 0.0;
        uint64_t photometric = 0;
        int channels = 0;
        int bitsPerSample = 0;
        bool modified = false;
    };
    // The texts of the string table the title uses (strings 32916 and 32917).
    struct TitleTexts {
        const char* format;      // document name, percent, mode text, bits per sample
        const char* grayscales;  // mode text of photometric 0 and 1
    };
    static constexpr TitleTexts DefaultTitleTexts = {"%s (%g%%|%s|%d-Bit)", "Grayscales"};

    // The zoom in percent, cut to two decimals (0.666667 gives 66.66).
    static double ZoomPercent(double zoom);
    // The colour-mode text of a photometric interpretation.
    static std::string ModeText(uint64_t photometric, int channels, const char* grayscales);
    // The window title: the formatted line with pixel data, else the
    // document name alone; " *" when modified.
    static std::string FormatTitle(const TitleFacts& facts, const TitleTexts& texts = DefaultTitleTexts);

    // --- Redraw requests from preview workers ---------------------------------

    // Image rectangles waiting to be drawn, oldest first. A push that cannot
    // get memory drops its rectangle, which is then drawn at the next full
    // redraw.
    using RegionQueue = helioscribe::system::RingBuffer<RECT>;

    // Moves every rectangle of from to the end of to, in order.
    static void MoveRegions(RegionQueue& from, RegionQueue& to);
    // Takes the head and every following rectangle of the same band (equal
    // top and bottom) as their bounding rectangle; false when the queue is
    // empty. Rectangles of one band separated by another band stay apart.
    static bool PopBand(RegionQueue& queue, RECT& band);

    // --- The window ------------------------------------------------------------

    // The document as an image document, or null.
    ImageDoc* GetImageDoc() const;

    void SetupWindow() override;
    void Paint(tyx::Dc& dc, bool erase, RECT& update) override;

    // Hints of the document (ImageDocHint); each answers as the document
    // expects, 0 for "not handled".
    UINT OnImageOpened(UINT, LPARAM displayBuffer);
    UINT OnImageChanged(UINT, LPARAM record);
    UINT OnStateApplied(UINT, LPARAM);
    UINT OnSaved(UINT, LPARAM);
    UINT OnGammaChanged(UINT, LPARAM redraw);
    UINT OnDisplayChanged(UINT, LPARAM redraw);
    UINT OnRunAction(UINT, LPARAM request);
    UINT OnShowError(UINT, LPARAM record);
    UINT OnBeginPreview(UINT, LPARAM buffer);
    UINT OnEndPreview(UINT, LPARAM keep);
    UINT OnUpdatePreview(UINT, LPARAM record);
    UINT OnQueryViewSize(UINT, LPARAM rect);
    UINT OnQueryView(UINT, LPARAM);
    UINT OnQueryDisplayBuffer(UINT, LPARAM buffer);
    UINT OnQueryDisplayCurve(UINT, LPARAM curve);
    UINT OnQueryVisibleRect(UINT, LPARAM rect);

    // Window messages.
    void OnSize(UINT type, SIZE size);
    BOOL OnEraseBackground(HDC dc);
    UINT OnMouseWheel(UINT keys, short delta, POINT at);
    // Tab takes the keys into the frame's open display options.
    void OnKeyDown(UINT key, UINT flags);
    void OnCancelMode();
    // Takes the keys; starts a pan where the picture can scroll.
    void OnLButtonDown(UINT keys, POINT at);
    void OnLButtonUp(UINT keys, POINT at);
    void OnMouseMove(UINT keys, POINT at);
    void OnTimer(UINT_PTR id);
    void OnHScroll(UINT code, tyx::IScrollBar& bar);
    void OnVScroll(UINT code, tyx::IScrollBar& bar);
    // ImageViewMessage::Refresh: invalidates the queued regions band by band.
    LRESULT OnRefresh(WPARAM, LPARAM);

    // Zoom: the next larger or smaller step around the centre of the
    // visible area, zoom 1, or the zoom at which the image fills the window.
    void SetZoom(double z, bool redraw);
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void FitToView();
    double GetZoom() const { return zoom_; }

    // Rebuilds the scroll bars for the zoom; keep carries the positions over
    // to the new ranges (unchanged when a range is).
    void UpdateScrollBars(bool keep);
    // Moves the vertical or the horizontal bar to the position.
    void ScrollTo(int position, bool vertical, bool redraw);
    // Everything the static arithmetic needs of the window now.
    Geometry CurrentGeometry();
    DoubleRect GetVisibleRect(double z);
    POINT ClientToImage(POINT at);

    // Renders the document's image into the display buffer.
    void RenderDisplay(const hssdk::DisplayLookup* curve);
    void UpdateTitle();
    // A whole-image rectangle invalidates the window with erase (drawn at
    // the next paint); any other its client rectangle, drawn at once with
    // updateNow.
    void InvalidateImageRect(const RECT& image, bool updateNow);

    // The list of display buffers of the image's size; entry
    // currentDisplayIndex is on screen. Any thread.
    bool AddDisplayBuffer(const hssdk::ImageBuffer& buffer);
    bool SelectDisplayBuffer(int64_t index);
    // Removing an entry keeps the picture on screen: the buffer on display
    // stays in the list at the index it moves to.
    bool RemoveDisplayBuffer(int64_t index);
    int64_t GetDisplayBufferCount();
    int64_t GetCurrentDisplayIndex();
    // The buffer on screen (shared).
    hssdk::ImageBuffer GetDisplayBuffer();

    bool IsPreviewShown() const { return previewActive_ != 0; }
    bool IsReducedPreview() const { return previewActive_ != 0 && previewMode_ != 2; }
    bool IsAlphaEnabled() const { return alphaEnabled_ != 0; }
    void SetAlphaEnabled(bool enabled) { alphaEnabled_ = enabled ? 1 : 0; }
    bool IsPanningEnabled() const { return panningEnabled_ != 0; }
    void SetPanningEnabled(bool enabled) { panningEnabled_ = enabled ? 1 : 0; }

    // Refresh loops running in the process, for tests that must see a
    // destroyed view's thread gone.
    static int RunningRefreshLoops();

    // --- Image commands (ImageViewCommands.cpp) --------------------------------------
    // The image window's menu and accelerator commands. The document
    // commands (undo, redo, flips, rotations, colour mode, bit depth) call
    // the document's operation (asynchronous, undoable, shown as a task);
    // resize and arbitrary rotation ask in their dialogs first; save and
    // save as go to the main frame, close to the frame; zoom, panning and
    // the alpha display change the view; the display options open in the
    // frame's tool window.
    struct CommandState {
        bool enabled;
        bool checked;
    };
    // What the rules read of the view.
    struct ViewFacts {
        bool previewing = false;       // the view shows a preview
        bool fullSizePreview = false;  // ... at full size
        double zoom = 1.0;
        bool alphaEnabled = true;
        bool panningEnabled = true;
    };
    // The state of command id for the document; false, false for ids that
    // are not image commands.
    static CommandState ImageCommandState(unsigned id, ImageDoc& document, const ViewFacts& view);
    static CommandState ImageCommandState(unsigned id, ImageDoc& document, bool viewPreviewing);
    // Runs a document command on the document; false when it is none or
    // the document refused.
    static bool RunImageCommand(unsigned id, ImageDoc& document);
    // The dialogs' records as the commands fill them: the document's size,
    // depth, channels and resolution, the user properties' last choices,
    // the system's decimal point.
    static ResizeParameters ResizeParametersOf(ImageDoc& document);
    static RotateParameters RotateParametersOf(ImageDoc& document);
    // The resize and rotate dialogs owned by owner, then the document's
    // operation; the last choice is stored after OK when the operation
    // started without an error. An error shows in a box of the owner,
    // captioned with its window text.
    static void ResizeCommand(ImageDoc& document, tyx::Window* owner);
    static void RotateCommand(ImageDoc& document, tyx::Window* owner);
    static void ShowCommandError(tyx::Window* owner, const char* text);
    ViewFacts CurrentViewFacts() const;
    void RegisterCommandEvents();
    void OnImageCommand(WPARAM command, LPARAM control);
    void EnableImageCommand(tyx::CommandEnabler* enabler);

protected:
    void OnDestroyed(WPARAM wParam, LPARAM lParam) override;

private:
    class RefreshThreadBody;

    bool SetDisplayBuffer(const hssdk::ImageBuffer* buffer);
    RECT FitNewImage(const hssdk::ImageBuffer* buffer);
    // FitNewImage, then the view moved to the picture's rectangle unless its
    // frame is maximised; false when no display buffer could be made.
    bool RefitNewImage(const hssdk::ImageBuffer* buffer);
    void UpdateDisplayCurve(double gamma);
    void RedrawDisplay();
    void PaintBackground(HDC dc, const RECT& client, const RECT& destination);
    void ShowMemoryError();
    void Scroll(UINT code, tyx::IScrollBar& bar, bool vertical);
    void Pan(POINT at);
    void ReportCursor(UINT keys, POINT at);
    void NotifyVisibleArea();
    void QueueRegion(const RECT& image);
    void RefreshLoop();
    void StartRefreshThread();
    void StopRefreshThread();
    SIZE ImageSize() const;
    HWND ParentHandle() const;

    int alphaEnabled_ = 1;
    int panningEnabled_ = 1;
    int dragging_ = 0;
    POINT dragPoint_{};
    int scrollUpdateDepth_ = 0;
    tyx::ScrollBarImp horizontalBar_{nullptr, SB_HORZ};
    tyx::ScrollBarImp verticalBar_{nullptr, SB_VERT};
    hssdk::ImageBuffer checkerBuffer_{nullptr};
    hssdk::ImageBuffer displayBuffer_{nullptr};
    hssdk::ImageBuffer previewBuffer_{nullptr};
    std::vector<hssdk::ImageBuffer> displayBuffers_;
    int64_t currentDisplayIndex_ = 0;
    int previewMode_ = 1;
    hssdk::Mutex displayLock_;
    tyx::Brush backgroundBrush_;
    hssdk::DisplayLookup* displayCurve_ = nullptr;
    double gamma_ = 1.0;
    RegionQueue dirtyRegions_;
    hssdk::Mutex queueLock_;
    hssdk::Mutex wakeLock_;
    hssdk::ConditionVariable wakeCondition_;
    int64_t refreshRequests_ = 0;
    int64_t quitRequested_ = 0;
    double zoom_ = 0.0;
    double savedZoom_ = 0.0;
    int maxDrawWidth_ = 0;
    int maxDrawHeight_ = 0;
    RECT lastVisibleRect_{};
    int previewActive_ = 0;
    DWORD uiThreadId_;
    int cursorTimerActive_ = 0;
    std::unique_ptr<hssdk::ThreadBase> refreshThread_;
};
