#include "helioscribe/pelora/PlugInRun.h"

#include "hssdk/TaskRun.h"

#include <memory>
#include <vector>

namespace helioscribe::pelora {

// Prints the executable's lines; its end goes to the GUI thread, where the
// run goes on. The batch deletes the listener, never the run. An end that
// cannot reach the GUI thread (the editor's window is gone), and a run
// dropped unstarted, still end the run: once queued it holds no document,
// so it can end on this thread.
class PlugInRun::Listener : public hssdk::TaskRunListener {
public:
    explicit Listener(PlugInRun* run) : run_(run) {}
    ~Listener() override {
        if (heard_) return;
        PlugInRun* run = run_;
        if (!run->host_.post([run] { run->finish(); })) run->finish();
    }
    void stdoutLine(hssdk::Batch*, const char* line) override { run_->host_.print(line); }
    void stderrLine(hssdk::Batch*, const char* line) override { run_->host_.print(line); }
    void finished(hssdk::Batch*, int exitCode) override {
        heard_ = true;
        PlugInRun* run = run_;
        if (!run->host_.post([run, exitCode] { run->ended(exitCode); })) run->finish();
    }
    void cancelled(hssdk::Batch*) override {
        heard_ = true;
        PlugInRun* run = run_;
        if (!run->host_.post([run] { run->cancelled(); })) run->finish();
    }
    void error(hssdk::Batch*, const char* text) override {
        heard_ = true;
        PlugInRun* run = run_;
        const std::string reason = text ? text : "";
        run->host_.print(reason + "\r\n");
        if (!run->host_.post([run, reason] { run->failedToStart(reason); })) run->finish();
    }

private:
    PlugInRun* run_;
    bool heard_ = false;
};

PlugInRun::PlugInRun(RunHost& host, void* document, std::string name, ExchangeFiles files, std::string commandLine)
    : host_(host), document_(document), name_(std::move(name)), files_(std::move(files)),
      commandLine_(std::move(commandLine)) {}

void PlugInRun::start(RunHost& host, void* document, const PlugInDescription& plugIn,
                      const std::vector<PlugInArgument>& arguments, int32_t number) {
    ExchangeFiles files = exchangeFiles(host.tempFolder(), number);
    std::string commandLine = runCommandLine(plugIn.executable, files, arguments);
    std::unique_ptr<PlugInRun> run;
    try {
        run.reset(new PlugInRun(host, document, plugIn.name, std::move(files), std::move(commandLine)));
    } catch (const std::bad_alloc&) {
        host.print("HDRShop Plug-In: out of memory");
        host.endPreview(document);
        return;
    }
    run->removeFiles();
    PlugInRun* running = run.get();
    if (document) host.watch(document, running, [running] { running->document_ = nullptr; });
    if (!host.saveImage(document, running->files_.inputPath, [running](bool cancelled) { running->inputSaved(cancelled); })) {
        host.endPreview(document);
        if (document) host.unwatch(document, running);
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
    // The executable starts only on an input this run wrote: the file was
    // deleted before the save.
    if (cancelled || !host_.fileExists(files_.inputPath)) {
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
    if (!queued) {
        host_.print(formatText(2047, host_.loadString(textNotStarted), host_.lastErrorText().c_str(), commandLine_.c_str()));
        finish();
    }
}

void PlugInRun::ended(int exitCode) {
    if (exitCode < 0) {
        host_.errorBox(host_.loadString(textFailedBox) + " " + std::to_string(exitCode), host_.loadString(textCaption));
        host_.print(formatText(80, host_.loadString(textFinishedError), exitCode));
        finish();
        return;
    }
    // Only an output this run wrote is opened: the file was deleted before.
    if (!host_.fileExists(files_.outputPath)) {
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

void PlugInRun::failedToStart(const std::string&) { finish(); }

void PlugInRun::removeFiles() {
    host_.removeFile(files_.inputPath);
    host_.removeFile(files_.outputPath);
}

void PlugInRun::finish() {
    if (document_) host_.unwatch(document_, this);
    removeFiles();
    delete this;
}

} // namespace helioscribe::pelora
