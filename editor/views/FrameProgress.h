#pragma once
// Task progress of the editor and its plug-ins. A FrameProgress is one task
// (a root) or one part of a task (a child with a weight, its share of the
// parent); worker threads update it, and every change is told to the main
// frame's window, which shows the tasks and reads them back on the GUI
// thread. Cancelling any object of a tree cancels the whole tree; workers
// poll isCancelled.
//
// Values are in the root's units: a root runs from 0 to 1, a child of weight
// w from 0 to w. An object's value is its own progress (scaled by the weight
// it kept) plus what its children passed up; a root's setProgress replaces
// both with its own share. A child passes to its parent only what its value
// gains above the most it ever passed, so a child that moves back and forth
// never moves its root by more than its weight.
//
// Ownership: the window is not owned. Parents and roots are not owned and
// must outlive their children. Release hands the object to the GUI thread,
// which deletes it.
//
// Threads: every operation may be called from any thread. State and cancel
// flag change atomically; value and text change under the object's spin
// lock, and notifications go out after it is released. Locks are taken
// child before parent. Only begin waits for the GUI thread.

#include "hssdk/Progress.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace helioscribe::progress {

// Where a task's notifications go: the main frame's window. Implementations
// accept calls from any thread.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // Delivers the message and waits for its answer (SendMessage).
    virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Delivers it without waiting for another thread (SendNotifyMessage).
    virtual void SendNotify(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The notifications as messages to a window: Send is SendMessage,
// SendNotify SendNotifyMessage (which waits only on the window's own
// thread).
class WindowTarget : public ProgressWindow {
public:
    explicit WindowTarget(HWND window) : window_(window) {}
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SendNotify(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND GetWindow() const { return window_; }

    // One target per window for the life of the process, so that tasks
    // never outlive the target they report to; null for a null window.
    static WindowTarget* For(HWND window);

private:
    HWND window_;
};

class FrameProgress : public hssdk::Progress {
public:
    // States of a task.
    enum State : int32_t { Idle = 0, Running = 1, Ended = 2 };
    // The least time between two progress notices of a task, in ms.
    static constexpr uint64_t progressNoticeInterval = 20;

    // A root: idle, not cancelled, weight 1, value 0, empty text.
    FrameProgress(ProgressWindow* window, bool cancelable);
    ~FrameProgress() override = default;

    // A new part of this task on the same window, cancelable alike, taking
    // weight (at most this object's remaining weight) of this object's.
    FrameProgress* CreateChild(float weight);
    // Hands the object to the GUI thread (TaskRemoved with wParam 1), which
    // deletes it; the caller must not touch it afterwards.
    void Release();

    // --- hssdk::Progress -----------------------------------------------------
    // The first begin tells TaskAdded and waits for the window; later ones
    // do nothing.
    void begin() override;
    // The first end after begin tells TaskRemoved (wParam 0).
    void end() override;
    // Cancels this object and every ancestor, so the whole tree reports
    // cancelled. The first cancel of a running task tells TaskText: the
    // window shows it being cancelled.
    void cancel() override;
    void setText(const char* text) override;
    // A copy of the text, valid on the calling thread until its next getText.
    const char* getText() override;
    float getProgress() override;
    // fraction clamped to [0, 1], scaled by the remaining weight; set
    // replaces this object's value, add adds to it.
    void setProgress(float fraction) override;
    void addProgress(float fraction) override;
    bool isCancelled() override;
    bool isCancelable() override { return cancelable_; }

    // --- Reading back -------------------------------------------------------
    std::string GetText() const;
    int32_t GetState() const { return state_.load(); }
    float GetWeight() const { return weight_.load(); }
    FrameProgress* GetParent() const { return parent_; }
    FrameProgress* GetRoot() const { return root_; }

    FrameProgress(const FrameProgress&) = delete;
    FrameProgress& operator=(const FrameProgress&) = delete;

private:
    FrameProgress(ProgressWindow* window, bool cancelable, FrameProgress* parent, float weight);

    // value_ from own_ and children_ (capped at the share), and its gain
    // passed to the parent; the caller holds lock_. True when the root's
    // value changed.
    bool UpdateValue();
    // An increment from a child, clamped to [0, 1]; true when the root's
    // value changed.
    bool AddChildProgress(float increment);
    void Notify(UINT message, WPARAM wParam) const;
    // WM_USER+16 for the root: at most once per progressNoticeInterval
    // milliseconds, and always once the task is complete. Notices are sent
    // messages, which the GUI thread serves before any posted message and
    // before input, so a worker that reports every row of a large image
    // would otherwise hold the user interface for the whole action.
    void NotifyProgress();

    ProgressWindow* window_;
    FrameProgress* parent_;
    FrameProgress* root_;
    std::atomic<int32_t> state_{Idle};
    std::atomic<int32_t> cancelled_{0};
    mutable std::atomic<uint32_t> lock_{0};  // guards the values and text_
    std::string text_;
    std::atomic<float> weight_;  // what is left of share_ to this object's own progress
    const float share_;          // the weight at creation: the most value_ can reach
    std::atomic<uint64_t> lastProgressNotice_{0};  // the root's, GetTickCount64 ms
    float own_ = 0.0f;           // this object's own progress
    float children_ = 0.0f;      // what the children passed up
    float value_ = 0.0f;
    float reported_ = 0.0f;      // the most of value_ passed to the parent
    const bool cancelable_;
};

} // namespace helioscribe::progress
