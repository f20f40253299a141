// Discovery and runs against real processes: copies of the stand-in
// executable (hdrshop_fixture.exe beside the test) in a test plug-ins
// folder, each with the help text of its side file, run on the core's batch.

#include "ProgramPlugIns.h"

#include "helioscribe/pelora/Discovery.h"
#include "helioscribe/pelora/RunCommand.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace helioscribe::pelora;
using helioscribe::system::utf8ToWide;
using helioscribe::testing::TempFolder;

namespace {

const std::string helpText =
    "Scales an image\n"
    "HDRSHOPFLAGS: 0\n"
    "HDRSHOPVERSION: 1.0\n"
    "USAGE: scale in.pfm out.pfm [options]\n"
    "OPTIONS:\n"
    "/gain:[float=1] Factor\n";

class DiscoveryTest : public helioscribe::testing::ProgramPlugIns {
protected:
    // A copy of the stand-in below the plug-ins folder, with its side file.
    std::string install(const std::string& name, const std::string& side) {
        const std::string path = folder.file(name);
        EXPECT_TRUE(CopyFileW(utf8ToWide(helioscribe::testing::executableDirectory() + "\\hdrshop_fixture.exe").c_str(),
                              utf8ToWide(path).c_str(), FALSE));
        folder.write(name.substr(0, name.size() - 4) + ".help", side);
        return path;
    }
    void makeFolders() {
        CreateDirectoryW(utf8ToWide(folder.file("hdrshop")).c_str(), nullptr);
        CreateDirectoryW(utf8ToWide(folder.file("hdrshop\\plugins")).c_str(), nullptr);
    }

    TempFolder folder;
};

std::string fileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

TEST_F(DiscoveryTest, FoldersListedInOrderAndHelpRunsBounded) {
    EXPECT_TRUE(listExecutables(folder.path()).empty());  // no "hdrshop" folder
    makeFolders();
    install("hdrshop\\plugins\\tone_map.exe", helpText);
    install("hdrshop\\tone_map.exe", helpText);
    install("hdrshop\\hdr_to_ldr.exe", "@exit -4\n" + helpText);
    install("hdrshop\\a b.exe", helpText);
    install("hdrshop\\broken.exe", helpText + "gain Factor\n");
    // Named apart from the filter program tests' "hang.exe", whose running
    // copies they count while this one may still be running.
    install("hdrshop\\stuck.exe", "@hang\n" + helpText);
    folder.write("hdrshop\\notes.txt", "not an executable");

    const std::vector<std::string> executables = listExecutables(folder.path());
    ASSERT_EQ(executables.size(), 6u);
    // The sub-folder's executable comes after every one of the first folder.
    EXPECT_EQ(executables.back(), folder.file("hdrshop\\plugins\\tone_map.exe"));
    std::vector<std::string> first;
    for (size_t i = 0; i < 5; ++i) first.push_back(fileName(executables[i]));
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"a b.exe", "broken.exe", "hdr_to_ldr.exe", "stuck.exe", "tone_map.exe"}));

    hssdk::Batch batch = hssdk::App::getBatch();
    const DWORD start = GetTickCount();
    // The program's own limit: a help run that starts slowly on a loaded
    // machine still gets its text in.
    const std::vector<std::string> texts = readHelpTexts(batch, executables, helpRunTimeLimitMs);
    const DWORD elapsed = GetTickCount() - start;
    // The stuck one is cut off at the limit; the others, together, take
    // well under a minute.
    EXPECT_LT(elapsed, helpRunTimeLimitMs + 60000u);
    EXPECT_FALSE(batch.isBusy());
    ASSERT_EQ(texts.size(), executables.size());
    std::vector<std::string> listed;
    for (const PlugInDescription& plugIn : describePlugIns(executables, texts)) {
        listed.push_back(plugIn.name);
        ASSERT_EQ(plugIn.arguments.size(), 1u);
        EXPECT_EQ(plugIn.arguments[0].value, "1");
    }
    // The hanging one is cut off and dropped, the broken one dropped; an
    // exit code of a help run does not matter.
    for (size_t i = 0; i < executables.size(); ++i) {
        const std::string name = fileName(executables[i]);
        if (name == "stuck.exe") {
            EXPECT_EQ(texts[i], "");
        } else if (name == "a b.exe" || name == "hdr_to_ldr.exe") {
            EXPECT_EQ(texts[i], helpText);
        }
    }
    std::vector<std::string> expected = {"A", "Hdr To Ldr", "Tone Map"};
    std::vector<std::string> firstListed(listed.begin(), listed.end() - 1);
    std::sort(firstListed.begin(), firstListed.end());
    EXPECT_EQ(firstListed, expected);
    EXPECT_EQ(listed.back(), "Tone Map");
}

// Hears one run: its lines and its end.
class RunListener : public hssdk::BatchListener {
public:
    explicit RunListener(HANDLE ended) : ended_(ended) {}
    void stdoutLine(hssdk::Batch*, const char* line) override { add(line); }
    void stderrLine(hssdk::Batch*, const char* line) override { add(std::string("error: ") + line); }
    void finished(hssdk::Batch*, int code) override {
        exitCode = code;
        SetEvent(ended_);
    }
    void error(hssdk::Batch*, const char* text) override {
        add(std::string("not started: ") + text);
        SetEvent(ended_);
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    int exitCode = 1000;

private:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    HANDLE ended_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::string pfm(const std::vector<float>& samples) {
    std::string bytes = "PF\n2 1\n-1.000000\n";
    bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
    return bytes;
}

TEST_F(DiscoveryTest, RunGetsItsArgumentsAndWritesTheResult) {
    makeFolders();
    CreateDirectoryW(utf8ToWide(folder.file("temp dir")).c_str(), nullptr);
    const std::string executable = install("hdrshop\\a b.exe", helpText);
    const ExchangeFiles files = exchangeFiles(folder.file("temp dir"), 1);
    folder.write("temp dir\\#1hdrshopin.pfm", pfm({0.5f, 1.0f, 2.0f, 0.0f, -1.0f, 4.0f}));

    PlugInArgument gain{"gain", "2", "Factor", Float, {}};
    PlugInArgument title{"title", "say \"hi\" \\", "", String, {}};
    PlugInArgument exitCode{"exit", "-2", "", Integer, {}};
    PlugInArgument verbose{"verbose", "true", "", Flag, {}};

    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RunListener listener(ended);
    hssdk::Batch batch = hssdk::App::getBatch();
    ASSERT_TRUE(batch.add(runCommandLine(executable, files, {gain, title, exitCode, verbose}).c_str(), &listener, 0));
    ASSERT_EQ(WaitForSingleObject(ended, 60000), WAIT_OBJECT_0);
    batch.wait();
    CloseHandle(ended);

    EXPECT_EQ(listener.exitCode, -2);
    EXPECT_EQ(listener.lines(), (std::vector<std::string>{
                                    "argument 1: " + files.inputPath + "\n",
                                    "argument 2: " + files.outputPath + "\n",
                                    "argument 3: /gain:2\n",
                                    "argument 4: /title:say \"hi\" \\\n",
                                    "argument 5: /exit:-2\n",
                                    "argument 6: /verbose\n",
                                }));
    EXPECT_EQ(folder.read("temp dir\\#1hdrshopout.pfm"), pfm({1.0f, 2.0f, 4.0f, 0.0f, -2.0f, 8.0f}));
}

} // namespace
