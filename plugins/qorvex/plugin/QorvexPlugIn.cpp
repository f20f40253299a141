// The HDR-merge plug-in: the "Generate HDRI..." command, the drop-file
// handler that takes three or more dropped files, and the run of one job
// (dialog, command file, qorvex on a batch of its own as a task of the task
// list, result document).

#include "QorvexDlg.h"
#include "QorvexResources.h"

#include "helioscribe/qorvexplugin/JobRun.h"
#include "hssdk/App.h"
#include "hssdk/DropFileHandler.h"
#include "hssdk/File.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/StandardPlugIn.h"
#include "hssdk/TaskRun.h"
#include "hssdk/gui/WindowEvents.h"
#include "hssdk/gui/WindowServices.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace helioscribe::qorvexplugin {

namespace {

// The main frame runs a posted record's callback on the GUI thread and
// frees the record.
constexpr UINT postWindowCallback = WM_USER + 30;

HWND mainFrame() {
    if (!hssdk::appServices || !hssdk::appServices->getMainWindow || !hssdk::windowServices) return nullptr;
    void* main = hssdk::appServices->getMainWindow();
    HWND hwnd = main ? static_cast<HWND>(hssdk::windowServices->getHwnd(main)) : nullptr;
    // The frame's handle may name its client window; the frame is its root.
    return hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
}

// The editor's side of a job, through the SDK.
class EditorJobHost : public JobHost {
public:
    std::string systemProperty(const char* key) override {
        const char* value = hssdk::App::getSystemProperties().getString(key);
        return value ? value : "";
    }
    std::string loadString(uint32_t id) override { return hssdk::App::loadString(id); }
    bool isJobRunning() override { return hssdk::TaskRun::anyRunning() || hssdk::App::isBatchBusy(); }
    void clearOutput() override { hssdk::App::clearOutput(); }
    void print(const std::string& text) override { hssdk::App::print(text); }
    std::string lastErrorText() override {
        const char* text = hssdk::App::lastErrorText();
        return text ? text : "";
    }
    // Each merge runs on a batch of its own, shown in the task list, where
    // it can be cancelled; one that hangs holds up no other.
    bool addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) override {
        return hssdk::TaskRun::start(commandLine.c_str(), listener, hssdk::App::loadString(IDS_TASK).c_str());
    }
    bool postToGui(std::function<void()> task) override {
        HWND frame = mainFrame();
        auto* held = new (std::nothrow) std::function<void()>(std::move(task));
        auto* record = static_cast<hssdk::WindowCallbackRecord*>(std::malloc(sizeof(hssdk::WindowCallbackRecord)));
        if (!frame || !held || !record) {
            delete held;
            std::free(record);
            return false;
        }
        *record = {nullptr, 0, reinterpret_cast<intptr_t>(held), [](void*, uint64_t, intptr_t parameter) -> intptr_t {
                       auto* posted = reinterpret_cast<std::function<void()>*>(parameter);
                       (*posted)();
                       delete posted;
                       return 0;
                   }};
        if (!PostMessageW(frame, postWindowCallback, 0, reinterpret_cast<LPARAM>(record))) {
            delete held;
            std::free(record);
            return false;
        }
        return true;
    }
    int messageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
        if (!hssdk::appServices || !hssdk::appServices->messageBox) return 0;
        return hssdk::appServices->messageBox(text.c_str(), caption.c_str(), flags);
    }
    void loadImage(const std::string& path, std::function<void(LoadEnd)> done) override {
        // Not cancelled means the load made the document.
        const hssdk::ImageFileCallback completion = [](void* data, int64_t failed, int64_t cancelled) {
            auto* held = static_cast<std::function<void(LoadEnd)>*>(data);
            (*held)(failed ? LoadEnd::failed : cancelled ? LoadEnd::cancelled : LoadEnd::loaded);
            delete held;
        };
        if (!hssdk::imageDocServices || !hssdk::imageDocServices->loadImage) {
            done(LoadEnd::failed);
            return;
        }
        auto* held = new std::function<void(LoadEnd)>(std::move(done));
        hssdk::imageDocServices->loadImage(path.c_str(), 1, completion, held);
    }
    bool removeFile(const std::string& path) override {
        try {
            hssdk::File::remove(path);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
} editorHost;

std::string qorvexMenuText;
std::string qorvexStatusText;
hssdk::PlugInMenuItem menuItem;
hssdk::ImageFormatRegistry formatRegistry;
int32_t jobCounter = 0;

class QorvexPlugIn;
void runJob(int count, const char* const* files);

class QorvexDropFileHandler : public hssdk::DropFileHandler {
public:
    bool accept(int64_t count, const char* const*) override { return count > 2; }
    void handle(int64_t count, const char* const* files) override { runJob(int(count), files); }
} theDropFileHandler;

class QorvexPlugIn : public hssdk::StandardPlugIn {
public:
    int32_t init() override {
        qorvexMenuText = hssdk::App::loadString(IDS_MENU);
        qorvexStatusText = hssdk::App::loadString(IDS_STATUS);
        std::memset(&menuItem, 0, sizeof menuItem);
        menuItem.commandId = -1;
        menuItem.menuText = qorvexMenuText.c_str();
        menuItem.statusText = qorvexStatusText.c_str();
        menuItem.bitmapIds = "#132;#133";
        menuItem.shortcut = "ctrl+g";
        formatRegistry.scan();
        hssdk::App::addDropFileHandler("qorvex_drop_file_handler", qorvexMenuText.c_str(), &theDropFileHandler);
        return 1;
    }
    int32_t exit() override {
        hssdk::App::removeDropFileHandler("qorvex_drop_file_handler");
        // No merge outlives the plug-in's code: what runs is ended here.
        hssdk::TaskRun::cancelAll();
        return 1;
    }
    const char* description() override { return "QORVEX Plug-In"; }
    const char* kind() override { return "create"; }
    hssdk::PlugInMenuItem* getMenu() override { return &menuItem; }
    void execute(hssdk::PlugInMenuItem*, hssdk::ImageDoc*) override { runJob(0, nullptr); }
    bool isEnabled(hssdk::PlugInMenuItem*, hssdk::ImageDoc*) override { return true; }
} theQorvexPlugIn;

void runJob(int count, const char* const* files) {
    try {
        void* mainHandle = hssdk::appServices && hssdk::appServices->getMainWindow
                               ? hssdk::appServices->getMainWindow()
                               : nullptr;
        hssdk::Window mainWindow(mainHandle);
        QorvexJob job;
        intptr_t result = 0;
        // The dialog belongs to the SDK's registry once the host made it,
        // which deletes it when its window goes.
        auto* dialog = new QorvexDlg(mainHandle ? &mainWindow : nullptr, &job, &formatRegistry, count, files);
        if (!dialog->getHandle()) {
            delete dialog;
            return;
        }
        result = dialog->doModal();
        if (result != 1) return;
        // The area the dialog covered is drawn again before the work starts.
        if (mainHandle) mainWindow.update();
        int32_t taken = jobCounter + 1;
        startJob(job, taken, editorHost, &taken);
        jobCounter = taken;
    } catch (const std::bad_alloc&) {
        hssdk::App::print("qorvex: out of memory\n");
    }
}

} // namespace

} // namespace helioscribe::qorvexplugin

// The number of the next job (tests read it).
extern "C" __declspec(dllexport) int32_t qorvexNextJob() { return helioscribe::qorvexplugin::jobCounter + 1; }
