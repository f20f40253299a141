#include "helioscribe/qorvexplugin/JobRun.h"

#include "helioscribe/qorvexplugin/CommandFile.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <new>

namespace helioscribe::qorvexplugin {

namespace {

constexpr size_t messageLimit = 6000;

void removeJobFile(const std::string& path, JobHost& host) {
    if (path.empty() || GetFileAttributesW(system::utf8ToWide(path).c_str()) == INVALID_FILE_ATTRIBUTES ||
        host.removeFile(path))
        return;
    host.print(formatMessage(host.loadString(FileNotDeleted), path.c_str()));
}

} // namespace

void startFailed(JobHost& host, const std::string& reason) {
    host.messageBox(formatMessage(host.loadString(StartFailed), host.systemProperty("process.dir").c_str(), reason.c_str()),
                    host.loadString(GenerationCaption), 16);
}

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

bool startJob(const QorvexJob& job, int32_t n, JobHost& host, int32_t* taken) {
    try {
        JobFiles files;
        const bool claimed = claimJobFiles(host.systemProperty("user.temp"), n, job.curveMode, files);
        std::string reason = claimed ? std::string() : system::lastErrorText();
        if (taken) *taken = n;
        const std::string line = commandLine(host.systemProperty("process.dir"), files.commandFile);
        const std::string text = commandFileText(job, files);
        const bool written = claimed && writeCommandFile(files.commandFile, text);
        if (claimed && !written) reason = system::lastErrorText();
        if (!written) {
            if (claimed) removeJobFile(files.commandFile, host);
            host.clearOutput();
            host.print(formatMessage(host.loadString(CannotCreateCommandFile), files.commandFile.c_str(),
                                     text.c_str()) +
                       ".\r\n");
            host.messageBox(formatMessage(host.loadString(CommandFileFailed), files.commandFile.c_str(), reason.c_str()),
                            host.loadString(GenerationCaption), 16);
            return false;
        }
        // The log of a job still running stays in the pane.
        if (!host.isJobRunning()) host.clearOutput();
        host.print(host.loadString(Generating) + ".\r\n");
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        files.runStart = int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
        // A refused command's listener is gone by now and took the job's
        // files along: removed twice, the second time could hit the files
        // of another job that took the number meanwhile.
        if (!host.addToBatch(line, new JobListener(files, host, job.images.size()))) {
            const std::string why = host.lastErrorText();
            host.print(formatMessage(host.loadString(CannotStart), why.c_str(), line.c_str()));
            startFailed(host, why);
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        host.print("qorvex: out of memory\n");
        return false;
    }
}

void JobListener::stdoutLine(hssdk::Batch*, const char* line) {
    host_.print(line);
    showProgress(progress_.afterLine(line));
}

void JobListener::stderrLine(hssdk::Batch*, const char* line) { host_.print(line); }

JobListener::~JobListener() {
    // Dropped from the queue unrun: nothing else will remove the files.
    if (!heard_) removeJobFiles(files_, host_);
}

void JobListener::finished(hssdk::Batch*, int exitCode) {
    heard_ = true;
    JobHost& host = host_;
    const JobFiles files = files_;
    // A failed run needs no GUI to go: its files go here, so that they go
    // also when the editor's window is gone.
    if (exitCode != 0) removeJobFiles(files, host);
    // The box and the load belong on the GUI thread, not the batch's.
    if (!host.postToGui([files, exitCode, &host] { endJob(files, exitCode, host); }) && exitCode == 0)
        removeJobFiles(files, host);
}

void JobListener::cancelled(hssdk::Batch*) {
    heard_ = true;
    removeJobFiles(files_, host_);
    host_.print(host_.loadString(Cancelled));
}

void JobListener::error(hssdk::Batch*, const char* text) {
    heard_ = true;
    removeJobFiles(files_, host_);
    const std::string why = text ? text : "";
    host_.print(why + "\r\n");
    // The program never ran (it is missing, or the system refused it): the
    // box belongs on the GUI thread, not the batch's.
    JobHost& host = host_;
    host.postToGui([why, &host] { startFailed(host, why); });
}

void removeJobFiles(const JobFiles& files, JobHost& host) {
    // The program saves its result through a new file beside it, which a
    // killed program leaves; the name is the job's, so only its program
    // made one. The command file goes last: it holds the job's number.
    try {
        // The job's own file: a torn save of it is nobody's to be told.
        if (!files.resultImage.empty())
            for (system::TornSave& torn : system::removeEndedSaves(files.resultImage))
                torn.settle(system::TornSaveAnswer::keep);
    } catch (const std::exception&) {
    }
    removeJobFile(files.resultImage, host);
    removeJobFile(files.curveFile, host);
    removeJobFile(files.commandFile, host);
}

bool writtenSince(const std::string& path, int64_t start) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(system::utf8ToWide(path).c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    const int64_t written =
        int64_t((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    // File systems that keep times coarser than the clock (two seconds at
    // worst) may round a fresh write down below the start.
    constexpr int64_t coarsestTime = 2 * 10000000LL;
    return written >= start - coarsestTime;
}

void endJob(const JobFiles& files, int exitCode, JobHost& host) {
    if (exitCode != 0) {
        removeJobFiles(files, host);
        host.messageBox(host.loadString(TerminatedWithErrors) + " " + std::to_string(exitCode),
                        host.loadString(GenerationCaption), 16);
        return;
    }
    // Only a result this run wrote is opened: the name was free when the job
    // took it, and the file must be newer than the run.
    if (!writtenSince(files.resultImage, files.runStart)) {
        removeJobFiles(files, host);
        host.messageBox(host.loadString(NoResult), host.loadString(GenerationCaption), 16);
        return;
    }
    host.loadImage(files.resultImage, [files, &host](LoadEnd end) {
        removeJobFiles(files, host);
        if (end == LoadEnd::failed)
            host.print(formatMessage(host.loadString(ResultNotOpened), files.resultImage.c_str()));
        else if (end == LoadEnd::cancelled)
            host.print(host.loadString(Cancelled));
    });
}

} // namespace helioscribe::qorvexplugin
