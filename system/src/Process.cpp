#include "helioscribe/system/Process.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Thread.h"
#include "helioscribe/system/Utf.h"

namespace helioscribe::system {
namespace {

// The thread that reads one pipe and hands what it reads to its listener.
class Reader {
public:
    Reader(HANDLE pipe, ReaderListener* listener) : pipe(pipe), listener(listener) {}

    // Stops and joins the thread, then closes the read end. The thread's
    // read ends by itself once the pipe is broken. The join cannot be
    // interrupted: this runs while an interrupt unwinds run(), and the
    // thread uses this object to its end.
    ~Reader() {
        stopFlag.store(1);
        if (thread) {
            thread->joinUninterruptibly();
            delete thread;
        }
        CloseHandle(pipe);
    }

    // Ends the thread's read without waiting for the pipe to break (a
    // program the child started may hold it for ever); the read may not
    // have begun yet, so a caller repeats this until the thread has ended.
    void stop() {
        stopFlag.store(1);
        if (thread && thread->data() && thread->data()->handle) CancelSynchronousIo(thread->data()->handle);
    }

    void start() {
        thread = new Thread<Reader>();
        auto record = new MethodThreadData<Reader>(this, &Reader::run);
        record->addRef();
        thread->start(record);
    }

    void run() {
        while (stopFlag.load() == 0) {
            DWORD count = 0;
            SetLastError(0);
            BOOL ok = ReadFile(pipe, buffer, sizeof buffer, &count, nullptr);
            if (!ok || GetLastError() != 0) {
                // The pipe has ended: let the listener finish a partial line.
                listener->data(buffer, 0);
                break;
            }
            if (count > 0) listener->data(buffer, count);
        }
    }

    Thread<Reader>* thread = nullptr;
    HANDLE pipe;
    ReaderListener* listener;
    char buffer[40];
    std::atomic<int32_t> stopFlag{0};

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// Polls of the readers of a terminated run, which may wait on pipes that a
// program outside the child's job holds.
constexpr int stoppedReaderPollMs = 100;
// How long a run waits for its pipes to break once the child has ended,
// for what is still on its way through them. A program the child started
// that holds them longer is ended with the rest of the child's job, which
// breaks them (what they still hold is read to the end); a child without a
// job has its pipes read no longer after twice this.
constexpr ULONGLONG leftoverGraceMs = 2000;
// Polls of the readers while the child's end waits to be told, because a
// listener call was under way when it came.
constexpr int exitedPollMs = 5;

std::atomic<JobAssignment> jobAssignment{nullptr};

int32_t deleteReader(void* reader) {
    delete static_cast<Reader*>(reader);
    return 0;
}

void closeIfOpen(HANDLE& h) {
    if (h) {
        CloseHandle(h);
        h = nullptr;
    }
}

} // namespace

// ---- ProcessLineListener

void ProcessLineListener::split(Process* process, const char* data, size_t length, std::string& pending,
                                void (ProcessLineListener::*deliver)(Process*, const char*)) {
    if (length == 0) {
        if (!pending.empty()) {
            std::string line;
            line.swap(pending);
            (this->*deliver)(process, line.c_str());
        }
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = data[i];
        if (c == '\r') continue;
        if (c == '\n') {
            std::string line;
            line.swap(pending);
            (this->*deliver)(process, line.c_str());
            continue;
        }
        pending.push_back(c);
    }
}

void ProcessLineListener::stdoutData(Process* process, const char* data, size_t length) {
    split(process, data, length, stdoutPending, &ProcessLineListener::stdoutLine);
}

void ProcessLineListener::stderrData(Process* process, const char* data, size_t length) {
    split(process, data, length, stderrPending, &ProcessLineListener::stderrLine);
}

// ---- Process

void Process::StdoutListener::data(const char* buffer, size_t length) {
    Lock lock(process->listenerMutex_);
    for (auto& l : process->listeners_) l->stdoutData(process, buffer, length);
}

void Process::StderrListener::data(const char* buffer, size_t length) {
    Lock lock(process->listenerMutex_);
    for (auto& l : process->listeners_) l->stderrData(process, buffer, length);
}

Process::Process(const char* commandLine, const char* workingDirectory)
    : commandLine_(commandLine ? commandLine : ""),
      workingDirectory_(workingDirectory ? workingDirectory : ""),
      stdoutListener_(this),
      stderrListener_(this) {
    for (char& c : workingDirectory_)
        if (c == '/') c = '\\';
}

Process::~Process() {
    terminate();
    Lock lock(stateMutex_);
    // Left open only when a run was cut short by an exception.
    closeProcessHandles();
}

void Process::closeProcessHandles() {
    closeIfOpen(info_.hThread);
    closeIfOpen(info_.hProcess);
    if (job_) {
        // Only a parent that ends without coming here takes the job's
        // processes along; what a child that ended left running stays.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        closeIfOpen(job_);
    }
    info_ = PROCESS_INFORMATION{};
}

Process::State Process::state() {
    Lock lock(stateMutex_);
    return state_;
}

void Process::addListener(CountedRef<ProcessListener> listener) {
    Lock lock(listenerMutex_);
    listeners_.push_back(std::move(listener));
}

void setJobAssignment(JobAssignment assign) { jobAssignment.store(assign); }

void Process::terminate() {
    // Under the state mutex, so the handle cannot be closed (and reused by
    // the system) between the check and the call.
    Lock lock(stateMutex_);
    if (state_ != running) return;
    terminated_.store(1);
    if (info_.hProcess) TerminateProcess(info_.hProcess, static_cast<UINT>(-100));
    // The child may have ended while a process it started still holds the
    // pipes: the job reaches that one too.
    if (job_) TerminateJobObject(job_, static_cast<UINT>(-100));
}

void Process::endLeftovers() {
    Lock lock(stateMutex_);
    if (job_) TerminateJobObject(job_, static_cast<UINT>(-100));
}

bool Process::tellExited() {
    if (!listenerMutex_.tryLock(GetCurrentThreadId())) return false;
    // Taken: this lock returns at once, and its end frees the mutex.
    Lock lock(listenerMutex_);
    for (auto& l : listeners_) l->exited(this, static_cast<int>(exitCode_));
    return true;
}

void Process::notifyError(const char* text) {
    Lock lock(listenerMutex_);
    for (auto& l : listeners_) l->error(this, text);
}

void Process::notifyLastError() {
    std::string text = lastErrorText();
    notifyError(text.c_str());
}

bool Process::run() {
    struct ReturnMark {
        std::atomic<int32_t>& flag;
        ~ReturnMark() { flag.store(1); }
    } mark{runReturned_};

    if (state() != idle) {
        notifyError("invalid state: process is pending");
        return false;
    }
    return start();
}

bool Process::start() {
    std::wstring wideCommand = utf8ToWide(commandLine_);
    std::wstring wideDirectory = utf8ToWide(workingDirectory_);
    const wchar_t* directory = wideDirectory.empty() ? nullptr : wideDirectory.c_str();

    std::unique_ptr<wchar_t[]> commandCopy;
    try {
        commandCopy.reset(new wchar_t[wideCommand.size() + 1]);
    } catch (const std::bad_alloc&) {
        notifyError("no command");
        return false;
    }
    std::memcpy(commandCopy.get(), wideCommand.c_str(), (wideCommand.size() + 1) * sizeof(wchar_t));

    // Only the write ends are ever inheritable, and the child is given
    // exactly those: a child that another run starts meanwhile must not take
    // them along, or this run's readers would wait for that child's end too.
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, nullptr, 0)) {
        notifyLastError();
        return false;
    }
    if (!CreatePipe(&errRead, &errWrite, nullptr, 0)) {
        DWORD error = GetLastError();
        CloseHandle(outRead);
        CloseHandle(outWrite);
        SetLastError(error);
        notifyLastError();
        return false;
    }
    auto closePipes = [&] {
        DWORD error = GetLastError();
        CloseHandle(outRead);
        CloseHandle(outWrite);
        CloseHandle(errRead);
        CloseHandle(errWrite);
        SetLastError(error);
    };

    HANDLE inherited[2] = {outWrite, errWrite};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::unique_ptr<char[]> listRoom(new (std::nothrow) char[listSize ? listSize : 1]);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listRoom.get());
    if (!listRoom) {
        closePipes();
        notifyError("out of memory");
        return false;
    }
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        closePipes();
        notifyLastError();
        return false;
    }
    struct ListOwner {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListOwner() { DeleteProcThreadAttributeList(list); }
    } listOwner{list};
    if (!SetHandleInformation(outWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !SetHandleInformation(errWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                   nullptr)) {
        closePipes();
        notifyLastError();
        return false;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = outWrite;
    startup.StartupInfo.hStdError = errWrite;
    startup.lpAttributeList = list;

    PROCESS_INFORMATION info{};
    DWORD flags = CREATE_NO_WINDOW | CREATE_DEFAULT_ERROR_MODE | DETACHED_PROCESS | CREATE_SUSPENDED |
                  EXTENDED_STARTUPINFO_PRESENT;
    if (!CreateProcessW(nullptr, commandCopy.get(), nullptr, nullptr, TRUE, flags, nullptr, directory,
                        &startup.StartupInfo, &info)) {
        closePipes();
        notifyLastError();
        return false;
    }
    // Only the child holds the write ends now: the pipes break when it ends.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    // The child is still suspended: whatever it starts joins its job, which
    // ends them all when its last handle closes, so that they end with this
    // process however it ends. A system that refuses the job (the caller's
    // own job forbids it) runs the child without one.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    const JobAssignment assign = jobAssignment.load();
    if (job && !(assign ? assign : &AssignProcessToJobObject)(job, info.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    {
        Lock lock(stateMutex_);
        info_ = info;
        job_ = job;
    }

    CountedRef<Reader> outReader, errReader;
    try {
        Reader* reader = new Reader(outRead, &stdoutListener_);
        outRead = nullptr;
        outReader = CountedRef<Reader>(reader, deleteReader);
        reader->start();
        reader = new Reader(errRead, &stderrListener_);
        errRead = nullptr;
        errReader = CountedRef<Reader>(reader, deleteReader);
        reader->start();
    } catch (const std::exception& e) {
        // The child is still suspended and has done nothing.
        notifyError(e.what());
        {
            Lock lock(stateMutex_);
            TerminateProcess(info_.hProcess, static_cast<UINT>(-102));
            closeProcessHandles();
        }
        if (outRead) CloseHandle(outRead);
        if (errRead) CloseHandle(errRead);
        errReader.release();
        outReader.release();
        return false;
    }

    {
        Lock lock(stateMutex_);
        state_ = running;
    }
    ResumeThread(info.hThread);
    {
        Lock lock(stateMutex_);
        closeIfOpen(info_.hThread);
    }

    WaitForSingleObject(info.hProcess, INFINITE);
    const ULONGLONG childEnded = GetTickCount64();
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    exitCode_ = code;
    bool exitedTold = tellExited();

    // An interrupt must not let run() go while the readers still call the
    // listeners: they are joined to the end either way, and only then is the
    // interrupt reported. A child that has ended may leave its pipes to a
    // program it started: after a grace period that program ends with the
    // rest of the job. One in no job of the child's (the child could not
    // join one) is not waited for: the run stops its readers, at once when
    // the child was terminated, else after a second grace period.
    bool interrupted = false;
    bool leftoversEnded = false;
    for (Reader* reader : {outReader.get(), errReader.get()}) {
        ThreadData* record = reader->thread->data();
        for (;;) {
            if (!exitedTold) exitedTold = tellExited();
            // Until the end is told, the readers are looked at more often.
            const int poll = exitedTold ? stoppedReaderPollMs : exitedPollMs;
            // After an interrupt the readers are still waited for, uninterruptibly.
            const int waited = interrupted ? WaitForSingleObject(record->handle, poll) == WAIT_OBJECT_0
                                           : waitInterruptible(record->handle, poll);
            if (waited == 2) {
                interrupted = true;
                continue;
            }
            if (waited == 1 || WaitForSingleObject(record->handle, 0) != WAIT_TIMEOUT) break;
            const ULONGLONG sinceEnd = GetTickCount64() - childEnded;
            if (!leftoversEnded && sinceEnd >= leftoverGraceMs) {
                leftoversEnded = true;
                endLeftovers();
            }
            if (terminated_.load() || (!job && sinceEnd >= 2 * leftoverGraceMs)) reader->stop();
        }
    }

    {
        Lock lock(listenerMutex_);
        if (!exitedTold)
            for (auto& l : listeners_) l->exited(this, static_cast<int>(exitCode_));
        if (!interrupted)
            for (auto& l : listeners_) l->finished(this, static_cast<int>(exitCode_));
        Lock stateLock(stateMutex_);
        closeProcessHandles();
        state_ = finishedState;
    }
    outReader.release();
    errReader.release();
    if (interrupted) throw InterruptException(0);
    return true;
}

std::string quoteCommandLineArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

} // namespace helioscribe::system
