#include "helioscribe/system/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProcessTestSupport.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/ProcessIdentity.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/StartProcess.h"

#include <windows.h>

using namespace helioscribe::system;
using helioscribe::testing::childCommand;
using helioscribe::testing::Event;
using helioscribe::testing::exitStatus;
using helioscribe::testing::RecordingListener;
using helioscribe::testing::TempFolder;

namespace {

struct ChildRun {
    RecordingListener* listener;
    std::unique_ptr<Process> process;
    bool result;
};

ChildRun runChild(const std::vector<std::string>& steps, const char* directory = nullptr) {
    auto listener = new RecordingListener();
    auto process = std::make_unique<Process>(childCommand(steps).c_str(), directory);
    process->addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
    bool result = process->run();
    return {listener, std::move(process), result};
}

std::vector<std::string> only(const std::vector<std::string>& events, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
}

// Feeds bytes to a line listener in chunks of a fixed size.
std::vector<std::string> splitInChunks(const std::string& bytes, size_t chunk, bool endStream) {
    RecordingListener listener;
    for (size_t i = 0; i < bytes.size(); i += chunk)
        listener.stdoutData(nullptr, bytes.data() + i, std::min(chunk, bytes.size() - i));
    if (endStream) listener.stdoutData(nullptr, "", 0);
    return only(listener.events, "out:");
}

} // namespace

TEST(ProcessLineListenerTest, SplitsLinesWhateverTheChunks) {
    const std::string longLine(100, 'q');
    struct Case {
        std::string bytes;
        bool endStream;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\n", false, {"a", "b"}},
        {"a\rb\n", false, {"ab"}},
        {"\n\n", false, {"", ""}},
        {"x", false, {}},                  // waits for its line end ...
        {"x", true, {"x"}},                // ... or for the end of the stream
        {"x\r", true, {"x"}},
        {"a\n", true, {"a"}},              // nothing pending: no extra line
        {longLine + "\r\n" + longLine, true, {longLine, longLine}},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t(1), size_t(3), size_t(40)}) {
            EXPECT_EQ(splitInChunks(c.bytes, chunk, c.endStream), c.lines)
                << "bytes '" << c.bytes << "', chunk " << chunk;
        }
    }
}

TEST(ProcessTest, DeliversLinesOfBothStreamsThenTheExitCode) {
    std::string longLine(130, 'x');
    ChildRun run = runChild({"oa\\r\\nb\\n", "eE1\\r\\n", "oa\\rb\\n", "o\\n\\n", "r130", "eE2\\n", "oc", "elast error",
                        "x7"});
    ASSERT_TRUE(run.result);
    const auto& events = run.listener->events;
    EXPECT_EQ(only(events, "out:"), (std::vector<std::string>{"a", "b", "ab", "", "", longLine, "c"}));
    EXPECT_EQ(only(events, "err:"), (std::vector<std::string>{"E1", "E2", "last error"}));
    EXPECT_EQ(events.back(), "exit:7");
    EXPECT_EQ(only(events, "exit:").size(), 1u);
    EXPECT_TRUE(only(events, "error:").empty());
    EXPECT_EQ(run.process->state(), Process::finishedState);
    EXPECT_EQ(run.process->exitCode(), 7u) << exitStatus(run.process->exitCode());

    // A process runs once.
    EXPECT_FALSE(run.process->run());
    EXPECT_EQ(run.listener->events.back(), "error:invalid state: process is pending");
    EXPECT_EQ(run.process->state(), Process::finishedState);
}

// The child's end is told the moment it comes, while a program it started
// still holds the pipes and writes: before that program's line, and before
// finished, which waits for it. The program writes only once the end was
// told (or after a minute, too late for the order expected).
TEST(ProcessTest, TheChildsEndIsToldAtOnceThoughAProgramItStartedStillWrites) {
    const std::string name = "helio-process-test-" + std::to_string(GetCurrentProcessId());
    HANDLE told = CreateEventW(nullptr, TRUE, FALSE, utf8ToWide(name).c_str());
    ASSERT_NE(told, nullptr);
    struct ExitListener : RecordingListener {
        void exited(Process*, int exitCode) override {
            events.push_back("exited:" + std::to_string(exitCode));
            SetEvent(told);
        }
        HANDLE told = nullptr;
    };
    auto listener = new ExitListener();
    listener->told = told;
    Process process(childCommand({"c", "w" + name, "olater\\n", "x5"}).c_str(), nullptr);
    process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
    ASSERT_TRUE(process.run());
    EXPECT_EQ(listener->events, (std::vector<std::string>{"exited:0", "out:later", "exit:0"}));
    CloseHandle(told);
}

TEST(ProcessTest, ChildHasNoInputNoConsoleItsDirectoryAndItsArgumentsUnchanged) {
    TempFolder folder;
    std::string slashed = folder.path();
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::vector<std::string> arguments = {
        "a", "aplain", "awith blank", "aquote \" inside", "atrailing backslash\\", "aback\\\\slashes\\\"quote",
        "a\"\"", "a\\\\server\\share dir\\",
    };
    std::vector<std::string> steps = {"i", "d"};
    steps.insert(steps.end(), arguments.begin(), arguments.end());
    steps.push_back("");  // an empty argument is kept as one
    steps.push_back("x0");
    ChildRun run = runChild(steps, slashed.c_str());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.process->workingDirectory(), folder.path());
    auto lines = only(run.listener->events, "out:");
    ASSERT_EQ(lines.size(), 3 + arguments.size());
    EXPECT_EQ(lines[0], "stdin:none");
    EXPECT_EQ(lines[1], "console:none");
    EXPECT_EQ(lines[2], folder.path());
    for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(lines[3 + i], arguments[i].substr(1));
    EXPECT_EQ(run.listener->events.back(), "exit:0");
}

TEST(ProcessTest, StartFailuresReportTheSystemTextAndNoExitCode) {
    TempFolder folder;
    std::string missing = folder.path() + "\\missing.exe";
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::string notFound = lastErrorText();
    struct Case {
        std::string command;
        std::string directory;
        std::string expected;  // empty: any text
    } cases[] = {
        {missing, "", notFound},
        {"", "", ""},
        {childCommand({}), folder.path() + "\\no such folder", ""},
    };
    for (const Case& c : cases) {
        auto listener = new RecordingListener();
        Process process(c.command.c_str(), c.directory.empty() ? nullptr : c.directory.c_str());
        process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
        EXPECT_FALSE(process.run()) << c.command;
        ASSERT_EQ(listener->events.size(), 1u) << c.command;
        EXPECT_EQ(listener->events[0].rfind("error:", 0), 0u);
        EXPECT_GT(listener->events[0].size(), 6u);
        if (!c.expected.empty()) {
            EXPECT_EQ(listener->events[0], "error:" + c.expected);
        }
        EXPECT_EQ(process.state(), Process::idle);
        EXPECT_TRUE(process.hasRunReturned());
        process.terminate();  // nothing to end
    }
}

TEST(ProcessTest, TerminateEndsARunningChildWithMinus100) {
    auto listener = new RecordingListener();
    Event started;
    listener->signalOn("out:started", &started);
    Process process(childCommand({"ostarted\\n", "s60000", "oafter\\n"}).c_str(), nullptr);
    process.terminate();  // idle: nothing happens
    process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
    bool result = false;
    auto runner = helioscribe::testing::startThread([&] { result = process.run(); });
    ASSERT_TRUE(started.waitFor());
    process.terminate();
    ASSERT_TRUE(helioscribe::testing::joinFor(*runner));
    EXPECT_TRUE(result);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"out:started", "exit:-100"}));
    process.terminate();  // finished: nothing happens
    EXPECT_EQ(process.state(), Process::finishedState);
}

namespace {

BOOL WINAPI refuseJob(HANDLE, HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

} // namespace

// A program the child started writes to the pipes: terminate ends it with
// the child.
TEST(ProcessTest, TerminateEndsWhatTheChildStarted) {
    auto listener = new RecordingListener();
    Event started;
    listener->signalOn("out:started", &started);
    Process process(childCommand({"b", "ostarted\\n", "s600000", "oafter\\n"}).c_str(), nullptr);
    process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
    auto runner = helioscribe::testing::startThread([&] { process.run(); });
    ASSERT_TRUE(started.waitFor());
    process.terminate();
    ASSERT_TRUE(helioscribe::testing::joinFor(*runner));
    EXPECT_EQ(listener->events, (std::vector<std::string>{"out:started", "exit:-100"}));
}

// The child ended at once, leaving its pipes to a program it started that
// sleeps ten minutes: the run ends a few seconds later with the child's
// exit code, that program ended with it (in the child's job) or no longer
// read (in none).
TEST(ProcessTest, ARunEndsSoonAfterItsChildThoughAProgramItStartedHoldsThePipes) {
    for (const bool job : {true, false}) {
        SCOPED_TRACE(job ? "in the child's job" : "in no job");
        setJobAssignment(job ? nullptr : &refuseJob);
        auto listener = new RecordingListener();
        Process process(childCommand({"q", "ostarted\\n", "s600000"}).c_str(), nullptr);
        process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
        auto runner = helioscribe::testing::startThread([&] { process.run(); });
        const bool ended = helioscribe::testing::joinFor(*runner, 60000);
        setJobAssignment(nullptr);
        const std::vector<std::string> seen = ended ? listener->events : std::vector<std::string>{};
        HANDLE left = nullptr;
        if (!seen.empty() && seen[0].rfind("out:copy:", 0) == 0)
            left = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, DWORD(std::stoul(seen[0].substr(9))));
        const bool leftRuns = left && WaitForSingleObject(left, job ? 10000 : 0) == WAIT_TIMEOUT;
        if (left) {
            TerminateProcess(left, 0);
            CloseHandle(left);
        }
        if (!ended) {
            process.terminate();
            helioscribe::testing::joinFor(*runner, 600000);
        }
        ASSERT_TRUE(ended) << "the run waited for the program the child started";
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), "exit:0");
        ASSERT_NE(left, nullptr) << seen[0];
        EXPECT_EQ(leftRuns, !job) << "the program the child started";
    }
}

// The child cannot join a job (as when the caller's own job does not let
// one nest): the program it started is no job's and keeps the pipes open,
// yet terminate still ends the run.
TEST(ProcessTest, TerminateEndsTheRunOfAChildWithoutAJob) {
    setJobAssignment(&refuseJob);
    auto listener = new RecordingListener();
    Event started;
    listener->signalOn("out:started", &started);
    Process process(childCommand({"b", "p", "ostarted\\n", "s30000"}).c_str(), nullptr);
    process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
    auto runner = helioscribe::testing::startThread([&] { process.run(); });
    const bool wasStarted = started.waitFor();
    setJobAssignment(nullptr);
    process.terminate();
    const bool ended = helioscribe::testing::joinFor(*runner);
    // The program the child started ends here, so the run ends either way.
    const std::vector<std::string> seen = wasStarted ? listener->events : std::vector<std::string>{};
    if (!seen.empty() && seen[0].rfind("out:pid:", 0) == 0)
        if (HANDLE copy = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(std::stoul(seen[0].substr(8))))) {
            TerminateProcess(copy, 0);
            CloseHandle(copy);
        }
    if (!ended) helioscribe::testing::joinFor(*runner, 60000);
    ASSERT_TRUE(wasStarted);
    EXPECT_TRUE(ended) << "the run waited for the pipes of a program outside the job";
    EXPECT_EQ(seen, (std::vector<std::string>{seen[0], "out:started", "exit:-100"}));
}

// Another run's pipe ends are inheritable from their creation until its child
// holds them; a child started in that time must not take them along, or the
// other run's readers wait for this child's end as well.
TEST(ProcessTest, ChildTakesNoOtherInheritableHandle) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE otherRead = nullptr, otherWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&otherRead, &otherWrite, &inherit, 0));

    auto listener = new RecordingListener();
    Event started;
    listener->signalOn("out:started", &started);
    Process process(childCommand({"ostarted\\n", "s60000"}).c_str(), nullptr);
    process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
    auto runner = helioscribe::testing::startThread([&] { process.run(); });
    ASSERT_TRUE(started.waitFor());

    CloseHandle(otherWrite);
    DWORD available = 0;
    BOOL open = PeekNamedPipe(otherRead, nullptr, 0, nullptr, &available, nullptr);
    DWORD error = GetLastError();
    EXPECT_FALSE(open) << "the running child holds the write end";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(otherRead);

    process.terminate();
    ASSERT_TRUE(helioscribe::testing::joinFor(*runner));
    EXPECT_EQ(listener->events.back(), "exit:-100");
}

namespace {

// Holds the reader that delivers the line "gate" until released, so that
// run() is certain to be joining its readers.
class GatedListener : public RecordingListener {
public:
    void stdoutLine(Process* process, const char* line) override {
        RecordingListener::stdoutLine(process, line);
        if (std::string(line) == "gate") {
            blocked.set();
            release.waitFor();
        }
    }
    Event blocked;
    Event release;
};

} // namespace

// Interrupts, even a second one, while run() joins its readers: run() ends
// only after the last listener call and then reports the interrupt.
TEST(ProcessTest, InterruptWhileJoiningTheReadersWaitsForThemThenThrows) {
    auto listener = new GatedListener();
    Process process(childCommand({"ogate\\n", "oafter\\n", "x3"}).c_str(), nullptr);
    process.addListener(CountedRef<ProcessListener>(listener, deleteObject<ProcessListener>));
    bool interrupted = false;
    std::vector<std::string> eventsAtReturn;
    auto runner = helioscribe::testing::startThread([&] {
        try {
            process.run();
        } catch (const InterruptException&) {
            interrupted = true;
        }
        eventsAtReturn = listener->events;
    });
    ASSERT_TRUE(listener->blocked.waitFor());
    ThreadData* record = runner->data();
    record->interrupt();
    ASSERT_TRUE(helioscribe::testing::interruptConsumed(record));
    record->interrupt();
    EXPECT_FALSE(helioscribe::testing::joinFor(*runner, 100)) << "run() returned while a reader was still busy";
    listener->release.set();
    ASSERT_TRUE(helioscribe::testing::joinFor(*runner));
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(eventsAtReturn, (std::vector<std::string>{"out:gate", "out:after"}));
    EXPECT_EQ(process.state(), Process::finishedState);
    EXPECT_EQ(process.exitCode(), 3u) << exitStatus(process.exitCode());
}

// A process is told as running by its identity for as long as it runs,
// whatever its exit code will be: one that ended with 259, the code the
// system reports for a process still running, counts as ended; so does an
// id no process has, and a later process given an ended one's id is not it.
TEST(ProcessIdentityTest, AProcessRunsUntilItHasEndedWhateverItsExitCode) {
    const auto start = [](const std::vector<std::string>& steps) {
        std::wstring line = utf8ToWide(childCommand(steps));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &startup, &process));
        CloseHandle(process.hThread);
        return process.hProcess;
    };
    HANDLE waiting = start({"s60000"}), ending = start({"x259"});
    const std::string running = processIdentity(waiting), ended = processIdentity(ending);
    ASSERT_FALSE(running.empty());
    ASSERT_FALSE(ended.empty());
    EXPECT_TRUE(processRuns(running));
    EXPECT_TRUE(processRuns(processIdentity()));
    ASSERT_EQ(WaitForSingleObject(ending, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(ending, &code);
    EXPECT_EQ(code, 259u) << exitStatus(code);
    EXPECT_FALSE(processRuns(ended)) << "an exit code of 259 counted as running";
    // Its id with another start: a later process under that id.
    EXPECT_FALSE(processRuns(running.substr(0, running.find(' ')) + " 1" + running.substr(running.find(' ', running.find(' ') + 1))));
    EXPECT_FALSE(processRuns("4294967292 1" + running.substr(running.find(' ', running.find(' ') + 1))));
    TerminateProcess(waiting, 0);
    WaitForSingleObject(waiting, 60000);
    EXPECT_FALSE(processRuns(running));
    CloseHandle(waiting);
    CloseHandle(ending);
}
