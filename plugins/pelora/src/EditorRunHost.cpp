/*
 * Carries a run's requests to the SDK and Win32 and brings the answers back through callbacks. A
 * save or load sends a heap-allocated completion through the SDK's void pointer; fileDone takes it
 * back, calls it and frees it. Close notices go through one map from document to watchers, which
 * watch and unwatch maintain and documentClosed clears. post sends a function to the frame window
 * that attach stored, so attach has to come first.
 */
#include "EditorRunHost.h"

#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "hssdk/Batch.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/TaskRun.h"
#include "hssdk/gui/Window.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace helioscribe::pelora {

namespace {

// The main frame's posted window callback (its lParam a malloc'ed record
// the frame frees).
constexpr UINT postWindowCallback = WM_USER + 30;

using Completion = std::function<void(bool cancelled)>;

void fileDone(void* data, int64_t, int64_t cancelled) {
    std::unique_ptr<Completion> done(static_cast<Completion*>(data));
    if (*done) (*done)(cancelled == 1);
}

// Watchers per document; one close listener per watched document.
struct Watcher {
    void* owner;
    std::function<void()> closed;
};
std::map<void*, std::vector<Watcher>>& watchers() {
    static std::map<void*, std::vector<Watcher>> all;
    return all;
}

void documentClosed(void* document, void*) {
    auto found = watchers().find(document);
    if (found == watchers().end()) return;
    // The list is moved out and its entry erased before a callback runs, so a callback may call
    // watch or unwatch without upsetting this loop, and a later unwatch finds no entry and leaves
    // the closed document alone.
    std::vector<Watcher> closing = std::move(found->second);
    watchers().erase(found);
    for (Watcher& watcher : closing)
        if (watcher.closed) watcher.closed();
}

hssdk::ImageDoc* client(void* document) { return static_cast<hssdk::ImageDoc*>(document); }

} // namespace

EditorRunHost& EditorRunHost::instance() {
    static EditorRunHost host;
    return host;
}

std::string EditorRunHost::tempFolder() {
    const char* folder = hssdk::App::getSystemProperties().getString("user.temp");
    return folder ? folder : "";
}

bool EditorRunHost::saveImage(void* document, const std::string& path, Completion done) {
    if (!document) return false;
    auto data = std::make_unique<Completion>(std::move(done));
    // Flags 4: progress in the task list, no dialog.
    if (!client(document)->saveImageAs(path.c_str(), "pfm", 4, true, &fileDone, data.get())) return false;
    // Ownership passes to fileDone once the SDK has accepted the save. release does not touch the
    // object, so the order holds even if fileDone has already freed it.
    data.release();
    return true;
}

void EditorRunHost::openImage(const std::string& path, std::function<void()> done) {
    // done takes no argument, so the wrapper drops the flag: a cancelled load runs it just as a
    // finished one does.
    auto data = std::make_unique<Completion>([done](bool) { done(); });
    hssdk::ImageDoc::loadImage(path.c_str(), true, &fileDone, data.get());
    data.release();
}

void EditorRunHost::endPreview(void* document) {
    if (document) client(document)->endPreview(true);
}

void EditorRunHost::watch(void* document, void* owner, std::function<void()> closed) {
    std::vector<Watcher>& list = watchers()[document];
    // The SDK listener is added with a document's first watcher only; documentClosed then serves
    // the whole list. document must not be null here, unlike in saveImage and endPreview.
    if (list.empty()) client(document)->addCloseListener(&documentClosed, nullptr);
    list.push_back({owner, std::move(closed)});
}

// Removes one entry per call, so each watch needs its own unwatch. The listener goes with the last
// entry: of two owners, the first to leave keeps it in place.
void EditorRunHost::unwatch(void* document, void* owner) {
    auto found = watchers().find(document);
    if (found == watchers().end()) return;
    std::vector<Watcher>& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->owner == owner) {
            list.erase(it);
            break;
        }
    if (list.empty()) {
        client(document)->removeCloseListener(&documentClosed);
        watchers().erase(found);
    }
}

bool EditorRunHost::isJobRunning() { return hssdk::TaskRun::anyRunning() || hssdk::App::isBatchBusy(); }

// Each run has a batch of its own and a task in the task list, where it can
// be cancelled; a filter that hangs holds up no other.
bool EditorRunHost::addToBatch(const std::string& commandLine, hssdk::TaskRunListener* listener) {
    return hssdk::TaskRun::start(commandLine.c_str(), listener, loadString(textCaption).c_str());
}

void EditorRunHost::attach() {
    // The frame's own window: a frame's handle may name its client area.
    if (hssdk::Window* main = hssdk::App::getMainWindow())
        mainFrame_ = GetAncestor(static_cast<HWND>(main->getHwnd()), GA_ROOT);
}

// True means the message is queued, not that function has run. False means it will not run: no
// frame attached, no memory for the record, or a message Windows refused.
bool EditorRunHost::post(std::function<void()> function) {
    auto frame = static_cast<HWND>(mainFrame_.load());
    auto* call = new std::function<void()>(std::move(function));
    auto* record = static_cast<hssdk::WindowCallbackRecord*>(std::malloc(sizeof(hssdk::WindowCallbackRecord)));
    if (record) {
        *record = hssdk::WindowCallbackRecord{nullptr, 0, reinterpret_cast<intptr_t>(call),
                                              [](void*, uint64_t, intptr_t parameter) -> intptr_t {
                                                  std::unique_ptr<std::function<void()>> f(
                                                      reinterpret_cast<std::function<void()>*>(parameter));
                                                  (*f)();
                                                  return 0;
                                              }};
        if (frame && PostMessageW(frame, postWindowCallback, 0, reinterpret_cast<LPARAM>(record))) return true;
        std::free(record);
    }
    // Reached only when nothing was posted, so call still belongs to this method.
    delete call;
    return false;
}

void EditorRunHost::print(const std::string& text) { hssdk::App::print(text); }
void EditorRunHost::clearOutput() { hssdk::App::clearOutput(); }

void EditorRunHost::errorBox(const std::string& text, const std::string& caption) {
    hssdk::App::messageBox(text.c_str(), caption.c_str(), MB_ICONERROR);
}

std::string EditorRunHost::loadString(uint32_t id) { return hssdk::App::loadString(id); }

std::string EditorRunHost::lastErrorText() {
    const char* text = hssdk::App::lastErrorText();
    return text ? text : "";
}

// Gives -1 for a path that cannot be read or names a folder, which keeps an empty file, size 0,
// distinct.
int64_t EditorRunHost::fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(system::utf8ToWide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    return int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

void EditorRunHost::removeFile(const std::string& path) { DeleteFileW(system::utf8ToWide(path).c_str()); }

} // namespace helioscribe::pelora
