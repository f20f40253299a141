// The action runner: actions on one queue thread, their completion and the
// caller's callback back on the GUI thread through the target window, in
// the order the actions finished.

#include "app/ActionRunner.h"

#include "app/AppFrameMessage.h"

#include "helioscribe/system/ActionServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// What happened, in order, from every thread, each line with the thread
// it came from.
struct Log {
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<DWORD> threads;
    void add(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
        threads.push_back(GetCurrentThreadId());
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock);
        lines.clear();
        threads.clear();
    }
    // The lines of the GUI thread, and those of the other threads with the
    // threads they came from, each in their own order.
    struct Split {
        std::vector<std::string> gui, others;
        std::set<DWORD> otherThreads;
    };
    Split byThread() {
        std::lock_guard<std::mutex> guard(lock);
        Split split;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (threads[i] == userInterfaceThread()) {
                split.gui.push_back(lines[i]);
            } else {
                split.others.push_back(lines[i]);
                split.otherThreads.insert(threads[i]);
            }
        }
        return split;
    }
    // Where the line stands in the whole log; the log's size when missing.
    size_t position(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
};

class FakeAction : public hssdk::ImageAction {
public:
    FakeAction(Log& log, std::string name, bool cancelled = false) : log(log), name(std::move(name)), cancelled(cancelled) {}
    ~FakeAction() override { log.add("deleted " + name); }
    void execute() override {
        const int now = ++running;
        if (now > maxRunning) maxRunning = now;
        if (body) body();
        if (gate) WaitForSingleObject(gate, 60000);
        log.add("ran " + name);
        --running;
        if (fail) throw std::runtime_error("broken");
    }
    bool isCancelled() override { return cancelled; }
    bool isFailed() override { return false; }
    const char* getText() override { return name.c_str(); }
    const char* getErrorMessage() override { return ""; }
    int64_t getErrorCode() override { return 0; }

    Log& log;
    std::string name;
    bool cancelled;
    bool fail = false;
    HANDLE gate = nullptr;
    std::function<void()> body;
    static inline std::atomic<int> running{0};
    static inline std::atomic<int> maxRunning{0};
};

Log* currentLog = nullptr;

void completion(void* owner, hssdk::ImageAction* action, bool cancelled) {
    currentLog->add(std::string("completion ") + static_cast<const char*>(owner) + " " + action->getText() +
                    (cancelled ? " cancelled" : "") + (GetCurrentThreadId() == userInterfaceThread() ? "" : " off-gui"));
}

void callback(void* data, int64_t reserved, int32_t cancelled) {
    currentLog->add(std::string("callback ") + static_cast<const char*>(data) + " " + std::to_string(reserved) + " " +
                    std::to_string(cancelled) + (GetCurrentThreadId() == userInterfaceThread() ? "" : " off-gui"));
}

LRESULT CALLBACK targetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == AppFrameMessage::ActionDone) {
        ActionRunner::Complete(lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class ActionRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hssdk::actionQueueServices = &helioscribe::system::actionQueueServices(); }

    void SetUp() override {
        currentLog = &log;
        FakeAction::running = 0;
        FakeAction::maxRunning = 0;
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = targetProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ActionRunnerTarget";
        RegisterClassW(&windowClass);
        target = CreateWindowExW(0, L"ActionRunnerTarget", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(target, nullptr);
        runner.SetTarget(target);
    }
    void TearDown() override { DestroyWindow(target); }

    // Handles the target's messages until the log holds the line.
    bool PumpUntil(const std::string& line) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            for (const std::string& have : log.take())
                if (have == line) return true;
            Sleep(10);
        }
        return false;
    }

    Log log;
    int cursor = 0;
    ActionRunner runner{{[this] { log.add("wait cursor on " + std::to_string(++cursor)); },
                         [this] { log.add("wait cursor off " + std::to_string(--cursor)); }}};
    HWND target = nullptr;
};

char kOwner[] = "owner";
char kData[] = "data";

TEST_F(ActionRunnerTest, ASynchronousRunOnTheGuiThreadCompletesUnderTheWaitCursorBeforeItReturns) {
    EXPECT_TRUE(runner.Run(new FakeAction(log, "a"), 0, callback, kData, completion, kOwner));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"wait cursor on 1", "ran a", "completion owner a",
                                                    "callback data 0 0", "deleted a", "wait cursor off 0"}));
}

// The queue's thread runs the actions one after another, and the GUI
// thread completes them in the order they finished. How the two threads'
// lines interleave is the load's to decide (the GUI thread may complete the
// first before the queue's thread has run the second), so each thread's
// lines are checked in their own order.
TEST_F(ActionRunnerTest, AsynchronousActionsRunOneAfterAnotherOnTheQueueAndCompleteInOrderOnTheGuiThread) {
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE firstStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE secondStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* first = new FakeAction(log, "first");
    first->gate = gate;
    first->body = [firstStarted] { SetEvent(firstStarted); };
    auto* second = new FakeAction(log, "second");
    second->body = [secondStarted] { SetEvent(secondStarted); };
    EXPECT_TRUE(runner.Run(first, 1, callback, kData, completion, kOwner));
    EXPECT_TRUE(runner.Run(second, 1, nullptr, nullptr, completion, kOwner));
    ASSERT_EQ(WaitForSingleObject(firstStarted, 60000), WAIT_OBJECT_0) << "the first action to start";
    // The second does not start while the first waits for the gate (given
    // a moment in which another worker would take it), and nothing has
    // finished.
    EXPECT_EQ(WaitForSingleObject(secondStarted, 200), DWORD(WAIT_TIMEOUT)) << "the second started beside the first";
    EXPECT_EQ(log.take(), std::vector<std::string>{});
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil("deleted second"));
    for (HANDLE event : {gate, firstStarted, secondStarted}) CloseHandle(event);

    const Log::Split lines = log.byThread();
    EXPECT_EQ(lines.others, (std::vector<std::string>{"ran first", "ran second"}));
    EXPECT_EQ(lines.otherThreads.size(), 1u) << "the actions ran on one thread, the queue's";
    EXPECT_EQ(FakeAction::maxRunning, 1);
    // Completion, callback, deletion of the first, then of the second, all
    // on the GUI thread (a completion or callback elsewhere says so).
    EXPECT_EQ(lines.gui, (std::vector<std::string>{"completion owner first", "callback data 0 0", "deleted first",
                                                   "completion owner second", "deleted second"}));
    // Each action completes only once it has run.
    for (const char* name : {"first", "second"})
        EXPECT_LT(log.position(std::string("ran ") + name), log.position(std::string("completion owner ") + name))
            << name;
    EXPECT_EQ(cursor, 0);
}

// Completion and callback are each optional; the action's cancelled flag
// reaches both, and an action that throws completes as cancelled.
TEST_F(ActionRunnerTest, CompletionAndCallbackAreEachOptionalAndGetTheCancelledFlag) {
    struct Case {
        bool completion, callback, cancelled, fail;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, true, false, false, {"ran x", "callback data 0 0", "deleted x"}},
        {true, false, false, false, {"ran x", "completion owner x", "deleted x"}},
        {true, true, true, false, {"ran x", "completion owner x cancelled", "callback data 0 1", "deleted x"}},
        {false, false, false, false, {"ran x", "deleted x"}},
        {true, true, false, true, {"ran x", "completion owner x cancelled", "callback data 0 1", "deleted x"}},
    };
    for (const Case& c : cases) {
        log.clear();
        auto* action = new FakeAction(log, "x", c.cancelled);
        action->fail = c.fail;
        runner.Run(action, 1, c.callback ? callback : nullptr, kData, c.completion ? completion : nullptr, kOwner);
        ASSERT_TRUE(PumpUntil("deleted x"));
        EXPECT_EQ(log.take(), c.expected) << c.completion << c.callback << c.cancelled << c.fail;
    }
}

TEST_F(ActionRunnerTest, ANullActionDoesNothing) {
    EXPECT_TRUE(runner.Run(nullptr, 0, callback, kData, completion, kOwner));
    EXPECT_TRUE(runner.Run(nullptr, 1, callback, kData, completion, kOwner));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(log.take(), std::vector<std::string>{});
    EXPECT_EQ(cursor, 0);
}

// A synchronous run from a worker waits until the queue is idle; the
// completion still comes on the GUI thread, later. On the queue's own thread
// it runs at once instead of waiting for itself.
TEST_F(ActionRunnerTest, ASynchronousRunFromAnotherThreadWaitsAndOnTheQueueThreadRunsAtOnce) {
    std::thread worker([&] {
        runner.Run(new FakeAction(log, "w"), 0, callback, kData, nullptr, nullptr);
        log.add("worker returned");
    });
    worker.join();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"ran w", "worker returned"}));
    ASSERT_TRUE(PumpUntil("deleted w"));

    log.clear();
    auto* outer = new FakeAction(log, "outer");
    outer->body = [&] {
        runner.Run(new FakeAction(log, "inner"), 0, nullptr, nullptr, completion, kOwner);
        log.add("inner returned");
    };
    runner.Run(outer, 1, nullptr, nullptr, completion, kOwner);
    ASSERT_TRUE(PumpUntil("deleted outer"));
    // The queue's thread and the GUI thread each in their order; the
    // queue's thread does not wait for the inner completion, which may
    // come before the inner run has returned or after the outer one ran.
    std::vector<std::string> queueThread, guiThread;
    for (const std::string& line : log.take())
        (line.rfind("ran ", 0) == 0 || line == "inner returned" ? queueThread : guiThread).push_back(line);
    EXPECT_EQ(queueThread, (std::vector<std::string>{"ran inner", "inner returned", "ran outer"}));
    EXPECT_EQ(guiThread, (std::vector<std::string>{"completion owner inner", "deleted inner",
                                                   "completion owner outer", "deleted outer"}));
}

// The record of the run message: six 8-byte slots, async read as 32 bits
// (its upper half is not looked at).
TEST_F(ActionRunnerTest, TheRunRecordIsSixEightByteSlots) {
    auto* action = new FakeAction(log, "r");
    const uint64_t slots[6] = {reinterpret_cast<uint64_t>(action), 0xFFFFFFFF00000000ull,
                               reinterpret_cast<uint64_t>(&callback), reinterpret_cast<uint64_t>(kData),
                               reinterpret_cast<uint64_t>(&completion), reinterpret_cast<uint64_t>(kOwner)};
    ActionRunRecord record;
    static_assert(sizeof record == sizeof slots);
    std::memcpy(&record, slots, sizeof slots);
    runner.Run(record);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"wait cursor on 1", "ran r", "completion owner r",
                                                    "callback data 0 0", "deleted r", "wait cursor off 0"}));
}

// Dropping the pending actions deletes them unrun, each completed and
// called back as cancelled on the GUI thread; the running one finishes and
// completes.
TEST_F(ActionRunnerTest, DroppedActionsAreDeletedUnrunAndEndAsCancelled) {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* running = new FakeAction(log, "running");
    HWND window = target;
    // The running action ends only once the GUI thread has answered it,
    // which it does inside DropPending's wait, after the pending actions
    // left the queue: they cannot start before, however late that comes.
    running->body = [started, window] {
        SetEvent(started);
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &answer), 0)
            << "the GUI thread did not answer the running action's message within a minute";
    };
    runner.Run(running, 1, nullptr, nullptr, completion, kOwner);
    runner.Run(new FakeAction(log, "pending"), 1, callback, kData, completion, kOwner);
    runner.Run(new FakeAction(log, "silent"), 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(WaitForSingleObject(started, 60000), WAIT_OBJECT_0);
    runner.DropPending();
    ASSERT_TRUE(PumpUntil("deleted running"));
    const std::vector<std::string> lines = log.take();
    const auto pending = std::find(lines.begin(), lines.end(), "completion owner pending cancelled");
    ASSERT_GE(lines.end() - pending, 3);
    EXPECT_EQ(std::vector<std::string>(pending, pending + 3),
              (std::vector<std::string>{"completion owner pending cancelled", "callback data 0 1", "deleted pending"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "deleted silent"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "ran pending"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "ran silent"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "completion owner running"), lines.end());
    CloseHandle(started);
}

TEST_F(ActionRunnerTest, WaitingForTheRunningActionServesWhatItSendsToTheGuiThread) {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* sender = new FakeAction(log, "sender");
    HWND window = target;
    sender->body = [started, window, this] {
        SetEvent(started);
        DWORD_PTR answer = 0;
        // Without a serving wait the GUI thread never answers and this
        // gives up after its time limit.
        const bool answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &answer) != 0;
        log.add(std::string("answered ") + (answered ? "1" : "0"));
    };
    runner.Run(sender, 1, nullptr, nullptr, completion, kOwner);
    ASSERT_EQ(WaitForSingleObject(started, 60000), WAIT_OBJECT_0);
    runner.DropPending();
    ASSERT_TRUE(PumpUntil("deleted sender"));
    const std::vector<std::string> lines = log.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "answered 1"), lines.end());
    CloseHandle(started);
}

} // namespace
