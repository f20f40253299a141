#pragma once
// The image view of one image document: its display buffer drawn at one of
// 33 zoom steps with scroll positions in tenths of a display pixel, and the
// queue through which preview workers ask for redraws.
//
// This header holds the view's window-free arithmetic as static members:
// zoom steps and fitting, the drawing layout, the visible image rectangle,
// the scroll bars a zoom needs and the scroll codes, the title text, and the
// band merge of queued redraw rectangles. Each takes what the window would
// tell (client size, bars shown, scroll positions, system metrics) as a
// Geometry, so the window members can read their state once and call these.
//
// Pure and thread-agnostic except where noted; the region queue belongs to
// whoever holds its lock.

#include "helioscribe/system/RingBuffer.h"

#include "hssdk/ImageBuffer.h"
#include "tyx/View.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

class ImageView : public tyx::WindowView {
    TYX_DISPATCH_CLASS(ImageView)
public:
    // The view of an image document inside its frame; the drawing comes
    // with the view's own part of the editor.
    ImageView(tyx::Document* document, tyx::Window* parent);
    ~ImageView() override;
    const char* GetTypeName() const override { return "Image View"; }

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

    // --- The window --------------------------------------------------------------

    // The document's hints (ImageDocHint): the displayed buffer from an open
    // or a change, redraws, the frame's title after a save, run requests
    // handed to the main frame, error boxes, and the answers to the
    // document's questions.
    UINT OnDocumentHint(UINT code, LPARAM hint);
    // The displayed buffer at its own size from the top left.
    void Paint(tyx::Dc& dc, bool erase, RECT& update) override;

private:
    // The buffer on show; its handle is null until the document gives one.
    hssdk::ImageBuffer displayed_{nullptr};
};
