#include "helioscribe/system/Batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ProcessTestSupport.h"
#include "helioscribe/system/NamingService.h"

using namespace helioscribe::system;
using helioscribe::testing::childCommand;
using helioscribe::testing::Event;
using helioscribe::testing::executableDirectory;

namespace {

const hssdk::BatchServices& batches = batchServices();

// One log for every listener of a test, in the order the calls arrive.
using Log = helioscribe::testing::EventLog;

// A plug-in's listener object; the client word points to the log.
struct Listener {
    std::string name;
    Event* lineSeen = nullptr;               // set on the first standard output line
    std::function<void()> onError;           // runs inside the error callback
};

// The log outlives every listener of a test; destroy reaches it through this.
Log* destroyLog = nullptr;

const hssdk::BatchListenerCallbacks callbacks = {
    [](void* l, void* c, const char* line) {
        auto listener = static_cast<Listener*>(l);
        static_cast<Log*>(c)->add(listener->name + " out:" + line);
        if (listener->lineSeen) listener->lineSeen->set();
    },
    [](void* l, void* c, const char* line) {
        static_cast<Log*>(c)->add(static_cast<Listener*>(l)->name + " err:" + line);
    },
    [](void* l, void* c, int code) {
        static_cast<Log*>(c)->add(static_cast<Listener*>(l)->name + " exit:" + std::to_string(code));
    },
    [](void* l, void* c, const char* text) {
        auto listener = static_cast<Listener*>(l);
        static_cast<Log*>(c)->add(listener->name + " error:" + text);
        if (listener->onError) listener->onError();
    },
    [](void* l) { destroyLog->add(static_cast<Listener*>(l)->name + " destroy"); },
};

std::string missingProgram() { return executableDirectory() + "\\no-such-program.exe"; }

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        destroyLog = &log;
        batch = batches.addRef(batches.create());
        ASSERT_NE(batch, nullptr);
    }
    void TearDown() override { batches.release(batch); }

    int add(const std::string& command, Listener* listener, bool deleteListener = true) {
        return batches.add(batch, command.c_str(), listener, &log, &callbacks, deleteListener ? 1 : 0);
    }

    Log log;
    void* batch = nullptr;
};

} // namespace

TEST(BatchServicesTest, TableIsRegistered) {
    EXPECT_EQ(NamingService::instance()->lookup("hssdk::Batch"), &batches);
}

TEST_F(BatchTest, RunsInOrderAndReportsEveryLineExitCodeAndError) {
    batches.wait(batch);  // idle: returns at once
    EXPECT_FALSE(batches.isBusy(batch));
    Listener a{"A"}, b{"B"}, c{"C"}, d{"D"};
    ASSERT_EQ(add(childCommand({"s200", "oone\\r\\n", "etwo", "x3"}), &a), 1);
    EXPECT_TRUE(batches.isBusy(batch));
    ASSERT_EQ(add(missingProgram(), &b), 1);
    ASSERT_EQ(add("\xff\xfe", &c), 1);                      // not UTF-8: its run throws
    ASSERT_EQ(add(childCommand({"s50"}), nullptr), 1);      // no listener at all
    ASSERT_EQ(add(childCommand({"ofour\\n"}), &d, false), 1);
    EXPECT_TRUE(batches.isBusy(batch));
    batches.wait(batch);
    EXPECT_FALSE(batches.isBusy(batch));

    auto first = log.of("A");
    ASSERT_EQ(first.size(), 4u);
    std::sort(first.begin(), first.begin() + 2);  // the two streams may come in either order
    EXPECT_EQ(first, (std::vector<std::string>{"err:two\n", "out:one\n", "exit:3", "destroy"}));
    auto second = log.of("B");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].rfind("error:", 0), 0u);
    EXPECT_GT(second[0].size(), 6u);
    EXPECT_EQ(second[1], "destroy");
    auto third = log.of("C");
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0].rfind("error:", 0), 0u);
    EXPECT_EQ(third[1], "destroy");
    EXPECT_EQ(log.of("D"), (std::vector<std::string>{"out:four\n", "exit:0"}));
    // Strictly one after another: each listener's events form one block.
    std::string order;
    for (const auto& e : log.all())
        if (order.empty() || order.back() != e[0]) order += e[0];
    EXPECT_EQ(order, "ABCD");
}

TEST_F(BatchTest, CancelEndsTheRunningProcessAndDropsTheQueue) {
    Event started;
    Listener running{"R"}, queued{"Q"}, later{"L"};
    running.lineSeen = &started;
    ASSERT_EQ(add(childCommand({"ostarted\\n", "s60000"}), &running), 1);
    ASSERT_EQ(add(childCommand({"oqueued\\n"}), &queued), 1);
    ASSERT_TRUE(started.waitFor());
    batches.cancel(batch);
    EXPECT_EQ(log.of("Q"), (std::vector<std::string>{"destroy"}));  // dropped unreported
    batches.wait(batch);
    EXPECT_EQ(log.of("R"), (std::vector<std::string>{"out:started\n", "exit:-100", "destroy"}));

    // The batch goes on with new work.
    ASSERT_EQ(add(childCommand({"olater\\n"}), &later), 1);
    batches.wait(batch);
    EXPECT_EQ(log.of("L"), (std::vector<std::string>{"out:later\n", "exit:0", "destroy"}));
    batches.cancel(batch);  // nothing runs: returns at once
}

TEST_F(BatchTest, LastReleaseWhileBusyTerminatesAndEndsBeforeReturning) {
    Event started;
    Listener running{"R"}, queued{"Q"};
    running.lineSeen = &started;
    ASSERT_EQ(add(childCommand({"ostarted\\n", "s60000"}), &running), 1);
    ASSERT_EQ(add(childCommand({"oqueued\\n"}), &queued), 1);
    ASSERT_TRUE(started.waitFor());
    batches.release(batch);
    batch = nullptr;
    EXPECT_EQ(log.of("R"), (std::vector<std::string>{"out:started\n", "exit:-100", "destroy"}));
    EXPECT_EQ(log.of("Q"), (std::vector<std::string>{"destroy"}));
}

// Cancel and destruction wait, holding the batch mutex, for the current
// process to start. One whose start fails never does, and its run is still
// reporting the failure: they must end all the same.
TEST_F(BatchTest, CancelAndReleaseEndWhenTheCurrentProcessCannotStart) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "cancel");
        if (!batch) batch = batches.addRef(batches.create());
        Event done;
        std::unique_ptr<helioscribe::system::ThreadBase> stopper;
        Listener failing{"F"};
        failing.onError = [&] {
            // Runs on the batch thread inside the failed run.
            void* b = batch;
            stopper = helioscribe::testing::startThread([&done, b, release] {
                if (release)
                    batches.release(b);
                else
                    batches.cancel(b);
                done.set();
            });
            Sleep(100);  // lets the stopper take the batch mutex first
        };
        ASSERT_EQ(add(missingProgram(), &failing), 1);
        ASSERT_TRUE(done.waitFor());
        if (release) batch = nullptr;  // the stopper gave back the last reference
        ASSERT_TRUE(helioscribe::testing::joinFor(*stopper));
        if (!release) {
            batches.wait(batch);
            EXPECT_FALSE(batches.isBusy(batch));
        }
        auto events = log.of("F");
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1], "destroy");
        log.events.clear();
    }
}

// A natural "drop the rest" reaction: the failed run's own error callback, on
// the batch thread, cancels or gives back the last reference to its batch.
// Neither may wait for the run it is called from.
TEST_F(BatchTest, ErrorCallbackMayCancelOrReleaseItsOwnBatch) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "cancel");
        if (!batch) batch = batches.addRef(batches.create());
        Event queuedAdded, returned;
        Listener failing{"F"}, queued{"Q"};
        failing.onError = [&] {
            queuedAdded.waitFor();
            void* b = batch;
            if (release) {
                batch = nullptr;
                batches.release(b);
            } else {
                batches.cancel(b);
                batches.wait(b);  // returns at once on the batch thread
            }
            returned.set();
        };
        ASSERT_EQ(add(missingProgram(), &failing), 1);
        ASSERT_EQ(add(childCommand({"oqueued\\n"}), &queued), 1);
        queuedAdded.set();
        ASSERT_TRUE(returned.waitFor());
        for (DWORD start = GetTickCount(); log.of("F").size() < 2 && GetTickCount() - start < helioscribe::testing::generousMs;)
            Sleep(10);
        auto events = log.of("F");
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1], "destroy");
        EXPECT_EQ(log.of("Q"), (std::vector<std::string>{"destroy"}));  // dropped, never run
        if (!release) {
            batches.wait(batch);
            EXPECT_FALSE(batches.isBusy(batch));
            Listener later{"L"};  // the batch goes on with new work
            ASSERT_EQ(add(childCommand({"olater\\n"}), &later), 1);
            batches.wait(batch);
            EXPECT_EQ(log.of("L"), (std::vector<std::string>{"out:later\n", "exit:0", "destroy"}));
        }
        log.events.clear();
    }
}
