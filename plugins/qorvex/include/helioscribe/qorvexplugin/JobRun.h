#pragma once
// One merge job after the dialog's OK: its temporary files named, the
// command file written, the qorvex program queued on the editor's batch,
// the program's lines in the output pane, and its end handled on the GUI
// thread: the merged image opened as a new document and the job's files
// deleted, or a box with the exit code and the files left for inspection.
//
// JobHost is what a job needs of the editor; the plug-in's host goes
// through the SDK, tests put in their own. startJob and the tasks handed
// to postToGui run on the GUI thread; the listener's line and end calls
// come from the batch's threads.

#include "helioscribe/qorvexplugin/MergeJob.h"
#include "hssdk/Batch.h"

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
    ResultKept = 32937,            // "The merged image was not opened; it stays at '%s'.\n"
    FileNotDeleted = 32938,        // "The job file '%s' could not be deleted.\n"
};

class JobHost {
public:
    virtual ~JobHost() = default;
    virtual std::string systemProperty(const char* key) = 0;
    virtual std::string loadString(uint32_t id) = 0;
    virtual bool isBatchBusy() = 0;
    virtual void clearOutput() = 0;
    // Any thread.
    virtual void print(const std::string& text) = 0;
    virtual std::string lastErrorText() = 0;
    // Queues the command line; the batch owns the listener from this call
    // on, also when it refuses the command.
    virtual bool addToBatch(const std::string& commandLine, hssdk::BatchListener* listener) = 0;
    // Any thread: runs the task on the GUI thread later.
    virtual void postToGui(std::function<void()> task) = 0;
    virtual int messageBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;
    // Loads the image as a new document; done(true) on the GUI thread once
    // a document holds it, done(false) when the load failed or was
    // cancelled.
    virtual void loadImage(const std::string& path, std::function<void(bool)> done) = 0;
    // False when the file is still there.
    virtual bool removeFile(const std::string& path) = 0;
};

// The template with each %s replaced by the next argument, printf's way,
// at most 6000 characters.
std::string formatMessage(const std::string& format, const char* first, const char* second = "");

// Writes the command file of job number n and queues the program. False
// when nothing was queued (the reason is in the output pane).
bool startJob(const QorvexJob& job, int32_t n, JobHost& host);

// Hears one job's program (exposed for tests).
class JobListener : public hssdk::BatchListener {
public:
    JobListener(const JobFiles& files, JobHost& host) : files_(files), host_(host) {}
    void stdoutLine(hssdk::Batch* client, const char* line) override;
    void stderrLine(hssdk::Batch* client, const char* line) override;
    void finished(hssdk::Batch* client, int exitCode) override;
    void error(hssdk::Batch* client, const char* text) override;

private:
    JobFiles files_;
    JobHost& host_;
};

// The end of a job on the GUI thread.
void endJob(const JobFiles& files, int exitCode, JobHost& host);

} // namespace helioscribe::qorvexplugin
