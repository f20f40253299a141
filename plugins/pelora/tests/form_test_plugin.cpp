// A plug-in for the parameter form's tests: it shows the form of a help
// text in a window of its own, with a host that records the command line
// OK starts (the input "saved" at once, the batch refusing the command).

#include "HDRShopDlg.h"

#include "helioscribe/pelora/HelpText.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/PlugIn.h"
#include "hssdk/TaskRun.h"

#include <windows.h>

#include <fstream>
#include <optional>
#include <string>

using namespace helioscribe::pelora;

extern "C" __declspec(dllexport) void* peloraFormOpen(const char* helpText);

namespace {

// Publishes a name the test waits for.
class FormTestPlugIn : public hssdk::ClassPlugIn {
public:
    int32_t init() override {
        hssdk::namingServices->add("pelora::form::test", reinterpret_cast<void*>(&peloraFormOpen), nullptr);
        return 1;
    }
    int32_t exit() override {
        hssdk::namingServices->remove("pelora::form::test");
        return 1;
    }
    const char* description() override { return "parameter form tests"; }
} plugIn;

std::string commandLine;

class RecordingHost : public RunHost {
public:
    std::string tempFolder() override {
        wchar_t folder[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, folder);
        return helioscribe::system::wideToUtf8(std::wstring(folder, n ? n - 1 : 0));
    }
    bool saveImage(void*, const std::string& path, std::function<void(bool)> done) override {
        std::ofstream(helioscribe::system::utf8ToWide(path).c_str(), std::ios::binary) << "PF";
        done(false);
        return true;
    }
    void openImage(const std::string&, std::function<void()> done) override { done(); }
    void endPreview(void*) override {}
    void watch(void*, void*, std::function<void()>) override {}
    void unwatch(void*, void*) override {}
    bool isJobRunning() override { return true; }
    bool addToBatch(const std::string& line, hssdk::TaskRunListener* listener) override {
        commandLine = line;
        delete listener;
        return false;
    }
    bool post(std::function<void()> function) override { function(); return true; }
    void print(const std::string&) override {}
    void clearOutput() override {}
    void errorBox(const std::string&, const std::string&) override {}
    std::string loadString(uint32_t) override { return ""; }
    std::string lastErrorText() override { return ""; }
    int64_t fileSize(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(helioscribe::system::utf8ToWide(path).c_str(), GetFileExInfoStandard, &data))
            return -1;
        return int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
    void removeFile(const std::string& path) override { DeleteFileW(helioscribe::system::utf8ToWide(path).c_str()); }
} host;

std::optional<PlugInDescription> shown;

} // namespace

// Shows the form of the help text (for the executable "C:\tools\filter.exe")
// in a new window; the form's window, or null when the text is refused.
extern "C" __declspec(dllexport) void* peloraFormOpen(const char* helpText) {
    shown = parseHelpText("C:\\tools\\filter.exe", helpText);
    if (!shown) return nullptr;
    auto* frame = new hssdk::Window(nullptr, 0, "Parameter form", 40, 40, 400, 300,
                                    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
    auto* form = new HDRShopDlg(host, nullptr, &*shown, frame);
    frame->createWindow();
    form->createWindow();
    form->show();
    frame->show();
    return form->getHwnd();
}

// The command line OK started last ("" before).
extern "C" __declspec(dllexport) const char* peloraFormCommandLine() { return commandLine.c_str(); }
