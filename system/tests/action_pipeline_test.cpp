/*
 * Drives ActionPipeline and compares the entries that its stages and listener leave in a shared
 * EventLog. loggingStage and logName make stages that write to the log, and RecordingListener adds
 * the marks for the start and end of a run. To act in the middle of a run, a stage action sets one
 * event and blocks on another, so the test thread knows where the run stands until it lets it go
 * on. The log and the listener are declared before the pipeline and so outlive it.
 */
#include "helioscribe/system/ActionPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ThreadTestSupport.h"

using namespace helioscribe::system;
using helioscribe::testing::Event;
using helioscribe::testing::generousMs;

namespace {

using Log = helioscribe::testing::EventLog;

// Logs the start and end of each run and keeps the flag pointer passed to started. The pointer is
// atomic because the test thread reads it while a run is going on elsewhere.
class RecordingListener : public ActionPipelineListener {
public:
    explicit RecordingListener(Log& log) : log(log) {}
    void started(int32_t* flag) override {
        runFlag.store(flag);
        log.add("started");
        // Runs after the entry is logged, so a hook that throws still leaves "started" behind.
        if (onStarted) onStarted();
    }
    void finished() override { log.add("finished"); }
    Log& log;
    std::atomic<int32_t*> runFlag{nullptr};
    // Optional hook; set it before the pipeline starts, because started reads it without a lock.
    std::function<void()> onStarted;
};

// An action running a function object.
class LambdaAction : public Action {
public:
    explicit LambdaAction(std::function<void()> body) : body(std::move(body)) {}
    void run() override { body(); }
    std::function<void()> body;
};

// A stage whose actions, prologue and completion log their names.
CountedRef<ActionPipeline::Stage> loggingStage(Log& log, const std::string& name, int actions,
                                               std::function<void(int)> each = nullptr) {
    // The list and its actions are raw allocations that nothing here deletes: the stage carries
    // them, and deleteStage goes to the reference as its deleter.
    auto list = new std::vector<Action*>();
    for (int i = 0; i < actions; ++i)
        list->push_back(new LambdaAction([&log, name, i, each] {
            // The hook comes before the entry, so an action blocked in it has not been logged yet.
            // Name, index and hook are captured by copy because the action runs after this
            // function has returned.
            if (each) each(i);
            log.add(name + ":" + std::to_string(i));
        }));
    // A stage that runs in full leaves two entries more than it has actions, one for the prologue
    // and one for the completion.
    auto stage = new ActionPipeline::Stage{name, 1, 1, new LambdaAction([&log, name] { log.add(name + " prologue"); }),
                                           new LambdaAction([&log, name] { log.add(name + " completion"); }), list};
    return CountedRef<ActionPipeline::Stage>(stage, deleteStage);
}

// Stage function for addStage: the context is a log and the text to add. Only the pair's address
// is passed, so the pair must live as long as the stage can run.
void logName(void* context) {
    auto pair = static_cast<std::pair<Log*, std::string>*>(context);
    pair->first->add(pair->second);
}

// The flag is a plain integer that another thread can change, hence the atomic_ref. The tests
// expect 1 during a run and 0 once it is cancelled or over.
int32_t readFlag(int32_t* flag) { return std::atomic_ref<int32_t>(*flag).load(); }

} // namespace

TEST(ActionPipelineTest, RunsEnabledStagesInOrderWithListenerOncePerRun) {
    Log log;
    RecordingListener listener(log);
    ActionPipeline pipeline(2, &listener);
    pipeline.start();
    pipeline.wait();
    // A run without stages still reports its start and its end.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"started", "finished"}));

    std::pair<Log*, std::string> a{&log, "a"}, b{&log, "b"}, a2{&log, "a2"}, unnamed{&log, "unnamed"};
    ASSERT_EQ(pipeline.addStage(logName, &a, "a"), 1);
    ASSERT_EQ(pipeline.addStage(logName, &b, "b"), 1);
    // Stage names need not be unique: this stage shares "a" with the first one, so disabling "a"
    // below drops both "a" and "a2" from the run.
    ASSERT_EQ(pipeline.addStage(logName, &a2, "a"), 1);
    ASSERT_EQ(pipeline.addStage(logName, &unnamed, nullptr), 1);
    ASSERT_TRUE(pipeline.appendStages({loggingStage(log, "p", 1)}));
    // The cases build on each other, since enabling and disabling last until changed again. The
    // third one names an unknown stage and null, which changes nothing, so it expects the same run
    // as the second.
    struct Case {
        std::function<void()> change;
        std::vector<std::string> run;
    } cases[] = {
        {[] {}, {"started", "a", "b", "a2", "unnamed", "p prologue", "p:0", "p completion", "finished"}},
        {[&] { pipeline.disableStage("a"); pipeline.disableStage("p"); },
         {"started", "b", "unnamed", "finished"}},
        {[&] { pipeline.enableStage("x"); pipeline.enableStage(nullptr); pipeline.disableStage(nullptr); },
         {"started", "b", "unnamed", "finished"}},
        {[&] { pipeline.disableStage(""); pipeline.enableStage("a"); },
         {"started", "a", "b", "a2", "finished"}},
    };
    for (const Case& c : cases) {
        c.change();
        pipeline.start();
        pipeline.wait();
        EXPECT_FALSE(pipeline.isRunning());
        EXPECT_EQ(log.take(), c.run);
    }
    EXPECT_EQ(readFlag(listener.runFlag.load()), 0);
}

TEST(ActionPipelineTest, CancelInAStageDropsItsRestRunsItsCompletionAndSkipsTheNext) {
    Log log;
    RecordingListener listener(log);
    ActionPipeline pipeline(1, &listener);
    Event inStage, proceed;
    ASSERT_TRUE(pipeline.appendStages({
        loggingStage(log, "one", 1),
        loggingStage(log, "two", 10, [&](int i) {
            // Only the first action blocks. The other nine are still waiting when the cancel
            // arrives, so "two:0" is the only action entry of this stage.
            if (i == 0) {
                inStage.set();
                proceed.waitFor();
            }
        }),
        loggingStage(log, "three", 1),
    }));
    pipeline.start();
    ASSERT_TRUE(inStage.waitFor());
    EXPECT_TRUE(pipeline.isRunning());
    EXPECT_EQ(readFlag(listener.runFlag.load()), 1);
    pipeline.cancel();  // never waits, though the run holds the pipeline
    EXPECT_EQ(readFlag(listener.runFlag.load()), 0);
    // The event is manual-reset and stays set, so the second run passes the same action without
    // blocking.
    proceed.set();
    pipeline.wait();
    EXPECT_FALSE(pipeline.isRunning());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"started", "one prologue", "one:0", "one completion",
                                                    "two prologue", "two:0", "two completion", "finished"}));
    // The next start runs everything again.
    pipeline.start();
    pipeline.wait();
    // Two listener entries, three each for stages "one" and "three", and twelve for "two" with its
    // ten actions: 20 in all.
    EXPECT_EQ(log.take().size(), 2u + 3u + 12u + 3u);
}

TEST(ActionPipelineTest, StartDuringARunEndsItBeforeTheNewRunBegins) {
    Log log;
    RecordingListener listener(log);
    ActionPipeline pipeline(1, &listener);
    Event inStage, proceed;
    std::atomic<int> runs{0};
    ASSERT_TRUE(pipeline.appendStages({
        loggingStage(log, "one", 1, [&](int) {
            // fetch_add returns the old count, so only the first run blocks here.
            if (runs.fetch_add(1) == 0) {
                inStage.set();
                proceed.waitFor();
            }
        }),
        loggingStage(log, "two", 1),
    }));
    pipeline.start();
    ASSERT_TRUE(inStage.waitFor());
    // Started from another thread because this call waits for the blocked stage, which the test
    // thread has to release.
    auto starter = helioscribe::testing::startThread([&] { pipeline.start(); });
    // The second start first asks the run to stop; let the stage go on then.
    for (DWORD waited = 0; readFlag(listener.runFlag.load()) == 1 && waited < generousMs; waited += 1) Sleep(1);
    // Releasing the stage before the flag drops to 0 could let the first run go on to stage "two"
    // and change the expected log.
    proceed.set();
    ASSERT_TRUE(helioscribe::testing::joinFor(*starter));
    pipeline.wait();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"started", "one prologue", "one:0", "one completion", "finished",
                                                    "started", "one prologue", "one:0", "one completion",
                                                    "two prologue", "two:0", "two completion", "finished"}));
}

TEST(ActionPipelineTest, ClearDuringARunWaitsAndLeavesNoStages) {
    Log log;
    RecordingListener listener(log);
    ActionPipeline pipeline(2, &listener);
    Event inStage, proceed;
    ASSERT_TRUE(pipeline.appendStages({loggingStage(log, "one", 1, [&](int) {
        inStage.set();
        proceed.waitFor();
    })}));
    pipeline.start();
    ASSERT_TRUE(inStage.waitFor());
    auto clearer = helioscribe::testing::startThread([&] { pipeline.clear(); });
    // It does not matter whether clear has been reached yet: with a single stage the log is the
    // same either way.
    proceed.set();
    ASSERT_TRUE(helioscribe::testing::joinFor(*clearer));
    EXPECT_EQ(pipeline.stageCount(), 0u);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"started", "one prologue", "one:0", "one completion", "finished"}));
    pipeline.start();
    pipeline.wait();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"started", "finished"}));
}

// Starts, cancels and stage changes from several threads against runs whose
// actions keep the pool busy: nothing deadlocks (pipeline mutex, then pool
// mutex), every run that started also finished, and a start after them all
// still runs. (On a busy machine every start of the threads may be
// cancelled by another thread before the coordinator wakes, which is no
// run at all.)
TEST(ActionPipelineTest, ConcurrentControlNeverDeadlocksAndRunsPair) {
    Log log;
    RecordingListener listener(log);
    {
        // The inner scope ends the pipeline before the log is read, so no entry can arrive during
        // the checks.
        ActionPipeline pipeline(3, &listener);
        std::atomic<int> work{0};
        // The three stages share one name, so a single disableStage or enableStage call covers
        // them all.
        for (int s = 0; s < 3; ++s) {
            auto list = new std::vector<Action*>();
            for (int i = 0; i < 20; ++i) list->push_back(new LambdaAction([&work] { work.fetch_add(1); }));
            pipeline.appendStages({CountedRef<ActionPipeline::Stage>(
                new ActionPipeline::Stage{"s", 1, 1, nullptr, nullptr, list}, deleteStage)});
        }
        std::vector<std::unique_ptr<ThreadBase>> threads;
        for (int t = 0; t < 3; ++t) {
            threads.push_back(helioscribe::testing::startThread([&pipeline, t] {
                for (int i = 0; i < 100; ++i) {
                    // The offset t makes the threads do different things at the same step: at i =
                    // 0 they start, cancel, and disable and enable.
                    switch ((i + t) % 4) {
                    case 0: pipeline.start(); break;
                    case 1: pipeline.cancel(); break;
                    case 2: pipeline.disableStage("s"); pipeline.enableStage("s"); break;
                    case 3: (void)pipeline.isRunning(); break;
                    }
                }
            }));
        }
        for (auto& t : threads) ASSERT_TRUE(helioscribe::testing::joinFor(*t));
        pipeline.wait();
        // With the other threads joined, nobody can cancel this start, so at least one run is
        // certain.
        pipeline.start();
        pipeline.wait();
    }  // destruction with whatever is left
    auto events = log.take();
    int started = 0, finished = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        (events[i] == "started" ? started : finished) += 1;
        // Runs must not overlap, so starts stand at even positions and ends at odd ones.
        EXPECT_EQ(events[i], i % 2 == 0 ? "started" : "finished");
    }
    EXPECT_EQ(started, finished);
    EXPECT_GT(started, 0);
}

TEST(ActionPipelineTest, AFailingListenerEndsTheCoordinatorWithoutBlockingWaiters) {
    Log log;
    RecordingListener listener(log);
    listener.onStarted = [] { throw std::runtime_error("listener failed"); };
    ActionPipeline pipeline(1, &listener);
    pipeline.start();
    pipeline.wait();
    EXPECT_FALSE(pipeline.isRunning());
    pipeline.start();  // nothing runs any more, and nothing waits for ever
    pipeline.wait();
    pipeline.clear();
    // The failed run never reports its end, and the second start adds no entry.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"started"}));
}
