// A merge job against a recording stand-in of the qorvex program, copied as
// "qorvex.exe" into the test's program folder, and a host that records what
// the job asks of the editor: the files and the command line the program
// gets, the output pane, the end handed to the GUI thread, the document
// load and the files deleted or kept, and each failure's message.

#include "helioscribe/qorvexplugin/JobRun.h"

#include "helioscribe/qorvexplugin/CommandFile.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace helioscribe::qorvexplugin;
using helioscribe::testing::TempFolder;
using helioscribe::testing::executableDirectory;
namespace hs = helioscribe::system;

namespace {

bool exists(const std::string& path) {
    return GetFileAttributesW(hs::utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs each queued command at once on a thread of its own, as the batch's
// thread would, and records everything else. Only the test's thread counts
// as the GUI thread.
class RecordingHost : public JobHost {
public:
    explicit RecordingHost(const TempFolder& folder) : folder_(folder) {}

    std::string systemProperty(const char* key) override {
        return std::string(key) == "user.temp" ? folder_.file("temp") : folder_.file("program files");
    }
    std::string loadString(uint32_t id) override {
        static const std::map<uint32_t, std::string> texts{
            {TerminatedWithErrors, "QORVEX was terminated with errors. See log message."},
            {GenerationCaption, "HDRI generation"},
            {CannotStart, "\nERROR:\nQORVEX.EXE could not be started.\n\nSYSTEM MESSAGE:\n%s\nCOMMAND LINE:\n%s\n"},
            {CannotCreateCommandFile, "The command file '%s', for QORVEX, could not be created.\nContent:\n\n%s\n"},
            {Generating, "Generates a HDR image from multiple photographs ..."},
            {ResultNotOpened, "not opened '%s'\n"},
            {FileNotDeleted, "not deleted '%s'\n"},
            {NoResult, "no result"},
            {Cancelled, "cancelled\n"},
            {StartFailed, "QORVEX could not be started from the folder '%s'.\n\n%s"},
            {CommandFileFailed, "The command file '%s' for QORVEX could not be created.\n\n%s"}};
        return texts.at(id);
    }
    bool isJobRunning() override { return busy; }
    void clearOutput() override { pane += "<clear>"; }
    void print(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pane += text;
    }
    std::string lastErrorText() override { return "no batch"; }
    bool addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) override {
        if (refuse) {
            delete listener;
            return false;
        }
        std::thread batch([&] {
            hs::Process process(commandLine.c_str(), nullptr);
            if (cancelRun) {
                // As a run whose task the user cancelled at once ends.
                listener->cancelled(nullptr);
            } else if (!process.run()) {
                listener->error(nullptr, "cannot run");
            } else {
                listener->stdoutLine(nullptr, "stub ran\n");
                listener->finished(nullptr, static_cast<int32_t>(process.exitCode()));
            }
            delete listener;
        });
        batch.join();
        return true;
    }
    bool postToGui(std::function<void()> task) override {
        if (!windowOpen) return false;
        tasks.push_back(std::move(task));
        return true;
    }
    int messageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
        EXPECT_EQ(std::this_thread::get_id(), gui);
        boxes.push_back(text + " | " + caption + " | " + std::to_string(flags));
        return 1;
    }
    void loadImage(const std::string& path, std::function<void(LoadEnd)> done) override {
        EXPECT_EQ(std::this_thread::get_id(), gui);
        loaded.push_back(path);
        done(loadEnd);
    }
    bool removeFile(const std::string& path) override {
        return !lockedFiles.count(path) && (DeleteFileW(hs::utf8ToWide(path).c_str()) || !exists(path));
    }

    // The GUI thread's turn.
    void runGuiTasks() {
        for (auto& task : tasks) task();
        tasks.clear();
    }

    bool busy = false;
    bool refuse = false;
    bool cancelRun = false;
    bool windowOpen = true;
    LoadEnd loadEnd = LoadEnd::loaded;
    std::set<std::string> lockedFiles;
    std::string pane;
    std::vector<std::string> boxes;
    std::vector<std::string> loaded;
    std::vector<std::function<void()>> tasks;
    std::thread::id gui = std::this_thread::get_id();

private:
    const TempFolder& folder_;
    std::mutex mutex_;
};

struct JobRunTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryW(hs::utf8ToWide(folder.file("temp")).c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(hs::utf8ToWide(folder.file("program files")).c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(hs::utf8ToWide(executableDirectory() + "\\qorvex_stub.exe").c_str(),
                              hs::utf8ToWide(folder.file("program files\\qorvex.exe")).c_str(), FALSE));
        job.images = {hssdk::SharedRef<ExposureEntry>(new ExposureEntry{"a.jpg", 8.0f, 1.0f / 60, 0.0f, 0.0f}),
                      hssdk::SharedRef<ExposureEntry>(new ExposureEntry{"b.jpg", 8.0f, 1.0f / 15, 0.0f, 0.0f})};
    }
    std::string temp(const char* name) const { return folder.file("temp") + "\\" + name; }
    void exitWith(const char* code) const { folder.write("program files\\qorvex.exit", code); }
    void mode(const char* words) const { folder.write("program files\\qorvex.mode", words); }
    // What is left in the temporary folder.
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(hs::utf8ToWide(folder.file("temp\\*")).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(hs::wideToUtf8(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    TempFolder folder;
    RecordingHost host{folder};
    QorvexJob job;
};

} // namespace

TEST_F(JobRunTest, ExitZeroOpensTheResultAndDeletesTheJobFiles) {
    ASSERT_TRUE(startJob(job, 3, host));
    // The program got the command line and the command file of job 3.
    const JobFiles files = jobFiles(folder.file("temp"), 3, Compute);
    EXPECT_EQ(folder.read("program files\\qorvex.line"), commandLine(folder.file("program files"), files.commandFile));
    EXPECT_EQ(folder.read("program files\\qorvex.cmdf"), "\xEF\xBB\xBF" + commandFileText(job, files));
    EXPECT_EQ(host.pane, "<clear>Generates a HDR image from multiple photographs ....\r\nstub ran\n");
    // Nothing happens on the batch's thread but the log.
    EXPECT_TRUE(host.loaded.empty());
    ASSERT_EQ(host.tasks.size(), 1u);
    EXPECT_TRUE(exists(temp("#3helio.tif")) && exists(temp("#3helio.crv")) && exists(temp("#3helio.txt")));
    host.runGuiTasks();
    EXPECT_EQ(host.loaded, std::vector<std::string>{temp("#3helio.tif")});
    EXPECT_FALSE(exists(temp("#3helio.txt")) || exists(temp("#3helio.crv")) || exists(temp("#3helio.tif")));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(JobRunTest, AResultNoDocumentHoldsIsToldAndGoes) {
    job.curveMode = Linear;
    host.loadEnd = LoadEnd::failed;
    // A job file that cannot go is told, and the rest goes on.
    host.lockedFiles = {temp("#4helio.txt")};
    ASSERT_TRUE(startJob(job, 4, host));
    host.runGuiTasks();
    EXPECT_EQ(tempFiles(), std::vector<std::string>{"#4helio.txt"});
    EXPECT_NE(host.pane.find("not deleted '" + temp("#4helio.txt") + "'\n"), std::string::npos) << host.pane;
    EXPECT_NE(host.pane.find("not opened '" + temp("#4helio.tif") + "'\n"), std::string::npos) << host.pane;
}

// A load of the result that the user cancels is no failure: the pane says
// the merge was cancelled, and the files go.
TEST_F(JobRunTest, AResultLoadThatIsCancelledIsToldAsACancel) {
    host.loadEnd = LoadEnd::cancelled;
    ASSERT_TRUE(startJob(job, 5, host));
    host.runGuiTasks();
    EXPECT_EQ(host.pane.find("not opened"), std::string::npos) << host.pane;
    EXPECT_EQ(host.pane.substr(host.pane.size() - 10), "cancelled\n") << host.pane;
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

// A failed, crashed or cancelled program: a box with its code (none for a
// cancel, which the pane tells; an exit code of -100 is the program's own),
// nothing opened, no job file left, not even the new file of the save of
// its result that the program began.
TEST_F(JobRunTest, EveryFailedEndRemovesTheJobFiles) {
    mode("scratch");
    const struct {
        const char* exit;
        bool cancel;
        const char* box;
    } cases[] = {
        {"-5", false, "QORVEX was terminated with errors. See log message. -5 | HDRI generation | 16"},
        {"-7", false, "QORVEX was terminated with errors. See log message. -7 | HDRI generation | 16"},
        {"-1073741819", false,
         "QORVEX was terminated with errors. See log message. -1073741819 | HDRI generation | 16"},
        {"-100", false, "QORVEX was terminated with errors. See log message. -100 | HDRI generation | 16"},
        {"0", true, nullptr},
    };
    int32_t n = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        exitWith(c.exit);
        host.cancelRun = c.cancel;
        host.boxes.clear();
        host.pane.clear();
        ASSERT_TRUE(startJob(job, n, host));
        host.runGuiTasks();
        EXPECT_EQ(host.boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(host.pane.find("cancelled\n") != std::string::npos, c.box == nullptr) << host.pane;
        EXPECT_TRUE(host.loaded.empty());
        EXPECT_EQ(tempFiles(), std::vector<std::string>{});
        ++n;
    }
}

// The job files of another editor's running job, and a result an earlier
// session left, are passed over: the job takes the next free number, opens
// only what its own run wrote, and touches none of the others.
TEST_F(JobRunTest, NumbersHeldElsewhereArePassedOver) {
    folder.write("temp\\#3helio.txt", "another editor's job");
    folder.write("temp\\#4helio.tif", "an earlier session's result");
    folder.write("temp\\#5helio.crv", "an earlier session's curve");
    int32_t taken = 0;
    ASSERT_TRUE(startJob(job, 3, host, &taken));
    EXPECT_EQ(taken, 6);
    EXPECT_EQ(folder.read("program files\\qorvex.line"),
              commandLine(folder.file("program files"), temp("#6helio.txt")));
    host.runGuiTasks();
    EXPECT_EQ(host.loaded, std::vector<std::string>{temp("#6helio.tif")});
    EXPECT_EQ(folder.read("temp\\#3helio.txt"), "another editor's job");
    EXPECT_EQ(folder.read("temp\\#4helio.tif"), "an earlier session's result");
    EXPECT_EQ(folder.read("temp\\#5helio.crv"), "an earlier session's curve");
    EXPECT_EQ(tempFiles().size(), 3u);

    // A program that ends well but writes nothing: a box says so, nothing
    // is opened, and the stale result beside it is not taken.
    mode("silent");
    host.loaded.clear();
    ASSERT_TRUE(startJob(job, 4, host, &taken));
    EXPECT_EQ(taken, 6);
    host.runGuiTasks();
    EXPECT_TRUE(host.loaded.empty());
    EXPECT_EQ(host.boxes, std::vector<std::string>{"no result | HDRI generation | 16"});
    EXPECT_EQ(tempFiles().size(), 3u);
}

// A result whose file is older than the run is not the run's.
TEST_F(JobRunTest, OnlyAResultWrittenDuringTheRunCounts) {
    JobFiles files = jobFiles(folder.file("temp"), 8, Linear);
    folder.write("temp\\#8helio.tif", "old");
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    files.runStart = int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    EXPECT_TRUE(writtenSince(files.resultImage, files.runStart));
    HANDLE file = CreateFileW(hs::utf8ToWide(files.resultImage).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= 365ull * 24 * 3600 * 10000000;
    const FILETIME lastYear{time.LowPart, time.HighPart};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &lastYear));
    CloseHandle(file);
    EXPECT_FALSE(writtenSince(files.resultImage, files.runStart));
    EXPECT_FALSE(writtenSince(temp("#9helio.tif"), files.runStart));
    endJob(files, 0, host);
    EXPECT_TRUE(host.loaded.empty());
    EXPECT_EQ(host.boxes, std::vector<std::string>{"no result | HDRI generation | 16"});
}

// The end cannot reach the GUI thread (the editor's window is gone), or the
// job is dropped unrun: its files go all the same.
TEST_F(JobRunTest, EndsThatNeverReachTheWindowRemoveTheFiles) {
    host.windowOpen = false;
    ASSERT_TRUE(startJob(job, 1, host));
    exitWith("-5");
    ASSERT_TRUE(startJob(job, 2, host));
    EXPECT_TRUE(host.tasks.empty());
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});

    const JobFiles files = jobFiles(folder.file("temp"), 3, Compute);
    folder.write("temp\\#3helio.txt", "queued");
    delete new JobListener(files, host);
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

// Each failure before the program runs is told in the pane and, so that
// the user sees it after OK, in a box that names what failed.
TEST_F(JobRunTest, FailuresBeforeTheProgramRunsAreTold) {
    const std::string program = folder.file("program files");
    // Beside a running job: that job's log stays.
    host.busy = true;
    host.refuse = true;
    host.pane = "the running job's line\n";
    EXPECT_FALSE(startJob(job, 6, host));
    EXPECT_EQ(host.pane, "the running job's line\nGenerates a HDR image from multiple photographs ....\r\n"
                         "\nERROR:\nQORVEX.EXE could not be started.\n\nSYSTEM MESSAGE:\nno batch\nCOMMAND LINE:\n" +
                             commandLine(program, temp("#6helio.txt")) + "\n");
    EXPECT_EQ(host.boxes, std::vector<std::string>{"QORVEX could not be started from the folder '" + program +
                                                   "'.\n\nno batch | HDRI generation | 16"});
    EXPECT_FALSE(exists(temp("#6helio.txt")));

    // A program that is not there: its command file goes, the reason is
    // told, and the box comes on the GUI thread.
    host.refuse = false;
    host.boxes.clear();
    ASSERT_TRUE(DeleteFileW(hs::utf8ToWide(program + "\\qorvex.exe").c_str()));
    ASSERT_TRUE(startJob(job, 7, host));
    EXPECT_NE(host.pane.find("cannot run\r\n"), std::string::npos) << host.pane;
    EXPECT_TRUE(host.boxes.empty());
    host.runGuiTasks();
    EXPECT_EQ(host.boxes, std::vector<std::string>{"QORVEX could not be started from the folder '" + program +
                                                   "'.\n\ncannot run | HDRI generation | 16"});
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});

    // A temporary folder that is a file: the command file cannot be made.
    host.pane.clear();
    host.boxes.clear();
    ASSERT_TRUE(RemoveDirectoryW(hs::utf8ToWide(folder.file("temp")).c_str()));
    folder.write("temp", "a file where the folder was");
    EXPECT_FALSE(startJob(job, 8, host));
    EXPECT_EQ(host.pane.rfind("<clear>The command file '" + temp("#8helio.txt") + "', for QORVEX", 0), 0u) << host.pane;
    EXPECT_NE(host.pane.find("\n-f32\n-nbio\n"), std::string::npos);
    ASSERT_EQ(host.boxes.size(), 1u);
    const std::string box = "The command file '" + temp("#8helio.txt") + "' for QORVEX could not be created.\n\n";
    EXPECT_EQ(host.boxes[0].rfind(box, 0), 0u) << host.boxes[0];
    // The system's reason follows.
    EXPECT_GT(host.boxes[0].size(), box.size() + std::string(" | HDRI generation | 16").size()) << host.boxes[0];
}

// The bar of a task, as the listener moves it.
class RecordingTask : public hssdk::Progress {
public:
    void begin() override {}
    void end() override {}
    void cancel() override {}
    void setText(const char*) override {}
    const char* getText() override { return ""; }
    float getProgress() override { return shown.empty() ? 0.0f : shown.back(); }
    void setProgress(float fraction) override { shown.push_back(fraction); }
    void addProgress(float fraction) override { shown.push_back(getProgress() + fraction); }
    bool isCancelled() override { return false; }
    bool isCancelable() override { return true; }
    std::vector<float> shown;
};

TEST_F(JobRunTest, TheProgramsLinesMoveTheTasksBarAndReachTheLog) {
    // What the program prints on a merge of three images whose camera curve
    // it computes, aligning them first.
    const std::vector<std::string> lines = {
        "locale is : English_United States.1252\n",
        "file 'C:\\shots\\a.jpg' (8-BIT 4000x3000) opened\n",
        "file 'C:\\shots\\b.jpg' (8-BIT 4000x3000) opened\n",
        "file 'C:\\shots\\c.jpg' (8-BIT 4000x3000) opened\n",
        "EV : 4.000000\n",
        "align images ...\n",
        "no shifts against image 'C:\\shots\\c.jpg'\n",
        "estimate brightness transfer functions ...\n",
        "estimate camera curve for channel 1 ...\n",
        "estimate camera curve for channel 2 ...\n",
        "estimate camera curve for channel 3 ...\n",
        "writing camera curve file 'C:\\temp\\#1helio.crv' ...\n",
        "combining images ...\n",
        "dynamic range : 51234.000000\n",
        "true EV span  : 15.644800\n",
        "max radiance  : 2.5\n",
        "writing image file 'C:\\temp\\#1helio.tif' ...\n",
        "success\n"};
    RecordingTask task;
    {
        JobListener listener(jobFiles(folder.file("temp"), 1, Compute), host, 3);
        listener.attachTask(&task);
        for (const std::string& line : lines) listener.stdoutLine(nullptr, line.c_str());
        listener.finished(nullptr, 0);
    }
    ASSERT_EQ(task.shown.size(), lines.size());
    // From the first line on the bar shows the run going; each opened file
    // and each step moves it on, a line of no step leaves it, and success
    // fills it.
    EXPECT_GT(task.shown[0], 0.0f);
    EXPECT_LT(task.shown[1], task.shown[2]);
    EXPECT_LT(task.shown[2], task.shown[3]);
    EXPECT_EQ(task.shown[6], task.shown[5]);
    for (size_t i = 1; i < task.shown.size(); ++i)
        if (i != 6 && (i < 13 || i > 15)) EXPECT_GT(task.shown[i], task.shown[i - 1]) << lines[i];
        else EXPECT_GE(task.shown[i], task.shown[i - 1]) << lines[i];
    EXPECT_LT(task.shown[12], 0.9f);  // the images still to combine
    EXPECT_EQ(task.shown.back(), 1.0f);
    for (const std::string& line : lines) EXPECT_NE(host.pane.find(line), std::string::npos) << line;

    // A line of an earlier step never moves the bar back.
    MergeProgress progress(2);
    const float combining = progress.afterLine("combining images ...\n");
    EXPECT_EQ(progress.afterLine("file 'a' (8-BIT 1x1) opened\n"), combining);
    EXPECT_EQ(progress.afterLine(nullptr), combining);
}

TEST(JobMessages, OnlyPlainConversionsAreFilledIn) {
    EXPECT_EQ(formatMessage("a %s b %s c %s %d 100%%", "1", "2"), "a 1 b 2 c  %d 100%");
    EXPECT_EQ(formatMessage("%s", std::string(7000, 'x').c_str()).size(), 6000u);
}
