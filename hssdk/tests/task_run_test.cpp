// TaskRun against stand-in batch, progress and count tables: a child's own
// exit code, -100 included, reaches the listener as finished, after the
// moment of its end as exited; only a run
// ended by its cancel (from its task or from cancelAll) is told as
// cancelled; and the editor's count of runs goes up at each start and down
// at each end, whatever the end.

#include "hssdk/AppProgress.h"
#include "hssdk/Batch.h"
#include "hssdk/TaskRun.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One child per batch: the test ends it, or the batch's cancel does (-100).
struct FakeBatch {
    int references = 0;
    void* listener = nullptr;
    void* client = nullptr;
    const hssdk::BatchListenerCallbacks* callbacks = nullptr;
    uint64_t flags = 0;
    bool running = false;
};

std::mutex fakeLock;
std::vector<FakeBatch*> batches;

// Ends the batch's child with the code, as its process would.
void endChild(FakeBatch& batch, int exitCode) {
    void* listener = nullptr;
    void* client = nullptr;
    const hssdk::BatchListenerCallbacks* callbacks = nullptr;
    uint64_t flags = 0;
    {
        std::lock_guard<std::mutex> guard(fakeLock);
        if (!batch.running) return;
        batch.running = false;
        listener = batch.listener;
        client = batch.client;
        callbacks = batch.callbacks;
        flags = batch.flags;
    }
    if (flags & hssdk::batchListenerExited) callbacks->exited(listener, client, exitCode);
    callbacks->finished(listener, client, exitCode);
    callbacks->destroy(listener);
}

const hssdk::BatchServices batchTable = {
    []() -> void* {
        std::lock_guard<std::mutex> guard(fakeLock);
        batches.push_back(new FakeBatch);
        return batches.back();
    },
    [](void* batch, const char*, void* listener, void* client, const hssdk::BatchListenerCallbacks* callbacks,
       uint64_t flags) -> int {
        std::lock_guard<std::mutex> guard(fakeLock);
        auto* fake = static_cast<FakeBatch*>(batch);
        *fake = FakeBatch{fake->references, listener, client, callbacks, flags, true};
        return 1;
    },
    [](void* batch) { endChild(*static_cast<FakeBatch*>(batch), -100); },
    [](void* batch) {
        std::lock_guard<std::mutex> guard(fakeLock);
        return static_cast<FakeBatch*>(batch)->running;
    },
    [](void*) {},
    [](void* batch) {
        std::lock_guard<std::mutex> guard(fakeLock);
        ++static_cast<FakeBatch*>(batch)->references;
        return batch;
    },
    [](void* batch) {
        std::lock_guard<std::mutex> guard(fakeLock);
        --static_cast<FakeBatch*>(batch)->references;
    },
};

// Tasks: cancelled when the test says so.
struct FakeTask {
    std::atomic<bool> cancelled{false};
    std::atomic<float> progress{0.0f};
};

std::mutex taskLock;
std::vector<FakeTask*> tasks;

const hssdk::AppProgressServices progressTable = {
    [](int32_t) -> void* {
        std::lock_guard<std::mutex> guard(taskLock);
        tasks.push_back(new FakeTask);
        return tasks.back();
    },
    [](void*) {},
    [](void*) {},
    [](void* task) { static_cast<FakeTask*>(task)->cancelled = true; },
    [](void*, const char*) {},
    [](void*) -> const char* { return ""; },
    [](void* task) { return static_cast<FakeTask*>(task)->progress.load(); },
    [](void* task, float fraction) { static_cast<FakeTask*>(task)->progress = fraction; },
    [](void*, float) {},
    [](void* task) -> int32_t { return static_cast<FakeTask*>(task)->cancelled ? 1 : 0; },
    [](void*) -> int32_t { return 1; },
    [](void*, float) -> void* { return nullptr; },
    [](void* task) { return task; },
    [](void*) {},
};

std::atomic<int32_t> counted{0};
const hssdk::TaskRunServices countTable = {
    [] { ++counted; },
    [] { --counted; },
    []() -> int32_t { return counted.load(); },
};

// Records its calls as words.
std::mutex heardLock;
std::map<std::string, std::string> heard;

class Listener : public hssdk::TaskRunListener {
public:
    explicit Listener(std::string name) : name_(std::move(name)) {}
    void exited(hssdk::Batch*, int exitCode) override { add("exited " + std::to_string(exitCode) + ", "); }
    void finished(hssdk::Batch*, int exitCode) override { add("finished " + std::to_string(exitCode)); }
    void cancelled(hssdk::Batch*) override { add("cancelled"); }
    void error(hssdk::Batch*, const char*) override { add("error"); }
    // A line "n%" puts the bar at n percent.
    void stdoutLine(hssdk::Batch*, const char* line) override { showProgress(float(std::atof(line)) / 100.0f); }

private:
    void add(const std::string& what) {
        std::lock_guard<std::mutex> guard(heardLock);
        heard[name_] += what;
    }
    std::string name_;
};

std::string heardOf(const std::string& name) {
    std::lock_guard<std::mutex> guard(heardLock);
    return heard[name];
}

template <typename Condition>
bool waitFor(Condition condition) {
    for (int waited = 0; waited < 60000; waited += 10) {
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

class TaskRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        hssdk::batchServices = &batchTable;
        hssdk::appProgressServices = &progressTable;
        hssdk::taskRunServices = &countTable;
    }
    void TearDown() override {
        hssdk::TaskRun::cancelAll();
        hssdk::batchServices = nullptr;
        hssdk::appProgressServices = nullptr;
        hssdk::taskRunServices = nullptr;
    }
    // The batch and the task of the run started last.
    static FakeBatch& lastBatch() {
        std::lock_guard<std::mutex> guard(fakeLock);
        return *batches.back();
    }
    static FakeTask& lastTask() {
        std::lock_guard<std::mutex> guard(taskLock);
        return *tasks.back();
    }
};

} // namespace

TEST_F(TaskRunTest, OnlyACancelledRunIsToldAsCancelled) {
    ASSERT_TRUE(hssdk::TaskRun::start("own exit", new Listener("own -100"), "A"));
    FakeBatch& own = lastBatch();
    ASSERT_TRUE(hssdk::TaskRun::start("cancelled", new Listener("task cancelled"), "B"));
    FakeBatch& cancelledRun = lastBatch();
    FakeTask& cancelledTask = lastTask();
    ASSERT_TRUE(hssdk::TaskRun::start("stopped", new Listener("all cancelled"), "C"));
    EXPECT_TRUE(hssdk::TaskRun::anyRunning());
    EXPECT_EQ(counted.load(), 3);

    endChild(own, -100);
    EXPECT_EQ(heardOf("own -100"), "exited -100, finished -100");
    cancelledTask.cancelled = true;
    EXPECT_TRUE(waitFor([&] { return heardOf("task cancelled").find("cancelled") != std::string::npos; }));
    EXPECT_EQ(heardOf("task cancelled"), "exited -100, cancelled");
    EXPECT_FALSE(cancelledRun.running);
    // The watcher's thread counts the run's end after its listener's last
    // call, so the count is awaited rather than read at once.
    EXPECT_TRUE(waitFor([] { return counted.load() == 1; }))
        << "the count down to the one run left, once the cancelled run ended: " << counted.load();

    hssdk::TaskRun::cancelAll();
    EXPECT_EQ(heardOf("all cancelled"), "exited -100, cancelled");
    EXPECT_EQ(counted.load(), 0);
    EXPECT_FALSE(hssdk::TaskRun::anyRunning());
}

TEST_F(TaskRunTest, TheListenerMovesTheBarOfItsRunsTask) {
    ASSERT_TRUE(hssdk::TaskRun::start("lines", new Listener("lines"), "D"));
    FakeBatch& run = lastBatch();
    FakeTask& task = lastTask();
    run.callbacks->stdoutLine(run.listener, run.client, "25%\n");
    EXPECT_FLOAT_EQ(task.progress.load(), 0.25f);
    run.callbacks->stdoutLine(run.listener, run.client, "60%\n");
    EXPECT_FLOAT_EQ(task.progress.load(), 0.6f);
    endChild(run, 0);
    EXPECT_EQ(heardOf("lines"), "exited 0, finished 0");
}
