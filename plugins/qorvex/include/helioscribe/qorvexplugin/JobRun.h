#pragma once
// One merge job after the dialog's OK: its temporary files claimed under a
// number no other job holds, the command file written, the qorvex program
// started, the program's lines in the output pane (cleared first when no
// other job runs), and its end: the merged image this run wrote opened as a
// new document, or a box with the exit code, or a box that the run wrote
// no image, or a line that it was cancelled. A job that cannot start (its
// command file cannot be made, or the program cannot be run) says so in a
// box as well as in the pane. Every end, and a job dropped unrun, deletes
// the job's files.
//
// JobHost is what a job needs of the editor; the plug-in's host goes
// through the SDK, tests put in their own. startJob and the tasks handed
// to postToGui run on the GUI thread; the listener's line and end calls
// come from the batch's threads.

#include "helioscribe/qorvexplugin/MergeJob.h"
#include "helioscribe/qorvexplugin/MergeProgress.h"
#include "hssdk/TaskRun.h"

#include <cstdint>
#include <functional>
#include <string>

namespace helioscribe::qorvexplugin {

// Strings of the plug-in's table the job uses.
enum JobString : uint32_t {
    TerminatedWithErrors = 32918,  // "QORVEX was terminated with errors. See log message."
    GenerationCaption = 32919,     // "HDRI generation"
    CannotStart = 32921,           // "...could not be started...%s...%s"
    CannotCreateCommandFile = 32923,  // "The command file '%s', ... \n\n%s\n"
    Generating = 32924,            // "Generates a HDR image from multiple photographs ..."
    ResultNotOpened = 32937,       // "The merged image '%s' could not be opened.\n"
    FileNotDeleted = 32938,        // "The job file '%s' could not be deleted.\n"
    NoResult = 32941,              // "QORVEX ended without writing a merged image."
    Cancelled = 32942,             // "The HDR merge was cancelled.\n"
    StartFailed = 32944,           // box: "...could not be started from the folder '%s'...%s"
    CommandFileFailed = 32945,     // box: "The command file '%s' ... could not be created...%s"
};

// How a load of the merged image ended.
enum class LoadEnd { loaded, failed, cancelled };

class JobHost {
public:
    virtual ~JobHost() = default;
    virtual std::string systemProperty(const char* key) = 0;
    virtual std::string loadString(uint32_t id) = 0;
    // Whether a job of any plug-in runs (its log is in the output pane).
    virtual bool isJobRunning() = 0;
    virtual void clearOutput() = 0;
    // Any thread.
    virtual void print(const std::string& text) = 0;
    virtual std::string lastErrorText() = 0;
    // Starts the command line; the run owns the listener from this call on,
    // also when it refuses the command.
    virtual bool addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) = 0;
    // Any thread: runs the task on the GUI thread later. False when it
    // cannot (the editor's window is gone): the task was dropped unrun.
    virtual bool postToGui(std::function<void()> task) = 0;
    virtual int messageBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;
    // Loads the image as a new document; done on the GUI thread once a
    // document holds it, or the load failed (the editor has said why) or
    // was cancelled.
    virtual void loadImage(const std::string& path, std::function<void(LoadEnd)> done) = 0;
    // False when the file is still there.
    virtual bool removeFile(const std::string& path) = 0;
};

// The template with each %s replaced by the next argument, printf's way,
// at most 6000 characters.
std::string formatMessage(const std::string& format, const char* first, const char* second = "");

// Writes the command file of the first free job number from n on and starts
// the program; *taken (when given) gets the number. False when nothing was
// started (the reason is in the output pane, and no file is left).
bool startJob(const QorvexJob& job, int32_t n, JobHost& host, int32_t* taken = nullptr);

// Hears one job's program (exposed for tests); its lines of output move
// the bar of the job's task.
class JobListener : public hssdk::TaskRunListener {
public:
    JobListener(const JobFiles& files, JobHost& host, size_t imageCount = 0)
        : files_(files), host_(host), progress_(imageCount) {}
    ~JobListener() override;
    void stdoutLine(hssdk::Batch* client, const char* line) override;
    void stderrLine(hssdk::Batch* client, const char* line) override;
    void finished(hssdk::Batch* client, int exitCode) override;
    void cancelled(hssdk::Batch* client) override;
    void error(hssdk::Batch* client, const char* text) override;

private:
    JobFiles files_;
    JobHost& host_;
    MergeProgress progress_;
    bool heard_ = false;  // finished, cancelled or error came
};

// Deletes the job's files that exist, and what a killed program's save of
// the result left beside it; one that cannot go is told.
void removeJobFiles(const JobFiles& files, JobHost& host);

// Whether the file exists and was last written at or after the system time
// start (FILETIME units), allowing for file systems with coarse times.
bool writtenSince(const std::string& path, int64_t start);

// The box of a job whose program could not be started (GUI thread): the
// program's folder and the system's reason.
void startFailed(JobHost& host, const std::string& reason);

// The end of a job on the GUI thread.
void endJob(const JobFiles& files, int exitCode, JobHost& host);

} // namespace helioscribe::qorvexplugin
