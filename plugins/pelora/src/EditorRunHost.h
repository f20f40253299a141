#pragma once
// The run's host in the editor: the SDK's document, application, batch and
// file clients, and the main frame's posted window callback as the way onto
// the GUI thread. Also watches documents for the form, so nothing touches a
// document client after its document closed.
//
// GUI thread, except post and print (any thread).

#include "helioscribe/pelora/PlugInRun.h"

#include <atomic>

namespace helioscribe::pelora {

class EditorRunHost : public RunHost {
public:
    // The one host of the plug-in.
    static EditorRunHost& instance();
    // Takes the main frame's window for post (GUI thread, before a run).
    void attach();

    std::string tempFolder() override;
    bool saveImage(void* document, const std::string& path, std::function<void(bool cancelled)> done) override;
    void openImage(const std::string& path, std::function<void()> done) override;
    void endPreview(void* document) override;
    void watch(void* document, void* watcher, std::function<void()> closed) override;
    void unwatch(void* document, void* watcher) override;
    bool isJobRunning() override;
    bool addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) override;
    bool post(std::function<void()> function) override;
    void print(const std::string& text) override;
    void clearOutput() override;
    void errorBox(const std::string& text, const std::string& caption) override;
    std::string loadString(uint32_t id) override;
    std::string lastErrorText() override;
    int64_t fileSize(const std::string& path) override;
    void removeFile(const std::string& path) override;

private:
    std::atomic<void*> mainFrame_{nullptr};  // the HWND, read by post on any thread
};

} // namespace helioscribe::pelora
