// The SDK's batch client and listeners against the core plug-in loaded as the
// programs load it, running the real child program that lies beside this
// executable, and the core's global batch through hssdk::App.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/Batch.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using helioscribe::plugin::loadProgramPlugIns;
using helioscribe::plugin::Registry;

namespace {

// Bound for every wait of these tests; a child that works ends far sooner.
constexpr DWORD waitLimit = 60000;

class Event {
public:
    Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    void set() { SetEvent(handle_); }
    bool wait() { return WaitForSingleObject(handle_, waitLimit) == WAIT_OBJECT_0; }
    bool isSet() { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

private:
    HANDLE handle_;
};

// One log for all listeners of a test, so that what a deleted listener
// reported stays readable.
class Log {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    // The events of one listener whose text starts with the prefix ("" for
    // all), without the listener's name.
    std::vector<std::string> of(const std::string& name, const std::string& prefix = "") {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& e : events_)
            if (e.rfind(name + " " + prefix, 0) == 0) out.push_back(e.substr(name.size() + 1));
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

class LoggingListener : public hssdk::BatchListener {
public:
    LoggingListener(Log& log, std::string name, const hssdk::Batch* client)
        : log(log), name(std::move(name)), client(client) {}
    ~LoggingListener() override {
        log.add(name + " deleted");
        if (deleted) deleted->set();
    }

    void stdoutLine(hssdk::Batch* from, const char* line) override {
        note(from, std::string("out:") + line);
        if (lineSeen) lineSeen->set();
        if (throwFromLines) throw std::runtime_error("listener failure");
    }
    void stderrLine(hssdk::Batch* from, const char* line) override {
        note(from, std::string("err:") + line);
        if (throwFromLines) throw std::runtime_error("listener failure");
    }
    void finished(hssdk::Batch* from, int exitCode) override {
        note(from, "exit:" + std::to_string(exitCode));
        if (done) done->set();
    }
    void error(hssdk::Batch* from, const char* text) override {
        note(from, std::string("error:") + text);
        if (done) done->set();
    }

    Log& log;
    std::string name;
    const hssdk::Batch* client;
    Event* lineSeen = nullptr;
    Event* done = nullptr;
    Event* deleted = nullptr;
    bool throwFromLines = false;

private:
    void note(hssdk::Batch* from, const std::string& event) {
        log.add(name + " " + event);
        if (from != client) log.add(name + " wrong client");
    }
};

// The command line of the child program with the given steps (see the child
// program's source: o/e write to standard output/error, s sleeps, x exits).
std::string childCommand(const std::vector<std::string>& steps) {
    std::string line = helioscribe::system::quoteCommandLineArgument(helioscribe::testing::executableDirectory() +
                                                                     "\\helio_process_child.exe");
    for (const std::string& step : steps) {
        line += ' ';
        line += helioscribe::system::quoteCommandLineArgument(step);
    }
    return line;
}

// Writes a line, then runs far longer than any wait of the tests.
const std::string longChild = childCommand({"ostarted\\n", "s600000"});

int32_t countOf(void* handle) {
    return helioscribe::system::countedHandleCount(static_cast<helioscribe::system::CountedRefBlock*>(handle));
}

class BatchClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
    }
    void TearDown() override {
        registry.unloadAll();
        hssdk::bindServices();
        hssdk::namingServices = nullptr;
    }

    Registry registry;
    Log log;
};

TEST_F(BatchClientTest, DeliversBothStreamsLineByLineAndTheExitCode) {
    hssdk::Batch batch;
    ASSERT_NE(batch.handle, nullptr);
    Event done;
    LoggingListener listener(log, "a", &batch);
    listener.done = &done;
    ASSERT_TRUE(batch.add(childCommand({"oone\\r\\ntwo\\n", "eproblem\\nno end", "olast", "x7"}).c_str(), &listener));
    ASSERT_TRUE(done.wait());
    batch.wait();
    EXPECT_FALSE(batch.isBusy());

    EXPECT_EQ(log.of("a", "out:"), (std::vector<std::string>{"out:one\n", "out:two\n", "out:last\n"}));
    EXPECT_EQ(log.of("a", "err:"), (std::vector<std::string>{"err:problem\n", "err:no end\n"}));
    EXPECT_EQ(log.of("a").back(), "exit:7");
    EXPECT_TRUE(log.of("a", "error:").empty());
    EXPECT_TRUE(log.of("a", "wrong client").empty());
    // Mode 0: the listener is still the test's.
    EXPECT_TRUE(log.of("a", "deleted").empty());
}

TEST_F(BatchClientTest, GivenListenersAreDeletedAfterTheirProcessAlsoWhenItCannotStart) {
    hssdk::Batch batch;
    Event missingDeleted, childDeleted;
    auto* missing = new LoggingListener(log, "missing", &batch);
    missing->deleted = &missingDeleted;
    auto* child = new LoggingListener(log, "child", &batch);
    child->deleted = &childDeleted;
    // A listener that throws must not take the core's threads down.
    child->throwFromLines = true;
    const std::string noProgram = helioscribe::testing::executableDirectory() + "\\no-such-program.exe";
    ASSERT_TRUE(batch.add(noProgram.c_str(), missing, 1));
    ASSERT_TRUE(batch.add(childCommand({"oa\\nb\\n", "eerr\\n"}).c_str(), child, 1));
    ASSERT_TRUE(missingDeleted.wait());
    ASSERT_TRUE(childDeleted.wait());

    const std::vector<std::string> missingEvents = log.of("missing");
    ASSERT_EQ(missingEvents.size(), 2u);
    EXPECT_EQ(missingEvents[0].rfind("error:", 0), 0u) << missingEvents[0];
    EXPECT_GT(missingEvents[0].size(), std::string("error:").size());
    EXPECT_EQ(missingEvents[1], "deleted");

    EXPECT_EQ(log.of("child", "out:"), (std::vector<std::string>{"out:a\n", "out:b\n"}));
    EXPECT_EQ(log.of("child", "err:"), std::vector<std::string>{"err:err\n"});
    const std::vector<std::string> childEvents = log.of("child");
    ASSERT_GE(childEvents.size(), 2u);
    EXPECT_EQ(childEvents[childEvents.size() - 2], "exit:0");
    EXPECT_EQ(childEvents.back(), "deleted");

    // An unobserved process runs too.
    EXPECT_TRUE(batch.add(childCommand({"oquiet\\n"}).c_str()));
    batch.wait();
    EXPECT_FALSE(batch.isBusy());
}

TEST_F(BatchClientTest, CancelTerminatesTheRunningChildAndDropsTheQueue) {
    hssdk::Batch batch;
    Event started, done;
    LoggingListener running(log, "running", &batch);
    running.lineSeen = &started;
    running.done = &done;
    LoggingListener queued(log, "queued", &batch);
    Event queuedDeleted;
    auto* given = new LoggingListener(log, "given", &batch);
    given->deleted = &queuedDeleted;

    ASSERT_TRUE(batch.add(longChild.c_str(), &running));
    ASSERT_TRUE(batch.add(childCommand({"onever\\n"}).c_str(), &queued));
    ASSERT_TRUE(batch.add(childCommand({"onever\\n"}).c_str(), given, 1));
    ASSERT_TRUE(started.wait());
    EXPECT_TRUE(batch.isBusy());

    batch.cancel();
    // A dropped listener that was given to the batch is deleted by the cancel.
    EXPECT_TRUE(queuedDeleted.isSet());
    ASSERT_TRUE(done.wait());
    batch.wait();
    EXPECT_FALSE(batch.isBusy());
    EXPECT_EQ(log.of("running"), (std::vector<std::string>{"out:started\n", "exit:-100"}));
    EXPECT_TRUE(log.of("queued").empty());
    EXPECT_EQ(log.of("given"), std::vector<std::string>{"deleted"});

    // The batch goes on after a cancel.
    Event again;
    LoggingListener next(log, "next", &batch);
    next.done = &again;
    ASSERT_TRUE(batch.add(childCommand({"x3"}).c_str(), &next));
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(log.of("next"), std::vector<std::string>{"exit:3"});
}

TEST_F(BatchClientTest, CopiesShareTheBatchAndTheLastOneEndsIt) {
    Event started, deleted;
    {
        auto first = std::make_unique<hssdk::Batch>();
        void* const handle = first->handle;
        {
            hssdk::Batch copy(*first);
            hssdk::Batch assigned;
            assigned = copy;
            assigned = assigned;
            EXPECT_EQ(copy.handle, handle);
            EXPECT_EQ(assigned.handle, handle);
            EXPECT_EQ(countOf(handle), 3);
        }
        EXPECT_EQ(countOf(handle), 1);

        // The copies are gone, the batch still runs for the first client.
        auto* listener = new LoggingListener(log, "long", first.get());
        listener->lineSeen = &started;
        listener->deleted = &deleted;
        ASSERT_TRUE(first->add(longChild.c_str(), listener, 1));
        ASSERT_TRUE(started.wait());

        hssdk::Batch none(nullptr);
        EXPECT_EQ(none.handle, nullptr);
        EXPECT_FALSE(none.isBusy());
        first.reset();
    }
    // The last release terminated the child and ended the batch before it
    // returned.
    EXPECT_TRUE(deleted.isSet());
    EXPECT_EQ(log.of("long"), (std::vector<std::string>{"out:started\n", "exit:-100", "deleted"}));
}

TEST_F(BatchClientTest, GlobalBatchLivesFromInitToExit) {
    hssdk::Batch global = hssdk::App::getBatch();
    ASSERT_NE(global.handle, nullptr);
    // The core holds one reference, this client the other.
    EXPECT_EQ(countOf(global.handle), 2);
    EXPECT_FALSE(hssdk::App::isBatchBusy());

    Event started, deleted;
    auto* listener = new LoggingListener(log, "global", &global);
    listener->lineSeen = &started;
    listener->deleted = &deleted;
    ASSERT_TRUE(global.add(longChild.c_str(), listener, 1));
    ASSERT_TRUE(started.wait());
    EXPECT_TRUE(hssdk::App::isBatchBusy());
    EXPECT_EQ(hssdk::App::getBatch().handle, global.handle);

    // The core's exit ends its batch even while a child runs: here only
    // once this client lets go as well.
    global = hssdk::Batch(nullptr);
    ASSERT_TRUE(registry.unload("hscore.dll"));
    EXPECT_TRUE(deleted.isSet());
    EXPECT_EQ(log.of("global"), (std::vector<std::string>{"out:started\n", "exit:-100", "deleted"}));
    EXPECT_EQ(hssdk::lookupServices("hssdk::Batch"), nullptr);
}

} // namespace
