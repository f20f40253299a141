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
            {ResultKept, "kept '%s'\n"},
            {FileNotDeleted, "not deleted '%s'\n"}};
        return texts.at(id);
    }
    bool isBatchBusy() override { return busy; }
    void clearOutput() override { pane += "<clear>"; }
    void print(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pane += text;
    }
    std::string lastErrorText() override { return "no batch"; }
    bool addToBatch(const std::string& commandLine, hssdk::BatchListener* listener) override {
        if (refuse) {
            delete listener;
            return false;
        }
        std::thread batch([&] {
            hs::Process process(commandLine.c_str(), nullptr);
            if (!process.run()) {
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
    void postToGui(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    int messageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
        EXPECT_EQ(std::this_thread::get_id(), gui);
        boxes.push_back(text + " | " + caption + " | " + std::to_string(flags));
        return 1;
    }
    void loadImage(const std::string& path, std::function<void(bool)> done) override {
        EXPECT_EQ(std::this_thread::get_id(), gui);
        loaded.push_back(path);
        done(loadSucceeds);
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
    bool loadSucceeds = true;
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

TEST_F(JobRunTest, AResultNoDocumentHoldsStaysAndIsNamed) {
    job.curveMode = Linear;
    host.loadSucceeds = false;
    // A job file that cannot go is told, and the rest goes on.
    host.lockedFiles = {temp("#4helio.txt")};
    ASSERT_TRUE(startJob(job, 4, host));
    host.runGuiTasks();
    EXPECT_TRUE(exists(temp("#4helio.tif")));
    EXPECT_FALSE(exists(temp("#4helio.crv")));
    EXPECT_NE(host.pane.find("not deleted '" + temp("#4helio.txt") + "'\n"), std::string::npos) << host.pane;
    EXPECT_NE(host.pane.find("kept '" + temp("#4helio.tif") + "'\n"), std::string::npos) << host.pane;
}

TEST_F(JobRunTest, ANegativeExitShowsItsCodeAndKeepsTheFiles) {
    exitWith("-5");
    ASSERT_TRUE(startJob(job, 5, host));
    EXPECT_TRUE(host.boxes.empty());
    host.runGuiTasks();
    EXPECT_EQ(host.boxes,
              std::vector<std::string>{"QORVEX was terminated with errors. See log message. -5 | HDRI generation | 16"});
    EXPECT_TRUE(host.loaded.empty());
    EXPECT_TRUE(exists(temp("#5helio.txt")) && exists(temp("#5helio.tif")));
}

TEST_F(JobRunTest, FailuresBeforeTheProgramRunsAreTold) {
    // Queued behind a running job: that job's log stays.
    host.busy = true;
    host.refuse = true;
    EXPECT_FALSE(startJob(job, 6, host));
    EXPECT_EQ(host.pane, "\nERROR:\nQORVEX.EXE could not be started.\n\nSYSTEM MESSAGE:\nno batch\nCOMMAND LINE:\n" +
                             commandLine(folder.file("program files"), temp("#6helio.txt")) + "\n");
    EXPECT_TRUE(exists(temp("#6helio.txt")));

    // No temporary folder: the command file cannot be made.
    host.pane.clear();
    DeleteFileW(hs::utf8ToWide(temp("#6helio.txt")).c_str());
    RemoveDirectoryW(hs::utf8ToWide(folder.file("temp")).c_str());
    EXPECT_FALSE(startJob(job, 7, host));
    EXPECT_EQ(host.pane.rfind("<clear>The command file '" + temp("#7helio.txt") + "', for QORVEX", 0), 0u) << host.pane;
    EXPECT_NE(host.pane.find("\n-f32\n-nbio\n"), std::string::npos);

    // A program that cannot be run: its command file goes, the reason is told.
    JobListener listener(jobFiles(folder.file("program files"), 1, Linear), host);
    folder.write("program files\\#1helio.txt", "x");
    host.pane.clear();
    listener.error(nullptr, "cannot run");
    EXPECT_EQ(host.pane, "cannot run\r\n");
    EXPECT_FALSE(exists(folder.file("program files\\#1helio.txt")));
}

TEST(JobMessages, OnlyPlainConversionsAreFilledIn) {
    EXPECT_EQ(formatMessage("a %s b %s c %s %d 100%%", "1", "2"), "a 1 b 2 c  %d 100%");
    EXPECT_EQ(formatMessage("%s", std::string(7000, 'x').c_str()).size(), 6000u);
}
