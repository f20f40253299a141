#include "helioscribe/pelora/PlugInRun.h"

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFiles.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/TaskRun.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace helioscribe::pelora {

namespace {

// Where run n keeps a copy of its output when the output itself cannot be
// held: claimed free with the exchange files.
std::string copyPath(const std::string& folder, int32_t n) {
    return folder + "/#" + std::to_string(n) + "hdrshopcopy.pfm";
}

// Opens the file for reading while denying others writing, deleting and
// renaming it; null when it cannot be opened so (the last error tells why).
HANDLE holdFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// Copies the file as it stands, whoever has it open, into a new file of
// that name; false when either cannot be had (a copy begun is deleted).
bool copyAsItStands(const std::wstring& from, const std::wstring& to) {
    HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE) return false;
    HANDLE target = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool copied = target != INVALID_HANDLE_VALUE;
    std::vector<char> buffer(copied ? 1 << 20 : 0);
    for (DWORD got = 0; copied;) {
        DWORD written = 0;
        copied = ReadFile(source, buffer.data(), DWORD(buffer.size()), &got, nullptr) != 0;
        if (!copied || got == 0) break;
        copied = WriteFile(target, buffer.data(), got, &written, nullptr) && written == got;
    }
    CloseHandle(source);
    if (target == INVALID_HANDLE_VALUE) return false;
    CloseHandle(target);
    if (!copied) DeleteFileW(to.c_str());
    return copied;
}

} // namespace

// Prints the executable's lines; its end goes to the GUI thread, where the
// run goes on. The batch deletes the listener, never the run. An end that
// cannot reach the GUI thread (the editor's window is gone), and a run
// dropped unstarted, still end the run: once queued it holds no document,
// so it can end on this thread. While inputSaved is still handing the
// command over, it ends the run itself instead (endUnposted).
class PlugInRun::Listener : public hssdk::TaskRunListener {
public:
    explicit Listener(PlugInRun* run) : run_(run) {}
    ~Listener() override {
        if (heard_) return;
        PlugInRun* run = run_;
        if (run->handOver_.exchange(listenerGone) == handing) return;
        if (!run->host_.post([run] { run->finish(); })) run->finish();
    }
    void stdoutLine(hssdk::Batch*, const char* line) override { run_->host_.print(line); }
    void stderrLine(hssdk::Batch*, const char* line) override { run_->host_.print(line); }
    // The executable has ended; a program it started may still write.
    void exited(hssdk::Batch*, int exitCode) override {
        if (exitCode >= 0) run_->takeOutput();
    }
    void finished(hssdk::Batch*, int exitCode) override {
        heard_ = true;
        PlugInRun* run = run_;
        // A failed or cancelled run opens nothing, so its files go here: also
        // when the editor quits before the end reaches its window.
        if (exitCode < 0) run->removeFiles();
        if (!run->host_.post([run, exitCode] { run->ended(exitCode); })) run->endUnposted();
    }
    void cancelled(hssdk::Batch*) override {
        heard_ = true;
        PlugInRun* run = run_;
        run->removeFiles();
        if (!run->host_.post([run] { run->cancelled(); })) run->endUnposted();
    }
    void error(hssdk::Batch*, const char* text) override {
        heard_ = true;
        PlugInRun* run = run_;
        const std::string reason = text ? text : "";
        run->host_.print(reason + "\r\n");
        if (!run->host_.post([run, reason] { run->failedToStart(reason); })) run->endUnposted();
    }

private:
    PlugInRun* run_;
    bool heard_ = false;
};

PlugInRun::PlugInRun(RunHost& host, void* document, std::string name, std::string executable, ExchangeFiles files,
                     std::string copyPath, std::string commandLine)
    : host_(host), document_(document), name_(std::move(name)), executable_(std::move(executable)),
      files_(std::move(files)), copyPath_(std::move(copyPath)), commandLine_(std::move(commandLine)) {}

void PlugInRun::start(RunHost& host, void* document, const PlugInDescription& plugIn,
                      const std::vector<PlugInArgument>& arguments, int32_t& number) {
    const std::string folder = host.tempFolder();
    const bool claimed = system::claimNumberedFiles(number, [&](int32_t n) {
        const ExchangeFiles named = exchangeFiles(folder, n);
        return std::vector<std::string>{named.inputPath, named.outputPath, copyPath(folder, n)};
    });
    const std::string reason = claimed ? std::string() : system::lastErrorText();
    ExchangeFiles files = exchangeFiles(folder, number);
    std::string commandLine = runCommandLine(plugIn.executable, files, arguments);
    if (!claimed) {
        host.print(formatText(2047, host.loadString(textNotStarted), reason.c_str(), commandLine.c_str()));
        host.endPreview(document);
        host.errorBox(formatText(2047, host.loadString(textNoExchangeFile), plugIn.name.c_str(), folder.c_str(),
                                 reason.c_str()),
                      host.loadString(textCaption));
        return;
    }
    // The executables take their command line and open their files in the
    // ANSI code page: a temporary folder whose path is too long for that,
    // or has characters the code page lacks, is named by its short form.
    const ExchangeFiles named{system::ansiPath(files.inputPath), system::ansiPath(files.outputPath)};
    if (named.inputPath.empty() || named.outputPath.empty()) {
        host.removeFile(files.inputPath);
        const std::string text = formatText(2047, host.loadString(textNoExchangePath), folder.c_str());
        host.print(text + "\r\n");
        host.errorBox(text, host.loadString(textCaption));
        host.endPreview(document);
        return;
    }
    commandLine = runCommandLine(plugIn.executable, named, arguments);
    std::unique_ptr<PlugInRun> run;
    try {
        run.reset(new PlugInRun(host, document, plugIn.name, plugIn.executable, files, copyPath(folder, number),
                                std::move(commandLine)));
    } catch (const std::bad_alloc&) {
        host.removeFile(files.inputPath);
        host.print("HDRShop Plug-In: out of memory");
        host.endPreview(document);
        return;
    }
    PlugInRun* running = run.get();
    if (document) host.watch(document, running, [running] { running->document_ = nullptr; });
    if (!host.saveImage(document, running->files_.inputPath, [running](bool cancelled) { running->inputSaved(cancelled); })) {
        host.endPreview(document);
        if (document) host.unwatch(document, running);
        running->removeFiles();
        return;
    }
    run.release();
}

void PlugInRun::inputSaved(bool cancelled) {
    if (document_) {
        host_.endPreview(document_);
        host_.unwatch(document_, this);
        document_ = nullptr;
    }
    // The executable starts only on an input this run's save wrote: the
    // file claimed for it is empty, and a save that failed left it so.
    if (cancelled || host_.fileSize(files_.inputPath) <= 0) {
        finish();
        return;
    }
    // The log of a job still running stays in the pane.
    if (!host_.isJobRunning()) host_.clearOutput();
    host_.print(formatText(120, host_.loadString(textStarting), name_.c_str()));
    bool queued = false;
    try {
        queued = host_.addToBatch(commandLine_, new Listener(this));
    } catch (const std::bad_alloc&) {
    }
    // A refused command's listener is gone by now and left the end to this
    // call, as does one that went before the hand-over was done.
    const int before = handOver_.exchange(handedOver);
    if (!queued) {
        const std::string reason = host_.lastErrorText();
        host_.print(formatText(2047, host_.loadString(textNotStarted), reason.c_str(), commandLine_.c_str()));
        failedToStart(reason);
    } else if (before == listenerGone) {
        finish();
    }
}

void PlugInRun::endUnposted() {
    if (handOver_.exchange(listenerGone) == handing) return;
    finish();
}

void PlugInRun::ended(int exitCode) {
    if (exitCode < 0) {
        host_.errorBox(host_.loadString(textFailedBox) + " " + std::to_string(exitCode), host_.loadString(textCaption));
        host_.print(formatText(80, host_.loadString(textFinishedError), exitCode));
        finish();
        return;
    }
    // Only an output this run wrote is opened (the name was free when the
    // run claimed its files), as it was when the executable ended.
    const bool none = output_ == Output::untold ? host_.fileSize(files_.outputPath) < 0 : output_ == Output::none;
    if (none) {
        host_.print(formatText(80, host_.loadString(textFinishedError), exitCode));
        finish();
        return;
    }
    host_.openImage(output_ == Output::copied ? copyPath_ : files_.outputPath, [this] { finish(); });
}

void PlugInRun::takeOutput() {
    output_ = Output::none;
    try {
        const std::wstring output = system::utf8ToWide(files_.outputPath);
        held_ = holdFile(output);
        if (held_) {
            output_ = Output::held;
            return;
        }
        // Another program has it open for writing (or deleting): what it
        // holds now is what the executable left.
        if (GetLastError() != ERROR_SHARING_VIOLATION) return;
        const std::wstring copy = system::utf8ToWide(copyPath_);
        if (!copyAsItStands(output, copy)) return;
        output_ = Output::copied;
        held_ = holdFile(copy);
    } catch (const std::exception&) {
        // Nothing held: no output to open.
    }
}

// A run the user cancelled needs no box; the pane tells the code its
// terminated child ended with.
void PlugInRun::cancelled() {
    host_.print(formatText(80, host_.loadString(textFinishedError), terminatedExitCode));
    finish();
}

void PlugInRun::failedToStart(const std::string& reason) {
    host_.errorBox(formatText(2047, host_.loadString(textStartFailed), name_.c_str(), executable_.c_str(), reason.c_str()),
                   host_.loadString(textCaption));
    finish();
}

void PlugInRun::removeFiles() {
    if (filesRemoved_.exchange(true)) return;
    if (held_) CloseHandle(static_cast<HANDLE>(held_));
    held_ = nullptr;
    host_.removeFile(files_.outputPath);
    if (output_ == Output::copied) host_.removeFile(copyPath_);
    // The input goes last: it holds the run's number.
    host_.removeFile(files_.inputPath);
}

void PlugInRun::finish() {
    if (document_) host_.unwatch(document_, this);
    removeFiles();
    delete this;
}

} // namespace helioscribe::pelora
