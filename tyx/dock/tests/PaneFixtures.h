#pragma once
// Stand-ins for the tests of docked panes: a dockable whose size answers
// are scripted and whose calls are recorded, a docking frame that lays out
// its areas on DOCKM_RELAYOUT and counts it, and a manager that records a
// started drag instead of running it.

#include "DockFakes.h"

#include "tyx/DockBar.h"
#include "tyx/DockControlWrapper.h"
#include "tyx/Links.h"

#include <functional>
#include <vector>

namespace tyx::testing {

// The capabilities the tests combine, by short names.
namespace paneFlags {
constexpr unsigned kSizable = DockControlInterface::kSizable;
constexpr unsigned kGrip = DockControlInterface::kDraggable;
constexpr unsigned kFloat = DockControlInterface::kFloatAllowed;
constexpr unsigned kClose = DockControlInterface::kCloseButton;
constexpr unsigned kExpand = DockControlInterface::kExpandButton;
constexpr unsigned kFrameSizing = DockControlInterface::kFrameSizing;
// Top, bottom, left and right allowed.
constexpr unsigned kSides = 0x0C0C;
} // namespace paneFlags

// CalcSize answers through `answer` (by default: the available size, or
// the current size where that is 0); SetSize and SetPosition are kept.
class ScriptedDockable : public FakeDockable {
public:
    explicit ScriptedDockable(unsigned flags, SIZE size = {60, 40}, short id = 101)
        : FakeDockable(flags, "Pane", id), size(size) {}

    void CalcSize(const SIZE* available, SIZE* out, int mode) override {
        modes.push_back(mode);
        if (answer)
            *out = answer(*available, mode);
        else
            *out = SIZE{available->cx > 0 ? available->cx : size.cx, available->cy > 0 ? available->cy : size.cy};
    }
    void GetSize(RECT* out) const override { *out = RECT{0, 0, size.cx, size.cy}; }
    void SetSize(const SIZE* given, bool) override {
        size = *given;
        sizes.push_back(*given);
    }
    void SetPosition(const POINT* at, bool) override { position = *at; }
    void Show(bool show) override { shown.push_back(show); }

    SIZE size;
    POINT position{-1, -1};
    std::vector<int> modes;
    std::vector<SIZE> sizes;
    std::vector<bool> shown;
    std::function<SIZE(SIZE available, int mode)> answer;
};

// A shown top-level tool window that never takes the activation; on
// DOCKM_RELAYOUT it counts and, with a manager, lays its areas out in its
// client rectangle.
class DockingFrame : public Window {
    TYX_DISPATCH_CLASS(DockingFrame)
public:
    explicit DockingFrame(RECT place = {40, 40, 520, 400})
        : Window(nullptr, "frame", WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN,
                 WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, place.left, place.top, place.right - place.left,
                 place.bottom - place.top) {
        Create();
    }
    LRESULT OnRelayout(WPARAM, LPARAM) {
        ++relayouts;
        if (manager) {
            RECT client = Window::GetClientRect(GetHandle());
            manager->LayoutAreas(&client, 0);
            free = client;
        }
        return 0;
    }
    LRESULT OnCommand(UINT id, HWND, UINT) override {
        commands.push_back(id);
        return 0;
    }

    DockManager* manager = nullptr;
    int relayouts = 0;
    RECT free{};
    std::vector<UINT> commands;
};

// Records StartDrag's arguments instead of running the drag.
class RecordingManager : public DockManager {
public:
    RecordingManager(Application* application, unsigned sides) : DockManager(application, sides) {}
    struct Drag {
        int startArea;
        DockControlInterface* control;
        POINT cursor;
        POINT offset;
        int innerRow;
    };
    int StartDrag(int startArea, DockControlInterface* control, const POINT* cursor, const POINT* offset,
                  int innerRow) override {
        drags.push_back(Drag{startArea, control, *cursor, *offset, innerRow});
        return 0;
    }
    std::vector<Drag> drags;
};

inline SIZE windowSize(HWND hwnd) {
    RECT rect = Window::GetWindowRect(hwnd);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// The wrapper that carries the dockable in a dock bar, or null.
inline DockControlWrapper* dockedWrapper(DockControlInterface* control) {
    return dynamic_cast<DockControlWrapper*>(control->GetWrapper());
}

// Pumps the thread's messages until the test holds or the time is up.
template <typename Test>
bool pumpUntil(Application& application, Test test, DWORD milliseconds = 60000) {
    DWORD start = GetTickCount();
    while (!test()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        application.PumpMessages();
        Sleep(5);
    }
    return true;
}

} // namespace tyx::testing
