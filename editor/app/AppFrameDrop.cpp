// Files dropped on the main frame and files named on the command line: the
// frame chooses the first drop-file handler that accepts them, hands them
// over through its own DroppedFiles message and takes no other drop until
// that message has been handled.

#include "app/AppFrame.h"

#include "app/AppFrameMessage.h"
#include "app/DropFileHandlerRegistry.h"
#include "app/EditorDropHandler.h"
#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "app/TornQuestions.h"
#include "document/ImageDoc.h"

#include "helioscribe/plugin/Registry.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFile.h"
#include "hssdk/App.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

DropFileHandlerRegistryUse registryUse;
EditorDropHandler editorHandler;

// The handler outlives any frame: it finds the main frame at each call.
AppFrame* mainFrame() {
    HelioscribeApp* app = HelioscribeApp::Current();
    return app ? tyx::DispatchCast::To<AppFrame>(app->GetMainWindow()) : nullptr;
}

} // namespace

EditorDropHandler& AppFrame::ConnectDropHandler() {
    EditorDropHandler::Host host;
    host.systemProperty = [](const char* key) {
        HelioscribeApp* app = HelioscribeApp::Current();
        return app ? app->GetSystemProperty(key, std::string()) : std::string();
    };
    host.hasActiveDocument = [] {
        AppFrame* frame = mainFrame();
        return frame && frame->ActiveImageDoc() != nullptr;
    };
    host.isPlugInLoaded = [](const char* path) { return PlugIns().isLoaded(path); };
    host.openImage = [](const std::string& path) {
        if (AppFrame* frame = mainFrame()) frame->OpenImage(path.c_str(), 1, nullptr, nullptr);
    };
    editorHandler.SetHost(std::move(host));
    return editorHandler;
}

bool AppFrame::acceptFiles(FileList files) {
    DropFileHandlerRegistry* registry = DropFileHandlerRegistry::Instance();
    if (!dropEnabled_ || !registry) return false;
    const std::vector<DropFileHandlerRegistry::Entry> accepting = registry->ListAccepting(files);
    if (accepting.empty()) return false;
    dropLabel_ = accepting.front().label;
    dropUserData_ = accepting.front().userData;
    dropCallbacks_ = accepting.front().callbacks;
    return true;
}

bool AppFrame::dropFiles(FileList files) {
    dropEnabled_ = false;
    if (!PostMessageW(Window::GetHandle(), AppFrameMessage::DroppedFiles, 0, reinterpret_cast<LPARAM>(files))) {
        dropEnabled_ = true;
        return true;
    }
    return false;
}

LRESULT AppFrame::OnDroppedFiles(WPARAM, LPARAM lParam) {
    auto files = reinterpret_cast<FileList>(lParam);
    DropFileHandlerRegistry::Entry chosen{dropLabel_, dropUserData_, dropCallbacks_};
    DropFileHandlerRegistry::Deliver(chosen, files);
    dropEnabled_ = true;
    std::free(files);
    return 0;
}

LRESULT AppFrame::OnInitFiles(WPARAM, LPARAM) {
    StoreOpenFilters();
    // Saves of an earlier run that ended while they wrote into their files.
    // Each is settled only by its box's answer: a run that ends before
    // leaves it for the next start (or open of its file) to tell.
    for (helioscribe::system::TornSave& notice : HelioscribeApp::TakeStartNotices())
        tornQuestions_->Ask(TornQuestions::FromStart(std::move(notice)));
    HelioscribeApp* app = HelioscribeApp::Current();
    // Without the filter of all formats no file of the command line opens.
    const char* filter = app ? app->GetSystemProperty("read.all.filter") : nullptr;
    // What cannot be an image is said at once, each in a box naming it; a
    // torn file opens once its box is answered, as it then is; the rest goes
    // to the handlers, whose loads report their own failures.
    std::vector<std::string> paths;
    for (int i = 0; filter && i < HelioscribeApp::GetCommandLineFileCount(); ++i) {
        const std::string path = HelioscribeApp::GetCommandLineFile(i);
        if (const std::string problem = CommandLineFileProblem(path, filter); !problem.empty())
            PostError(programText(IDS_OPEN_CAPTION).c_str(), problem.c_str());
        else if (!tornQuestions_->Defer(path, 0))
            paths.push_back(path);
    }
    if (paths.empty()) return 0;
    FileList files = makeFileList(paths);
    if (!files) return 0;
    // Offered like a drop; no taker drops them silently.
    if (!acceptFiles(files) || dropFiles(files)) std::free(files);
    return 0;
}
