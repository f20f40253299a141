#pragma once
// Child processes. A Process runs one external program once, on the thread
// that calls run(): the child starts suspended, without a window or console,
// with no standard input and with its standard output and standard error on
// two anonymous pipes, each read by a reader thread of its own. What happens
// goes to the process's listeners: the data read, errors as texts, and at
// the end the exit code. The child and what it starts share a job object
// that ends them when this program ends without finishing the run (killed,
// or crashed); a run that finishes leaves what the child left running,
// unless that still holds the pipes two seconds after the child ended: then
// everything left in the job ends, and the run with it.
//
// Ownership: the process holds its listeners by counted references (plain
// counts, changed only under the listener mutex) and releases them when it is
// destroyed. Reader threads live only inside run().
//
// Threads: every listener call (data, error, exited, finished) is made under
// the process's listener mutex, so one listener is never called
// concurrently; data comes from the reader threads, the others from the
// thread in run(). Every data call of a run happens before its finished
// call; exited comes before finished, as soon as the child has ended (a
// listener call under way at that moment first ends). A
// listener must not call addListener or notifyError of its own process (the
// mutex does not count). terminate() may be called from any thread.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Mutex.h"

namespace helioscribe::system {

class Process;

// Receives what one reader thread reads: chunks of 1 to 40 bytes, valid only
// during the call; one call with length 0 when the pipe has ended.
class ReaderListener {
public:
    virtual ~ReaderListener() = default;
    virtual void data(const char* buffer, size_t length) = 0;
};

class ProcessListener {
public:
    virtual ~ProcessListener() = default;
    // The child has ended (or was terminated: -100, or -102 when killed
    // before it ran); comes after every data call of the run.
    virtual void finished(Process* process, int exitCode) = 0;
    // The child has ended, with that code, at this moment: what it started
    // may still run and write, and its output may still be on its way
    // (finished follows once it has all come). Not called for a child
    // killed before it ran.
    virtual void exited(Process* process, int exitCode) {}
    // Raw output in arbitrary chunks; a call with length 0 marks the end of
    // that stream.
    virtual void stdoutData(Process* process, const char* data, size_t length) = 0;
    virtual void stderrData(Process* process, const char* data, size_t length) = 0;
    // The child could not be started, or another failure; UTF-8 text.
    virtual void error(Process* process, const char* text) = 0;
};

// Turns the output into lines: '\r' is dropped wherever it stands, '\n' ends
// a line (delivered without its line end, possibly empty), and a last line
// without '\n' is delivered when its stream ends. Bytes are passed on as the
// child wrote them, whatever their encoding.
class ProcessLineListener : public ProcessListener {
public:
    void finished(Process* process, int exitCode) override {}
    void stdoutData(Process* process, const char* data, size_t length) override;
    void stderrData(Process* process, const char* data, size_t length) override;
    void error(Process* process, const char* text) override {}
    virtual void stdoutLine(Process* process, const char* line) {}
    virtual void stderrLine(Process* process, const char* line) {}

protected:
    std::string stdoutPending;
    std::string stderrPending;

private:
    void split(Process* process, const char* data, size_t length, std::string& pending,
               void (ProcessLineListener::*deliver)(Process*, const char*));
};

class Process {
public:
    // The whole command line (program and arguments, as CreateProcessW takes
    // it) and the working directory (null or empty: the parent's); both
    // UTF-8. MutexException when a mutex cannot be made.
    Process(const char* commandLine, const char* workingDirectory);
    // Terminates a running child and releases the listeners.
    ~Process();

    void addListener(CountedRef<ProcessListener> listener);
    // Runs the program to its end on the calling thread. True when the child
    // ran and ended (finished was reported), false when it was not started
    // (the reason went to the listeners' error). Utf8Exception for a command
    // line or directory that is not UTF-8; InterruptException when the
    // calling thread is interrupted while it joins the readers, thrown once
    // they have ended (the state is finished then, but finished is not
    // reported). The child inherits no handle but its two pipe ends.
    bool run();
    // Ends a running child with exit code -100, and every process it started
    // (they share its job object), so that none keeps the output pipes open;
    // nothing in any other state. Once the child has ended, run() stops
    // reading what a program outside the job still holds open.
    void terminate();
    void notifyError(const char* text);
    // notifyError with the system's text for the calling thread's last error.
    void notifyLastError();

    enum State : uint32_t { idle = 0, running = 1, finishedState = 2 };
    State state();
    // True once run() has returned or thrown, whatever the outcome; a
    // process that was never started stays idle, and this tells waiters
    // that it never will be.
    bool hasRunReturned() const { return runReturned_.load() != 0; }
    uint32_t exitCode() const { return exitCode_; }
    const std::string& commandLine() const { return commandLine_; }
    const std::string& workingDirectory() const { return workingDirectory_; }

    class StdoutListener : public ReaderListener {
    public:
        explicit StdoutListener(Process* process) : process(process) {}
        void data(const char* buffer, size_t length) override;
        Process* process;
    };
    class StderrListener : public ReaderListener {
    public:
        explicit StderrListener(Process* process) : process(process) {}
        void data(const char* buffer, size_t length) override;
        Process* process;
    };

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

private:
    bool start();
    void closeProcessHandles();
    // Ends what is left in the child's job (the child has ended).
    void endLeftovers();
    // Tells the listeners that the child has ended, unless a listener call
    // is under way (the run tries again while it waits for the readers, and
    // never blocks there, so that an interrupt is still taken); whether it
    // told them.
    bool tellExited();

    std::string commandLine_;
    std::string workingDirectory_;
    State state_ = idle;
    std::vector<CountedRef<ProcessListener>> listeners_;
    StdoutListener stdoutListener_;
    StderrListener stderrListener_;
    uint32_t exitCode_ = 0;
    PROCESS_INFORMATION info_{};
    HANDLE job_ = nullptr;        // the child and its descendants; null when none could be made
    Mutex listenerMutex_;
    Mutex stateMutex_;            // guards state_, the handles in info_ and job_
    std::atomic<int32_t> runReturned_{0};
    std::atomic<int32_t> terminated_{0};
};

// How a child joins its job object: AssignProcessToJobObject, unless a test
// puts in a stand-in (null puts the system's back). Set it while no process
// starts.
using JobAssignment = BOOL(WINAPI*)(HANDLE job, HANDLE process);
void setJobAssignment(JobAssignment assign);

// One argument quoted so that the child's argument parser gives it back
// unchanged: left as it is when it is not empty and has no blank, tab, line
// end or '"'; otherwise enclosed in '"', with every '"' and the backslashes
// before it or before the closing '"' escaped. Append the results, separated
// by blanks, to build a command line from separate arguments.
std::string quoteCommandLineArgument(const std::string& argument);

} // namespace helioscribe::system
