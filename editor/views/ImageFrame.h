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
#include "helioscribe/system/RingBuffer.h"

#include "tyx/MDIChild.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The image frame's private messages, sent or posted by its view.
struct ImageFrameMessage {
    enum : UINT {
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
    };
};

class ImageFrame : public tyx::MDIChild {
    TYX_DISPATCH_CLASS(ImageFrame)
public:
    // An MDI child of the main view around an image view, made by the
    // template "ImageTemplate"; its control strip comes with the frame's
    // own part of the editor.
    ImageFrame(tyx::Window* mdiClient, const char* title, tyx::Window* view, bool sizeToClient, DWORD style,
               DWORD exStyle, int x, int y, int width, int height);
    ~ImageFrame() override;

    // ImageFrameMessage::ImageReady: the frame takes the view's size plus
    // its borders at (10, 10) of the MDI client and shows itself.
    LRESULT OnImageReady(WPARAM, LPARAM);
    // ImageFrameMessage::QueryAvailableSize: the MDI client's size less a
    // margin of 10 and 5 and the frame's borders.
    LRESULT OnQueryAvailableSize(WPARAM, LPARAM size);
    // Opens the HDR display options of the frame's document in their tool
    // window; false when no window was made.
    bool ShowDisplayOptions();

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

    // The exposure edit's text: "+%.1f" above 0, else "%.1f".
    static std::string ExposureText(double ev);
};
