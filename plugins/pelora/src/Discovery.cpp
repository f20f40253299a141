/*
 * Lists the plug-in executables, runs each one for its help text, parses the texts into records
 * and links those records into a menu. The steps are joined by position: readHelpTexts returns one
 * text per path, so describePlugIns can pair them by index. Each help run shares a locked text
 * buffer and an event between the waiting caller and the listener the batch calls. buildMenu comes
 * last because its items keep raw pointers into the finished records.
 */
#include "helioscribe/pelora/Discovery.h"

#include "helioscribe/pelora/HelpText.h"
#include "helioscribe/system/Process.h"
#include "hssdk/App.h"
#include "hssdk/File.h"

#include <windows.h>

#include <memory>
#include <mutex>

namespace helioscribe::pelora {

namespace {

// One help run as the discovery and the batch's threads share it: the
// listener keeps it alive for as long as the batch keeps the listener.
struct HelpRun {
    // Manual-reset and initially unset, so an end signalled before the caller starts waiting is
    // still seen. A null handle makes readHelpTexts skip the run and store an empty text.
    HelpRun() : ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~HelpRun() {
        if (ended) CloseHandle(ended);
    }
    HelpRun(const HelpRun&) = delete;
    HelpRun& operator=(const HelpRun&) = delete;

    // The returned string is built before the guard unlocks, so no append can interleave with the
    // move.
    std::string takeText() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(text);
    }

    std::mutex mutex;
    std::string text;
    HANDLE ended;
};

class HelpListener : public hssdk::BatchListener {
public:
    explicit HelpListener(std::shared_ptr<HelpRun> run) : run_(std::move(run)) {}

    // Error output is collected with the standard output, as it comes.
    void stdoutLine(hssdk::Batch*, const char* line) override { append(line); }
    void stderrLine(hssdk::Batch*, const char* line) override { append(line); }
    void finished(hssdk::Batch*, int) override { SetEvent(run_->ended); }
    void error(hssdk::Batch*, const char* text) override {
        SetEvent(run_->ended);
        hssdk::App::print(std::string(text) + "\r\n");
    }

private:
    void append(const char* line) {
        std::lock_guard<std::mutex> lock(run_->mutex);
        run_->text += line;
    }

    std::shared_ptr<HelpRun> run_;
};

} // namespace

std::vector<std::string> discoveryPatterns(const std::string& plugInsDir) {
    return {plugInsDir + "/hdrshop/*.exe", plugInsDir + "/hdrshop/plugins/*.exe"};
}

std::vector<std::string> listExecutables(const std::string& plugInsDir) {
    std::vector<std::string> executables;
    for (const std::string& pattern : discoveryPatterns(plugInsDir)) {
        const std::vector<std::string> listed = hssdk::File::list(pattern);
        executables.insert(executables.end(), listed.begin(), listed.end());
    }
    return executables;
}

std::string helpCommandLine(const std::string& executable) {
    return system::quoteCommandLineArgument(executable) + " --help";
}

std::vector<std::string> readHelpTexts(hssdk::Batch& batch, const std::vector<std::string>& executables,
                                       uint32_t timeLimitMs) {
    std::vector<std::string> texts;
    texts.reserve(executables.size());
    for (const std::string& executable : executables) {
        auto run = std::make_shared<HelpRun>();
        bool complete = false;
        if (run->ended && batch.add(helpCommandLine(executable).c_str(), new HelpListener(run), 1)) {
            complete = WaitForSingleObject(run->ended, timeLimitMs) == WAIT_OBJECT_0;
            // A timed-out run is cancelled first, as the wait below has no limit of its own.
            // Waiting after either outcome keeps this run from using up the next one's time.
            if (!complete) batch.cancel();
            batch.wait();
        }
        // Pushed even for a failed run; skipping it would shift later texts onto the wrong
        // executables.
        texts.push_back(complete ? run->takeText() : std::string());
    }
    return texts;
}

std::vector<PlugInDescription> describePlugIns(const std::vector<std::string>& executables,
                                               const std::vector<std::string>& helpTexts) {
    std::vector<PlugInDescription> plugIns;
    // A text that does not parse leaves no gap: if the second of three fails, the result holds the
    // first and third.
    for (size_t i = 0; i < executables.size() && i < helpTexts.size(); ++i)
        if (auto record = parseHelpText(executables[i], helpTexts[i])) plugIns.push_back(std::move(*record));
    return plugIns;
}

void buildMenu(const std::vector<PlugInDescription>& plugIns, std::vector<hssdk::PlugInMenuItem>& items,
               hssdk::PlugInMenuItem& root) {
    // Sized once before linking, because growing the vector later would invalidate the next
    // pointers.
    items.assign(plugIns.size(), hssdk::PlugInMenuItem{});
    for (size_t i = 0; i < plugIns.size(); ++i) {
        hssdk::PlugInMenuItem& item = items[i];
        item.key = const_cast<PlugInDescription*>(&plugIns[i]);
        item.commandId = -1;
        item.menuText = plugIns[i].name.c_str();
        item.statusText = plugIns[i].summary.c_str();
        // Three plug-ins chain as 0 to 1 to 2, and item 2 ends with null.
        item.next = i + 1 < items.size() ? &items[i + 1] : nullptr;
    }
    root = hssdk::PlugInMenuItem{};
    root.commandId = -1;
    root.menuText = "HDR Shop";
    root.statusText = "HDR Shop Filter";
    root.subItems = items.empty() ? nullptr : items.data();
}

} // namespace helioscribe::pelora
