// The merge plug-in's job from its OK to the merged image loaded, beside the
// qorvex program alone on the same command file, in the same run: the
// difference is what the plug-in adds (command file, process start, the
// end handed over, the result read back as a document would read it).
//
// Usage: job_bench <series folder> [rounds]. The series folder holds the
// captures and inputs.txt ("file,fnumber,time,bias" per line), as the
// samples' series do; qorvex.exe, hscore.dll and hsimageio.dll lie beside
// the bench. Prints one line per round and the ranges.

#include "../ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/qorvexplugin/CommandFile.h"
#include "helioscribe/qorvexplugin/JobRun.h"
#include "helioscribe/system/Process.h"
#include "hssdk/File.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace helioscribe::qorvexplugin;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string moduleFolder() {
    char path[MAX_PATH];
    const std::string module(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    return module.substr(0, module.find_last_of("\\/"));
}

// The series as the dialog would list it.
QorvexJob seriesJob(const std::string& folder) {
    QorvexJob job;
    std::ifstream inputs(folder + "\\inputs.txt");
    for (std::string line; std::getline(inputs, line);) {
        std::istringstream fields(line);
        std::string name, fNumber, time, bias;
        if (!std::getline(fields, name, ',') || !std::getline(fields, fNumber, ',') || !std::getline(fields, time, ','))
            continue;
        std::getline(fields, bias, ',');
        job.images.emplace_back(new ExposureEntry{folder + "\\" + name, std::strtof(fNumber.c_str(), nullptr),
                                                  std::strtof(time.c_str(), nullptr),
                                                  std::strtof(bias.c_str(), nullptr), 0.0f});
    }
    return job;
}

// The editor's side for the bench: the program runs at once on a thread of
// its own, as on the batch; the GUI thread's tasks run when the bench asks;
// the result is loaded with the core's load action.
class BenchHost : public JobHost {
public:
    BenchHost(std::string temp, std::string programs, const hssdk::ImageLoadActionServices& loads)
        : temp_(std::move(temp)), programs_(std::move(programs)), loads_(loads) {}
    std::string systemProperty(const char* key) override {
        return std::string(key) == "user.temp" ? temp_ : programs_;
    }
    std::string loadString(uint32_t) override { return "%s\n"; }
    bool isJobRunning() override { return false; }
    void clearOutput() override {}
    void print(const std::string& text) override { log += text; }
    std::string lastErrorText() override { return ""; }
    bool addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) override {
        helioscribe::system::Process process(commandLine.c_str(), nullptr);
        if (!process.run()) listener->error(nullptr, "cannot run");
        else listener->finished(nullptr, static_cast<int32_t>(process.exitCode()));
        delete listener;
        return true;
    }
    bool postToGui(std::function<void()> task) override {
        tasks.push_back(std::move(task));
        return true;
    }
    int messageBox(const std::string& text, const std::string&, uint32_t) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return 1;
    }
    void loadImage(const std::string& path, std::function<void(LoadEnd)> done) override {
        void* action = loads_.addRef(loads_.create(path.c_str(), nullptr, nullptr));
        loads_.execute(action);
        const bool loaded = !loads_.isFailed(action);
        loads_.release(action);
        done(loaded ? LoadEnd::loaded : LoadEnd::failed);
        this->loaded = loaded;
    }
    bool removeFile(const std::string& path) override { return DeleteFileA(path.c_str()) != 0; }

    std::vector<std::function<void()>> tasks;
    std::string log;
    bool loaded = false;

private:
    std::string temp_;
    std::string programs_;
    const hssdk::ImageLoadActionServices& loads_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: job_bench <series folder> [rounds]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const QorvexJob job = seriesJob(folder);
    if (job.images.size() < 2) {
        std::fprintf(stderr, "no series in %s\n", folder.c_str());
        return 1;
    }
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    const auto* loads =
        registeredTable<hssdk::ImageLoadActionServices>("hssdk::ImageLoadAction");
    if (!loads) return 1;
    const std::string programs = moduleFolder();
    const std::string temp = hssdk::File::getTempPath();
    std::printf("%zu images of %s\n", job.images.size(), folder.c_str());

    std::vector<double> alone, plugIn;
    for (int round = 0; round < rounds; ++round) {
        // The program alone on the command file the job writes.
        const JobFiles files = jobFiles(temp, 1000 + round, job.curveMode);
        writeCommandFile(files.commandFile, commandFileText(job, files));
        auto start = Clock::now();
        helioscribe::system::Process process(commandLine(programs, files.commandFile).c_str(), nullptr);
        const bool ran = process.run();
        alone.push_back(seconds(start));
        for (const std::string& path : {files.commandFile, files.curveFile, files.resultImage})
            DeleteFileA(path.c_str());
        if (!ran || process.exitCode() != 0) {
            std::fprintf(stderr, "qorvex failed: %d\n", int(process.exitCode()));
            return 1;
        }

        // The job from OK: file names, command file, program, end, load.
        BenchHost host(temp, programs, *loads);
        start = Clock::now();
        if (!startJob(job, 2000 + round, host)) {
            std::fprintf(stderr, "%s", host.log.c_str());
            return 1;
        }
        for (auto& task : host.tasks) task();
        plugIn.push_back(seconds(start));
        if (!host.loaded) {
            std::fprintf(stderr, "result not loaded: %s", host.log.c_str());
            return 1;
        }
        std::printf("round %d: qorvex alone %.2f s, OK to result loaded %.2f s (+%.2f s)\n", round + 1, alone.back(),
                    plugIn.back(), plugIn.back() - alone.back());
    }
    std::printf("qorvex alone %.2f-%.2f s; OK to result loaded %.2f-%.2f s\n",
                *std::min_element(alone.begin(), alone.end()), *std::max_element(alone.begin(), alone.end()),
                *std::min_element(plugIn.begin(), plugIn.end()), *std::max_element(plugIn.begin(), plugIn.end()));
    registry.unloadAll();
    return 0;
}
