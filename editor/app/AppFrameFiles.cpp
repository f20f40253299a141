// The file side of the main frame: File > Open, the open filters and
// texts, loading files into documents, the checks before the main window
// closes, and running file actions. Saving is AppFrameSave.cpp, the
// warnings of torn saves TornQuestions.cpp.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/CommandIds.h"
#include "app/EditorDropHandler.h"
#include "app/FileFilters.h"
#include "app/FileParts.h"
#include "app/FormatText.h"
#include "app/HelioscribeApp.h"
#include "app/PathNames.h"
#include "app/PendingLoads.h"
#include "app/ResourceIds.h"
#include "app/TornQuestions.h"
#include "document/ImageDoc.h"
#include "services/FileDialogServices.h"
#include "views/HelioscribeView.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"

#include "hssdk/App.h"
#include "hssdk/AppProgress.h"
#include "hssdk/ImageActions.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/Batch.h"
#include "hssdk/ImageSaveOptions.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/Utf.h"

#include "tyx/CommandEnabler.h"
#include "tyx/DocManager.h"
#include "tyx/Links.h"
#include "tyx/View.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

std::atomic<int> pendingFileActions{0};

bool isFolder(const std::string& path) {
    const DWORD attributes = appfiles::fileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

tyx::DocManager* docManager() {
    HelioscribeApp* app = HelioscribeApp::Current();
    return app ? dynamic_cast<tyx::DocManager*>(app->GetDocManager()) : nullptr;
}

// The documents open now, in the manager's order.
std::vector<tyx::Document*> openDocuments(tyx::DocManager& manager) {
    struct Snapshot {
        tyx::Document** documents;
        ~Snapshot() { std::free(documents); }
    } snapshot{manager.GetDocuments()};
    std::vector<tyx::Document*> documents;
    for (tyx::Document** d = snapshot.documents; d && *d; ++d) documents.push_back(*d);
    return documents;
}

// Brings the document's window in front of the others.
void bringForward(ImageDoc* document) {
    tyx::DocManager* manager = docManager();
    auto* frame = manager ? dynamic_cast<tyx::Window*>(manager->GetFrame(document)) : nullptr;
    if (!frame) return;
    HWND child = frame->tyx::Window::GetHandle();
    if (HWND client = ::GetParent(child)) SendMessageW(client, WM_MDIACTIVATE, WPARAM(child), 0);
}

} // namespace

namespace appfiles {

void fileActionStarted() { pendingFileActions.fetch_add(1); }
void fileActionEnded() { pendingFileActions.fetch_sub(1); }

std::string appText(UINT id) {
    const std::string text = programText(id);
    return !text.empty() ? text : tyx::String::Load(id, static_cast<const tyx::Module*>(nullptr)).CStr();
}

DWORD fileAttributes(const std::string& path) {
    return GetFileAttributesW(helioscribe::system::utf8ToWide(path).c_str());
}

bool fileExists(const std::string& path) { return fileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

ImageDoc* documentHolding(const std::string& path, const ImageDoc* except) {
    tyx::DocManager* manager = docManager();
    if (!manager) return nullptr;
    for (tyx::Document* document : openDocuments(*manager)) {
        auto* image = tyx::DispatchCast::To<ImageDoc>(document);
        if (image && image != except && image->GetKind() == ImageDoc::WithFile &&
            helioscribe::system::isSameFile(path, image->GetPath()))
            return image;
    }
    return nullptr;
}

bool refusedAsOpenElsewhere(const std::string& path, const ImageDoc* document, tyx::Window* window,
                            const std::string& caption) {
    const ImageDoc* holder = documentHolding(path, document);
    if (!holder) return false;
    if (window)
        window->MessageBox(formatText(appText(IDS_SAVE_NAME_OPEN).c_str(), holder->GetPath().c_str()).c_str(),
                           caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

} // namespace appfiles

using namespace appfiles;

void AppFrame::RegisterFileEvents() {
    static tyx::LinkParamL<AppFrame> openDialog(&AppFrame::OnOpenDialog);
    static tyx::LinkParamL<AppFrame> save(&AppFrame::OnSaveDocument);
    static tyx::LinkParamL<AppFrame> saveAs(&AppFrame::OnSaveDocumentAs);
    static tyx::LinkParamL<AppFrame> purge(&AppFrame::OnPurgeDocumentViews);
    static tyx::LinkVoid<AppFrame> open(&AppFrame::OnFileOpen);
    static tyx::LinkCommandEnable<AppFrame> enableOpen(&AppFrame::EnableFileOpen);
    AddLink(AppFrameMessage::OpenDialog, &openDialog);
    AddLink(AppFrameMessage::SaveDocument, &save);
    AddLink(AppFrameMessage::SaveDocumentAs, &saveAs);
    AddLink(AppFrameMessage::PurgeDocumentViews, &purge);
    AddLink(tyx::EventKey(WM_COMMAND, CMD_FILE_OPEN, CMD_FILE_OPEN, 0), &open);
    AddLink(tyx::EventKey(0x7FFF, CMD_FILE_OPEN, CMD_FILE_OPEN, 0), &enableOpen);
}

int AppFrame::PendingFileActions() { return pendingFileActions.load(); }

void AppFrame::EnableFileOpen(tyx::CommandEnabler* enabler) { enabler->Enable(PendingFileActions() == 0); }

LRESULT AppFrame::OnOpenDialog(WPARAM, LPARAM) {
    OnFileOpen();
    return 0;
}

// --- Filters ---------------------------------------------------------------------------

void AppFrame::StoreOpenFilters() {
    HelioscribeApp* app = HelioscribeApp::Current();
    if (!app) return;
    try {
        hssdk::ImageFormatRegistry registry;
        registry.scan();
        std::string allName = appText(IDS_ALL_FORMATS);
        if (allName.empty()) allName = "All_formats";
        hssdk::ImageDirectory reference;
        if (reference.handle) {
            reference.addEntry(339, hssdk::entryShort, 3, 1, 1, 1);
            reference.addEntry(258, hssdk::entryShort, 3, 8, 8, 8);
            reference.addEntry(277, hssdk::entryShort, 1, 3);
            reference.addEntry(262, hssdk::entryShort, 1, 2);
            const std::string eightBit = buildOpenFilter(registry.listWritableFormats(reference), allName);
            if (!eightBit.empty()) app->SetSystemProperty("read.all.8.filter", eightBit.c_str());
        }
        const std::string all = buildOpenFilter(registry.getDescriptions(), allName);
        if (!all.empty()) app->SetSystemProperty("read.all.filter", all.c_str());
    } catch (const std::exception&) {
        // Without image formats there is nothing to open; File > Open stays off.
    }
}

// --- Texts ---------------------------------------------------------------------------------

std::string AppFrame::LoadErrorText(hssdk::LoadError code, const std::string& message) {
    switch (code) {
        case hssdk::LoadError::failed:
            return message;
        case hssdk::LoadError::noFormat:
            return appText(IDS_UNSUPPORTED_FORMAT) + "\n\n" + message;
        case hssdk::LoadError::mixedChannels:
            return appText(IDS_UNSUPPORTED_FORMAT);
        case hssdk::LoadError::noImageDirectory:
            return "error : corrupt image file : '" + message + "'";
        case hssdk::LoadError::noMemory:
        case hssdk::LoadError::noBuffers:
            return formatText(appText(IDS_OPEN_NO_MEMORY).c_str(), message.c_str());
        case hssdk::LoadError::noDisplayBuffer:
            return appText(IDS_VIEW_NO_MEMORY);
        default:
            return std::string();
    }
}

std::string AppFrame::OpenErrorText(const std::string& path, hssdk::LoadError code, const std::string& message) {
    if (!path.empty() && isFolder(path)) return formatText(appText(IDS_OPEN_FOLDER).c_str(), path.c_str());
    // A load that found no room for the picture's buffers gives the file's
    // name and why: the text of its code, then the reason.
    const std::string lead = "'" + path + "': ";
    if ((code == hssdk::LoadError::noDisplayBuffer || code == hssdk::LoadError::noBuffers) && !path.empty() &&
        message.rfind(lead, 0) == 0) {
        const std::string reason = message.substr(lead.size());
        if (code == hssdk::LoadError::noBuffers) return LoadErrorText(code, path) + "\n\n" + reason;
        return formatText(appText(IDS_OPEN_FAILED).c_str(), path.c_str()) + "\n\n" + LoadErrorText(code, path) +
               "\n\n" + reason;
    }
    const std::string text = LoadErrorText(code, message);
    if (path.empty() || text.find(path) != std::string::npos) return text;
    const std::string named = formatText(appText(IDS_OPEN_FAILED).c_str(), path.c_str());
    return text.empty() ? named : named + "\n\n" + text;
}

std::string AppFrame::CommandLineFileProblem(const std::string& path, const std::string& filter) {
    if (isFolder(path)) return formatText(appText(IDS_OPEN_FOLDER).c_str(), path.c_str());
    if (EditorDropHandler::FilterListsExtension(filter, pathnames::extension(path))) return std::string();
    return formatText(appText(fileExists(path) ? IDS_OPEN_NOT_IMAGE : IDS_OPEN_MISSING).c_str(), path.c_str());
}

// --- Closing -------------------------------------------------------------------------------

void AppFrame::PurgeDocumentViews(tyx::Document* document) {
    if (!document) return;
    tyx::View* first = document->GetNextView(nullptr);
    document->OnCloseDocument();
    for (tyx::View* view = first; view;) {
        const bool keep = tyx::DispatchCast::To<tyx::WindowView>(view) || tyx::DispatchCast::To<MDIClientView>(view);
        if (keep) {
            view = document->GetNextView(view);
            continue;
        }
        delete view;
        view = document->GetNextView(nullptr);
    }
}

LRESULT AppFrame::OnPurgeDocumentViews(WPARAM, LPARAM document) {
    PurgeDocumentViews(reinterpret_cast<tyx::Document*>(document));
    return 0;
}

namespace {

// The image frame of a document, or null.
tyx::Window* frameOf(tyx::DocManager& manager, tyx::Document* document) {
    return dynamic_cast<tyx::Window*>(manager.GetFrame(document));
}

void closeWithFrame(tyx::Document* document, tyx::Window* frame) {
    document->OnCloseDocument();
    if (frame && frame->tyx::Window::GetHandle()) SendMessageW(frame->tyx::Window::GetHandle(), WM_CLOSE, 0, 0);
}

// The saves that Yes answers started for a quit: the main window is asked
// to close again once the last of them has saved its document; one that
// failed, was cancelled or never started keeps the editor open. The quit
// holds one share itself while it starts them, so that a save ending
// meanwhile (in a Save As dialog's loop) cannot close the window early.
struct QuitSaves {
    HWND main;
    int outstanding = 1;
    bool failed = false;

    void Release() {
        if (--outstanding > 0) return;
        if (!failed) PostMessageW(main, WM_CLOSE, 0, 0);
        delete this;
    }
    static void Done(void* data, int64_t, int64_t cancelled) {
        auto* saves = static_cast<QuitSaves*>(data);
        if (cancelled) saves->failed = true;
        saves->Release();
    }
};

// The box a close question holds up: a dialog window of this thread that
// the main window owns, or null.
HWND openQuestion(HWND main) {
    struct Search {
        HWND main;
        HWND found = nullptr;
    } search{main};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t name[16] = L"";
            GetClassNameW(window, name, 16);
            if (GetWindow(window, GW_OWNER) != search->main || wcscmp(name, L"#32770") != 0 ||
                !IsWindowVisible(window))
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

bool AppFrame::CloseAllDocuments() {
    tyx::DocManager* manager = docManager();
    if (!manager) return true;
    // One close at a time: a second request while this one's question is
    // up (its box runs a message loop) would ask again inside it, and its
    // answer would count for nothing. The open question comes to the front.
    if (closing_) {
        if (HWND question = openQuestion(tyx::Window::GetHandle())) SetForegroundWindow(question);
        return false;
    }
    closing_ = true;
    struct Closing {
        bool& flag;
        ~Closing() { flag = false; }
    } closing{closing_};

    const std::string caption = GetText() ? GetText() : "";
    auto refuseBusy = [&] {
        for (tyx::Document* document : openDocuments(*manager))
            if (auto* image = tyx::DispatchCast::To<ImageDoc>(document); image && image->IsBusy()) {
                const tyx::String text =
                    tyx::String::LoadFormat(IDS_CLOSE_BUSY_DOCUMENT, currentModule(), document->GetName());
                MessageBox(text.CStr(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
                return true;
            }
        return false;
    };
    if (refuseBusy()) return false;
    // Merges and filters run on batches of their own, each a task of the
    // list, as are loads: any of them running is asked about as the
    // application's batch is. Yes ends them below, once nothing keeps the
    // window open; No leaves everything running.
    bool batchBusy = false;
    try {
        batchBusy = hssdk::appServices && hssdk::App::isBatchBusy();
    } catch (const std::exception&) {
        // No batch service: nothing runs on it.
    }
    if (batchBusy || (tasks_ && !tasks_->Tasks().empty())) {
        const tyx::String text = tyx::String::LoadFormat(IDS_CLOSE_BUSY_BATCH, currentModule());
        if (MessageBox(text.CStr(), caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return false;
        try {
            if (batchBusy) hssdk::App::getBatch().cancel();
        } catch (const std::exception&) {
        }
        // A job that ended while the question was up may have begun a save
        // or an open of its own.
        if (refuseBusy()) return false;
    }

    // Every unsaved document is asked about before any closes: Cancel at
    // any question keeps them all as they are. A job that ends while a
    // question is up may open a document; the questions go on until every
    // unsaved one had its answer.
    std::vector<tyx::Document*> asked, saving, discarding;
    for (bool askedOne = true; askedOne;) {
        askedOne = false;
        for (tyx::Document* document : openDocuments(*manager)) {
            if (std::find(asked.begin(), asked.end(), document) != asked.end()) continue;
            if (!manager->ContainsDocument(document) || document->CanClose()) continue;
            asked.push_back(document);
            askedOne = true;
            const std::string text = formatText(appText(IDS_SAVE_CHANGES).c_str(), document->GetName());
            const int answer = MessageBox(text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION);
            if (answer == IDCANCEL) return false;
            (answer == IDYES ? saving : discarding).push_back(document);
            // The box's loop may have run anything: the list is read again.
            break;
        }
    }

    // No: closed without saving.
    for (tyx::Document* document : discarding) {
        if (!manager->ContainsDocument(document)) continue;
        tyx::Window* frame = frameOf(*manager, document);
        if (!frame) continue;
        closeWithFrame(document, frame);
        if (manager->ContainsDocument(document)) PurgeDocumentViews(document);
    }
    // Yes: the saves run on the action queue. The close starts again once
    // they have saved their documents; a save that fails, is cancelled or
    // never starts (its dialog was cancelled) leaves the editor open with
    // nothing lost.
    auto* saves = new QuitSaves{tyx::Window::GetHandle()};
    bool anySave = false;
    for (tyx::Document* document : saving) {
        if (!manager->ContainsDocument(document)) continue;
        if (!frameOf(*manager, document)) continue;
        anySave = true;
        ++saves->outstanding;
        const SaveRequest request{&QuitSaves::Done, saves};
        if (!OnSaveDocument(reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(document))) {
            saves->failed = true;
            saves->Release();
        }
    }
    if (anySave) {
        saves->Release();
        return false;
    }
    delete saves;

    for (tyx::Document* document : openDocuments(*manager)) {
        if (!manager->ContainsDocument(document)) continue;
        tyx::Window* frame = frameOf(*manager, document);
        if (frame && tyx::DispatchCast::To<ImageFrame>(frame)) closeWithFrame(document, frame);
        if (manager->ContainsDocument(document)) PurgeDocumentViews(document);
    }
    CancelRunningWork();
    return true;
}

void AppFrame::CancelRunningWork() {
    CancelAllTasks();
    runner_.DropPending();
}

// --- Opening ---------------------------------------------------------------------------------

namespace {

std::string progressTitle(UINT id, const std::string& path) { return appText(id) + " '" + path + "'"; }

} // namespace

hssdk::ImageLoadAction* AppFrame::CreateLoadAction(const char* path, bool cancelable, int context) {
    std::unique_ptr<hssdk::AppProgress> progress;
    if (hssdk::appProgressServices) {
        progress = std::make_unique<hssdk::AppProgress>(cancelable);
        progress->setText(progressTitle(IDS_OPEN_PROGRESS, path ? path : "").c_str());
        progress->begin();
    }
    auto* load = new hssdk::ImageLoadAction(path, reinterpret_cast<void*>(intptr_t(context)),
                                            progress ? progress->handle : nullptr);
    fileActionStarted();
    return load;
}

ImageDoc* AppFrame::OpenImage(const char* path, int async, FileCallback callback, void* data) {
    tyx::DocManager* manager = docManager();
    if (!path || !manager) {
        // Nothing will run: the caller hears it as a cancel, and frees what
        // it handed over.
        if (callback) callback(data, 0, 1);
        return nullptr;
    }
    // The file open under any of its names comes forward: two documents of
    // one file would each replace the other's picture at their next save.
    if (ImageDoc* open = documentHolding(path)) {
        bringForward(open);
        if (async == 0 && callback) callback(data, 0, 0);
        return open;
    }
    // Its torn save asked about already: it opens after the answer.
    if (tornQuestions_->Defer(path, 0)) {
        if (callback) callback(data, 0, 1);
        return nullptr;
    }
    RunFileAction(CreateLoadAction(path, async == 1, 0), async, callback, data, &AppFrame::OnLoadActionDone, this);
    return nullptr;
}

ImageDoc* AppFrame::LoadImage(const char* path, int async, FileCallback callback, void* data) {
    tyx::DocManager* manager = docManager();
    if (!path || !manager) {
        if (callback) callback(data, 0, 1);
        return nullptr;
    }
    ImageDoc* open = documentHolding(path);
    if (tornQuestions_->Defer(path, LoadNew)) {
        if (callback) callback(data, 0, 1);
        return open;
    }
    RunFileAction(CreateLoadAction(path, async == 1, 1), async, callback, data, &AppFrame::OnLoadActionDone, this);
    return open;
}

void AppFrame::OnLoadActionDone(void* owner, hssdk::ImageAction* action, bool cancelled) {
    // The action counts as pending until what it brought is in place: its
    // document recorded (with its windows made), its question asked or its
    // failure posted.
    struct Done {
        ~Done() { fileActionEnded(); }
    } done;
    auto* frame = static_cast<AppFrame*>(owner);
    auto* load = dynamic_cast<hssdk::ImageLoadAction*>(action);
    if (!frame || !load) return;
    const int context = int(reinterpret_cast<intptr_t>(hssdk::imageLoadActionServices->getContext(load->handle)));
    // An earlier save of the file that ended midway: the load read nothing,
    // and the file opens once the user has answered, as it then is.
    if (const char* notice = load->getText(); notice && *notice) {
        frame->tornQuestions_->Ask(TornQuestions::FromLoad(load->handle, context));
        return;
    }
    if (load->isFailed()) {
        const char* message = load->getErrorMessage();
        const char* path = hssdk::imageLoadActionServices->getFileName(load->handle);
        PostError(appText(IDS_OPEN_CAPTION).c_str(),
                  OpenErrorText(path ? path : "", load->getLoadError(), message ? message : "").c_str());
        return;
    }
    if (cancelled || load->isCancelled()) return;
    frame->OpenLoadedImage(load, context);
}

void AppFrame::OpenAfterAnswer(const std::string& path, int context) {
    if (!(context & LoadNew)) {
        if (ImageDoc* open = documentHolding(path)) {
            if (context & LoadTorn) open->LoseSavedState();
            bringForward(open);
            return;
        }
    }
    RunFileAction(CreateLoadAction(path.c_str(), true, context), 1, nullptr, nullptr, &AppFrame::OnLoadActionDone, this);
}

ImageDoc* AppFrame::OpenLoadedImage(hssdk::ImageLoadAction* action, int context) {
    tyx::DocManager* manager = docManager();
    HelioscribeApp* app = HelioscribeApp::Current();
    if (!action || !manager || !app) return nullptr;
    app->BeginWaitCursor();
    const char* name = hssdk::imageLoadActionServices->getFileName(action->handle);
    const std::string path = name ? name : "";
    // Opens of one file under several names (dropped together, say) all
    // load before the first has its document: the later ones bring it
    // forward. The making of a document's windows lets other completions
    // run meanwhile; one of a file whose document is being made leaves it
    // to that one.
    static std::vector<std::string> opening;
    struct Opening {
        std::vector<std::string>* list = nullptr;
        ~Opening() {
            if (list) list->pop_back();
        }
    } marked;
    if (!(context & LoadNew)) {
        ImageDoc* open = documentHolding(path);
        if (open) bringForward(open);
        const bool beingMade = std::any_of(opening.begin(), opening.end(), [&path](const std::string& other) {
            return helioscribe::system::isSameFile(other, path);
        });
        if (open || beingMade) {
            app->EndWaitCursor();
            return open;
        }
        opening.push_back(path);
        marked.list = &opening;
    }
    // The document takes its load from here while the template makes it;
    // what it did not take goes before the action does.
    PendingLoads::Put(path, action);
    ImageDoc* document = nullptr;
    if (!(context & LoadNew)) {
        document = tyx::DispatchCast::To<ImageDoc>(
            manager->OpenDocument("ImageTemplate", path.c_str(), 113, nullptr).document);
    } else {
        const tyx::DispatchCast made = manager->NewDocument("ImageTemplate", 113, nullptr);
        document = tyx::DispatchCast::To<ImageDoc>(made.document);
        if (document && !document->ImportLoadedImage(path.c_str())) {
            auto* frame = dynamic_cast<tyx::Window*>(made.frame);
            closeWithFrame(document, frame);
            document = nullptr;
        }
    }
    PendingLoads::Drop(path, action);
    // A torn file kept as it is: no state of the window is a saved picture.
    if (document && (context & LoadTorn)) document->LoseSavedState();
    app->EndWaitCursor();
    return document;
}

void AppFrame::OnFileOpen() {
    HelioscribeApp* app = HelioscribeApp::Current();
    if (!app) return;
    const char* filter = app->GetSystemProperty("read.all.filter");
    if (!filter) return;
    const std::string folder = app->GetUserProperty("last.image.open.file.path", "");
    const char* initial = app->GetUserProperty("last.image.open.file.path") ? folder.c_str() : nullptr;
    // No drop is taken while the dialog is open.
    struct DropsOff {
        AppFrame& frame;
        explicit DropsOff(AppFrame& frame) : frame(frame) { frame.SetDropEnabled(false); }
        ~DropsOff() { frame.SetDropEnabled(true); }
    };
    auto dropsOff = std::make_unique<DropsOff>(*this);
    hssdk::SharedRef<hssdk::FileDialogResult> result = hssdk::FileDialog::adoptResult(editorFileDialogServices.open(
        static_cast<tyx::Window*>(this), initial, filter, 0,
        hssdk::fileDialogPathMustExist | hssdk::fileDialogFileMustExist, nullptr, nullptr));
    dropsOff.reset();
    if (!result || result->count == 0) return;
    app->SetUserProperty("last.image.open.file.path", result->folder ? result->folder : "");
    UpdateWindow(tyx::Window::GetHandle());
    OpenImage(hssdk::FileDialog::getPath(result, 0).c_str(), 1, nullptr, nullptr);
}

namespace {

// The caller's callback and its data, carried through the action runner
// with the action, which lives until the callback has returned.
struct FileCallbackRecord {
    AppFrame::FileCallback callback;
    void* data;
    hssdk::ImageAction* action;
};

// A load or save that failed did not happen either: the caller hears it as
// not done (1), never as done, so that nothing relies on a file that was
// not read or written; and as failed, so that it tells it from a cancel.
void callFileCallback(void* data, int64_t, int32_t cancelled) {
    std::unique_ptr<FileCallbackRecord> record(static_cast<FileCallbackRecord*>(data));
    const bool failed = record->action && record->action->isFailed();
    if (record->callback) record->callback(record->data, failed ? 1 : 0, cancelled || failed ? 1 : 0);
}

} // namespace

// The action goes to the action runner: completion first, then the caller's
// callback, both on this thread.
void AppFrame::RunFileAction(hssdk::ImageAction* action, int async, FileCallback callback, void* data,
                             FileCompletion completion, void* owner) {
    if (!action) return;
    if (!callback) {
        RunAction(action, async, nullptr, nullptr, completion, owner);
        return;
    }
    RunAction(action, async, &callFileCallback, new FileCallbackRecord{callback, data, action}, completion, owner);
}
