// The dock layouter. Every rule is written once for "along the lane" and
// "across the lanes"; the bar's side decides whether along is x (top and
// bottom bars) or y (left and right bars).

#include "tyx/DockLayouter.h"

#include <algorithm>
#include <climits>

namespace tyx {

// --- Hit test record ---------------------------------------------------------------

void BarHittestInfo::SetHitControl(const char* text) {
    // The first hit recorded wins: all three setters return once kind_ is set, so a later, weaker
    // match cannot replace it.
    if (kind_ != kNone)
        return;
    text_ = text;
    kind_ = kHitControl;
}

void BarHittestInfo::SetHitBar(const char* text) {
    if (kind_ != kNone)
        return;
    text_ = text;
    kind_ = kHitBar;
}

void BarHittestInfo::SetHitTouch(int edgeFlags, const char* text) {
    if (kind_ != kNone)
        return;
    text_ = text;
    kind_ = kHitTouch;
    edgeFlags_ = edgeFlags;
}

// --- Measures ----------------------------------------------------------------------

DockLayouter::DockLayouter(DockLayoutBar* bar) : bar_(bar) {}

DockLayouter::~DockLayouter() = default;

// Without a bar, or with a side that is neither kind, Horizontal and Vertical are both false. The
// public steps test for that and give up before they use bar_; the small measures below do not,
// and would treat such a bar as vertical.
bool DockLayouter::Horizontal() const {
    return bar_ && DockControlInterface::IsHorizontalSide(bar_->GetSide());
}

bool DockLayouter::Vertical() const { return bar_ && DockControlInterface::IsVerticalSide(bar_->GetSide()); }

int DockLayouter::LengthOf(const DockBaseControlWrapper* wrapper) const {
    return Horizontal() ? wrapper->GetWidth() : wrapper->GetHeight();
}

int DockLayouter::ThicknessOf(const DockBaseControlWrapper* wrapper) const {
    return Horizontal() ? wrapper->GetHeight() : wrapper->GetWidth();
}

// The length below which a wrapper is moved to another lane instead of being squeezed: its present
// length if the control has kKeepsLength, otherwise kLeastLength.
int DockLayouter::LeastLengthOf(const DockBaseControlWrapper* wrapper) const {
    DockControlInterface* control = wrapper->GetControl();
    return control && (control->GetFlags() & DockControlInterface::kKeepsLength) ? LengthOf(wrapper)
                                                                               : kLeastLength;
}

// The wrapper may settle on another length than the one offered, so callers read LengthOf again
// afterwards.
void DockLayouter::Offer(DockBaseControlWrapper* wrapper, int length) const {
    if (Horizontal())
        wrapper->FitToWidth(length);
    else
        wrapper->FitToHeight(length);
}

// Turns lane and slot into the x,y form used for dock points. Lane 2, slot 1 is {1, 2} on a top
// bar and {2, 1} on a left bar.
POINT DockLayouter::PositionOf(int lane, int slot) const {
    return Horizontal() ? POINT{slot, lane} : POINT{lane, slot};
}

// --- Lanes -------------------------------------------------------------------------

DockLane* DockLayouter::GetLane(DockLanes& lanes, int index) const {
    // The pointer goes into the vector, so it is valid only until lanes are inserted or removed.
    return index >= 0 && index < int(lanes.size()) ? &lanes[size_t(index)] : nullptr;
}

bool DockLayouter::HasLane(const DockLanes& lanes, int index) const {
    return index >= 0 && index < int(lanes.size());
}

int DockLayouter::LaneLength(const DockLanes& lanes, int index) const {
    int length = 0;
    if (HasLane(lanes, index))
        for (const DockBaseControlWrapper* wrapper : lanes[size_t(index)])
            length += LengthOf(wrapper);
    return length;
}

int DockLayouter::LaneThickness(const DockLanes& lanes, int index) const {
    int thickness = 0;
    if (HasLane(lanes, index))
        for (const DockBaseControlWrapper* wrapper : lanes[size_t(index)])
            thickness = std::max(thickness, ThicknessOf(wrapper));
    return thickness;
}

DockBaseControlWrapper* DockLayouter::GetWrapperAt(const DockLanes& lanes, int x, int y) const {
    if (!Horizontal() && !Vertical())
        return nullptr;
    int lane = Horizontal() ? y : x;
    int slot = Horizontal() ? x : y;
    if (!HasLane(lanes, lane) || slot < 0 || slot >= int(lanes[size_t(lane)].size()))
        return nullptr;
    return lanes[size_t(lane)][size_t(slot)];
}

// Judged by the first wrapper alone. A missing or empty lane gives false, so callers may ask about
// index + 1 or index - 1 without checking the range.
bool DockLayouter::IsOwnLane(const DockLanes& lanes, int index) const {
    if (!HasLane(lanes, index) || lanes[size_t(index)].empty())
        return false;
    const DockBaseControlWrapper* first = lanes[size_t(index)].front();
    DockControlInterface* control = first->GetControl();
    return !first->IsReleased() && control && (control->GetFlags() & DockControlInterface::kOwnLane);
}

// Finds how far the lane reaches across the bar, from the window rectangles of all its wrappers.
// The outputs are written only when the result is true.
bool DockLayouter::LaneExtent(const DockLanes& lanes, int index, int* low, int* high) const {
    if (!HasLane(lanes, index) || lanes[size_t(index)].empty())
        return false;
    bool horizontal = Horizontal();
    int lo = INT_MAX;
    int hi = INT_MIN;
    for (const DockBaseControlWrapper* wrapper : lanes[size_t(index)]) {
        RECT rect = wrapper->GetWindowRect();
        lo = std::min(lo, int(horizontal ? rect.top : rect.left));
        hi = std::max(hi, int(horizontal ? rect.bottom : rect.right));
    }
    *low = lo;
    *high = hi;
    return true;
}

// Clamps the index and returns the one really used: with two lanes, index 5 makes lane 2.
// Inserting can move the vector's storage, so references to lanes must be taken again afterwards.
int DockLayouter::InsertLane(DockLanes& lanes, int index) const {
    index = std::clamp(index, 0, int(lanes.size()));
    lanes.insert(lanes.begin() + index, DockLane());
    return index;
}

void DockLayouter::RemoveLane(DockLanes& lanes, int index) const {
    if (HasLane(lanes, index))
        lanes.erase(lanes.begin() + index);
}

int DockLayouter::InsertIntoLane(DockLane& lane, int slot, DockBaseControlWrapper* wrapper) const {
    slot = std::clamp(slot, 0, int(lane.size()));
    lane.insert(lane.begin() + slot, wrapper);
    return slot;
}

void DockLayouter::AppendToLane(DockLanes& lanes, int index, DockBaseControlWrapper* wrapper) const {
    if (DockLane* lane = GetLane(lanes, index))
        lane->push_back(wrapper);
}

// Takes positions that no longer match the lanes. A negative lane becomes 0, and a lane past the
// end adds just one at the end: with two lanes, lane 7 becomes lane 2, slot 0. An oversized slot
// is clamped by InsertIntoLane and so appends.
void DockLayouter::InsertAt(DockLanes& lanes, int x, int y, DockBaseControlWrapper* wrapper) const {
    if (!Horizontal() && !Vertical())
        return;
    int lane = Horizontal() ? y : x;
    int slot = Horizontal() ? x : y;
    if (lanes.empty()) {
        lanes.emplace_back();
        lane = 0;
        slot = 0;
    }
    lane = std::max(lane, 0);
    if (lane >= int(lanes.size())) {
        lanes.emplace_back();
        lane = int(lanes.size()) - 1;
        slot = 0;
    }
    InsertIntoLane(lanes[size_t(lane)], slot, wrapper);
}

bool DockLayouter::RemoveAt(DockLanes& lanes, int x, int y) const {
    if (!GetWrapperAt(lanes, x, y))
        return false;
    int lane = Horizontal() ? y : x;
    int slot = Horizontal() ? x : y;
    DockLane& wrappers = lanes[size_t(lane)];
    wrappers.erase(wrappers.begin() + slot);
    // An emptied lane goes at once, which shifts the index of every lane after it.
    if (wrappers.empty())
        RemoveLane(lanes, lane);
    return true;
}

// Gives the last wrapper what the others leave and returns the length that results. With 500
// available and 300 used by the others it is offered 200; if it stays at 240 the result is 540,
// which tells the caller that the lane overflows.
int DockLayouter::FitLane(DockLanes& lanes, int index, int available) const {
    DockLane* lane = GetLane(lanes, index);
    if (!lane || lane->empty())
        return 0;
    int before = 0;
    for (size_t i = 0; i + 1 < lane->size(); ++i)
        before += LengthOf((*lane)[i]);
    Offer(lane->back(), available - before);
    return before + LengthOf(lane->back());
}

// Returns {-1, -1} for a wrapper that is in no lane.
POINT DockLayouter::FindWrapper(const DockLanes& lanes, const DockBaseControlWrapper* wrapper) const {
    if (Horizontal() || Vertical())
        for (size_t lane = 0; lane < lanes.size(); ++lane)
            for (size_t slot = 0; slot < lanes[lane].size(); ++slot)
                if (lanes[lane][slot] == wrapper)
                    return PositionOf(int(lane), int(slot));
    return POINT{-1, -1};
}

// --- Layout ------------------------------------------------------------------------

int DockLayouter::Layout(SIZE* out, RECT* available, DockLanes& lanes) {
    if (!Horizontal() && !Vertical())
        return 0;
    bool horizontal = Horizontal();
    int length = horizontal ? available->right - available->left : available->bottom - available->top - kMargin;
    // Pulling back runs only if FitPass moved nothing. Otherwise wrappers just pushed to the next
    // lane could be taken back in the same layout.
    if (bar_->TestSideFlag1() && !FitPass(lanes, length))
        PullBackPass(lanes, length);
    int start = 0;
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
        int offset = 0;
        for (DockBaseControlWrapper* wrapper : lanes[lane]) {
            // Each wrapper is offered all that is left of the lane, not a share. With a length of
            // 600, a first one that takes 200 leaves an offer of 400 for the second.
            Offer(wrapper, length - offset);
            if (horizontal)
                wrapper->MoveTo(offset - kPositionOffset, start - kPositionOffset);
            else
                wrapper->MoveTo(start - kPositionOffset, offset - kPositionOffset);
            offset += LengthOf(wrapper);
        }
        // The next lane starts past the thickest wrapper: thicknesses of 24 and 30 put it 30
        // further on.
        start += LaneThickness(lanes, int(lane));
    }
    if (out)
        *out = horizontal ? SIZE{length, start} : SIZE{start, length};
    // Takes the lanes' total thickness off the bar's own edge of the available rectangle, so that
    // whatever is laid out after it gets the remainder.
    switch (bar_->GetSide()) {
    case kDockTop:
        available->top += start;
        break;
    case kDockBottom:
        available->bottom -= start;
        break;
    case kDockRight:
        available->right -= start;
        break;
    case kDockLeft:
        available->left += start;
        break;
    default:
        break;
    }
    return 1;
}

bool DockLayouter::FitPass(DockLanes& lanes, int available) const {
    bool moved = false;
    // The lane count is read again on each round, so a lane that receives or is made for pushed
    // wrappers is fitted in its turn.
    for (int i = 0; i < int(lanes.size()); ++i) {
        int length = FitLane(lanes, i, available);
        DockLane& lane = lanes[size_t(i)];
        if (lane.empty())
            continue;
        int slot = int(lane.size()) - 1;
        DockBaseControlWrapper* last = lane.back();
        // Nothing can be pushed out of a lane that fits, that belongs to one control, or that
        // holds a single wrapper. On a horizontal bar a released last wrapper also leaves the lane
        // as it is.
        if (length <= available || IsOwnLane(lanes, i) || slot == 0 || (Horizontal() && last->IsReleased()))
            continue;
        int rest = length - LengthOf(last);
        if (rest < available)
            Offer(last, available - rest);
        // Pushes wrappers off the end until the last one can live with the rest. With 400
        // available and 300 used by the others, a last wrapper that keeps a length of 200 moves
        // on, while a flexible one stays if kLeastLength is at most 100. The test on slot keeps
        // the first wrapper in place, so the lane never becomes empty.
        while (rest + LeastLengthOf(last) > available && slot > 0) {
            // A lane kept for one control must not receive others, so a new lane goes in before
            // it.
            if (!HasLane(lanes, i + 1) || IsOwnLane(lanes, i + 1))
                InsertLane(lanes, i + 1);
            // lanes may have grown: take the lanes by index again.
            InsertIntoLane(lanes[size_t(i + 1)], 0, last);
            lanes[size_t(i)].pop_back();
            --slot;
            last = lanes[size_t(i)][size_t(slot)];
            rest = FitLane(lanes, i, available) - LengthOf(last);
            Offer(last, available - rest);
            moved = true;
        }
    }
    return moved;
}

void DockLayouter::PullBackPass(DockLanes& lanes, int available) const {
    // Works from the last lane towards the first, so removing lane j does not disturb the lanes
    // still to be visited. Lane 0 has none before it to move into.
    for (int j = int(lanes.size()) - 1; j > 0; --j) {
        if (j >= int(lanes.size()) || IsOwnLane(lanes, j))
            continue;
        int done = FitLane(lanes, j - 1, available);
        if (done >= available)
            continue;
        bool intoOwnLane = IsOwnLane(lanes, j - 1);
        // Each wrapper of the lane is looked at once, in order, whether or
        // not the one before it moved.
        DockLane walk = lanes[size_t(j)];
        for (DockBaseControlWrapper* wrapper : walk) {
            if (Horizontal() && wrapper->IsReleased())
                continue;
            if (done < available)
                Offer(wrapper, available - done);
            // A wrapper moves if its least length fits behind what the previous lane holds, unless
            // that lane belongs to one control.
            if (available >= done + LeastLengthOf(wrapper) && !intoOwnLane) {
                lanes[size_t(j - 1)].push_back(wrapper);
                DockLane& from = lanes[size_t(j)];
                from.erase(std::find(from.begin(), from.end(), wrapper));
                if (from.empty()) {
                    RemoveLane(lanes, j);
                    // RemoveLane has destroyed the lane that from refers to, and nothing is left
                    // to move out of it.
                    break;
                }
            }
            // A wrapper that stayed counts as well, so those behind it are measured as if it had
            // moved. With 400 available and 350 done, one that keeps a length of 80 stays and
            // raises done to 430, after which no later one fits.
            done += LengthOf(wrapper);
        }
    }
}

void DockLayouter::WrapPass(DockLanes& lanes) const {
    // Wrapping by count of room applies only while the bar's side flag is off; with it on, Layout
    // redistributes the wrappers through FitPass and PullBackPass instead.
    if (bar_->TestSideFlag1())
        return;
    RECT barRect = bar_->GetRect();
    int reference = Horizontal() ? bar_->GetWidestWidth() : barRect.bottom - barRect.top;
    // The size is read again each time, so the lane that takes the overflow is checked next and
    // may pass some of it on.
    for (int i = 0; i < int(lanes.size()); ++i) {
        DockLane& lane = lanes[size_t(i)];
        int sum = 0;
        size_t overflow = lane.size();
        for (size_t slot = 0; slot < lane.size(); ++slot) {
            // Only kLeastLength has to fit, not the wrapper's real length. With a reference of 500
            // and 460 used, the next wrapper stays only if kLeastLength is at most 40. Slot 0 is
            // exempt, so every lane keeps at least one wrapper and the pass comes to an end.
            if (slot != 0 && reference < sum + kLeastLength) {
                overflow = slot;
                break;
            }
            sum += LengthOf(lane[slot]);
        }
        if (overflow == lane.size())
            continue;
        DockLane moving(lane.begin() + std::ptrdiff_t(overflow), lane.end());
        // The tail is copied and cut off before anything is inserted, since InsertLane and
        // InsertAt can move the vector and leave the lane reference dangling.
        lane.erase(lane.begin() + std::ptrdiff_t(overflow), lane.end());
        int slot = 0;
        for (DockBaseControlWrapper* wrapper : moving) {
            if (IsOwnLane(lanes, i + 1))
                InsertLane(lanes, i + 1);
            // The rising slot puts the moved wrappers at the front of the next lane in their old
            // order. If that lane does not exist, InsertAt makes it.
            POINT at = PositionOf(i + 1, slot++);
            InsertAt(lanes, at.x, at.y, wrapper);
        }
    }
}

// --- Insertion ---------------------------------------------------------------------

bool DockLayouter::Insert(int x, int y, DockLanes& lanes, DockBaseControlWrapper* wrapper, BarHittestInfo* info) {
    if (!Horizontal() && !Vertical())
        return false;
    bool horizontal = Horizontal();
    int lane = horizontal ? y : x;
    int slot = horizontal ? x : y;
    int outerEdge = horizontal ? 1 : 8;   // the drag crossed the top (left) edge
    int innerEdge = horizontal ? 4 : 2;   // the bottom (right) edge
    DockControlInterface* control = wrapper->GetControl();
    auto newLaneAt = [&](int index) {
        int made = InsertLane(lanes, index);
        lanes[size_t(made)].push_back(wrapper);
    };
    auto insertAt = [&](int atLane, int atSlot) {
        POINT at = PositionOf(atLane, atSlot);
        InsertAt(lanes, at.x, at.y, wrapper);
    };

    // The cases go by priority: an empty bar, then a touched outer or inner edge, then a control
    // that wants its own lane, then a target lane owned by another control, and last a plain
    // insertion at x,y.
    if (lanes.empty()) {
        InsertAt(lanes, 0, 0, wrapper);
    } else if (info && info->GetKind() == BarHittestInfo::kHitTouch && (info->GetEdgeFlags() & outerEdge)) {
        newLaneAt(0);
    } else if (info && info->GetKind() == BarHittestInfo::kHitTouch && (info->GetEdgeFlags() & innerEdge)) {
        newLaneAt(int(lanes.size()));
    } else if (control && (control->GetFlags() & DockControlInterface::kOwnLane)) {
        // The control gets a fresh lane at the target index, and the lane that was there moves one
        // further.
        newLaneAt(lane);
    } else if (IsOwnLane(lanes, lane)) {
        // The target lane belongs to one control, so the wrapper goes beside it. Behind the owner
        // means the following lane, in front of it the previous one: if lane 1 is owned, slot 1
        // leads to lane 2 and slot 0 to the front of lane 0. Where that neighbour is owned too, a
        // new lane is put between them.
        if (slot != 0) {
            int target = lane + 1;
            if (IsOwnLane(lanes, target)) {
                InsertLane(lanes, target);
                slot = 0;
            }
            insertAt(target, slot);
        } else if (lane != 0) {
            if (IsOwnLane(lanes, lane - 1))
                newLaneAt(lane);
            else
                insertAt(lane - 1, 0);
        } else {
            // There is no lane before the first, so one is made.
            newLaneAt(0);
        }
    } else {
        InsertAt(lanes, x, y, wrapper);
    }
    // The insertion may have overfilled a lane.
    WrapPass(lanes);
    return true;
}

int DockLayouter::ControlChanged(DockBaseControlWrapper* wrapper, int how, DockLanes& lanes,
                                 std::vector<DockBaseControlWrapper*>& hidden) {
    // A nonzero value brings the wrapper back from hidden to its stored dock point; one that is
    // not in hidden is left alone. The result is 1 in every case.
    if (how != 0) {
        auto found = std::find(hidden.begin(), hidden.end(), wrapper);
        if (found != hidden.end()) {
            POINT at = wrapper->GetDockPoint();
            // No hit record is passed, so the edge cases of Insert do not apply and the stored
            // lane and slot decide.
            Insert(at.x, at.y, lanes, wrapper, nullptr);
            hidden.erase(found);
        }
        return 1;
    }
    POINT at = FindWrapper(lanes, wrapper);
    if (at.x != -1 || at.y != -1) {
        // The position is stored before RemoveAt, since the wrapper cannot be found in the lanes
        // afterwards.
        wrapper->SetDockPoint(at);
        RemoveAt(lanes, at.x, at.y);
        hidden.push_back(wrapper);
    }
    return 1;
}

// --- Hit test ----------------------------------------------------------------------

int DockLayouter::LaneAcross(const DockLanes& lanes, int coordinate) const {
    // Both ends count as inside, so where two lanes share an edge the first one is taken.
    for (int i = 0; i < int(lanes.size()); ++i) {
        int low = 0;
        int high = 0;
        if (LaneExtent(lanes, i, &low, &high) && low <= coordinate && coordinate <= high)
            return i;
    }
    return -1;
}

int DockLayouter::SlotAlong(const DockLane& lane, int coordinate) const {
    bool horizontal = Horizontal();
    for (size_t slot = 0; slot < lane.size(); ++slot) {
        RECT rect = lane[slot]->GetWindowRect();
        int low = horizontal ? rect.left : rect.top;
        int high = horizontal ? rect.right : rect.bottom;
        // Past the midpoint the slot after the wrapper is meant. For one from 100 to 200,
        // coordinate 150 gives its own slot and 151 the next. A coordinate on no wrapper ends in
        // -1.
        if (low <= coordinate && coordinate <= high)
            return int(slot) + (coordinate > high - ((high - low) >> 1) ? 1 : 0);
    }
    return -1;
}

// Tries the most exact match first: a wrapper under the cursor, then a lane under the cursor
// within the bar, then the edges crossed by the drag rectangle. The result is a lane and slot as
// PositionOf encodes them, ready for Insert; {-1, -1} means no hit and leaves info untouched.
void DockLayouter::HitTest(POINT* out, DockControlInterface* control, DockLanes& lanes, RECT barRect,
                           POINT cursor, RECT dragRect, int edgeFlags, BarHittestInfo* info) {
    *out = POINT{-1, -1};
    if (!Horizontal() && !Vertical())
        return;
    bool horizontal = Horizontal();
    int along = horizontal ? cursor.x : cursor.y;
    int across = horizontal ? cursor.y : cursor.x;

    // On a wrapper: before it or, past its midpoint, after it.
    for (int lane = 0; lane < int(lanes.size()); ++lane)
        for (int slot = 0; slot < int(lanes[size_t(lane)].size()); ++slot) {
            RECT rect = lanes[size_t(lane)][size_t(slot)]->GetWindowRect();
            if (!PtInRect(&rect, cursor))
                continue;
            int low = horizontal ? rect.left : rect.top;
            int high = horizontal ? rect.right : rect.bottom;
            *out = PositionOf(lane, slot + (along > high - ((high - low) >> 1) ? 1 : 0));
            if (info)
                info->SetHitControl("Hit Control");
            return;
        }

    // In a lane of the bar: on a wrapper's stretch, else after the last.
    if (PtInRect(&barRect, cursor)) {
        // The lane is chosen by the cursor's position across the bar alone, so the space behind
        // its last wrapper also counts as part of it.
        int lane = LaneAcross(lanes, across);
        if (lane >= 0) {
            int slot = SlotAlong(lanes[size_t(lane)], along);
            *out = PositionOf(lane, slot >= 0 ? slot : int(lanes[size_t(lane)].size()));
            if (info)
                info->SetHitBar("Hit Bar");
            return;
        }
    }

    // By the edges the drag rectangle crosses: the outer edge makes a first
    // lane, the inner edge a last one, the ends of the bar the ends of the
    // lane under the cursor.
    int outerEdge = horizontal ? 1 : 8;
    int innerEdge = horizontal ? 4 : 2;
    int startEdge = horizontal ? 8 : 1;
    int endEdge = horizontal ? 2 : 4;
    if (!(edgeFlags & (outerEdge | innerEdge | startEdge | endEdge)))
        return;
    if (lanes.empty()) {
        *out = POINT{0, 0};
    } else if (edgeFlags & outerEdge) {
        *out = POINT{0, 0};
    } else if (edgeFlags & innerEdge) {
        *out = PositionOf(int(lanes.size()), 0);
    } else {
        // The ends of the bar say nothing about the lane, so the cursor has to supply it; if it is
        // level with none, there is no hit.
        int lane = LaneAcross(lanes, across);
        if (lane < 0)
            return;
        *out = PositionOf(lane, (edgeFlags & startEdge) ? 0 : int(lanes[size_t(lane)].size()));
    }
    // All edge flags are handed on. Insert makes a new lane only for the outer and inner edge, and
    // for the two ends of the bar goes by the position returned here.
    if (info)
        info->SetHitTouch(edgeFlags, "Hit Touch");
}

} // namespace tyx
