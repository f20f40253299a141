#pragma once
// One run of an HDRShop plug-in executable on an image document: the
// document's image saved as the input PFM, the executable queued on the
// batch with both paths and the form's options, its output lines printed,
// and on a non-negative exit code the output PFM opened as a new document:
// the output as it stood the moment the executable ended, held from then
// on against every change, so that nothing the executable left running
// replaces its result. The exchange files are those of the first number
// whose input can be created, empty and exclusively, while its output name
// (and the name of a copy of it) is free, so that no other run (of this
// editor or another) and no file that was there before shares them; the
// run deletes them at its end, and nothing else.
//
// The run talks to the editor only through RunHost, which the plug-in binds
// to the SDK's clients and tests to a recorder. Steps:
//   start (GUI thread)      -> files claimed, save started (refused, or no
//                              files to claim: preview ended, run over; no
//                              name of them that the executable can open:
//                              box, preview ended, run over)
//   inputSaved (GUI thread) -> preview ended; cancelled, or no input
//                              written: run over; else the pane cleared
//                              (when no other job runs), start text and the
//                              command queued
//   listener (batch thread) -> lines printed; the executable's end: its
//                              output held as it is (opened for reading,
//                              writes and deletion denied to others), or,
//                              when another program has it open, copied
//                              as it is into the run's own file and that
//                              held; exit < 0 or cancelled: the files
//                              deleted; the end handed to the GUI thread
//                              through RunHost::post
//   ended (GUI thread)      -> exit >= 0 with an output this run wrote
//                              and held: opened; none when the executable
//                              ended: text 32911; exit < 0: box, text
//                              32911; the files deleted once the open
//                              completed (or at once)
//   cancelled (GUI thread)  -> the run was cancelled: text 32911, no box
// A run that cannot start (no exchange files can be claimed, the batch
// refuses the command, or the executable cannot be run) says why in the
// pane and in a box.
// An end that cannot be posted, or a run dropped unstarted, ends the run
// on the batch's thread: files deleted, run freed.
//
// Ownership: a run is made with new by start's caller and frees itself at
// its end; nobody else deletes it. The host must outlive every run.

#include "helioscribe/pelora/PlugInDescription.h"
#include "helioscribe/pelora/RunCommand.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hssdk {
class TaskRunListener;
}

namespace helioscribe::pelora {

// Texts of the plug-in's string table.
enum RunText : uint32_t {
    textCaption = 32904,       // "HDRShop Plug-In"
    textFailedBox = 32906,     // "... terminated with errors. See log message."
    textNotStarted = 32908,    // "%s" system message, "%s" command line
    textStarting = 32909,      // "%s" display name
    textFinishedError = 32911, // "%d" exit code
    textStartFailed = 32920,   // box: "%s" name, "%s" program, "%s" reason
    textNoExchangeFile = 32921, // box: "%s" name, "%s" folder, "%s" reason
    textNoExchangePath = 32922, // "%s" temporary folder
};

class RunHost {
public:
    virtual ~RunHost() = default;
    // The folder for temporary files (system property "user.temp").
    virtual std::string tempFolder() = 0;
    // Starts saving the document's image as PFM to the path; its completion
    // calls done(cancelled) on the GUI thread. False when the editor refuses.
    virtual bool saveImage(void* document, const std::string& path, std::function<void(bool cancelled)> done) = 0;
    // Starts opening the path as a new document; its completion calls done()
    // on the GUI thread.
    virtual void openImage(const std::string& path, std::function<void()> done) = 0;
    // Ends the document's preview, keeping the image as it is.
    virtual void endPreview(void* document) = 0;
    // closed() runs (GUI thread) if the document closes before unwatch;
    // the run then leaves it alone.
    virtual void watch(void* document, void* watcher, std::function<void()> closed) = 0;
    virtual void unwatch(void* document, void* watcher) = 0;
    // Whether a job of any plug-in runs (its log is in the output pane).
    virtual bool isJobRunning() = 0;
    // Starts the command line; the run of it owns the listener from then on.
    // False when it was not started.
    virtual bool addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) = 0;
    // Runs the function on the GUI thread later (from any thread). False
    // when it cannot (the editor's window is gone): the function was dropped.
    virtual bool post(std::function<void()> function) = 0;
    virtual void print(const std::string& text) = 0;
    virtual void clearOutput() = 0;
    virtual void errorBox(const std::string& text, const std::string& caption) = 0;
    // The plug-in's string, or "" when it has none.
    virtual std::string loadString(uint32_t id) = 0;
    virtual std::string lastErrorText() = 0;
    // The file's size in bytes, -1 when there is none.
    virtual int64_t fileSize(const std::string& path) = 0;
    // Deletes the file; a missing one is no failure.
    virtual void removeFile(const std::string& path) = 0;
};

// printf of the plug-in's own string with the arguments, cut at size - 1
// bytes (texts pass as const char*).
template <typename... Arguments>
std::string formatText(size_t size, const std::string& format, Arguments... arguments) {
    std::vector<char> buffer(size);
    std::snprintf(buffer.data(), size, format.c_str(), arguments...);
    return buffer.data();
}

// The exit code of a child that a cancel terminated.
inline constexpr int terminatedExitCode = -100;

class PlugInRun {
public:
    // Starts the run of the executable with the arguments on the document;
    // its exchange files are those of the first free number from number on,
    // which is set to the number taken (unchanged when none could be taken:
    // the reason is printed). The run frees itself.
    static void start(RunHost& host, void* document, const PlugInDescription& plugIn,
                      const std::vector<PlugInArgument>& arguments, int32_t& number);

    const ExchangeFiles& files() const { return files_; }
    const std::string& commandLine() const { return commandLine_; }

private:
    PlugInRun(RunHost& host, void* document, std::string name, std::string executable, ExchangeFiles files,
              std::string copyPath, std::string commandLine);
    PlugInRun(const PlugInRun&) = delete;
    PlugInRun& operator=(const PlugInRun&) = delete;

    void inputSaved(bool cancelled);
    void ended(int exitCode);
    void cancelled();
    void failedToStart(const std::string& text);
    // Holds the output as it stands, the moment the executable has ended
    // (batch thread).
    void takeOutput();
    // Deletes the exchange files and the copy, once, after letting go of
    // the held output.
    void removeFiles();
    // Ends the run: the files go and the run frees itself. Called exactly
    // once, by whichever step ends the run.
    void finish();
    // The end of a run whose listener could not post it: finished here, or
    // left to inputSaved while it still hands the command over.
    void endUnposted();

    class Listener;
    // Whether inputSaved still hands the command to the batch; a listener
    // that goes meanwhile (refused, or dropped at once) or cannot post its
    // end marks it, and inputSaved ends the run once the hand-over is done.
    enum HandOver : int { handing, handedOver, listenerGone };
    std::atomic<int> handOver_{handing};
    // The files were deleted (by the batch's thread for a run that failed).
    std::atomic<bool> filesRemoved_{false};

    RunHost& host_;
    void* document_;
    std::string name_;
    std::string executable_;
    ExchangeFiles files_;
    std::string copyPath_;  // the output's copy, made when it cannot be held
    std::string commandLine_;
    // What takeOutput found: not yet called (a batch that does not tell an
    // executable's end), the output held, its copy made (and held), or no
    // output.
    enum class Output { untold, held, copied, none };
    Output output_ = Output::untold;
    void* held_ = nullptr;  // the handle that holds the output or its copy
};

} // namespace helioscribe::pelora
