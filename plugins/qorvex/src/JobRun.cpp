#include "helioscribe/qorvexplugin/JobRun.h"

#include "helioscribe/qorvexplugin/CommandFile.h"

#include <new>

namespace helioscribe::qorvexplugin {

namespace {

constexpr size_t messageLimit = 6000;

void removeJobFile(const std::string& path, JobHost& host) {
    if (path.empty() || host.removeFile(path)) return;
    host.print(formatMessage(host.loadString(FileNotDeleted), path.c_str()));
}

} // namespace

std::string formatMessage(const std::string& format, const char* first, const char* second) {
    // The template comes from a resource: only %s and %% are read, so no
    // other conversion can reach for an argument that is not there.
    const char* arguments[] = {first, second};
    size_t next = 0;
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            text += next < 2 ? arguments[next++] : "";
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            text += format[i];
        }
    }
    if (text.size() > messageLimit) text.resize(messageLimit);
    return text;
}

bool startJob(const QorvexJob& job, int32_t n, JobHost& host) {
    try {
        const JobFiles files = jobFiles(host.systemProperty("user.temp"), n, job.curveMode);
        const std::string line = commandLine(host.systemProperty("process.dir"), files.commandFile);
        const std::string text = commandFileText(job, files);
        if (!writeCommandFile(files.commandFile, text)) {
            host.clearOutput();
            host.print(formatMessage(host.loadString(CannotCreateCommandFile), files.commandFile.c_str(),
                                     text.c_str()) +
                       ".\r\n");
            return false;
        }
        // A job queued behind another leaves that one's log in place.
        if (!host.isBatchBusy()) {
            host.clearOutput();
            host.print(host.loadString(Generating) + ".\r\n");
        }
        if (!host.addToBatch(line, new JobListener(files, host))) {
            host.print(formatMessage(host.loadString(CannotStart), host.lastErrorText().c_str(), line.c_str()));
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        host.print("qorvex: out of memory\n");
        return false;
    }
}

void JobListener::stdoutLine(hssdk::Batch*, const char* line) { host_.print(line); }

void JobListener::stderrLine(hssdk::Batch*, const char* line) { host_.print(line); }

void JobListener::finished(hssdk::Batch*, int exitCode) {
    // The box and the load belong on the GUI thread, not the batch's.
    JobHost& host = host_;
    const JobFiles files = files_;
    host.postToGui([files, exitCode, &host] { endJob(files, exitCode, host); });
}

void JobListener::error(hssdk::Batch*, const char* text) {
    removeJobFile(files_.commandFile, host_);
    host_.print(std::string(text) + "\r\n");
}

void endJob(const JobFiles& files, int exitCode, JobHost& host) {
    if (exitCode != 0) {
        // The files stay, so the command file can be looked at.
        host.messageBox(host.loadString(TerminatedWithErrors) + " " + std::to_string(exitCode),
                        host.loadString(GenerationCaption), 16);
        return;
    }
    host.loadImage(files.resultImage, [files, &host](bool loaded) {
        removeJobFile(files.commandFile, host);
        removeJobFile(files.curveFile, host);
        // Without a document the merged image is all the user has.
        if (loaded) removeJobFile(files.resultImage, host);
        else host.print(formatMessage(host.loadString(ResultKept), files.resultImage.c_str()));
    });
}

} // namespace helioscribe::qorvexplugin
