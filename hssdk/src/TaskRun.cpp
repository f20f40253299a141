#include "hssdk/TaskRun.h"

#include "hssdk/AppProgress.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace hssdk {

const TaskRunServices* taskRunServices = nullptr;

namespace {

constexpr UINT watchInterval = 100;  // ms between two looks at the tasks
// The exit code of a child that its batch terminated.
constexpr int terminatedExitCode = -100;

// What the run's listener shares with the list; never the batch, whose last
// reference must not go inside the batch's own calls.
struct RunState {
    std::unique_ptr<AppProgress> task;
    std::atomic<bool> ended{false};
    // Set before the run's batch is cancelled.
    std::atomic<bool> cancelled{false};
    bool counted = false;  // taken into the editor's count at start
};

// The run's end, once: its task leaves the list (without waiting for the
// GUI thread) and the editor's count goes down.
void endRun(RunState& run) {
    if (run.ended.exchange(true)) return;
    if (run.task) run.task->end();
    if (run.counted && taskRunServices) taskRunServices->ended();
}

struct Run {
    Batch batch;
    std::shared_ptr<RunState> state = std::make_shared<RunState>();
};

// Passes every call on and marks the run ended after its last one; the
// batch deletes it, and it deletes the plug-in's listener. A child that the
// run's cancel terminated is told as cancelled; any other exit code, -100
// included, is the child's own.
class EndingListener : public BatchListener {
public:
    EndingListener(TaskRunListener* inner, std::shared_ptr<RunState> run) : inner_(inner), run_(std::move(run)) {}
    ~EndingListener() override {
        delete inner_;
        endRun(*run_);
    }
    void stdoutLine(Batch* client, const char* line) override { inner_->stdoutLine(client, line); }
    void stderrLine(Batch* client, const char* line) override { inner_->stderrLine(client, line); }
    void exited(Batch* client, int exitCode) override { inner_->exited(client, exitCode); }
    void finished(Batch* client, int exitCode) override {
        if (exitCode == terminatedExitCode && run_->cancelled.load())
            inner_->cancelled(client);
        else
            inner_->finished(client, exitCode);
        endRun(*run_);
    }
    void error(Batch* client, const char* text) override {
        inner_->error(client, text);
        endRun(*run_);
    }

private:
    TaskRunListener* inner_;
    std::shared_ptr<RunState> run_;
};

std::mutex runsLock;
std::vector<std::shared_ptr<Run>> runs;
bool watching = false;  // a watcher thread runs; under runsLock

// The watcher's thread: joined before it is replaced or at cancelAll, and
// let go (never terminated) should the plug-in's code go without either.
struct Watcher {
    std::thread thread;
    ~Watcher() {
        if (thread.joinable()) thread.detach();
    }
} watcher;

// Looks at the tasks every watchInterval ms: a cancelled task cancels its
// run's batch, and an ended run is let go here (its batch's last reference
// waits for the batch's thread). Ends once no run is left.
void watch() {
    for (;;) {
        Sleep(watchInterval);
        std::vector<std::shared_ptr<Run>> cancelling, ended;
        bool last = false;
        {
            std::lock_guard<std::mutex> guard(runsLock);
            for (auto it = runs.begin(); it != runs.end();) {
                Run& run = **it;
                if (run.state->ended.load()) {
                    ended.push_back(*it);
                    it = runs.erase(it);
                    continue;
                }
                if (!run.state->cancelled.load() && run.state->task && run.state->task->isCancelled()) {
                    run.state->cancelled = true;
                    cancelling.push_back(*it);
                }
                ++it;
            }
            if (runs.empty()) {
                watching = false;
                last = true;
            }
        }
        for (const auto& run : cancelling) run->batch.cancel();
        ended.clear();
        if (last) return;
    }
}

} // namespace

bool TaskRun::start(const char* commandLine, TaskRunListener* listener, const char* taskText) {
    std::shared_ptr<Run> run;
    BatchListener* ending = nullptr;
    try {
        run = std::make_shared<Run>();
        ending = new EndingListener(listener, run->state);
    } catch (...) {
        delete listener;
        return false;
    }
    try {
        if (appProgressServices) {
            run->state->task = std::make_unique<AppProgress>(true);
            run->state->task->setText(taskText ? taskText : "");
            run->state->task->begin();
            listener->attachTask(run->state->task.get());
        }
        if (taskRunServices) {
            taskRunServices->started();
            run->state->counted = true;
        }
        {
            std::lock_guard<std::mutex> guard(runsLock);
            runs.push_back(run);
            if (!watching) {
                // The last watcher has left its loop, or is about to.
                if (watcher.thread.joinable()) watcher.thread.join();
                watcher.thread = std::thread(watch);
                watching = true;
            }
        }
        // The batch deletes the listener also when it refuses the command.
        if (run->batch.add(commandLine, ending, 1)) return true;
        ending = nullptr;
    } catch (...) {
        delete ending;  // not taken by the batch
    }
    endRun(*run->state);
    return false;
}

void TaskRun::cancelAll() {
    std::vector<std::shared_ptr<Run>> all;
    {
        std::lock_guard<std::mutex> guard(runsLock);
        all.swap(runs);
    }
    for (const auto& run : all) {
        run->state->cancelled = true;
        run->batch.cancel();
    }
    // Each batch's last reference ends its thread, after the listener's end.
    all.clear();
    // With no run left the watcher ends at its next look.
    if (watcher.thread.joinable()) watcher.thread.join();
}

bool TaskRun::anyRunning() { return taskRunServices && taskRunServices->running() > 0; }

} // namespace hssdk
