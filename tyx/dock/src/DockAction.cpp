// The drag of a dockable: its loop, its inverted frame and its target.

#include "tyx/DockAction.h"

#include "tyx/Application.h"
#include "tyx/DockBaseControlWrapper.h"
#include "tyx/DockControlWrapper.h"
#include "tyx/DockManager.h"
#include "tyx/DockMiniFrame.h"
#include "tyx/Seams.h"
#include "tyx/Trace.h"
#include "tyx/Window.h"

namespace tyx {

// Drives the modal drag of a dockable, from the press that starts it to the drop or the cancel.
// Run resets the per-drag state, pumps waiting messages, draws the first frame, captures the mouse
// and stays in its own message loop until a button, Escape, a quit or the loss of the capture ends
// it. For each step the target side is worked out first, because that may replace the grab offset
// from which the frame's rectangle then follows. The frame is inverted on the screen, so the
// remembered rectangle, thickness and brush must match what is drawn, or marks stay behind.
// Handlers may delete the action or the dockable while the loop runs, so life watches guard both.
DockAction::DockAction(DockManager* manager, Application* application)
    : manager_(manager), application_(application) {}

DockAction::~DockAction() {
    // Ends the watches first, so that a Run still on the stack sees the action gone and returns
    // without touching its members.
    lifetime_.End();
    // Deleted with its manager while the drag runs.
    if (running_)
        EndDrag();
    // The brush goes after EndDrag, which may still need it to take a hatched frame off the
    // screen.
    if (halftoneBrush_)
        DeleteObject(halftoneBrush_);
    // The shared system cursor needs no release.
    noEntryCursor_ = nullptr;
}

HWND DockAction::CaptureHandle() const { return captureWindow_ ? captureWindow_->GetHandle() : nullptr; }

void DockAction::Prepare(int startArea, const POINT* offset, int innerRow) {
    startArea_ = startArea;
    // The manager's frame is only the fallback; a capture window that is already set stays.
    if (!captureWindow_ && manager_ && manager_->GetFrame())
        captureWindow_ = manager_->GetFrame();
    innerRow_ = innerRow;
    if (!noEntryCursor_)
        noEntryCursor_ = LoadCursorW(nullptr, IDC_NO);
    savedCursor_ = nullptr;
    offset_ = offset ? *offset : POINT{};
    // An empty last rectangle tells DrawDragFrame that no frame is on the screen yet, so the first
    // step has nothing to undo.
    lastRect_ = RECT{};
    lastThickness_ = SIZE{};
    lastHalftone_ = 0;
    lastSides_ = 0;
    firstDraw_ = 1;
}

int DockAction::Run(int startArea, DockControlInterface* control, const POINT* cursor, const POINT* offset,
                    int innerRow) {
    // One drag at a time: the message pump below can deliver another press, and a nested Run must
    // not reset this drag's state.
    if (running_)
        return 0;
    Prepare(startArea, offset, innerRow);
    // The handle is fixed for the whole drag, so that taking, checking and releasing the capture
    // all compare against the same window.
    capture_ = CaptureHandle();
    running_ = true;
    // Cleans up on each way out of Run, an exception from a handler included. After a normal
    // Finish the screen DC is already gone, so EndDrag draws nothing more.
    struct Ending {
        DockAction* action;
        LifeWatch alive;
        ~Ending() {
            if (!alive)
                return;
            action->EndDrag();
            action->running_ = false;
        }
    } ending{this, lifetime_.Watch()};
    LifeWatch controlAlive = control ? control->Watch() : LifeWatch();
    // Windows are painted before the frame is drawn over them.
    PumpMessages();
    // The pump ran foreign handlers, which may have deleted the action or the dockable; nothing is
    // drawn or captured yet.
    if (!ending.alive || (control && !controlAlive))
        return 0;
    lastCursor_ = cursor ? *cursor : POINT{};
    Track(control, lastCursor_);
    BeginCapture();
    // Without a capture window the loop's condition fails at once and the drag ends as cancelled.
    return MessageDispatching(control);
}

// Takes the frame away from the remembered values alone, without asking the dockable, so it also
// serves when the dockable is already deleted.
void DockAction::EndDrag() {
    EndCapture();
    if (!screenDc_)
        return;
    // A thickness of zero makes the new ring empty, and the null brush differs from the old one,
    // so DrawDragFrame only inverts the old ring once more with its own brush.
    if (!IsRectEmpty(&lastRect_) && (lastThickness_.cx > 0 || lastThickness_.cy > 0))
        DrawDragFrame(lastRect_, SIZE{0, 0}, nullptr,
                      lastHalftone_ ? GetHalftoneBrush() : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(nullptr, screenDc_);
    screenDc_ = nullptr;
}

void DockAction::BeginCapture() {
    HWND capture = capture_;
    if (capture && GetCapture() != capture)
        previousCapture_ = SetCapture(capture);
}

void DockAction::EndCapture() {
    HWND capture = capture_;
    // Releases only a capture that is still ours; one that another window has taken meanwhile is
    // left alone. The earlier owner gets it back, once at most.
    if (capture && GetCapture() == capture) {
        Window::ReleaseCapture();
        if (previousCapture_)
            SetCapture(previousCapture_);
    }
    previousCapture_ = nullptr;
}

int DockAction::PumpMessages() {
    Application* application = currentApplication();
    return application && application->PumpMessages() ? 1 : 0;
}

// Runs until the capture is lost or a message ends the drag. A button release commits, the right
// button and Escape cancel; mouse moves and the key messages handled here are consumed, the rest
// is dispatched as usual.
int DockAction::MessageDispatching(DockControlInterface* control) {
    HWND capture = capture_;
    Application* application = application_ ? application_ : currentApplication();
    LifeWatch alive = lifetime_.Watch();
    LifeWatch controlAlive = control ? control->Watch() : LifeWatch();
    while (capture && GetCapture() == capture) {
        MSG msg{};
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW gives -1 on an error, when msg holds nothing to handle; the drag is then
        // cancelled below.
        if (got == -1)
            break;
        if (got == 0) {
            // The outer loop still has to see the quit.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        trace("DockAction::MessageDispatching: %d\n", int(msg.message));
        POINT cursor{};
        switch (msg.message) {
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            // The position is asked for instead of read from the message, since WM_LBUTTONUP
            // carries client coordinates and WM_NCLBUTTONUP screen coordinates.
            Window::GetCursorPos(&cursor);
            return Finish(control, cursor, true);
        case WM_RBUTTONDOWN:
            Window::GetCursorPos(&cursor);
            return Finish(control, cursor, false);
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                Window::GetCursorPos(&cursor);
                return Finish(control, cursor, false);
            }
            TrackIfMoved(control);
            break;
        case WM_KEYUP:
            TrackIfMoved(control);
            break;
        case WM_MOUSEMOVE:
            Window::GetCursorPos(&cursor);
            if (cursor.x != lastCursor_.x || cursor.y != lastCursor_.y) {
                Track(control, cursor);
                lastCursor_ = cursor;
            }
            break;
        default:
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            // A handler's exception ends the drag and goes to the caller.
            if (application)
                application->RethrowPending();
            // The action is deleted, so not even EndDrag may be called; the destructor has already
            // done that.
            if (!alive)
                return 0;
            // Finish would ask the dockable for its side and size, so a deleted one is cleaned up
            // from the remembered values instead.
            if (control && !controlAlive) {
                EndDrag();
                return PumpMessages();
            }
            break;
        }
    }
    // Reached on capture loss, quit or error. Nothing is committed, so the point only feeds the
    // erasing step, whose new frame has no thickness.
    POINT origin{0, 0};
    if (capture)
        ClientToScreen(capture, &origin);
    return Finish(control, POINT{origin.x - offset_.x, origin.y - offset_.y}, false);
}

// The frame is erased before the drop, because windows that move or repaint under an inverted
// frame would make the second inversion leave marks. The result is that of the last pump and does
// not tell whether the dockable was dropped.
int DockAction::Finish(DockControlInterface* control, POINT point, bool commit) {
    EndCapture();
    Erase(control, point);
    if (screenDc_) {
        ReleaseDC(nullptr, screenDc_);
        screenDc_ = nullptr;
    }
    if (commit)
        Drop(control, point);
    // The drag is over: a press that the last pump hands on (the user
    // taking the bar again at once) starts the next one.
    running_ = false;
    return PumpMessages();
}

// For key messages: draws a step only when the cursor has moved since the last one.
void DockAction::TrackIfMoved(DockControlInterface* control) {
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    if (cursor.x != lastCursor_.x || cursor.y != lastCursor_.y) {
        lastCursor_ = cursor;
        Track(control, cursor);
    }
}

void DockAction::Track(DockControlInterface* control, POINT cursor) {
    // The DC of the whole screen is fetched at the first step and kept until Finish or EndDrag
    // releases it.
    if (!screenDc_)
        screenDc_ = GetDC(nullptr);
    Draw(control, cursor, false);
}

void DockAction::Erase(DockControlInterface* control, POINT point) {
    if (!screenDc_)
        screenDc_ = GetDC(nullptr);
    if (savedCursor_)
        SetCursor(savedCursor_);
    Draw(control, point, true);
}

HBRUSH DockAction::GetHalftoneBrush() {
    if (!halftoneBrush_) {
        static const WORD rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
        if (pattern) {
            // The pattern brush keeps its own copy of the bitmap, which can go at once. If either
            // creation fails the result is null and the next call tries again.
            halftoneBrush_ = CreatePatternBrush(pattern);
            DeleteObject(pattern);
        }
    }
    return halftoneBrush_;
}

// One step of the frame, or its removal when erase is set. TargetSide must run before FrameRect,
// since it may store a new offset_.
void DockAction::Draw(DockControlInterface* control, POINT cursor, bool erase) {
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH hatch = GetHalftoneBrush();
    int side = TargetSide(control, cursor);
    RECT rect = FrameRect(control, cursor, side, offset_);
    SIZE thickness{GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)};
    // Erasing leaves the cursor that Erase put back, also over a refused target.
    if (!erase) {
        // The cursor that the no-entry cursor first displaces is remembered and put back over an
        // allowed side. The no-entry cursor itself is never saved, or it would stay after the
        // drag.
        if (IsSideAllowed(control, side)) {
            if (savedCursor_)
                SetCursor(savedCursor_);
        } else if (HCURSOR previous = SetCursor(noEntryCursor_);
                   previous && !savedCursor_ && previous != noEntryCursor_) {
            savedCursor_ = previous;
        }
    }
    HBRUSH brush = white;
    if (side == kSideNowhere || side == kSideFloating) {
        // A floating target gets a thicker, hatched frame: with a sizing border of 4 and a plain
        // border of 1 it is 3 pixels thick.
        thickness = SIZE{GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXBORDER),
                         GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYBORDER)};
        brush = hatch;
    }
    if (erase)
        thickness = SIZE{0, 0};
    // lastHalftone_ still describes the frame on the screen here; the fields below change only
    // after the drawing.
    DrawDragFrame(rect, thickness, brush, lastHalftone_ ? hatch : white);
    lastRect_ = rect;
    lastSides_ = 15;
    lastThickness_ = thickness;
    lastHalftone_ = brush == hatch ? 1 : 0;
    firstDraw_ = 0;
}

namespace {
// The ring of a rectangle less its inside shrunk by the thickness; the
// caller deletes it.
HRGN ringRegion(const RECT& r, SIZE t) {
    HRGN outer = CreateRectRgnIndirect(&r);
    RECT inside{r.left + t.cx, r.top + t.cy, r.right - t.cx, r.bottom - t.cy};
    // For 0, 0, 100, 50 and a thickness of 3 the inside is 3, 3, 97, 47. A rectangle too small to
    // have an inside stays solid.
    if (inside.left < inside.right && inside.top < inside.bottom) {
        HRGN inner = CreateRectRgnIndirect(&inside);
        CombineRgn(outer, outer, inner, RGN_DIFF);
        DeleteObject(inner);
    }
    // No thickness in either direction means no frame, so the region becomes empty whatever the
    // rectangle.
    if (t.cx <= 0 && t.cy <= 0)
        SetRectRgn(outer, 0, 0, 0, 0);
    return outer;
}

void invertClip(HDC dc, HRGN clip, HBRUSH brush) {
    // The DC works with a copy of the region, so the caller still owns clip and deletes it.
    SelectClipRgn(dc, clip);
    RECT box{};
    GetClipBox(dc, &box);
    HGDIOBJ previous = SelectObject(dc, brush);
    // PATINVERT combines brush and screen by exclusive or, so a second pass with the same region
    // and brush restores the pixels.
    PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
    SelectObject(dc, previous);
    SelectClipRgn(dc, nullptr);
}
} // namespace

void DockAction::DrawDragFrame(const RECT& rect, SIZE thickness, HBRUSH brush, HBRUSH lastBrush) {
    if (!screenDc_)
        return;
    HRGN fresh = ringRegion(rect, thickness);
    HRGN update = nullptr;
    bool hadLast = !IsRectEmpty(&lastRect_);
    HRGN last = hadLast ? ringRegion(lastRect_, lastThickness_) : nullptr;
    // With the same brush only the pixels that belong to one of the two rings are inverted; where
    // old and new overlap the frame stands still and does not flicker. With another brush the old
    // ring is first removed with the brush that drew it.
    if (last && brush == lastBrush) {
        update = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(update, last, fresh, RGN_XOR);
    } else if (last) {
        invertClip(screenDc_, last, lastBrush);
    }
    RECT box{};
    bool updateEmpty = !update || GetRgnBox(update, &box) == NULLREGION;
    HRGN target = updateEmpty ? fresh : update;
    if (GetRgnBox(target, &box) != NULLREGION)
        invertClip(screenDc_, target, brush);
    if (update)
        DeleteObject(update);
    if (last)
        DeleteObject(last);
    DeleteObject(fresh);
}

// Finds the side for the cursor and, outside the start area, also replaces offset_ with the one
// that suits that side's shape.
int DockAction::TargetSide(DockControlInterface* control, POINT cursor) {
    int code = kSideNowhere;
    bool found = false;
    if (startArea_ != -1 && manager_) {
        int start = manager_->HitTestStartArea(&cursor, startArea_);
        // Once the cursor has left the start area it is forgotten for the rest of the drag, and
        // coming back counts as an ordinary hit.
        if (start == kSideNowhere)
            startArea_ = -1;
        else {
            code = start;
            found = true;
        }
    }
    if (!found) {
        if (manager_) {
            POINT oh = ClampedOffset(control, kSideTop, cursor);
            POINT ov = ClampedOffset(control, kSideLeft, cursor);
            POINT of = ClampedOffset(control, kSideFloating, cursor);
            RECT rh = FrameRect(control, cursor, kSideTop, oh);
            RECT rv = FrameRect(control, cursor, kSideLeft, ov);
            RECT rf = FrameRect(control, cursor, kSideFloating, of);
            // Top and bottom are tried before left and right, so where both would hit, the row
            // shape wins. Floating is what remains.
            int hit = manager_->HitTestAreas(&rh, kSideTop | kSideBottom);
            if (hit == kSideTop || hit == kSideBottom) {
                offset_ = oh;
                code = hit;
            } else if (hit = manager_->HitTestAreas(&rv, kSideRight | kSideLeft); hit == kSideRight || hit == kSideLeft) {
                offset_ = ov;
                code = hit;
            } else {
                manager_->HitTestAreas(&rf, kSideFloating);
                offset_ = of;
                code = kSideFloating;
            }
        } else {
            code = kSideFloating;
        }
    }
    // Ctrl forces floating.
    if ((keyState(VK_CONTROL) & 0xFF00) && code != kSideNowhere)
        code = kSideFloating;
    return code;
}

// Keeps the cursor inside a frame whose shape changes with the side. Grabbed at 200 in a wide row,
// a column 40 wide would end 160 pixels left of the cursor; the offset becomes 40 - 10 = 30, which
// puts the cursor 10 pixels inside the right edge.
POINT DockAction::ClampedOffset(DockControlInterface* control, int sideCode, POINT cursor) const {
    POINT offset = offset_;
    switch (sideCode) {
    case kSideTop:
    case kSideBottom:
    case kSideRight:
    case kSideLeft:
    case kSideFloating: {
        RECT r = FrameRect(control, cursor, sideCode, offset);
        if (cursor.x < r.left)
            offset.x = 10;
        if (r.right < cursor.x)
            offset.x = r.right - r.left - 10;
        if (cursor.y < r.top)
            offset.y = 10;
        if (r.bottom < cursor.y)
            offset.y = r.bottom - r.top - 10;
        break;
    }
    default:
        break;
    }
    return offset;
}

RECT DockAction::FrameRect(DockControlInterface* control, POINT cursor, int sideCode, POINT offset) const {
    POINT origin{cursor.x - offset.x, cursor.y - offset.y};
    if (sideCode == kSideNowhere)
        return RECT{origin.x, origin.y, origin.x, origin.y};
    SIZE size = CandidateSize(control, sideCode);
    RECT r{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
    // The edge that gives way by one pixel follows the side the dockable is on now, not the
    // candidate side.
    if (innerRow_ && control) {
        switch (control->GetSide()) {
        case kDockTop:
            r.bottom -= 1;
            break;
        case kDockBottom:
            r.top += 1;
            break;
        case kDockLeft:
            r.right -= 1;
            break;
        case kDockRight:
            r.left += 1;
            break;
        default:
            break;
        }
    }
    return r;
}

SIZE DockAction::CandidateSize(DockControlInterface* control, int sideCode) const {
    if (!control)
        return SIZE{};
    auto docked = [control](bool horizontalCode) -> SIZE {
        int side = control->GetSide();
        bool same = horizontalCode ? DockControlInterface::IsHorizontalSide(side)
                                   : DockControlInterface::IsVerticalSide(side);
        // A dockable already lying in this direction keeps its wrapper's present size; otherwise
        // it is measured as one row (12) or one column (13) and the wrapper's extra space is
        // added.
        if (same && control->GetWrapper()) {
            RECT r = control->GetWrapper()->GetRect();
            return SIZE{r.right - r.left, r.bottom - r.top};
        }
        SIZE none{0, 0}, out{};
        control->CalcSize(&none, &out, horizontalCode ? 12 : 13);
        int sides = horizontalCode ? 9 : 6;
        return SIZE{out.cx + DockControlWrapper::CalcExtraWidth(control, sides),
                    out.cy + DockControlWrapper::CalcExtraHeight(control, sides)};
    };
    switch (sideCode) {
    case kSideTop:
    case kSideBottom:
        return docked(true);
    case kSideRight:
    case kSideLeft:
        return docked(false);
    case kSideFloating: {
        // Floating takes the dockable's current size plus what the mini frame adds around it.
        RECT r{};
        control->GetSize(&r);
        return SIZE{r.right - r.left + DockMiniFrame::CalcFrameWidth(control),
                    r.bottom - r.top + DockMiniFrame::CalcFrameHeight(control)};
    }
    default:
        return SIZE{};
    }
}

bool DockAction::IsSideAllowed(const DockControlInterface* control, int sideCode) {
    return control && control->AllowsSide(sideCode);
}

bool DockAction::Drop(DockControlInterface* control, POINT point) {
    // Side and rectangle are worked out again for the release point, with the Ctrl key as it is
    // now; a side the dockable refuses leaves it where it was.
    int code = TargetSide(control, point);
    RECT rect = FrameRect(control, point, code, offset_);
    if (!IsSideAllowed(control, code))
        return false;
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    return manager_ && manager_->DropControl(control, &cursor, &rect, code);
}

} // namespace tyx
