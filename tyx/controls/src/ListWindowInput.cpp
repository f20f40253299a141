// ListWindow: the current item and its focus mark, the selection, and the
// mouse, keyboard and timer input that moves the current item.

#include "tyx/ListWindow.h"

#include "tyx/Dc.h"
#include "tyx/Rect.h"

#include <algorithm>

namespace tyx {

namespace {

// Moves the list's current item in answer to mouse, keyboard and timer input, and keeps the focus
// mark and the selection as flags on the items. Arrow keys, drags and timer ticks hand a target
// index to MoveCurrent, which asks CanSelect, lets SetCurrent switch the item and then scrolls; a
// mouse press goes to SetCurrent directly. current_ and currentIndex_ name the same item and
// change together in SetCurrent. While a drag is outside the client area a timer keeps it going,
// and OnMouseLeave ends both timer and capture.
constexpr UINT_PTR kScrollTimer = 1;

} // namespace

// --- Current item ------------------------------------------------------------------------

void ListWindow::SetCurrent(int index) {
    if (index < 0 || index >= GetItemCount())
        return;
    int old = currentIndex_;
    // The old mark has to go first: HideFocusRect works on current_ and currentIndex_, which still
    // name the old item here.
    if (current_)
        HideFocusRect();
    OnCurrentChanging(index, old);
    current_ = items_[size_t(index)].get();
    currentIndex_ = index;
    ShowFocusRect();
    OnCurrentChanged(index, old);
}

void* ListWindow::GetCurrentData() const { return current_ ? current_->data : nullptr; }

// Keyboard moves (mode 0) bring the whole item into view; pointer and
// timer moves downwards only until its top shows. Scrolling stops where
// the list cannot scroll further, also for an item taller than the list.
bool ListWindow::MoveCurrent(int index, int mode) {
    // Callers rely on this check: a missed hit test passes -1, and an arrow key or timer tick at
    // either end passes an index one outside the list.
    if (index < 0 || index >= GetItemCount() || !CanSelect(index, mode))
        return false;
    // Without a current item, the direction is judged from the first visible one.
    int reference = current_ ? currentIndex_ : firstVisible_;
    if (index != reference || !current_)
        SetCurrent(index);
    Rect rect = GetItemRect(index);
    // Reports whether the view really moved, so the loops below end at the scroll limit instead of
    // spinning. The rectangle is read again because each scroll shifts it.
    auto lineDown = [&] {
        int before = firstVisible_;
        LineDown();
        rect = GetItemRect(index);
        return firstVisible_ != before;
    };
    if (index < reference) {
        if (rect.IsEmpty())
            ScrollTo(std::min(index, TopLimit()));
        return true;
    }
    if (mode == 0) {
        if (rect.IsEmpty())
            ScrollTo(std::min(index, TopLimit()));
        else
            while (rect.bottom > clientRect_.bottom && lineDown()) {
            }
        return true;
    }
    // The target can follow the reference and still lie above the view, when the list was scrolled
    // away from its current item. With reference 2, index 3 and firstVisible_ 10, scrolling down
    // would never reach it, so the view jumps back.
    if (rect.IsEmpty() && firstVisible_ > index) {
        ScrollTo(std::min(index, TopLimit()));
        return true;
    }
    while (rect.IsEmpty() && lineDown()) {
    }
    // The last item gets at most one more line, as no later move down could bring its bottom into
    // view.
    if (rect.bottom > clientRect_.bottom && index == GetItemCount() - 1)
        LineDown();
    return true;
}

// --- Focus mark -----------------------------------------------------------------------------

bool ListWindow::ShowFocusRect() {
    if (!current_ || (current_->flags & ListItem::kFocusMark) || GetFocus() != GetHandle())
        return false;
    current_->flags |= ListItem::kFocusMark;
    // The flag is set even when the item is out of view; only the drawing is left out.
    if (Rect(GetCurrentRect()).Intersects(clientRect_))
        Redraw(currentIndex_, kFocusChanged);
    return true;
}

void ListWindow::HideFocusRect() {
    // Unlike ShowFocusRect this does not ask for the focus, so a mark can still be removed after
    // the focus has gone elsewhere.
    if (!current_ || !(current_->flags & ListItem::kFocusMark))
        return;
    current_->flags &= ~uint32_t(ListItem::kFocusMark);
    if (Rect(GetCurrentRect()).Intersects(clientRect_))
        Redraw(currentIndex_, kFocusChanged);
}

void ListWindow::Redraw(int index, int action, Dc* dc) {
    Rect rect = GetItemRect(index);
    if (rect.IsEmpty())
        return;
    if (dc) {
        DrawItem(action, *dc, rect, items_[size_t(index)].get());
        return;
    }
    ClientDc own(GetHandle());
    DrawItem(action, own, rect, items_[size_t(index)].get());
}

// --- Selection --------------------------------------------------------------------------------

void ListWindow::ChangeSelection(int first, int last, bool select) {
    int count = GetItemCount();
    if (count == 0)
        return;
    // With 5 items, a range of -2 to 9 becomes 0 to 4. The empty list has already returned, since
    // std::clamp needs a lower bound no greater than the upper.
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
    ClientDc dc(GetHandle());
    int step = first <= last ? 1 : -1;
    for (int index = first;; index += step) {
        ListItem& item = *items_[size_t(index)];
        // Toggling is right only because the state is known to differ; the same test keeps
        // selectedCount_ in step with the flags.
        if (bool(item.flags & ListItem::kSelected) != select) {
            item.flags ^= ListItem::kSelected;
            selectedCount_ += select ? 1 : -1;
            Redraw(index, kSelectionChanged, &dc);
        }
        // Tested after the work, so last is included: 4 to 2 visits 4, 3 and 2, and a single item
        // is visited once.
        if (index == last)
            break;
    }
}

void ListWindow::SelectItem(int index) {
    // Checked here because the clamping in ChangeSelection would turn an index outside the list
    // into its first or last item.
    if (index >= 0 && index < GetItemCount())
        ChangeSelection(index, index, true);
}

void ListWindow::DeselectItem(int index) {
    if (index >= 0 && index < GetItemCount())
        ChangeSelection(index, index, false);
}

void ListWindow::SelectRange(int first, int last) { ChangeSelection(first, last, true); }

void ListWindow::DeselectRange(int first, int last) { ChangeSelection(first, last, false); }

void ListWindow::GetSelectedIndices(std::vector<int>& indices) const {
    // Appends in ascending order and leaves what the vector already holds.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->flags & ListItem::kSelected)
            indices.push_back(int(i));
}

// --- Mouse --------------------------------------------------------------------------------------

void ListWindow::Press(UINT, POINT) {
    captureReleased_ = 0;
    SetCapture(GetHandle());
}

// The click neither takes the focus nor reaches default processing.
void ListWindow::OnLButtonDown(UINT keys, POINT point) {
    Press(keys, point);
    int hit = HitTest(point);
    if (hit != -1 && hit != currentIndex_ && CanSelect(hit, 1))
        SetCurrent(hit);
}

void ListWindow::HandleMouseMove(UINT keys, POINT point) {
    if (keys == MK_LBUTTON)
        OnMouseMove(point);
}

void ListWindow::OnMouseMove(POINT point) {
    // Set when OnMouseLeave gave up the capture; moves then count for nothing until the next Press
    // clears it.
    if (captureReleased_)
        return;
    if (Rect(clientRect_).Contains(point)) {
        StopTimer();
        int hit = HitTest(point);
        if (hit != currentIndex_)
            MoveCurrent(hit, 1);
    } else if (!timer_) {
        // The guard on timer_ matters: setting the same timer again on each move would restart its
        // interval. With no callback given, the ticks arrive as WM_TIMER in OnTimer.
        SetTimer(GetHandle(), kScrollTimer, 0, nullptr);
        timer_ = kScrollTimer;
    }
}

void ListWindow::HandleMouseLeave(UINT, POINT) { OnMouseLeave(); }

void ListWindow::OnMouseLeave() {
    StopTimer();
    if (GetCapture() == GetHandle()) {
        Window::ReleaseCapture();
        captureReleased_ = 1;
    }
}

void ListWindow::StopTimer() {
    if (!timer_)
        return;
    KillTimer(GetHandle(), kScrollTimer);
    timer_ = 0;
}

void ListWindow::OnTimer(UINT_PTR id) {
    if (id != kScrollTimer) {
        DefaultHandler();
        return;
    }
    POINT point{};
    Window::GetCursorPos(&point);
    ScreenToClient(GetHandle(), &point);
    // Only the height of the pointer counts, so a drag out to the left or right, level with the
    // list, moves nothing.
    if (point.y < clientRect_.top)
        MoveCurrent(currentIndex_ - 1, 0);
    else if (point.y >= clientRect_.bottom)
        MoveCurrent(currentIndex_ + 1, 1);
}

void ListWindow::OnKillFocus(HWND) { OnMouseLeave(); }

void ListWindow::OnCancelMode() { OnMouseLeave(); }

// --- Keyboard -------------------------------------------------------------------------------------

void ListWindow::OnKeyDown(UINT key, UINT) {
    if (ClientHeight() == 0)
        return;
    switch (key) {
    case VK_PRIOR:
        PageUp();
        break;
    case VK_NEXT:
        PageDown();
        break;
    case VK_END:
        ScrollTo(TopLimit());
        break;
    case VK_HOME:
        ScrollTo(vertMin_);
        break;
    case VK_UP:
    case VK_DOWN:
        if (current_)
            MoveCurrent(currentIndex_ + (key == VK_UP ? -1 : 1), 0);
        else if (key == VK_UP)
            LineUp();
        else
            LineDown();
        // Paints at once, so that a held arrow key shows each step instead of leaving the painting
        // until the queue is empty.
        UpdateWindow(GetHandle());
        break;
    default:
        DefaultHandler();
        break;
    }
}

} // namespace tyx
