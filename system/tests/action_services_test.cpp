/*
 * Calls the action queue and pipeline through their service tables, which work on opaque handles
 * and on callbacks with a context pointer. Each handle from create goes through addRef and is
 * given back with release. Work and PipelineEvents are the contexts: they record which callbacks
 * ran, and their events hold a run at a known point. The last test installs its own region builder
 * to see what processImages passes on.
 */
#include "helioscribe/system/ActionServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ThreadTestSupport.h"
#include "helioscribe/system/NamingService.h"

using namespace helioscribe::system;
using helioscribe::testing::Event;

namespace {

// Kept as references so that the registration test can compare the addresses of the tables.
const hssdk::ActionQueueServices& queues = actionQueueServices();
const hssdk::ActionPipelineServices& pipelines = actionPipelineServices();

// A caller's work item: logs its execute and destroy calls.
struct Work {
    // Items share one log and one mutex, because entries come from the worker and also from the
    // thread that clears the queue.
    std::mutex* mutex;
    std::vector<std::string>* log;
    std::string name;
    Event* entered = nullptr;
    Event* proceed = nullptr;
    void add(const std::string& what) {
        std::lock_guard<std::mutex> lock(*mutex);
        log->push_back(name + " " + what);
    }
};

const hssdk::ActionCallbacks workCallbacks = {
    [](void* c) {
        auto w = static_cast<Work*>(c);
        if (w->entered) w->entered->set();
        if (w->proceed) w->proceed->waitFor();
        // Logged only after the blocking wait, so whatever happens while the item is held comes
        // before its "execute" entry.
        w->add("execute");
    },
    [](void* c) { static_cast<Work*>(c)->add("destroy"); },
};

struct PipelineEvents {
    std::atomic<int> started{0}, finished{0};
    // For the stage function of the release test; the listener callbacks below only count.
    Event inRun, proceed;
};

const hssdk::ActionPipelineListenerCallbacks pipelineCallbacks = {
    [](void* c, int32_t*) { ++static_cast<PipelineEvents*>(c)->started; },
    [](void* c) { ++static_cast<PipelineEvents*>(c)->finished; },
};

} // namespace

TEST(ActionServicesTest, TablesAreRegistered) {
    NamingService* ns = NamingService::instance();
    EXPECT_EQ(ns->lookup("hssdk::ActionQueue"), &queues);
    EXPECT_EQ(ns->lookup("hssdk::ActionPipeline"), &pipelines);
}

TEST(ActionServicesTest, QueueRunsProxiesAndDestroysOnlyOwnedEntries) {
    void* q = queues.addRef(queues.create(0));
    ASSERT_NE(q, nullptr);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(queues.threadCount(q), info.dwNumberOfProcessors);
    queues.release(q);

    std::mutex mutex;
    std::vector<std::string> log;
    q = queues.addRef(queues.create(1));
    Event entered, proceed;
    Work blocker{&mutex, &log, "block", &entered, &proceed};
    Work kept{&mutex, &log, "kept"}, owned{&mutex, &log, "owned"};
    Work pending[3] = {{&mutex, &log, "p0"}, {&mutex, &log, "p1"}, {&mutex, &log, "p2"}};
    ASSERT_EQ(queues.add(q, &blocker, &workCallbacks, 0), 1);
    // The worker must be inside the blocker before the clear, which could otherwise discard the
    // blocker as well.
    ASSERT_TRUE(entered.waitFor());
    for (Work& w : pending) ASSERT_EQ(queues.add(q, &w, &workCallbacks, 1), 1);
    EXPECT_EQ(queues.isBusy(q), 1);
    queues.clear(q);  // three owned entries: destroyed unrun
    proceed.set();
    queues.wait(q);
    // Added with 0 as the last argument, so the caller keeps it and the log shows no "kept
    // destroy".
    ASSERT_EQ(queues.add(q, &kept, &workCallbacks, 0), 1);
    ASSERT_EQ(queues.add(q, &owned, &workCallbacks, 1), 1);
    queues.wait(q);
    EXPECT_EQ(queues.isBusy(q), 0);
    // A null queue makes the call fail and leaves the item alone: although ownership is offered,
    // neither callback runs and the log gains nothing.
    EXPECT_EQ(queues.add(nullptr, &kept, &workCallbacks, 1), 0);
    queues.release(q);
    // The three destroy entries come first because clear ran while the blocker was still held.
    EXPECT_EQ(log, (std::vector<std::string>{"p0 destroy", "p1 destroy", "p2 destroy", "block execute",
                                             "kept execute", "owned execute", "owned destroy"}));
}

TEST(ActionServicesTest, PipelineListenerOnlyWithCallbacksAndContext) {
    PipelineEvents events;
    // A callback table without a context must give a pipeline without a listener; these callbacks
    // would otherwise count through a null pointer.
    void* withoutContext = pipelines.addRef(pipelines.create(1, &pipelineCallbacks, nullptr));
    void* withListener = pipelines.addRef(pipelines.create(1, &pipelineCallbacks, &events));
    ASSERT_NE(withoutContext, nullptr);
    ASSERT_NE(withListener, nullptr);
    int count = 0;
    ASSERT_EQ(pipelines.addStage(withListener, [](void* c) { ++*static_cast<int*>(c); }, &count, "stage"), 1);
    for (void* p : {withoutContext, withListener}) {
        pipelines.start(p);
        pipelines.wait(p);
        EXPECT_EQ(pipelines.isRunning(p), 0);
    }
    pipelines.disableStage(withListener, "stage");
    pipelines.start(withListener);
    pipelines.wait(withListener);
    pipelines.enableStage(withListener, "stage");
    pipelines.start(withListener);
    pipelines.wait(withListener);
    // Three starts, but the stage was disabled for the second one, so it ran twice.
    EXPECT_EQ(count, 2);
    // The run with the disabled stage reports its start and end too, hence three.
    EXPECT_EQ(events.started.load(), 3);
    EXPECT_EQ(events.finished.load(), 3);
    pipelines.clear(withListener);
    pipelines.release(withoutContext);
    pipelines.release(withListener);
    EXPECT_EQ(events.started.load(), 3);  // the pipeline without context never called the table
}

TEST(ActionServicesTest, LastReleaseDuringARunFinishesItOnceFirst) {
    PipelineEvents events;
    void* p = pipelines.addRef(pipelines.create(1, &pipelineCallbacks, &events));
    ASSERT_EQ(pipelines.addStage(p,
                                 [](void* c) {
                                     auto e = static_cast<PipelineEvents*>(c);
                                     e->inRun.set();
                                     e->proceed.waitFor();
                                 },
                                 &events, "slow"),
              1);
    pipelines.start(p);
    ASSERT_TRUE(events.inRun.waitFor());
    // The last release waits for the run to finish, so it gets its own thread while this one lets
    // the stage go on.
    auto releaser = helioscribe::testing::startThread([p] { pipelines.release(p); });
    events.proceed.set();
    ASSERT_TRUE(helioscribe::testing::joinFor(*releaser));
    EXPECT_EQ(events.started.load(), 1);
    EXPECT_EQ(events.finished.load(), 1);
}

namespace {

// What the region builder was called with. The list and the name are copied so that they can be
// checked after the call has returned.
struct RegionCall {
    ActionPipeline* pipeline = nullptr;
    std::vector<void*> buffers;
    std::string stageName;
    uint32_t flags = 0;
    void* extra[4] = {};
};
// Global because the builder is installed as a plain function and has no context of its own to
// write to.
RegionCall regionCall;

// Stands in for the image operations: it records its arguments, adds no stage and returns true,
// which processImages reports as 1.
bool recordRegionStages(ActionPipeline* pipeline, const std::vector<void*>& buffers, hssdk::RegionFunction,
                        void*, const char* stageName, uint32_t flags, void* p1, void* p2, void* p3, void* p4) {
    regionCall = {pipeline, buffers, stageName ? stageName : "", flags, {p1, p2, p3, p4}};
    return true;
}

// Only passed as an argument; the recording builder ignores it, so it is not called.
void regionFunction(hssdk::RegionJob*) {}

} // namespace

TEST(ActionServicesTest, ProcessImagesHandsTheBuffersObjectsToTheRegionBuilder) {
    void* p = pipelines.addRef(pipelines.create(1, nullptr, nullptr));
    int first = 1, third = 3;
    // Wraps a local int in a counted handle, so the test can tell the handle from the object
    // inside it.
    CountedRefBlock* a = addRefCountedHandle(createCountedHandle(&first, nullptr));
    CountedRefBlock* c = addRefCountedHandle(createCountedHandle(&third, nullptr));
    void* buffers[] = {a, nullptr, c};
    int x[4];
    // Without the image operations nothing is added.
    EXPECT_EQ(pipelines.processImages(p, 3, buffers, regionFunction, nullptr, "region", 5, x, x + 1, x + 2, x + 3), 0);
    // Installed before the oversized count is tried, so that the 0 it returns is due to the count
    // and not to a lack of image operations. At 8 bytes a pointer, 2^62 entries would need 2^65
    // bytes, more than a 64-bit size can express.
    setAddRegionStages(recordRegionStages);
    // A count no list can hold fails the call, throwing nothing.
    EXPECT_EQ(pipelines.processImages(p, uint64_t(1) << 62, buffers, regionFunction, nullptr, "region", 5, x, x + 1,
                                      x + 2, x + 3), 0);
    EXPECT_EQ(pipelines.processImages(p, 3, buffers, regionFunction, nullptr, "region", 5, x, x + 1, x + 2, x + 3), 1);
    // The builder is a global setting, so it is taken out again before other tests run.
    setAddRegionStages(nullptr);
    // The pipeline handle is itself a counted block, and the builder gets the object inside it.
    EXPECT_EQ(regionCall.pipeline, static_cast<CountedRefBlock*>(p)->object);
    // Each handle is replaced by its object, and the null entry keeps its place in the list.
    EXPECT_EQ(regionCall.buffers, (std::vector<void*>{&first, nullptr, &third}));
    EXPECT_EQ(regionCall.stageName, "region");
    EXPECT_EQ(regionCall.flags, 5u);
    EXPECT_EQ(regionCall.extra[3], x + 3);
    releaseCountedHandle(a);
    releaseCountedHandle(c);
    pipelines.release(p);
}
