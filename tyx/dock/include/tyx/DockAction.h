#pragma once
// DockAction: one drag of a dockable, from the press on its wrapper (a
// docked wrapper or a floating frame) to the release or the cancel. It
// takes the mouse capture for the manager's frame and runs its own message
// loop, draws an inverted frame on the screen where the dockable would land
// (thin: a dock bar; thick and hatched: floating), shows the no-entry
// cursor over a target the dockable may not use, and on release hands the
// dockable to DockManager::DropControl. Ctrl forces floating; Esc, the
// right button, the loss of the capture and WM_QUIT (posted again) cancel.
//
// The start area counts while the cursor stays in it, and not again once
// the cursor left it. The drag ends cleanly on every exit: the capture is
// given back and the frame erased also when an exception comes out, and an
// exception that a handler inside the loop parked ends the drag and is
// raised to the caller of Run. The drag ends without a drop when the
// dockable is deleted meanwhile; when the manager goes (and the action with
// it) the action gives the capture and the screen back as it goes, and Run
// returns 0 without touching it again. The manager owns the one action. Pointer position
// and key state come through the framework's seams (tyx/Seams.h). GUI
// thread only.

#include "tyx/DockControl.h"
#include "tyx/Lifetime.h"

namespace tyx {

class Application;

class TYX_API DockAction {
public:
    DockAction(DockManager* manager, Application* application);
    virtual ~DockAction();
    DockAction(const DockAction&) = delete;
    DockAction& operator=(const DockAction&) = delete;

    // Runs the drag; the result of the final message pump.
    int Run(int startArea, DockControlInterface* control, const POINT* cursor, const POINT* offset, int innerRow);

    // The start of a drag as Run sets it (start area, offset, inner-row
    // flag, a fresh frame), without drawing or the loop.
    void Prepare(int startArea, const POINT* offset, int innerRow);

    // The drag side code for the cursor (with the start area, the areas'
    // hit tests and the Ctrl key); may change the offset.
    int TargetSide(DockControlInterface* control, POINT cursor);
    RECT FrameRect(DockControlInterface* control, POINT cursor, int sideCode, POINT offset) const;
    SIZE CandidateSize(DockControlInterface* control, int sideCode) const;
    POINT ClampedOffset(DockControlInterface* control, int sideCode, POINT cursor) const;
    static bool IsSideAllowed(const DockControlInterface* control, int sideCode);

    POINT GetPoint() const { return offset_; }
    RECT GetLastRect() const { return lastRect_; }
    SIZE GetLastThickness() const { return lastThickness_; }
    int GetStartArea() const { return startArea_; }
    bool LastHalftone() const { return lastHalftone_ != 0; }

private:
    int MessageDispatching(DockControlInterface* control);
    int Finish(DockControlInterface* control, POINT point, bool commit);
    // Gives the capture back and erases the last frame drawn; nothing
    // after the drag ended.
    void EndDrag();
    bool Drop(DockControlInterface* control, POINT point);
    void Track(DockControlInterface* control, POINT cursor);
    void TrackIfMoved(DockControlInterface* control);
    void Erase(DockControlInterface* control, POINT point);
    void Draw(DockControlInterface* control, POINT cursor, bool erase);
    void DrawDragFrame(const RECT& rect, SIZE thickness, HBRUSH brush, HBRUSH lastBrush);
    void BeginCapture();
    void EndCapture();
    int PumpMessages();
    HBRUSH GetHalftoneBrush();
    HWND CaptureHandle() const;

    DockManager* manager_;
    Application* application_;
    Window* captureWindow_ = nullptr;
    HDC screenDc_ = nullptr;
    HBRUSH halftoneBrush_ = nullptr;
    RECT lastRect_{};
    SIZE lastThickness_{};
    int lastHalftone_ = 0;
    POINT offset_{};
    int lastSides_ = 0;
    int firstDraw_ = 1;
    int innerRow_ = 0;
    POINT lastCursor_{};
    HCURSOR noEntryCursor_ = nullptr;
    HCURSOR savedCursor_ = nullptr;
    int startArea_ = -1;
    HWND previousCapture_ = nullptr;
    HWND capture_ = nullptr;  // the frame's window, taken as the drag starts
    bool running_ = false;
    Lifetime lifetime_;
};

} // namespace tyx
