#pragma once
// DockLayouter: every rule of how a dock bar arranges its docked wrappers
// in lanes (rows of a top or bottom bar, columns of a left or right bar):
// where an inserted or dropped wrapper goes, how a lane that is too long
// sheds wrappers into the next lane and takes them back when room returns,
// where each wrapper lies, and where a dragged dockable would land.
//
// The bar owns its lanes and hands them to every call; the layouter keeps
// none. Lane 0 is the outer lane of a top or left bar and the inner lane
// (next to the frame's client area) of a bottom or right bar. An operation
// that empties a lane removes it, unless stated otherwise.
//
// Positions are (x, y): for a horizontal bar x is the slot and y the lane,
// for a vertical bar x is the lane and y the slot; (-1, -1) is none. Along a
// lane a wrapper's length is its width in a horizontal bar and its height
// in a vertical one; its thickness is the other dimension. A wrapper needs
// at least its current length when its dockable keeps its length (0x2),
// else 20. An own lane starts with a wrapper (not released) whose dockable
// has kOwnLane: nothing is pushed into it or pulled out of it.
//
// For a side other than top, bottom, left or right every operation does
// nothing and answers 0 or (-1, -1). GUI thread only.

#include "tyx/DockBaseControlWrapper.h"

#include <vector>

namespace tyx {

using DockLane = std::vector<DockBaseControlWrapper*>;
using DockLanes = std::vector<DockLane>;

// What the layouter reads of the bar that owns it.
class TYX_API DockLayoutBar {
public:
    // The bar's area flag.
    virtual int GetSide() const = 0;
    // Fit mode (bit 0 of the bar's layout flags): every layout fits the
    // lanes to the available length; without it an insertion wraps.
    virtual bool TestSideFlag1() const = 0;
    // The widest client width the bar has had.
    virtual int GetWidestWidth() const = 0;
    // The bar's window rectangle in screen coordinates.
    virtual RECT GetRect() const = 0;

protected:
    ~DockLayoutBar() = default;
};

// What a bar hit test matched; the first kind set wins.
class TYX_API BarHittestInfo {
public:
    enum Kind : int { kHitBar = 0, kHitControl = 1, kHitTouch = 2, kNone = 3 };

    BarHittestInfo() = default;
    virtual ~BarHittestInfo() = default;

    void SetHitControl(const char* text);
    void SetHitBar(const char* text);
    // Edge flags of the drag rectangle: 1 top, 2 right, 4 bottom, 8 left
    // edge crossed, 16 inside.
    void SetHitTouch(int edgeFlags, const char* text);

    const String& GetText() const { return text_; }
    int GetKind() const { return kind_; }
    int GetEdgeFlags() const { return edgeFlags_; }

private:
    String text_;
    int kind_ = kNone;
    int edgeFlags_ = 0;
};

class TYX_API DockLayouter {
public:
    static constexpr int kPositionOffset = 1;
    static constexpr int kMargin = 2;
    static constexpr int kLeastLength = 20;

    // Not owned: the bar owns the layouter.
    explicit DockLayouter(DockLayoutBar* bar);
    virtual ~DockLayouter();
    DockLayouter(const DockLayouter&) = delete;
    DockLayouter& operator=(const DockLayouter&) = delete;

    // --- Bar operations -------------------------------------------------------------
    // Places every wrapper (fitting or pulling back lanes first in fit mode),
    // takes the bar's strip off the rectangle on the bar's side and gives
    // the bar's size; 1.
    int Layout(SIZE* out, RECT* available, DockLanes& lanes);
    // Puts the wrapper at the position; the touch of an edge (info of kind
    // touch) and own lanes may send it to a new lane. True.
    bool Insert(int x, int y, DockLanes& lanes, DockBaseControlWrapper* wrapper, BarHittestInfo* info);
    // The insert position for a drag: on a wrapper, in a lane of the bar,
    // or by the edges the drag rectangle crosses; info tells which.
    void HitTest(POINT* out, DockControlInterface* control, DockLanes& lanes, RECT barRect, POINT cursor,
                 RECT dragRect, int edgeFlags, BarHittestInfo* info);
    // A shown wrapper (how != 0) goes back from the hidden list to where
    // it was; a hidden one leaves its lane for the hidden list. 1.
    int ControlChanged(DockBaseControlWrapper* wrapper, int how, DockLanes& lanes,
                       std::vector<DockBaseControlWrapper*>& hidden);
    POINT FindWrapper(const DockLanes& lanes, const DockBaseControlWrapper* wrapper) const;

    // --- Lanes --------------------------------------------------------------------------
    // Null for an index outside the lanes.
    DockLane* GetLane(DockLanes& lanes, int index) const;
    bool HasLane(const DockLanes& lanes, int index) const;
    int LaneLength(const DockLanes& lanes, int index) const;
    int LaneThickness(const DockLanes& lanes, int index) const;
    DockBaseControlWrapper* GetWrapperAt(const DockLanes& lanes, int x, int y) const;
    bool IsOwnLane(const DockLanes& lanes, int index) const;
    // The lane's smallest and largest coordinate across the lane, from its
    // wrappers' window rectangles; false for an empty or missing lane.
    bool LaneExtent(const DockLanes& lanes, int index, int* low, int* high) const;
    // A new empty lane at the index clamped to the lanes; the index used.
    int InsertLane(DockLanes& lanes, int index) const;
    void RemoveLane(DockLanes& lanes, int index) const;
    // A negative slot counts as 0, one at or past the end appends; the slot used.
    int InsertIntoLane(DockLane& lane, int slot, DockBaseControlWrapper* wrapper) const;
    void AppendToLane(DockLanes& lanes, int index, DockBaseControlWrapper* wrapper) const;
    // A lane past the end becomes a new last lane (slot 0); a negative lane
    // counts as 0.
    void InsertAt(DockLanes& lanes, int x, int y, DockBaseControlWrapper* wrapper) const;
    // Removes the wrapper there, and its lane when that becomes empty.
    bool RemoveAt(DockLanes& lanes, int x, int y) const;
    // Offers the lane's last wrapper what the others leave of the available
    // length; the lane's length afterwards.
    int FitLane(DockLanes& lanes, int index, int available) const;

    DockLayoutBar* GetBar() const { return bar_; }

private:
    bool Horizontal() const;
    bool Vertical() const;
    int LengthOf(const DockBaseControlWrapper* wrapper) const;
    int ThicknessOf(const DockBaseControlWrapper* wrapper) const;
    int LeastLengthOf(const DockBaseControlWrapper* wrapper) const;
    void Offer(DockBaseControlWrapper* wrapper, int length) const;
    POINT PositionOf(int lane, int slot) const;
    // The lane whose extent across the lanes holds the coordinate; -1.
    int LaneAcross(const DockLanes& lanes, int coordinate) const;
    // The slot the coordinate along the lane points at (midpoint rule), or
    // -1 when it lies on no wrapper.
    int SlotAlong(const DockLane& lane, int coordinate) const;
    bool FitPass(DockLanes& lanes, int available) const;
    void PullBackPass(DockLanes& lanes, int available) const;
    void WrapPass(DockLanes& lanes) const;

    DockLayoutBar* bar_;
};

} // namespace tyx
