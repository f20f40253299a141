/*
 * Lets the docking tests drive the manager and the layouter with parts whose answers are fixed by
 * constructor arguments or public fields. A test sets up a fake, hands it to the code under test
 * and then reads what was recorded: the wrapper keeps its own list of changes, while areas append
 * to a log the test owns. Areas built together share that log, so it also shows the order of calls
 * across areas. The answers are read anew at each call, so a test may change them halfway. Fakes
 * keep plain pointers to log and window, which therefore have to outlive their use.
 */
#pragma once
// Stand-ins for the docking tests: a dockable without a window, a wrapper
// whose layout rectangle lives in memory (its window rectangle is the
// layout rectangle moved to the bar's screen origin, as if the bar had
// placed its windows), a bar as the layouter reads it, and an area that
// writes every call it gets into a shared log and answers as it is told.

#include "tyx/DockBaseControlWrapper.h"
#include "tyx/DockLayouter.h"
#include "tyx/DockManager.h"
#include "tyx/Window.h"

#include <set>
#include <string>
#include <vector>

namespace tyx::testing {

class FakeDockable : public DockControlInterface {
public:
    explicit FakeDockable(unsigned flags = 0, const char* title = "", short id = -1) {
        SetFlags(flags);
        SetTitle(title);
        SetCommandId(id);
    }
    // Sizes are always reported as zero, whatever is offered, so a test that depends on a
    // dockable's size has to override this and GetSize.
    void CalcSize(const SIZE*, SIZE* out, int) override { *out = SIZE{}; }
    void GetSize(RECT* out) const override { *out = RECT{}; }
    void SetPosition(const POINT*, bool) override {}
    void SetSize(const SIZE*, bool) override {}
    bool IsCreated() const override { return true; }
    bool Create() override { return true; }
    void Show(bool) override {}
    COLORREF GetBackgroundColor() const override { return 0; }
    bool OnIdle(int) override { return false; }
    bool QueryClose(unsigned, ULONG_PTR) override { return answersClose; }

    bool answersClose = true;
};

// A framework window whose handler throws XTyx("handler failed") at WM_APP.
class AppThrower : public Window {
public:
    // The window is created within the constructor, so a test can send it messages at once.
    AppThrower() : Window(nullptr, "thrower", WS_POPUP, 0, 0, 0, 10, 10) { Create(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP)
            throw XTyx("handler failed");
        // Every message but WM_APP gets the normal handling, including those sent during creation.
        return Window::WindowProc(message, wParam, lParam);
    }
};

class FakeWrapper : public DockBaseControlWrapper {
public:
    // A wrapper of the given size; its window rectangle is its layout
    // rectangle moved by origin.
    FakeWrapper(DockControlInterface* control, int width, int height, POINT origin = {})
        : DockBaseControlWrapper(control), rect_{0, 0, width, height}, origin_(origin) {}
    // Without a dockable the layout rectangle and the origin stay zero, Sizable() is false and
    // Show changes nothing.
    explicit FakeWrapper(DockManager* manager) : DockBaseControlWrapper(manager) {}

    // Returns 1 with or without a dockable, so the result does not tell whether a state was
    // changed.
    int Show(bool show) override {
        if (DockControlInterface* control = GetControl()) {
            // Only the kShown bit changes and the other state bits survive. The state is written
            // before ControlChanged, so whoever is told of the change already reads the new one.
            control->SetState(show ? control->GetState() | DockControlInterface::kShown
                                   : control->GetState() & ~unsigned(DockControlInterface::kShown));
            ControlChanged(show ? 1 : 0);
        }
        return 1;
    }
    int ShowWindow(int) override { return 0; }
    Window* GetWindow() override { return nullptr; }
    // Shifting by the difference keeps the size: {10, 5, 60, 25} moved to (0, 30) is offset by
    // (-10, 25) and becomes {0, 30, 50, 50}.
    void MoveTo(int x, int y) override { OffsetRect(&rect_, x - rect_.left, y - rect_.top); }
    int GetWidth() const override { return rect_.right - rect_.left; }
    int GetHeight() const override { return rect_.bottom - rect_.top; }
    int GetLeft() const override { return rect_.left; }
    int GetTop() const override { return rect_.top; }
    RECT GetRect() const override { return rect_; }
    RECT GetWindowRect() const override {
        // Works on a copy, so the layout rectangle stays put: {10, 0, 60, 20} with origin (100,
        // 200) gives {110, 200, 160, 220}.
        RECT rect = rect_;
        OffsetRect(&rect, origin_.x, origin_.y);
        return rect;
    }
    // A sizable dockable takes the length offered; any other keeps its own.
    int FitToWidth(int width) override {
        // The left edge is fixed and the right one moves. The result is the width really held, so
        // a fixed wrapper 80 wide that is offered 200 answers 80.
        if (Sizable())
            rect_.right = rect_.left + width;
        return GetWidth();
    }
    int FitToHeight(int height) override {
        if (Sizable())
            rect_.bottom = rect_.top + height;
        return GetHeight();
    }
    void ExpandedChanged() override { changes.push_back("expanded"); }
    void CloseEnabledChanged() override { changes.push_back("close"); }
    void ExpandEnabledChanged() override { changes.push_back("expand"); }
    void ForwardMouseDown(Window*, MSG* msg) override { changes.push_back("press " + std::to_string(msg->message)); }

    // Notifications in the order they came, with a press carrying its message number; Show and
    // MoveTo leave no entry here.
    std::vector<std::string> changes;

private:
    bool Sizable() const {
        // A wrapper without a dockable counts as fixed, so the null test has to come before the
        // flags are read.
        return GetControl() && (GetControl()->GetFlags() & DockControlInterface::kSizable);
    }
    RECT rect_{};
    POINT origin_{};
};

class FakeBar : public DockLayoutBar {
public:
    FakeBar(int side, bool fitMode, int widestWidth = 0, RECT rect = {})
        : side(side), fitMode(fitMode), widestWidth(widestWidth), rect(rect) {}
    int GetSide() const override { return side; }
    // Answers with fitMode, the constructor's second argument.
    bool TestSideFlag1() const override { return fitMode; }
    int GetWidestWidth() const override { return widestWidth; }
    RECT GetRect() const override { return rect; }

    int side;
    bool fitMode;
    int widestWidth;
    RECT rect;
};

// Writes "<name> <operation>" into the log for every call; the by-id
// operations answer true for the ids in `ids` (IsIdFree for the others).
class FakeArea : public DockControlContainer {
public:
    // The log is borrowed and written without a null test, so it must be a real vector that
    // outlives the area.
    FakeArea(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

    // With id 101 in `ids`, an area named "top" logs "top IsControlVisible 101" and answers true.
    // Showing, hiding or toggling does not alter `ids`, so repeated calls get the same answer
    // until the test edits the set.
    bool IsControlVisible(short id) override { return Answer("IsControlVisible", id); }
    bool UpdateControl(short id) override { return Answer("UpdateControl", id); }
    bool ShowControl(short id) override { return Answer("ShowControl", id); }
    bool HideControl(short id) override { return Answer("HideControl", id); }
    void HideWindows() override { Note("HideWindows"); }
    void ShowWindows() override { Note("ShowWindows"); }
    void NotifyClose(unsigned, ULONG_PTR) override { Note("NotifyClose"); }
    bool QueryClose(unsigned, ULONG_PTR) override {
        Note("QueryClose");
        return closes;
    }
    bool PreTranslateMessage(const MSG*) override {
        Note("PreTranslateMessage");
        return translates;
    }
    void ActiveChildChanged(Window*, int) override { Note("ActiveChildChanged"); }
    void Layout(RECT* available, int mode) override {
        // The entry is written before the hook runs, so anything the hook causes to be logged
        // comes after it. The hook gets the caller's own rectangle and may shrink it as a real bar
        // would; without a hook it is left as it came.
        Note("Layout " + std::to_string(mode));
        if (layout)
            layout(available);
    }
    // The section must not be null, since it is appended to a std::string.
    void SettingChanged(WPARAM, const char* section) override { Note(std::string("SettingChanged ") + section); }
    void ControlChanged(DockBaseControlWrapper*, int how) override { Note("ControlChanged " + std::to_string(how)); }
    // Flags are really stored and combined, and these four calls leave no log entry; neither do
    // GetRect and GetWindow.
    void SetFlags(int flags) override { flags_ = flags; }
    int GetFlags() override { return flags_; }
    void AddFlags(int flags) override { flags_ |= flags; }
    void RemoveFlags(int flags) override { flags_ &= ~flags; }
    bool InsertControl(DockControlInterface*, int x, int y) override {
        Note("InsertControl " + std::to_string(x) + "," + std::to_string(y));
        return inserts;
    }
    bool RemoveControl(DockControlInterface*) override {
        Note("RemoveControl");
        return removes;
    }
    bool PurgeReleased() override {
        Note("PurgeReleased");
        return true;
    }
    void DetachAll() override { Note("DetachAll"); }
    bool ForgetWrapper(DockBaseControlWrapper*) override {
        Note("ForgetWrapper");
        return forgets;
    }
    bool ToggleControl(short id) override { return Answer("ToggleControl", id); }
    // Logs the operation without the id, unlike the calls that go through Answer, so expected log
    // lines must leave the number out.
    bool IsIdFree(short id) override {
        Note("IsIdFree");
        return !ids.count(id);
    }
    bool HitTest(const RECT*) override {
        Note("HitTest");
        return hits;
    }
    bool Drop(DockControlInterface*, const POINT*, const RECT*, int sideCode, Window*) override {
        Note("Drop " + std::to_string(sideCode));
        return drops;
    }
    RECT GetRect() const override { return rect; }
    Window* GetWindow() const override { return window; }
    void DestroyArea() override { Note("DestroyArea"); }

    std::set<short> ids;
    bool closes = true;
    bool translates = false;
    bool inserts = true;
    bool removes = false;
    bool forgets = false;
    bool hits = false;
    bool drops = false;
    RECT rect{};
    Window* window = nullptr;
    // A plain function pointer, so a lambda used here cannot capture anything.
    void (*layout)(RECT*) = nullptr;

private:
    // Shared by the by-id operations: notes the call with its id, then looks the id up.
    bool Answer(const char* operation, short id) {
        Note(std::string(operation) + " " + std::to_string(id));
        return ids.count(id) != 0;
    }
    void Note(const std::string& text) { log_->push_back(name_ + " " + text); }

    std::string name_;
    std::vector<std::string>* log_;
    int flags_ = 0;
};

// Five areas, named after their places, put into a manager's table.
struct FakeAreas {
    explicit FakeAreas(std::vector<std::string>* log)
        : top("top", log), right("right", log), bottom("bottom", log), left("left", log), floating("floating", log) {}

    // `sides` is a mask: kDockTop | kDockLeft installs those two and makes no SetArea call for the
    // rest. The manager is given the addresses of the members, so this object must stay in place
    // while the manager uses them.
    void PutInto(DockManager& manager, unsigned sides = kDockAllAreas) {
        // Only the first pair names its type; the bare braces after it cannot be deduced and take
        // the type from there.
        for (auto [flag, area] : {std::pair<int, FakeArea*>{kDockTop, &top}, {kDockRight, &right},
                                  {kDockBottom, &bottom}, {kDockLeft, &left}, {kDockFloating, &floating}})
            if (sides & unsigned(flag))
                manager.SetArea(flag, area);
    }

    FakeArea top, right, bottom, left, floating;
};

} // namespace tyx::testing
