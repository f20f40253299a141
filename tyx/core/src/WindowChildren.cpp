// Window: the child list and its walks, re-parenting, creating and
// restacking the children, messages to every child HWND and the objects
// behind dialog items.

#include "tyx/Window.h"

#include "WindowInternals.h"
#include "tyx/CoreHooks.h"

namespace tyx {

using detail::rethrowPending;

// --- Children ---------------------------------------------------------------

void Window::AddChild(Window* child) {
    if (!child)
        return;
    // The list is a ring: lastChild_ is the tail and the tail's next_ is the first child. Adding A
    // and then B gives A->next_ = B, B->next_ = A and lastChild_ = B, so both ends are reached
    // without a search.
    if (lastChild_) {
        child->next_ = lastChild_->next_;
        lastChild_->next_ = child;
    } else {
        child->next_ = child;
    }
    lastChild_ = child;
}

Window* Window::FirstChild() const { return lastChild_ ? lastChild_->next_ : nullptr; }

// Links run forward only, so this goes round the ring until it meets the node before this one. The
// first child gets the last one, and an only child gets itself.
Window* Window::PreviousSibling() const {
    if (!next_)
        return nullptr;
    Window* previous = next_;
    while (previous->next_ != this)
        previous = previous->next_;
    return previous;
}

// Returning false keeps the walk going. WalkChildren reads the next link before each visit, so the
// callback may unlink the child it is given, but not the one after it.
void Window::ForEachChild(ChildFunction function, void* data) {
    WalkChildren([&](Window* child) {
        function(child, data);
        return false;
    });
}

void Window::ForEachChild(ChildMember member, void* data) {
    WalkChildren([&](Window* child) {
        (this->*member)(child, data);
        return false;
    });
}

Window* Window::FindChild(ChildPredicate predicate, void* data) const {
    return WalkChildren([&](Window* child) { return predicate(child, data); });
}

Window* Window::FindChild(ChildTest test, void* data) {
    return WalkChildren([&](Window* child) { return (this->*test)(child, data); });
}

Window* Window::FindChildById(int id) {
    return WalkChildren([id](Window* child) { return child->attributes_.id == id; });
}

int Window::ChildCount() const {
    int count = 0;
    WalkChildren([&count](Window*) {
        ++count;
        return false;
    });
    return count;
}

// Counts the children passed before the match, so the first child is 0; a pointer not in the list
// gives -1.
int Window::IndexOfChild(const Window* child) const {
    int index = 0;
    Window* found = WalkChildren([&](Window* visited) {
        if (visited == child)
            return true;
        ++index;
        return false;
    });
    return found ? index : -1;
}

Window* Window::ChildAt(int index) const {
    if (!lastChild_ || index == -1)
        return nullptr;
    Window* child = lastChild_->next_;
    // The index is not checked against the count: the ring wraps, and with three children index 3
    // is the first again.
    for (int step = 0; step < index; ++step)
        child = child->next_;
    return child;
}

void Window::RemoveChild(Window* child) {
    if (!lastChild_)
        return;
    // Starting at the tail makes the first child the first candidate; the test comes last because
    // the loop ends where it began.
    Window* previous = lastChild_;
    do {
        if (previous->next_ == child) {
            if (child == previous)
                lastChild_ = nullptr;
            else {
                previous->next_ = child->next_;
                // Removing C from A, B, C makes B the tail, with B->next_ already back at A.
                if (lastChild_ == child)
                    lastChild_ = previous;
            }
            // A null next_ marks a window as being in no list, which PreviousSibling relies on.
            child->next_ = nullptr;
            return;
        }
        previous = previous->next_;
    } while (previous != lastChild_);
}

void Window::SetParent(Window* parent) {
    if (parent_ != parent) {
        // A window has one next_ link, so it must leave the old ring before it joins another.
        if (parent_)
            parent_->RemoveChild(this);
        parent_ = parent;
        if (parent)
            parent->AddChild(this);
    }
    // A null parent only detaches the object.
    if (hwnd_ && parent && parent->hwnd_ && ::GetParent(hwnd_) != parent->hwnd_)
        ::SetParent(hwnd_, parent->hwnd_);
}

bool Window::CreateChildren() {
    Window* failed = WalkChildren([](Window* child) {
        // Children that already have an HWND are skipped, so a repeated call makes only what is
        // still lacking. The first failure ends the walk and leaves the earlier children created.
        if (child->hwnd_ || !(child->flags_ & kCreateOnDemand))
            return false;
        bool made = false;
        try {
            made = child->Create();
        } catch (const XTyx&) {
            made = false;
        }
        if (!made)
            return true;
        if (IsIconic(child->hwnd_)) {
            // An iconic window shows its title: write it again once made.
            child->RefreshText();
            SetWindowTextW(child->hwnd_, utf8ToWide(child->text_).c_str());
        }
        return false;
    });
    if (failed)
        return false;
    // The child of the highest creation order on top, the others below it
    // in descending order; children never numbered stay where they are.
    HWND above = nullptr;
    for (int order = ChildCount(); order >= 1; --order) {
        Window* child = WalkChildren([order](Window* c) { return c->creationOrder_ == order; });
        if (child && child->hwnd_) {
            // A null above means the top of the stack. With orders 1 to 3, child 3 goes on top, 2
            // beneath it and 1 beneath that.
            SetWindowPos(child->hwnd_, above, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
            above = child->hwnd_;
        }
    }
    return true;
}

void Window::MarkChildrenForCreation() {
    WalkChildren([](Window* child) {
        // Only children that have an HWND now are flagged, so CreateChildren can make them again
        // after those handles are gone.
        if (child->hwnd_)
            child->flags_ |= kCreateOnDemand;
        return false;
    });
}

void Window::RecordChildOrder() {
    HWND first = hwnd_ ? GetWindow(hwnd_, GW_CHILD) : nullptr;
    uint16_t order = 0;
    // Numbers from the bottom of the stack upwards, so the topmost gets the highest order, as
    // CreateChildren expects. Handles without an object use up no number.
    for (HWND hwnd = first ? GetWindow(first, GW_HWNDLAST) : nullptr; hwnd; hwnd = GetWindow(hwnd, GW_HWNDPREV))
        if (Window* child = windowFromHandle(hwnd))
            child->creationOrder_ = ++order;
}

void Window::SendToChildren(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND child = hwnd_ ? GetWindow(hwnd_, GW_CHILD) : nullptr;
    while (child) {
        // Taken before the send, since the handler may destroy this child.
        HWND next = GetWindow(child, GW_HWNDNEXT);
        SendMessageW(child, message, wParam, lParam);
        // An exception parked during the send is raised here, and the remaining children are then
        // not told.
        rethrowPending(application_);
        child = next;
    }
}

void Window::DestroyAndDelete() {
    try {
        Destroy();
    } catch (...) {
        // The object is deleted even when Destroy throws, so it must come from new and callers
        // must not touch it afterwards.
        delete this;
        throw;
    }
    delete this;
}

Window* Window::GetItemObject(int id) const {
    HWND item = GetDlgItem(id);
    if (!item)
        return nullptr;
    if (Window* object = windowFromHandle(item))
        return object;
    auto make = coreHooks().itemObject;
    Window* made = make ? make(item) : nullptr;
    return made ? made : new Window(item, application_);
}

} // namespace tyx
