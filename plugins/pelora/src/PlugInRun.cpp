#include "helioscribe/pelora/PlugInRun.h"

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFiles.h"
#include "hssdk/TaskRun.h"

#include <memory>
#include <vector>

namespace helioscribe::pelora {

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
                     std::string commandLine)
    : host_(host), document_(document), name_(std::move(name)), executable_(std::move(executable)),
      files_(std::move(files)), commandLine_(std::move(commandLine)) {}

void PlugInRun::start(RunHost& host, void* document, const PlugInDescription& plugIn,
                      const std::vector<PlugInArgument>& arguments, int32_t& number) {
    const std::string folder = host.tempFolder();
    const bool claimed = system::claimNumberedFiles(number, [&](int32_t n) {
        const ExchangeFiles named = exchangeFiles(folder, n);
        return std::vector<std::string>{named.inputPath, named.outputPath};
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
        run.reset(new PlugInRun(host, document, plugIn.name, plugIn.executable, files, std::move(commandLine)));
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
    // Only an output this run wrote is opened: the name was free when the
    // run claimed its files.
    if (host_.fileSize(files_.outputPath) < 0) {
        host_.print(formatText(80, host_.loadString(textFinishedError), exitCode));
        finish();
        return;
    }
    host_.openImage(files_.outputPath, [this] { finish(); });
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
    host_.removeFile(files_.outputPath);
    // The input goes last: it holds the run's number.
    host_.removeFile(files_.inputPath);
}

void PlugInRun::finish() {
    if (document_) host_.unwatch(document_, this);
    removeFiles();
    delete this;
}

} // namespace helioscribe::pelora
