// Task progress against a window stand-in that records every notification:
// the begin and end pairing, clamping, progress notices at most once per
// interval, weights of children and
// grandchildren, cancellation of the tree, the hand-over at Release, and
// four threads updating one tree at once; then the same messages reaching
// a real hidden window from its own thread and from a worker.

#include "views/FrameProgress.h"

#include "app/AppFrameMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using helioscribe::progress::FrameProgress;
using helioscribe::progress::ProgressWindow;
using helioscribe::progress::WindowTarget;

namespace {

// Kept as plain numbers, so a test can still compare lParam with an address after the task behind
// it has been deleted.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool waited;  // sent with Send rather than SendNotify
};

// Records notifications; deletes a task handed over with TaskRemoved and
// wParam 1, as the main frame does.
class RecordingWindow : public ProgressWindow {
public:
    // Only records: the hand-over that deletes a task is carried out in SendNotify alone.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override {
        record({message, wParam, lParam, true});
        return 1;
    }
    void SendNotify(UINT message, WPARAM wParam, LPARAM lParam) override {
        record({message, wParam, lParam, false});
        // Recording comes first and has released the mutex by now, so a notification sent while
        // the task is being destroyed could still be recorded without a deadlock.
        if (message == AppFrameMessage::TaskRemoved && wParam == 1) delete reinterpret_cast<FrameProgress*>(lParam);
    }

    // Empties the log as it returns it, so a test calls this to drop earlier messages and lets the
    // next take() or count() start from nothing.
    std::vector<Message> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(messages_, {});
    }
    // Leaves the log as it is; two calls without a take() between them count the earlier messages
    // again.
    size_t count(UINT message) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const Message& m : messages_) n += m.message == message;
        return n;
    }

private:
    void record(const Message& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(m);
    }

    // Not recursive: record(), take() and count() each lock it themselves and must not call one
    // another while holding it.
    std::mutex mutex_;
    std::vector<Message> messages_;
};

LPARAM handle(FrameProgress* p) { return reinterpret_cast<LPARAM>(p); }

TEST(FrameProgressTest, BeginAndEndArePaired) {
    RecordingWindow window;
    FrameProgress task(&window, true);
    // An end without a begin leaves the state at Idle, which is why the begin() that follows is
    // still accepted.
    task.end();
    EXPECT_TRUE(window.take().empty()) << "end before begin sends nothing";
    EXPECT_EQ(task.GetState(), FrameProgress::Idle);

    task.begin();
    task.begin();
    std::vector<Message> sent = window.take();
    ASSERT_EQ(sent.size(), 1u) << "begin twice: one TaskAdded";
    EXPECT_EQ(sent[0].message, UINT(AppFrameMessage::TaskAdded));
    EXPECT_EQ(sent[0].lParam, handle(&task));
    EXPECT_TRUE(sent[0].waited) << "begin waits for the window";

    task.end();
    task.end();
    // A task runs once: begin() after end() is ignored, so these three calls leave a single
    // message and the state stays Ended.
    task.begin();
    sent = window.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, UINT(AppFrameMessage::TaskRemoved));
    // With wParam 0 the task has ended but still belongs to its creator. A 1 here would make the
    // recording window delete an object that lives on the stack.
    EXPECT_EQ(sent[0].wParam, 0u);
    EXPECT_FALSE(sent[0].waited);
    EXPECT_EQ(task.GetState(), FrameProgress::Ended);
}

TEST(FrameProgressTest, ProgressIsClamped) {
    const float nan = std::nanf("");
    // NaN is the case a plain pair of comparisons can let through, since it is neither below 0 nor
    // above 1; it has to come out as 0.
    const struct {
        float set, expected;
    } cases[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {nan, 0.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        FrameProgress task(nullptr, false);
        task.setProgress(c.set);
        EXPECT_FLOAT_EQ(task.getProgress(), c.expected) << c.set;
    }
    FrameProgress task(nullptr, false);
    task.addProgress(0.75f);
    // 0.75 + 0.75 would be 1.5 and is cut to 1.
    task.addProgress(0.75f);
    EXPECT_FLOAT_EQ(task.getProgress(), 1.0f) << "added progress stops at the whole task";
    // A negative step is ignored rather than clamped: 1 - 3 clamped to the range would give 0, but
    // the progress stays at 1.
    task.addProgress(-3.0f);
    EXPECT_FLOAT_EQ(task.getProgress(), 1.0f);
}

TEST(FrameProgressTest, ChildrenCountByTheirWeight) {
    RecordingWindow window;
    FrameProgress root(&window, true);
    // The child's weight is taken out of the parent's own: 1 - 0.2 leaves the root 0.8. The caller
    // owns the child and deletes it before the root goes out of scope.
    FrameProgress* child = root.CreateChild(0.2f);
    EXPECT_FLOAT_EQ(root.GetWeight(), 0.8f);
    EXPECT_EQ(child->GetRoot(), &root);
    EXPECT_EQ(child->GetParent(), &root);

    child->setProgress(1.0f);
    EXPECT_FLOAT_EQ(child->getProgress(), 0.2f) << "in the root's units";
    EXPECT_FLOAT_EQ(root.getProgress(), 0.2f);
    std::vector<Message> sent = window.take();
    // The root was not begun, yet its progress is announced; begin() is no precondition for
    // TaskProgress.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, UINT(AppFrameMessage::TaskProgress));
    EXPECT_EQ(sent[0].lParam, handle(&root)) << "the root is told, whoever moved";

    // A full own share is worth 1.0 * 0.8, and the 0.2 the child brought is not added to it, hence
    // 0.8 and not 1.
    root.setProgress(1.0f);
    EXPECT_FLOAT_EQ(root.getProgress(), 0.8f) << "the root's own share replaces the child's";
    delete child;
}

TEST(FrameProgressTest, ChildMovingBackAndForthMovesTheRootOnce) {
    RecordingWindow window;
    FrameProgress root(&window, true);
    FrameProgress* child = root.CreateChild(0.2f);
    child->setProgress(0.5f);
    EXPECT_FLOAT_EQ(root.getProgress(), 0.1f);
    window.take();

    // 0.3 * 0.2 = 0.06 for the child, while the root keeps the 0.1 it was credited with before.
    child->setProgress(0.3f);
    EXPECT_FLOAT_EQ(child->getProgress(), 0.06f);
    EXPECT_FLOAT_EQ(root.getProgress(), 0.1f) << "a child going back leaves the root";
    EXPECT_EQ(window.count(AppFrameMessage::TaskProgress), 0u);

    child->setProgress(0.5f);
    EXPECT_FLOAT_EQ(root.getProgress(), 0.1f) << "regaining lost ground is not new progress";
    // Only ground beyond the child's furthest point counts. Crediting every forward step would
    // give 0.1 + 0.04 + 0.1 = 0.24, more than the child's weight of 0.2.
    child->setProgress(1.0f);
    EXPECT_FLOAT_EQ(root.getProgress(), 0.2f) << "the root grows by the child's weight, no more";
    delete child;
}

// A worker reporting every row of a large image: the window hears of it at
// most once per interval, after a pause again, and always of the end.
TEST(FrameProgressTest, ProgressNoticesComeAtMostOncePerIntervalAndAtTheEnd) {
    RecordingWindow window;
    FrameProgress task(&window, true);
    const uint64_t start = GetTickCount64();
    // Stops at 0.9 so that the notice of a finished task, which does not wait for the interval,
    // stays out of this count.
    for (int row = 1; row <= 20000; ++row) task.setProgress(0.9f * float(row) / 20000.0f);
    const uint64_t elapsed = GetTickCount64() - start;
    const size_t during = window.count(AppFrameMessage::TaskProgress);
    EXPECT_GE(during, 1u);
    // Notices at least one interval apart number at most 1 + elapsed / interval, the first coming
    // at once; the bound leaves one to spare. Were the interval 100 ms, a loop of 250 ms could
    // give 3 and up to 4 would pass.
    EXPECT_LE(during, 2 + elapsed / FrameProgress::progressNoticeInterval);
    window.take();
    // A pause longer than the interval on the clock the task reads, whose
    // ticks lag behind the time slept on a loaded machine.
    const uint64_t paused = GetTickCount64();
    while (GetTickCount64() - paused <= FrameProgress::progressNoticeInterval) Sleep(5);
    task.setProgress(0.95f);
    EXPECT_EQ(window.count(AppFrameMessage::TaskProgress), 1u) << "a change after a pause is told";
    // Follows the 0.95 without a pause, so this notice arrives only because reaching 1 goes past
    // the interval.
    task.setProgress(1.0f);
    EXPECT_EQ(window.count(AppFrameMessage::TaskProgress), 2u) << "the finished task is told at once";
}

TEST(FrameProgressTest, GrandchildrenReachTheRoot) {
    FrameProgress root(nullptr, false);
    FrameProgress* child = root.CreateChild(0.5f);
    // Weights are in units of the whole task, not of the parent: 0.25 is taken from the child's
    // 0.5 and leaves it 0.25. As a fraction of the child it would leave 0.375.
    FrameProgress* grandchild = child->CreateChild(0.25f);
    EXPECT_EQ(grandchild->GetRoot(), &root);
    EXPECT_FLOAT_EQ(child->GetWeight(), 0.25f);

    grandchild->setProgress(1.0f);
    EXPECT_FLOAT_EQ(root.getProgress(), 0.25f);
    // The child's own 0.25 joins the 0.25 its grandchild already earned, which makes 0.5 for the
    // child and the root alike.
    child->setProgress(1.0f);
    EXPECT_FLOAT_EQ(child->getProgress(), 0.5f) << "own share and the grandchild's";
    EXPECT_FLOAT_EQ(root.getProgress(), 0.5f);
    root.addProgress(1.0f);
    EXPECT_FLOAT_EQ(root.getProgress(), 1.0f);

    // Asks for 3.0 when the root has 0.5 left: the child gets 0.5 and the root keeps no share of
    // its own.
    FrameProgress* greedy = root.CreateChild(3.0f);
    EXPECT_FLOAT_EQ(greedy->GetWeight(), 0.5f) << "a child takes at most what is left";
    EXPECT_FLOAT_EQ(root.GetWeight(), 0.0f);
    delete greedy;
    delete grandchild;
    delete child;
}

TEST(FrameProgressTest, CancellingAnyPartCancelsTheTree) {
    FrameProgress root(nullptr, true);
    FrameProgress* first = root.CreateChild(0.3f);
    FrameProgress* second = root.CreateChild(0.3f);
    FrameProgress* nested = second->CreateChild(0.1f);
    // Children take this from the root, which was constructed with true; CreateChild has no
    // parameter for it.
    EXPECT_TRUE(first->isCancelable());
    EXPECT_FALSE(root.isCancelled());

    nested->cancel();
    for (FrameProgress* p : {&root, first, second, nested}) EXPECT_TRUE(p->isCancelled());

    FrameProgress other(nullptr, false);
    FrameProgress* part = other.CreateChild(0.5f);
    EXPECT_FALSE(part->isCancelable());
    // The root was made not cancelable, yet cancel() takes effect: the flag is reported by
    // isCancelable() but does not block the call.
    other.cancel();
    EXPECT_TRUE(part->isCancelled()) << "cancelling the root reaches its children";
    // Here second is deleted ahead of its own child nested, so destroying a task must not depend
    // on its parent still being alive.
    for (FrameProgress* p : {first, second, nested, part}) delete p;
}

// The window hears of a running task's first cancel, from any part of it,
// as a change of its text; a task not running tells nothing.
TEST(FrameProgressTest, TheFirstCancelOfARunningTaskIsTold) {
    RecordingWindow window;
    FrameProgress idle(&window, true);
    idle.cancel();
    EXPECT_TRUE(window.take().empty());

    FrameProgress root(&window, true);
    FrameProgress* part = root.CreateChild(0.5f);
    root.begin();
    window.take();
    // Three cancels from two parts of one tree give one message, and it carries the root's address
    // although the child was cancelled first.
    part->cancel();
    part->cancel();
    root.cancel();
    const std::vector<Message> told = window.take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].message, UINT(AppFrameMessage::TaskText));
    EXPECT_EQ(told[0].lParam, handle(&root));
    EXPECT_FALSE(told[0].waited);

    FrameProgress ended(&window, true);
    ended.begin();
    ended.end();
    window.take();
    ended.cancel();
    EXPECT_TRUE(window.take().empty());
    delete part;
}

TEST(FrameProgressTest, TextIsCopiedAndAnnounced) {
    RecordingWindow window;
    FrameProgress root(&window, true);
    FrameProgress* child = root.CreateChild(0.5f);
    child->setText("Open: 'C:\\pictures\\hall.hdr'");
    const char* text = child->getText();
    // A null text counts as an empty one. The pointer fetched before must stay readable after the
    // replacement.
    child->setText(nullptr);
    EXPECT_STREQ(text, "Open: 'C:\\pictures\\hall.hdr'") << "a reader keeps its copy";
    EXPECT_STREQ(child->getText(), "");
    const std::vector<Message> sent = window.take();
    // Both changes are announced although they follow at once: texts are not held back by an
    // interval as progress is.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message, UINT(AppFrameMessage::TaskText));
    EXPECT_EQ(sent[0].lParam, handle(&root));
    delete child;
}

TEST(FrameProgressTest, ReleaseHandsTheObjectOver) {
    RecordingWindow window;
    FrameProgress* task = new FrameProgress(&window, true);
    task->begin();
    // From here on the pointer may be compared but not dereferenced.
    task->Release();  // the window deletes it on the spot
    const std::vector<Message> sent = window.take();
    // Releasing a running task sends one TaskRemoved with wParam 1, with no separate message for
    // its end.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].message, UINT(AppFrameMessage::TaskRemoved));
    EXPECT_EQ(sent[1].wParam, 1u);
    EXPECT_EQ(sent[1].lParam, handle(task));
}

TEST(FrameProgressTest, FourThreadsAtOnce) {
    // Four workers move their children back and forth, add progress and
    // replace texts while a reader watches: the root stays within 0 to 1 and
    // every text read back is one that was written, whole.
    RecordingWindow window;
    FrameProgress root(&window, true);
    std::vector<FrameProgress*> children;
    for (int i = 0; i < 4; ++i) children.push_back(root.CreateChild(0.25f));
    // Lengths and letters differ, so a text mixed from two of these would match none of them.
    const std::vector<std::string> texts = {std::string(300, 'a'), std::string(5, 'b'), std::string(1000, 'c'), ""};

    std::atomic<bool> done{false};
    std::atomic<int> badValues{0}, badTexts{0};
    std::thread reader([&] {
        while (!done.load()) {
            const float v = root.getProgress();
            // Written as a negated range check so that NaN, which fails both comparisons, counts
            // as bad too.
            if (!(v >= 0.0f && v <= 1.0f)) ++badValues;
            for (FrameProgress* child : children) {
                // Copied once, so all comparisons below see the same text even if a worker
                // replaces it meanwhile.
                const std::string t = child->GetText();
                bool known = false;
                for (const std::string& w : texts) known = known || t == w;
                if (!known) ++badTexts;
            }
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // w is captured by value because the loop goes on changing it while the thread runs.
        workers.emplace_back([&, w] {
            FrameProgress* mine = children[size_t(w)];
            for (int i = 0; i < 20000; ++i) {
                // Jumps through 0 to 1 in hundredths: worker 0 sets 0, 0.41, 0.82, then 0.22. The
                // largest product, 19999 * 7919, still fits an int.
                mine->setProgress(float((i * 7919 + w) % 101) / 100.0f);
                if (i % 5 == 0) mine->addProgress(0.3f);
                if (i % 3 == 0) mine->setText(texts[size_t(i + w) % texts.size()].c_str());
                if (i % 7 == 0) root.addProgress(0.01f);
            }
            // Ends every child at its full weight, so the root must finish at 4 * 0.25 = 1 however
            // the threads interleaved.
            mine->setProgress(1.0f);
        });
    }
    for (std::thread& t : workers) t.join();
    // Set after the workers have joined, so the reader watches throughout their run; the children
    // are deleted once it has stopped as well.
    done = true;
    reader.join();
    EXPECT_EQ(badValues.load(), 0);
    EXPECT_EQ(badTexts.load(), 0);
    EXPECT_FLOAT_EQ(root.getProgress(), 1.0f);
    EXPECT_GT(window.count(AppFrameMessage::TaskProgress), 0u);
    for (FrameProgress* child : children) delete child;
}

// The task messages a hidden window received, as (message, wParam); a
// hand-over (TaskRemoved, 1) deletes the task there, as the main frame does.
std::vector<std::pair<UINT, WPARAM>>& received() {
    // Needs no lock: a window procedure runs on the thread that created the window, here the
    // test's own, which also reads the list.
    static std::vector<std::pair<UINT, WPARAM>> messages;
    return messages;
}

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Relies on the task messages having consecutive numbers from TaskAdded to TaskRemoved.
    // Everything else, including the messages sent during creation, needs the default handling or
    // the window would not come into being.
    if (message < AppFrameMessage::TaskAdded || message > AppFrameMessage::TaskRemoved)
        return DefWindowProcW(window, message, wParam, lParam);
    received().emplace_back(message, wParam);
    if (message == AppFrameMessage::TaskRemoved && wParam == 1) delete reinterpret_cast<FrameProgress*>(lParam);
    return 7;
}

TEST(FrameProgressTest, AHiddenWindowGetsTheMessagesFromAnyThread) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &recordingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"HelioTaskRecorder";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"HelioTaskRecorder", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(IsWindowVisible(window));
    WindowTarget* target = WindowTarget::For(window);
    EXPECT_EQ(WindowTarget::For(window), target) << "one target per window";
    EXPECT_EQ(WindowTarget::For(nullptr), nullptr);
    // The list is static and outlives a test run, so it is emptied before the messages are
    // compared.
    received().clear();

    auto* task = new FrameProgress(target, true);
    task->end();
    task->begin();
    task->begin();
    task->setProgress(0.5f);
    std::thread worker([task] {
        task->setText("from a worker");
        task->setProgress(1.0f);
        task->end();
    });
    // The worker's notifications wait for nothing; they are handled here.
    for (int waited = 0; received().size() < 5 && waited < 60000; waited += 10) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        // Gives the worker time to send; its messages reach the procedure when this thread calls
        // PeekMessageW again.
        Sleep(10);
    }
    // The worker still uses the task until it returns, so it has to be joined before Release lets
    // the window delete it.
    worker.join();
    task->Release();
    using M = std::pair<UINT, WPARAM>;
    // An ended task that is then released reports TaskRemoved twice, 0 from end() and 1 from
    // Release(). The ignored first end() and second begin() leave no entry.
    EXPECT_EQ(received(), (std::vector<M>{{AppFrameMessage::TaskAdded, 0},
                                          {AppFrameMessage::TaskProgress, 0},
                                          {AppFrameMessage::TaskText, 0},
                                          {AppFrameMessage::TaskProgress, 0},
                                          {AppFrameMessage::TaskRemoved, 0},
                                          {AppFrameMessage::TaskRemoved, 1}}));
    DestroyWindow(window);
}

} // namespace
