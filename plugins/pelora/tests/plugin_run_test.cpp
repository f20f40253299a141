// Runs of the stand-in executable through PlugInRun on the core's batch,
// with a host that saves and opens PFM files itself and records what the
// editor would be asked: the exchange files, the start text, the box and
// texts of a failed run, the opened result and the files left behind.

#include "ProgramPlugIns.h"

#include "helioscribe/pelora/PlugInRun.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/FreedMemory.h"
#include "helioscribe/testing/PeerProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/Batch.h"
#include "hssdk/TaskRun.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace helioscribe::pelora;
using helioscribe::system::createDirectory;
using helioscribe::system::utf8ToWide;
using helioscribe::testing::TempFolder;
using helioscribe::testing::runningCopiesOf;
using helioscribe::testing::waitFor;

namespace {

// A little-endian PFM of 2 x 1 RGB pixels.
std::string pfm(const std::vector<float>& samples) {
    std::string bytes = "PF\n2 1\n-1.0\n";
    bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
    return bytes;
}

std::vector<float> pfmSamples(const std::string& bytes) {
    const size_t data = bytes.size() >= 24 ? bytes.size() - 24 : 0;
    std::vector<float> samples(6);
    if (data) std::memcpy(samples.data(), bytes.data() + data, 24);
    return samples;
}

bool exists(const std::string& path) { return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The run's listener, which it hears through, and an event set once the
// run has been told of the executable's end.
class Releasing : public hssdk::BatchListener {
public:
    Releasing(hssdk::TaskRunListener* run, HANDLE release) : run_(run), release_(release) {}
    ~Releasing() override { delete run_; }
    void stdoutLine(hssdk::Batch* batch, const char* line) override { run_->stdoutLine(batch, line); }
    void stderrLine(hssdk::Batch* batch, const char* line) override { run_->stderrLine(batch, line); }
    void exited(hssdk::Batch* batch, int exitCode) override {
        run_->exited(batch, exitCode);
        SetEvent(release_);
    }
    void finished(hssdk::Batch* batch, int exitCode) override { run_->finished(batch, exitCode); }
    void error(hssdk::Batch* batch, const char* text) override { run_->error(batch, text); }

private:
    hssdk::TaskRunListener* run_;
    HANDLE release_;
};

class RecordingHost : public RunHost {
public:
    explicit RecordingHost(TempFolder& folder) : folder_(folder) {}

    std::string tempFolder() override { return temp.empty() ? folder_.path() : temp; }
    bool saveImage(void*, const std::string& path, std::function<void(bool)> done) override {
        saved.push_back(path);
        if (refuseSave) return false;
        if (!failSave) helioscribe::testing::writeFileBytes(path, pfm({1, 2, 3, 0.5f, 0.25f, 8}));
        post([done, this] { done(cancelSave); });
        return true;
    }
    void openImage(const std::string& path, std::function<void()> done) override {
        opened.push_back(path);
        openedSamples = pfmSamples(helioscribe::testing::readFileBytes(path));
        post(done);
    }
    void endPreview(void*) override { ++previewsEnded; }
    void watch(void*, void*, std::function<void()>) override { ++watching; }
    void unwatch(void*, void*) override { --watching; }
    bool isJobRunning() override { return busy || batch.isBusy(); }
    bool addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) override {
        commandLines.push_back(commandLine);
        if (windowGoesWhenQueued) windowGone = true;
        if (refuseCommand) {
            // As the editor's task runs refuse: the listener goes at once.
            delete listener;
            return false;
        }
        if (cancelRun) {
            // As a run whose task the user cancelled at once ends.
            listener->cancelled(nullptr);
            delete listener;
            return true;
        }
        if (lateWriter) return batch.add(commandLine.c_str(), new Releasing(listener, lateWriter), 1);
        return batch.add(commandLine.c_str(), listener, 1);
    }
    bool post(std::function<void()> function) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (windowGone) return false;
        queue_.push_back(std::move(function));
        wake_.notify_all();
        return true;
    }
    void print(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        printed += text;
    }
    void clearOutput() override { printed += "<clear>"; }
    void errorBox(const std::string& text, const std::string& caption) override { boxes.push_back(caption + "|" + text); }
    std::string loadString(uint32_t id) override {
        static const std::map<uint32_t, std::string> texts = {
            {32904, "HDRShop Plug-In"},
            {32906, "HDRShop Plug-In was terminated with errors. See log message."},
            {32908, "\nERROR:\nHDRShop Plug-In could not be started.\n\nSYSTEM MESSAGE:\n%s\nCOMMAND LINE:\n%s\n"},
            {32909, "Starting HDRShop Plug-In '%s'.\n"},
            {32911, "The HDRShop Plug-In finished with errors.\nReturn value: %d."},
            {32920, "The filter '%s' could not be started.\nProgram: %s\n\n%s"},
            {32921, "The filter '%s' could not be started: no exchange file can be made in the temporary folder "
                    "'%s'.\n\n%s"},
            {32922, "no name the program can open: %s"},
        };
        auto found = texts.find(id);
        return found == texts.end() ? "" : found->second;
    }
    std::string lastErrorText() override { return "refused"; }
    int64_t fileSize(const std::string& path) override {
        return exists(path) ? int64_t(helioscribe::testing::readFileBytes(path).size()) : -1;
    }
    void removeFile(const std::string& path) override { DeleteFileW(utf8ToWide(path).c_str()); }

    // Runs what was posted, as the GUI thread would, until nothing more
    // comes for a while (or the limit has passed).
    void pump(int limitMs = 30000) {
        for (int idle = 0, waited = 0; idle < 20 && waited < limitMs; waited += 50) {
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !queue_.empty(); });
                if (!queue_.empty()) {
                    next = std::move(queue_.front());
                    queue_.pop_front();
                }
            }
            if (next) {
                idle = 0;
                next();
            } else if (!batch.isBusy()) {
                ++idle;
            }
        }
    }

    hssdk::Batch batch = hssdk::App::getBatch();
    bool refuseSave = false, failSave = false, cancelSave = false, busy = false, refuseCommand = false,
         cancelRun = false;
    std::atomic<bool> windowGone{false};
    bool windowGoesWhenQueued = false;
    std::vector<std::string> saved, opened, commandLines, boxes;
    std::vector<float> openedSamples;
    std::string printed;
    std::string temp;  // the temporary folder when not the test's
    // Set once the run has heard the executable's end: the release of a
    // program that writes the output late ("/release:").
    HANDLE lateWriter = nullptr;
    int previewsEnded = 0;
    int watching = 0;

private:
    TempFolder& folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

// Every run here goes under the freed-memory trap: a run that is touched
// after it freed itself, or freed twice, faults and ends the tests.
class PlugInRunTest : public helioscribe::testing::ProgramPlugIns {
protected:
    void SetUp() override {
        ProgramPlugIns::SetUp();
        trap.emplace(std::initializer_list<HMODULE>{GetModuleHandleW(nullptr)});
    }
    void TearDown() override {
        trap.reset();
        ProgramPlugIns::TearDown();
    }

    PlugInDescription plugIn(const std::string& name) {
        PlugInDescription description;
        description.executable = folder.file(name);
        EXPECT_TRUE(CopyFileW(utf8ToWide(helioscribe::testing::executableDirectory() + "\\hdrshop_fixture.exe").c_str(),
                              utf8ToWide(description.executable).c_str(), FALSE));
        description.name = "Scale";
        return description;
    }
    // Starts a run whose files are those of the first free number from n on.
    static void start(RecordingHost& host, void* document, const PlugInDescription& plugIn,
                      const std::vector<PlugInArgument>& arguments, int32_t n) {
        PlugInRun::start(host, document, plugIn, arguments, n);
    }
    static PlugInArgument option(const char* name, int32_t type, const char* value) {
        PlugInArgument a;
        a.name = name;
        a.type = type;
        a.value = value;
        return a;
    }

    TempFolder folder;
    int document = 0;  // stands for the document's handle
    std::optional<helioscribe::testing::FreedMemoryTrap> trap;
};

TEST_F(PlugInRunTest, ExitZeroOpensTheScaledResultAndRemovesBothFiles) {
    RecordingHost host(folder);
    const PlugInDescription scale = plugIn("scale tool.exe");
    // A result left by an earlier run (or a user's file of that name) is
    // neither taken for this run's nor touched: the run takes the next number.
    const std::string stale = pfm({9, 9, 9, 9, 9, 9});
    folder.write("#1hdrshopout.pfm", stale);
    int32_t number = 1;
    PlugInRun::start(host, &document, scale, {option("gain", Float, "2"), option("note", String, "a b")}, number);
    EXPECT_EQ(number, 2);
    host.pump();

    const std::string in = folder.path() + "/#2hdrshopin.pfm", out = folder.path() + "/#2hdrshopout.pfm";
    EXPECT_EQ(host.saved, std::vector<std::string>{in});
    ASSERT_EQ(host.commandLines.size(), 1u);
    EXPECT_EQ(host.commandLines[0].find("\"" + scale.executable + "\""), 0u) << host.commandLines[0];
    EXPECT_NE(host.commandLines[0].find("  /gain:2 \"/note:a b\""), std::string::npos) << host.commandLines[0];
    EXPECT_EQ(host.printed.rfind("<clear>Starting HDRShop Plug-In 'Scale'.\n", 0), 0u) << host.printed;
    EXPECT_NE(host.printed.find("argument 3: /gain:2"), std::string::npos) << host.printed;  // the child's lines
    EXPECT_EQ(host.opened, std::vector<std::string>{out});
    EXPECT_EQ(host.openedSamples, (std::vector<float>{2, 4, 6, 1, 0.5f, 16}));
    EXPECT_EQ(host.previewsEnded, 1);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.watching, 0);
    EXPECT_FALSE(exists(in) || exists(out));
    EXPECT_EQ(folder.read("#1hdrshopout.pfm"), stale);
}

// A negative exit shows the box (-100 too: the executable's own code is no
// cancel); a cancelled run shows none. Either way nothing opens and both
// files go.
TEST_F(PlugInRunTest, ANegativeExitShowsTheBoxAndOpensNothing) {
    const struct {
        const char* exit;
        bool cancel;
        const char* box;
    } cases[] = {
        {"-2", false, "HDRShop Plug-In|HDRShop Plug-In was terminated with errors. See log message. -2"},
        {"-100", false, "HDRShop Plug-In|HDRShop Plug-In was terminated with errors. See log message. -100"},
        {"0", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        RecordingHost host(folder);
        host.cancelRun = c.cancel;
        start(host, &document, plugIn("fail.exe"), {option("exit", Integer, c.exit)}, 2);
        host.pump();
        EXPECT_EQ(host.boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        const std::string code = c.cancel ? "-100" : c.exit;
        EXPECT_NE(host.printed.find("The HDRShop Plug-In finished with errors.\nReturn value: " + code + "."),
                  std::string::npos);
        EXPECT_TRUE(host.opened.empty());
        EXPECT_FALSE(exists(folder.path() + "/#2hdrshopin.pfm") || exists(folder.path() + "/#2hdrshopout.pfm"));
    }
}

TEST_F(PlugInRunTest, NothingStartsWithoutAWrittenInput) {
    const struct {
        const char* what;
        bool refuse, fail, cancel;
        size_t saves;
    } cases[] = {
        {"refused", true, false, false, 1},
        {"failed", false, true, false, 1},
        {"cancelled", false, false, true, 1},
    };
    for (const auto& c : cases) {
        RecordingHost host(folder);
        host.refuseSave = c.refuse;
        host.failSave = c.fail;
        host.cancelSave = c.cancel;
        // A stale input of an earlier run is no input of this one, and stays.
        folder.write("#3hdrshopin.pfm", pfm({1, 1, 1, 1, 1, 1}));
        start(host, &document, plugIn("scale.exe"), {}, 3);
        host.pump();
        EXPECT_EQ(host.saved, std::vector<std::string>(c.saves, folder.path() + "/#4hdrshopin.pfm")) << c.what;
        EXPECT_TRUE(host.commandLines.empty()) << c.what;
        EXPECT_TRUE(host.opened.empty()) << c.what;
        EXPECT_EQ(host.previewsEnded, 1) << c.what;
        EXPECT_EQ(host.watching, 0) << c.what;
        EXPECT_EQ(host.printed, "") << c.what;
        EXPECT_FALSE(exists(folder.path() + "/#4hdrshopin.pfm")) << c.what;
        EXPECT_EQ(folder.read("#3hdrshopin.pfm"), pfm({1, 1, 1, 1, 1, 1})) << c.what;
    }

    // No folder to claim the files in (a missing one, or a file of its
    // name): told in the pane and in a box naming the folder, and nothing
    // is saved.
    folder.write("a file", "not a folder");
    for (const char* name : {"missing", "a file"}) {
        RecordingHost host(folder);
        host.temp = folder.file(name);
        start(host, &document, plugIn("scale.exe"), {}, 1);
        host.pump();
        EXPECT_TRUE(host.saved.empty()) << name;
        EXPECT_EQ(host.previewsEnded, 1) << name;
        EXPECT_NE(host.printed.find("could not be started."), std::string::npos) << host.printed;
        EXPECT_NE(host.printed.find(folder.file(name) + "/#1hdrshopin.pfm"), std::string::npos) << host.printed;
        ASSERT_EQ(host.boxes.size(), 1u) << name;
        const std::string box = "HDRShop Plug-In|The filter 'Scale' could not be started: no exchange file can be made "
                                "in the temporary folder '" + folder.file(name) + "'.\n\n";
        EXPECT_EQ(host.boxes[0].rfind(box, 0), 0u) << host.boxes[0];
        EXPECT_GT(host.boxes[0].size(), box.size()) << "the system's reason follows";
    }
}

TEST_F(PlugInRunTest, ARunBesideARunningJobKeepsItsLogAndAnUnstartableCommandIsReported) {
    RecordingHost host(folder);
    host.busy = true;
    host.printed = "the running job's line\n";
    start(host, &document, plugIn("scale.exe"), {}, 4);
    host.pump();
    EXPECT_EQ(host.printed.rfind("the running job's line\nStarting HDRShop Plug-In 'Scale'.\n", 0), 0u) << host.printed;
    EXPECT_EQ(host.printed.find("<clear>"), std::string::npos);
    EXPECT_EQ(host.opened.size(), 1u);

    // Refused by the batch: reported, and the run ends once.
    RecordingHost refusing(folder);
    refusing.refuseCommand = true;
    start(refusing, &document, plugIn("scale.exe"), {}, 7);
    refusing.pump();
    EXPECT_EQ(refusing.commandLines.size(), 1u);
    EXPECT_NE(refusing.printed.find("could not be started.\n\nSYSTEM MESSAGE:\nrefused"), std::string::npos)
        << refusing.printed;
    EXPECT_TRUE(refusing.opened.empty());
    EXPECT_FALSE(exists(folder.path() + "/#7hdrshopin.pfm"));
    EXPECT_EQ(refusing.boxes, std::vector<std::string>{"HDRShop Plug-In|The filter 'Scale' could not be started.\n"
                                                       "Program: " + folder.file("scale.exe") + "\n\nrefused"});

    RecordingHost missing(folder);
    PlugInDescription gone;
    gone.executable = folder.file("no such tool.exe");
    gone.name = "Gone";
    start(missing, &document, gone, {}, 5);
    missing.pump();
    EXPECT_TRUE(missing.opened.empty());
    EXPECT_FALSE(exists(folder.path() + "/#5hdrshopin.pfm"));
    EXPECT_FALSE(missing.printed.empty()) << "the reason is printed";
    ASSERT_EQ(missing.boxes.size(), 1u) << "the user sees it after OK";
    const std::string box = "HDRShop Plug-In|The filter 'Gone' could not be started.\nProgram: " + gone.executable + "\n\n";
    EXPECT_EQ(missing.boxes[0].rfind(box, 0), 0u) << missing.boxes[0];
    EXPECT_GT(missing.boxes[0].size(), box.size()) << "the system's reason follows";
}

// The editor's window goes while the executable runs: its end cannot be
// posted, and the run still ends, its exchange files removed.
TEST_F(PlugInRunTest, AnEndThatCannotReachTheWindowStillRemovesTheFiles) {
    for (const char* exit : {"0", "-2"}) {
        RecordingHost host(folder);
        host.windowGoesWhenQueued = true;
        start(host, &document, plugIn("scale.exe"), {option("exit", Integer, exit)}, 6);
        host.pump();
        host.batch.wait();
        EXPECT_EQ(host.commandLines.size(), 1u) << exit;
        EXPECT_TRUE(host.opened.empty()) << exit;
        EXPECT_FALSE(exists(folder.path() + "/#6hdrshopin.pfm") || exists(folder.path() + "/#6hdrshopout.pfm")) << exit;
    }
}

// The executable (a program of the ANSI code page) cannot open its files by
// their names in a temporary folder whose path is too long for it, or has
// characters its code page lacks: it is given their short names, and the
// result opens. A folder without a name it can open is told in a box, and
// nothing is saved or started.
TEST_F(PlugInRunTest, AFolderTheExecutableCannotNameIsGivenByItsShortName) {
    // 227 characters, then a session folder's 21.
    const std::string base = folder.path();
    const std::string deep = base + "\\" + std::string(226 - base.size(), 'l');
    const std::string folders[] = {deep + "\\~~helio~session~256-0", folder.file("\xce\xa9\xd0\xb6\xe6\x97\xa5 temp")};
    createDirectory(deep);
    for (const std::string& temp : folders) {
        SCOPED_TRACE(temp);
        createDirectory(temp);
        RecordingHost host(folder);
        host.temp = temp;
        start(host, &document, plugIn("scale.exe"), {option("gain", Float, "2")}, 1);
        host.pump();
        ASSERT_EQ(host.commandLines.size(), 1u);
        EXPECT_EQ(host.commandLines[0].find(temp), std::string::npos) << host.commandLines[0];
        EXPECT_EQ(host.opened, std::vector<std::string>{temp + "/#1hdrshopout.pfm"}) << host.printed;
        EXPECT_EQ(host.openedSamples, (std::vector<float>{2, 4, 6, 1, 0.5f, 16}));
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_FALSE(exists(temp + "/#1hdrshopin.pfm") || exists(temp + "/#1hdrshopout.pfm"));
    }

    // Eight-letter names are their own short names: no shorter one exists.
    std::string tooDeep = base;
    while (tooDeep.size() < 260) createDirectory(tooDeep += "\\abcdefgh");
    RecordingHost host(folder);
    host.temp = tooDeep;
    start(host, &document, plugIn("scale.exe"), {}, 1);
    host.pump();
    EXPECT_EQ(host.boxes, std::vector<std::string>{"HDRShop Plug-In|no name the program can open: " + tooDeep});
    EXPECT_TRUE(host.saved.empty());
    EXPECT_TRUE(host.commandLines.empty());
    EXPECT_EQ(host.previewsEnded, 1);
    EXPECT_FALSE(exists(tooDeep + "/#1hdrshopin.pfm"));
}

// The executable ends at once, leaving a helper it started asleep with its
// output: the run does not wait for the helper, whose end it brings about,
// and the result opens within seconds.
TEST_F(PlugInRunTest, AHelperThatKeepsTheOutputOpenHoldsNothingUp) {
    RecordingHost host(folder);
    start(host, &document, plugIn("helper.exe"), {option("gain", Float, "2"), option("helper", Integer, "1")}, 1);
    host.pump(60000);
    const bool waiting = host.batch.isBusy();
    if (waiting) {
        host.batch.cancel();
        host.pump();
    }
    EXPECT_FALSE(waiting) << "the run waits for the helper";
    EXPECT_EQ(host.opened, std::vector<std::string>{folder.path() + "/#1hdrshopout.pfm"}) << host.printed;
    EXPECT_EQ(host.openedSamples, (std::vector<float>{2, 4, 6, 1, 0.5f, 16}));
    const std::wstring helper = utf8ToWide(folder.file("helper.exe"));
    EXPECT_TRUE(waitFor([&] { return runningCopiesOf(helper) == 0; })) << "the helper sleeps on";
}

// The executable ends, and a program it started writes its output again
// once the run has heard of that end, before the result is read, by its
// name or through a handle it has held open since before that end: what
// opens is the output as the executable left it, held from its end on or,
// where another program has it open, copied then.
TEST_F(PlugInRunTest, AnOutputWrittenAgainAfterTheExecutableEndedIsNotTheResult) {
    const std::string release = "helio-late-writer-" + std::to_string(GetCurrentProcessId());
    const struct {
        const char* program;
        const char* kind;
        const char* opened;
    } cases[] = {
        {"rewrite by name.exe", "1", "/#1hdrshopout.pfm"},
        {"rewrite through a handle.exe", "2", "/#1hdrshopcopy.pfm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        RecordingHost host(folder);
        host.lateWriter = CreateEventW(nullptr, TRUE, FALSE, utf8ToWide(release).c_str());
        ASSERT_NE(host.lateWriter, nullptr);
        start(host, &document, plugIn(c.program),
              {option("gain", Float, "2"), option("rewrite", Integer, c.kind), option("release", String, release.c_str())},
              1);
        host.pump();
        CloseHandle(host.lateWriter);
        EXPECT_EQ(host.opened, std::vector<std::string>{folder.path() + c.opened}) << host.printed;
        EXPECT_EQ(host.openedSamples, (std::vector<float>{2, 4, 6, 1, 0.5f, 16}));
        EXPECT_TRUE(host.boxes.empty());
        for (const char* name : {"#1hdrshopin.pfm", "#1hdrshopout.pfm", "#1hdrshopcopy.pfm"})
            EXPECT_FALSE(exists(folder.file(name))) << name;
    }
}

} // namespace
