/*
 * Keeps the progress, text, state and cancel flag of a tree of tasks and tells a window about
 * changes. A new value is stored under the object's spin lock, and its gain climbs from child to
 * parent until it reaches the root. The notice goes out after the locks are released and carries
 * the root's pointer instead of a value, so the receiver has to read the present state from the
 * object.
 */
#include "views/FrameProgress.h"

#include "app/AppFrameMessage.h"

#include "helioscribe/system/Mutex.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace helioscribe::progress {
namespace {

// [0, 1]; NaN counts as 0.
float clampUnit(float x) { return x > 0.0f ? std::min(x, 1.0f) : 0.0f; }

// Scoped, so that the word is also released when the guarded code throws, as a text assignment may
// when memory runs out.
class SpinGuard {
public:
    explicit SpinGuard(std::atomic<uint32_t>& word) : word_(word) { system::acquireSpinWord(word_); }
    ~SpinGuard() { system::releaseSpinWord(word_); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic<uint32_t>& word_;
};

} // namespace

LRESULT WindowTarget::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(window_, message, wParam, lParam);
}

void WindowTarget::SendNotify(UINT message, WPARAM wParam, LPARAM lParam) {
    SendNotifyMessageW(window_, message, wParam, lParam);
}

WindowTarget* WindowTarget::For(HWND window) {
    if (!window) return nullptr;
    static std::mutex mutex;
    static auto* targets = new std::map<HWND, std::unique_ptr<WindowTarget>>;  // lives until process exit
    std::lock_guard<std::mutex> lock(mutex);
    // The map holds pointers, so a target keeps its address while other windows are added.
    std::unique_ptr<WindowTarget>& target = (*targets)[window];
    if (!target) target = std::make_unique<WindowTarget>(window);
    return target.get();
}

FrameProgress::FrameProgress(ProgressWindow* window, bool cancelable)
    : FrameProgress(window, cancelable, nullptr, 1.0f) {}

FrameProgress::FrameProgress(ProgressWindow* window, bool cancelable, FrameProgress* parent, float weight)
    : window_(window), parent_(parent), root_(parent ? parent->root_ : this), weight_(weight), share_(weight),
      cancelable_(cancelable) {}

FrameProgress* FrameProgress::CreateChild(float weight) {
    // The parent keeps what is left; a child never takes more, so the
    // weights of a tree never add up to more than 1 nor go negative.
    float left = weight_.load();
    float taken;
    // A failed exchange reloads left, so taken is worked out again from the present weight. With
    // 1.0 left, a request for 0.7 leaves 0.3, and a following one for 0.5 gets just that 0.3.
    do taken = std::min(weight > 0.0f ? weight : 0.0f, left);
    while (!weight_.compare_exchange_weak(left, left - taken));
    return new FrameProgress(window_, cancelable_, this, taken);
}

void FrameProgress::Release() {
    ProgressWindow* window = window_;
    // The receiver may delete this object before SendNotify returns.
    if (window) window->SendNotify(AppFrameMessage::TaskRemoved, 1, reinterpret_cast<LPARAM>(this));
}

void FrameProgress::begin() {
    int32_t idle = Idle;
    // Send returns once the window has answered, so the caller must hold no lock the GUI thread
    // may want. An ended task can't begin again, as the exchange expects Idle.
    if (state_.compare_exchange_strong(idle, Running) && window_)
        window_->Send(AppFrameMessage::TaskAdded, 0, reinterpret_cast<LPARAM>(root_));
}

void FrameProgress::end() {
    int32_t running = Running;
    if (state_.compare_exchange_strong(running, Ended)) Notify(AppFrameMessage::TaskRemoved, 0);
}

void FrameProgress::cancel() {
    // The window hears of a running task's cancel as a change of its text,
    // which shows it being cancelled from then on, while the work ends.
    if (cancelled_.exchange(1) == 0 && !parent_ && state_.load() == Running) Notify(AppFrameMessage::TaskText, 0);
    // Flags are set on the way up only; siblings learn of the cancel because isCancelled asks the
    // ancestors too.
    if (parent_) parent_->cancel();
}

bool FrameProgress::isCancelled() {
    if (cancelled_.load()) return true;
    return parent_ && parent_->isCancelled();
}

void FrameProgress::setText(const char* text) {
    {
        SpinGuard guard(lock_);
        text_ = text ? text : "";
    }
    Notify(AppFrameMessage::TaskText, 0);
}

std::string FrameProgress::GetText() const {
    SpinGuard guard(lock_);
    return text_;
}

const char* FrameProgress::getText() {
    // One buffer per thread serves all objects, so reading a second task's text also invalidates
    // the pointer got from the first.
    thread_local std::string copy;
    copy = GetText();
    return copy.c_str();
}

float FrameProgress::getProgress() {
    SpinGuard guard(lock_);
    return value_;
}

void FrameProgress::setProgress(float fraction) {
    const float v = clampUnit(fraction) * weight_.load();
    bool rootChanged;
    {
        SpinGuard guard(lock_);
        own_ = v;
        // The children's reported_ stays as it was, so they add just later gains: after a root is
        // set to 0.5, a child going from 0.4 to 0.5 brings it to 0.6.
        if (!parent_) children_ = 0.0f;
        rootChanged = UpdateValue();
    }
    if (rootChanged) NotifyProgress();
}

void FrameProgress::addProgress(float fraction) {
    const float v = clampUnit(fraction) * weight_.load();
    bool rootChanged;
    {
        SpinGuard guard(lock_);
        own_ += v;
        rootChanged = UpdateValue();
    }
    if (rootChanged) NotifyProgress();
}

bool FrameProgress::UpdateValue() {
    // own_ may have been scaled before a child took part of the weight, so the sum can pass share_
    // without this cap.
    value_ = std::min(own_ + children_, share_);
    if (!parent_) return true;
    // For a child of weight 0.5, setting 0.8 passes up 0.4, going back to 0.2 passes nothing, and
    // 1.0 then passes the missing 0.1.
    const float gain = value_ - reported_;
    if (!(gain > 0.0f)) return false;
    reported_ = value_;
    // Takes the parent's lock while this one is held. Taking a child's lock under its parent's
    // anywhere would risk a deadlock.
    return parent_->AddChildProgress(gain);
}

bool FrameProgress::AddChildProgress(float increment) {
    SpinGuard guard(lock_);
    children_ += clampUnit(increment);
    return UpdateValue();
}

void FrameProgress::NotifyProgress() {
    FrameProgress* root = root_;
    const uint64_t now = GetTickCount64();
    if (root->getProgress() < root->share_) {
        uint64_t last = root->lastProgressNotice_.load();
        // 0 means no notice has gone out yet. After one at 1000 ms, a report at 1015 is dropped
        // and one at 1020 may go; a dropped report's value is still in the root for the next
        // notice.
        if (last != 0 && now - last < progressNoticeInterval) return;
        // Of threads reporting at once, one tells.
        if (!root->lastProgressNotice_.compare_exchange_strong(last, now)) return;
    } else {
        root->lastProgressNotice_.store(now);
    }
    Notify(AppFrameMessage::TaskProgress, 0);
}

void FrameProgress::Notify(UINT message, WPARAM wParam) const {
    if (window_) window_->SendNotify(message, wParam, reinterpret_cast<LPARAM>(root_));
}

} // namespace helioscribe::progress
