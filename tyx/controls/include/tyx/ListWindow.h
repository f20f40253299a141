#pragma once
// ListWindow: the framework's own owner-drawn list ("TYX:ScrollWindow"), a
// vertical stack of items of varying height and width that a subclass
// measures (MeasureItem) and paints (PaintItem). The list lays the items out
// from the first visible one downwards, scrolls vertically by whole items and
// horizontally by a pixel step (off while the step is 0), keeps its scroll
// bars in step and paints only the items that meet the area being painted.
//
// It keeps a current item with a focus mark (shown while the list has the
// keyboard focus), selected items, and answers keys (Up, Down, Page Up,
// Page Down, Home, End; in a dialog too), clicks, the wheel (three lines a notch) and, while
// the left button is held, pointer moves that make items current, with a
// 0 ms timer scrolling while the pointer is above or below the list.
//
// Vertical scroll positions count 1024 units per item, or 2 from 2048 items
// on, so that the bar's range stays within its limits. Indices outside the
// items give null, 0 or an all-zero rectangle and change nothing.
// GUI thread only.

#include "tyx/Control.h"
#include "tyx/CountedRef.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tyx {

class Brush;
class Dc;
class IScrollBar;

struct ListItem {
    explicit ListItem(void* data = nullptr) : data(data) {}
    enum : uint32_t { kSelected = 1, kFocusMark = 2 };

    void* data;  // the caller's; never read by the list
    uint32_t flags = 0;
    int height = 0;
    int width = 0;
};

class TYX_API ListWindow : public Control {
    TYX_DISPATCH_CLASS(ListWindow)
public:
    // What DrawItem and PaintItem are asked to do.
    enum DrawAction : int {
        kPaint = 1,
        kFocusChanged = 2,
        kSelectionChanged = 4,
        kBeforeResize = 8,
        kAfterResize = 16,
    };

    // A visible child at the system's default place and size.
    ListWindow(Window* parent, int id, DWORD style, const char* title = nullptr, Module* module = nullptr);
    ListWindow(HWND hwnd, Application* application);
    ~ListWindow() override;

    const wchar_t* GetClassName() const override { return L"TYX:ScrollWindow"; }

    // --- What subclasses supply ---------------------------------------------------------
    using Control::DrawItem;
    using Control::MeasureItem;
    // Whether the item may become current (mode 0 keys and upward timer
    // moves, 1 the pointer and downward timer moves); true here.
    virtual bool CanSelect(int index, int mode);
    virtual void Press(UINT keys, POINT point);
    virtual void OnMouseMove(POINT point);
    virtual void OnMouseLeave();
    // Shifts the context by the horizontal position, then PaintItem.
    virtual void DrawItem(int action, Dc& dc, RECT& rect, ListItem* item);
    virtual void PaintItem(int action, Dc& dc, RECT& rect, ListItem* item) = 0;
    // Sets the item's height and width.
    virtual void MeasureItem(ListItem* item) = 0;
    virtual void OnCurrentChanging(int newIndex, int oldIndex);
    virtual void OnCurrentChanged(int newIndex, int oldIndex);
    virtual void OnItemRemoved(int index);

    // --- Items ----------------------------------------------------------------------------
    void InsertItem(int index, void* data);
    void AddItem(void* data) { InsertItem(GetItemCount(), data); }
    void RemoveItem(int index);
    void RemoveAllItems();
    // Measures the item again and repaints what moved.
    void RefreshItem(int index);
    // Every item (null), or the first with the data.
    void RefreshItems(void* data);
    int GetItemCount() const { return int(items_.size()); }
    void* GetItem(int index) const;
    ListItem* GetListItem(int index) const;
    int IndexOf(const void* data) const;
    uint32_t GetItemFlags(int index) const;
    int GetMaxItemWidth() const { return widths_.empty() ? 0 : widths_.back(); }

    // --- Geometry ----------------------------------------------------------------------------
    // From the first visible item down to the client bottom; all zero for
    // an item above the first visible one or starting below the client.
    RECT GetItemRect(int index) const;
    RECT GetCurrentRect() const;
    // -1 for no item.
    int HitTest(POINT point) const;
    bool HasVerticalScrollBar() const;
    bool HasHorizontalScrollBar() const;
    int GetFirstVisible() const { return firstVisible_; }
    int GetScrollShift() const { return scrollShift_; }
    int GetVerticalMax() const { return vertMax_; }
    int GetHorizontalPos() const { return horzPos_; }
    int GetHorizontalMax() const { return horzMax_; }

    // --- Appearance and scrolling -------------------------------------------------------------
    void SetBackgroundColour(COLORREF colour);
    COLORREF GetBackgroundColour() const { return backgroundColour_; }
    // 0 turns horizontal scrolling off.
    void SetHorizontalStep(int pixels);
    // which: 0 horizontal, 1 vertical, 3 both.
    void UpdateScrollBars(int which);
    void LineDown();
    void LineUp();
    void PageDown();
    void PageUp();
    void ScrollTo(int index);
    void LineRight();
    void LineLeft();
    void PageRight();
    void PageLeft();
    void ScrollHorizontallyTo(int position);

    // --- Current item, focus mark, selection ------------------------------------------------------
    void SetCurrent(int index);
    bool MoveCurrent(int index, int mode);
    int GetCurrentIndex() const { return currentIndex_; }
    void* GetCurrentData() const;
    bool ShowFocusRect();
    void HideFocusRect();
    void SelectItem(int index);
    void DeselectItem(int index);
    // Both ends clamped to the items, either order, inclusive.
    void SelectRange(int first, int last);
    void DeselectRange(int first, int last);
    void GetSelectedIndices(std::vector<int>& indices) const;
    int GetSelectedCount() const { return selectedCount_; }

    // --- Bindings -------------------------------------------------------------------------------
    void OnLButtonDown(UINT keys, POINT point);
    void OnVScroll(UINT code, IScrollBar& bar);
    void OnHScroll(UINT code, IScrollBar& bar);
    void OnKeyDown(UINT key, UINT keyData);
    void OnPaint();
    void OnSize(UINT type, SIZE size);
    void HandleMouseMove(UINT keys, POINT point);
    void HandleMouseLeave(UINT keys, POINT point);
    void OnTimer(UINT_PTR id);
    void OnKillFocus(HWND receiving);
    void OnCancelMode();
    BOOL OnEraseBackground(HDC dc);
    UINT OnMouseWheel(UINT keys, short delta, POINT point);
    // DLGC_WANTARROWS.
    LRESULT OnGetDlgCode();
    void OnDestroy(WPARAM wParam, LPARAM lParam);

private:
    int TopLimit() const { return vertMax_ >> scrollShift_; }
    int ClientHeight() const { return clientRect_.bottom - clientRect_.top; }
    int ClientWidth() const { return clientRect_.right - clientRect_.left; }
    bool HasStyle(DWORD style) const;
    RECT ItemRectAt(int top, const ListItem& item) const;
    void PaintItems(int action, Dc& dc);
    // Scrolls the client area (children too) and invalidates what shows.
    void Scroll(int dx, int dy, const RECT* clip = nullptr);
    void AddWidth(int width);
    void RemoveWidth(int width);
    void UpdateVerticalBar();
    void UpdateHorizontalBar();
    // Draws the item with the action (on a client context when none is
    // given) unless it lies outside the visible items.
    void Redraw(int index, int action, Dc* dc = nullptr);
    void ChangeSelection(int first, int last, bool select);
    void StopTimer();
    void DeleteBrush();

    int captureReleased_ = 1;
    RECT clientRect_{};
    RECT viewRect_{};
    ListItem* current_ = nullptr;
    int currentIndex_ = -1;
    int selectedCount_ = 0;
    int scrollShift_ = 10;
    UINT_PTR timer_ = 0;
    int firstVisible_ = 0;
    int vertMin_ = 0;
    int vertMax_ = 0;
    int horzMax_ = 0;
    int horzMin_ = 0;
    int vertLimit_ = 0x7FFFFFFF;
    int horzPos_ = 0;
    int horzStep_ = 0;
    std::map<int, int> widthCounts_;
    std::vector<int> widths_;
    std::vector<CountedRef<ListItem>> items_;
    Brush* backgroundBrush_ = nullptr;
    COLORREF backgroundColour_;
};

} // namespace tyx
