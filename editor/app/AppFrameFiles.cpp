// The file side of the main frame: File > Open, the open filters, the save
// options and the Save As dialog's hook, the checks before the main window
// closes, and the messages with which image windows ask for saves.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/CommandIds.h"
#include "app/EditorDropHandler.h"
#include "app/FileFilters.h"
#include "app/FormatText.h"
#include "app/HelioscribeApp.h"
#include "app/PathNames.h"
#include "app/PendingLoads.h"
#include "app/ResourceIds.h"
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

// A text of the program's string table, through the application's module.
std::string appText(UINT id) {
    const std::string text = programText(id);
    return !text.empty() ? text : tyx::String::Load(id, static_cast<const tyx::Module*>(nullptr)).CStr();
}

DWORD fileAttributes(const std::string& path) {
    return GetFileAttributesW(helioscribe::system::utf8ToWide(path).c_str());
}

bool fileExists(const std::string& path) { return fileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool isFolder(const std::string& path) {
    const DWORD attributes = fileAttributes(path);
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

// The open document (other than the one given) whose file the path names,
// under any of its names; null when there is none.
ImageDoc* documentHolding(const std::string& path, const ImageDoc* except = nullptr) {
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

// Brings the document's window in front of the others.
void bringForward(ImageDoc* document) {
    tyx::DocManager* manager = docManager();
    auto* frame = manager ? dynamic_cast<tyx::Window*>(manager->GetFrame(document)) : nullptr;
    if (!frame) return;
    HWND child = frame->tyx::Window::GetHandle();
    if (HWND client = ::GetParent(child)) SendMessageW(client, WM_MDIACTIVATE, WPARAM(child), 0);
}

// A save onto the file of another open document would replace that
// document's picture under it: refused with a box over the window given
// that names the file as that document's window does.
bool refusedAsOpenElsewhere(const std::string& path, const ImageDoc* document, tyx::Window* window,
                            const std::string& caption) {
    const ImageDoc* holder = documentHolding(path, document);
    if (!holder) return false;
    if (window)
        window->MessageBox(formatText(appText(IDS_SAVE_NAME_OPEN).c_str(), holder->GetPath().c_str()).c_str(),
                           caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

} // namespace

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

// --- Save options ------------------------------------------------------------------------

hssdk::ImageSaveOptions AppFrame::MakeSaveOptions(ImageDoc& document) {
    hssdk::ImageSaveOptions options;
    hssdk::ImageDirectory& own = document.GetDirectory();
    hssdk::ImageDirectory copy;
    const uint64_t count = own.handle ? own.getCount() : 0;
    for (uint64_t i = 0; i < count; ++i) copy.add(own.getEntryAt(i));

    const int photometric = document.GetPhotometric();
    const int compression = ImageDoc::getDirectoryTagValue(own, 259);
    const bool logLuvFloat = (photometric == 32844 || photometric == 32845) && document.GetSampleFormat() == 3;
    if ((compression == 34676 || compression == 34677) && !logLuvFloat) copy.remove(259);

    for (uint32_t tag : {277u, 258u, 339u, 262u, 317u, 278u, 273u, 279u, 322u, 323u}) copy.remove(tag);
    copy.addEntry(277, hssdk::entryShort, 1, document.GetChannelCount());
    for (uint32_t tag : {258u, 339u}) {
        const hssdk::ImageDirectoryEntry entry = own.handle ? own.find(tag) : hssdk::ImageDirectoryEntry(nullptr);
        if (entry.handle) copy.add(entry);
    }
    copy.addEntry(262, hssdk::entryShort, 1, photometric);
    options.setDirectory("image", copy);
    if (document.GetExif().handle && document.GetExif().getCount() > 0) options.setDirectory("exif", document.GetExif());
    if (document.GetGps().handle && document.GetGps().getCount() > 0) options.setDirectory("gps", document.GetGps());
    options.setMode("w");
    return options;
}

// --- The Save As dialog's hook ------------------------------------------------------------

namespace {

// The name a confirmed Save As writes (AppFrame::SaveAsFileName) for the
// save filter and the image formats known.
std::optional<std::string> confirmedSaveName(const std::string& typed, const std::string& filter,
                                             const hssdk::ImageFormatRegistry* formats,
                                             const std::string& chosenExtension) {
    return AppFrame::SaveAsFileName(
        typed,
        [&filter](const std::string& extension) {
            return hssdk::FileDialog::hasFilterExtension(filter.c_str(), extension.c_str());
        },
        [formats](const std::string& extension) {
            return formats && formats->findByExtension(extension.c_str()) != nullptr;
        },
        chosenExtension);
}

// The name a user knows a format by: that of its description listing the
// extension, else the format's own, else the extension.
std::string formatNameOf(const hssdk::ImageFormatRegistry& formats, const std::string& extension) {
    const std::string wanted = pathnames::lowerAscii(extension);
    hssdk::FormatRecord* record = formats.findByExtension(wanted.c_str());
    if (!record) return wanted;
    for (const hssdk::FormatDescription* d = record->getDescriptions(); d; d = d->next) {
        std::set<std::string> listed;
        hssdk::ImageFormatRegistry::addExtensions(listed, d->extensions);
        hssdk::ImageFormatRegistry::addExtensions(listed, d->extensions2);
        if (d->name && *d->name && listed.count(wanted)) return d->name;
    }
    const char* name = record->getName();
    return name && *name ? name : wanted;
}

// The box's text when a Save As name is refused: the file name, the format
// its extension names and the image's mode and depth as its window's title
// shows them.
std::string refusalText(const std::string& name, const hssdk::ImageFormatRegistry& formats, ImageDoc* document) {
    std::string image;
    if (document) {
        const std::string mode = ImageView::ModeText(uint64_t(document->GetPhotometric()), document->GetChannelCount(),
                                                     appText(IDS_MODE_GRAYSCALES).c_str());
        const std::string depth = std::to_string(document->GetBitsPerSample()) + "-Bit";
        image = mode.empty() ? depth : mode + ", " + depth;
    }
    std::string text = formatText(appText(IDS_SAVE_TYPE_REFUSED).c_str(), pathnames::fileName(name).c_str(),
                                  formatNameOf(formats, pathnames::extension(name)).c_str(), image.c_str());
    // The format's own reason, where it gives one (a picture too large for
    // the format's readers, say, whose mode it can hold).
    hssdk::FormatRecord* record = formats.findByExtension(pathnames::lowerAscii(pathnames::extension(name)).c_str());
    if (document && record && record->factory && record->factory->canWrite &&
        !record->factory->canWrite(record->factoryObject, document->GetDirectory().handle)) {
        const std::string reason = hssdk::formatErrorText("");
        if (!reason.empty()) text += "\n\n" + reason;
    }
    return text;
}

} // namespace

intptr_t AppFrame::SaveDialogHook(void* dialog, int64_t code, hssdk::FileDialogEvent* event) {
    if (!event || !event->data || !event->text) return 0;
    const auto* data = static_cast<const SaveDialogData*>(event->data);
    const std::string chosen = hssdk::FileDialog::getFilterExtension(data->filter.c_str(), int64_t(event->filterIndex));
    if (code == hssdk::fileDialogTypeChanged) {
        const std::string name = TypeChangeFileName(event->text, chosen);
        const size_t room = event->length ? size_t(event->length) - 1 : 0;
        const size_t length = std::min(name.size(), room);
        std::memcpy(event->text, name.data(), length);
        event->text[length] = '\0';
        return 0;
    }
    if (code != hssdk::fileDialogConfirmed) return 0;
    auto* window = static_cast<tyx::Window*>(dialog);
    const std::string caption = appText(IDS_SAVE_AS_CAPTION);
    const std::optional<std::string> confirmed = confirmedSaveName(event->text, data->filter, data->formats, chosen);
    if (!confirmed) {
        // As the system's own dialogs do with a name they cannot take: the
        // box over the dialog, then the dialog again with the name typed.
        const std::string text = refusalText(event->text, *data->formats, data->document);
        if (window) window->MessageBox(text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return hssdk::fileDialogRefuse;
    }
    const std::string& name = *confirmed;
    // Two documents of one file would each replace the other's picture
    // with their next save: the name is refused as one the format cannot
    // take is.
    if (refusedAsOpenElsewhere(name, data->document, window, caption)) return hssdk::fileDialogRefuse;
    auto ask = [window, &caption](const std::string& text) {
        return window ? window->MessageBox(text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) : IDOK;
    };
    if (fileExists(name) && ask(formatText(appText(IDS_REPLACE_FILE).c_str(), name.c_str())) == IDCANCEL)
        return hssdk::fileDialogRefuse;
    ImageDoc* document = data->document;
    if (document && document->HasCurves() && document->CurvesToSave()) {
        const std::string curves = CurveFileName(name);
        if (fileExists(curves) &&
            ask(formatText(appText(IDS_REPLACE_CURVE_FILE).c_str(), name.c_str(), curves.c_str())) == IDCANCEL)
            return hssdk::fileDialogRefuse;
    }
    return 0;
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
    pendingFileActions.fetch_add(1);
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
    RunFileAction(CreateLoadAction(path, async == 1, 1), async, callback, data, &AppFrame::OnLoadActionDone, this);
    return open;
}

namespace {

// A torn save that a load of its file found, which stopped before reading
// it: the load action holds the save until settled. The file opens after
// the answer as the load was to open it.
class LoadQuestion : public TornQuestion {
public:
    LoadQuestion(void* action, int loadContext) : action_(hssdk::imageLoadActionServices->addRef(action)) {
        const char* path = hssdk::imageLoadActionServices->getFileName(action_);
        target = path ? path : "";
        opens = {target};
        context = loadContext & AppFrame::LoadNew;
    }
    ~LoadQuestion() override { hssdk::imageLoadActionServices->release(action_); }
    LoadQuestion(const LoadQuestion&) = delete;
    LoadQuestion& operator=(const LoadQuestion&) = delete;

    std::string Text() override {
        const char* text = hssdk::imageLoadActionServices->getText(action_);
        return text ? text : "";
    }
    hssdk::TornFileState State() override { return hssdk::imageLoadActionServices->tornFileState(action_); }
    std::string Settle(hssdk::TornSaveAnswer answer) override {
        const char* failure = hssdk::imageLoadActionServices->settle(action_, answer);
        return failure ? failure : "";
    }

private:
    void* action_;
};

} // namespace

void AppFrame::OnLoadActionDone(void* owner, hssdk::ImageAction* action, bool cancelled) {
    pendingFileActions.fetch_sub(1);
    auto* frame = static_cast<AppFrame*>(owner);
    auto* load = dynamic_cast<hssdk::ImageLoadAction*>(action);
    if (!frame || !load) return;
    const int context = int(reinterpret_cast<intptr_t>(hssdk::imageLoadActionServices->getContext(load->handle)));
    // An earlier save of the file that ended midway: the load read nothing,
    // and the file opens once the user has answered, as it then is.
    if (const char* notice = load->getText(); notice && *notice) {
        AskTornQuestion(std::make_unique<LoadQuestion>(load->handle, context));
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

void AppFrame::TellFilePutBack(const std::string& path) {
    // One document at most holds a file.
    if (ImageDoc* open = documentHolding(path)) open->MarkFilePutBack();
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

// --- Saving ------------------------------------------------------------------------------------

bool AppFrame::SaveImage(ImageDoc* document, int async, FileCallback callback, void* data) {
    if (!document) return false;
    hssdk::ImageFormatRegistry registry;
    registry.scan();
    const std::string filter = buildSaveFilter(registry.listWritableFormats(document->GetDirectory()));
    if (filter.empty()) return false;
    const int flags = hssdk::FileDialog::findFilterIndex(filter.c_str(), document->GetFormatName().c_str()) >= 0
                          ? SaveTakesPath | SaveWritesCurves | SaveShowsTask
                          : SaveTakesPath | SaveWritesCurves | SaveShowsTask | SaveAsks;
    // The file holds the old picture put back since this window read it:
    // saving over it is the user's choice, never silent.
    if (document->FilePutBack() && !(flags & SaveAsks) &&
        MessageBox(formatText(appText(IDS_SAVE_OVER_PUT_BACK).c_str(), document->GetPath().c_str()).c_str(),
                   appText(IDS_SAVE_CAPTION).c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    return SaveImageAs(document, document->GetPath().c_str(), document->GetFormatName().c_str(), flags, async,
                       callback, data);
}

namespace {

// The save-option dialog of a format, published by its plug-in.
using SaveDialogFunction = int32_t (*)(void* owner, void* options);

SaveDialogFunction saveDialogOf(hssdk::FormatRecord* format) {
    const char* name = format ? format->getName() : nullptr;
    auto* names = helioscribe::system::NamingService::instance();
    if (!name || !names) return nullptr;
    return reinterpret_cast<SaveDialogFunction>(
        names->lookup((std::string("helioscribe::format::") + name + "::SaveDialog").c_str()));
}

} // namespace

// What a save writes: the path, the format's extension, the options and the
// file object that a Save As made for the format (null otherwise).
struct AppFrame::SaveChoice {
    std::string path;
    std::string type;
    hssdk::ImageSaveOptions options;
    void* file = nullptr;
};

bool AppFrame::SaveImageAs(ImageDoc* document, const char* path, const char* format, int flags, int async,
                           FileCallback callback, void* data) {
    if (!document || document->IsBusy()) return false;
    SaveChoice choice{path ? path : "", format ? format : ""};
    try {
        if (flags & SaveAsks) {
            if (!AskSaveChoice(*document, choice)) return false;
        } else {
            if (refusedAsOpenElsewhere(choice.path, document, this, appText(IDS_SAVE_CAPTION))) return false;
            choice.options = MakeSaveOptions(*document);
        }
    } catch (const std::exception&) {
        return false;
    }
    return StartSave(*document, choice, flags, async, callback, data);
}

bool AppFrame::AskSaveChoice(ImageDoc& document, SaveChoice& choice) {
    hssdk::ImageFormatRegistry registry;
    registry.scan();
    const std::string filter = buildSaveFilter(registry.listWritableFormats(document.GetDirectory()));
    if (filter.empty() || !AskSaveName(document, filter, registry, choice.options)) return false;
    const std::string chosenName = choice.options.handle ? choice.options.getFileName() : std::string();
    if (chosenName.empty()) return false;
    choice.path = chosenName;
    choice.type = pathnames::extension(chosenName);
    hssdk::FormatRecord* record = registry.findByExtension(choice.type.c_str());
    if (!record) return false;
    // The fresh file object goes to the save as it is: the image formats'
    // usability entry tells whether a file is open, which a new object
    // never is.
    choice.file = record->createFile();
    return choice.file != nullptr;
}

bool AppFrame::AskSaveName(ImageDoc& document, const std::string& filter, const hssdk::ImageFormatRegistry& registry,
                           hssdk::ImageSaveOptions& options) {
    HelioscribeApp* app = HelioscribeApp::Current();
    std::string defaultFormat = document.GetFormatName();
    if (defaultFormat.empty() && document.GetKind() == ImageDoc::Untitled) defaultFormat = "tif";
    int64_t index = 0;
    if (!defaultFormat.empty()) {
        index = hssdk::FileDialog::findFilterIndex(filter.c_str(), defaultFormat.c_str());
        if (index < 0) index = hssdk::FileDialog::findFilterIndex(filter.c_str(), "tif");
        if (index < 0) index = 0;
    }
    const std::string defaultName =
        DefaultSaveName(document.GetTitle(), hssdk::FileDialog::getFilterExtension(filter.c_str(), index));
    const char* lastFolder = app ? app->GetUserProperty("last.image.save.file.path") : nullptr;
    const std::string folderText = lastFolder ? lastFolder : "";
    SaveDialogData hookData{&document, filter, &registry};
    hssdk::SharedRef<hssdk::FileDialogResult> result = hssdk::FileDialog::adoptResult(editorFileDialogServices.save(
        static_cast<tyx::Window*>(this), lastFolder ? folderText.c_str() : nullptr, defaultName.c_str(),
        filter.c_str(), uint64_t(index), hssdk::fileDialogPathMustExist, &AppFrame::SaveDialogHook, &hookData));
    if (!result || result->count == 0) return false;
    const std::string chosenFolder = result->folder ? result->folder : "";
    const std::string chosen =
        hssdk::FileDialog::getFilterExtension(filter.c_str(), int64_t(uint32_t(result->filterIndex)));
    options = MakeSaveOptions(document);
    // The name the hook asked about is the name written. The hook keeps the
    // dialog open on a name that must not be written; one that comes
    // through all the same is told about here and saves nothing.
    const std::string typed = hssdk::FileDialog::getName(result, 0);
    const std::optional<std::string> confirmed = confirmedSaveName(typed, filter, &registry, chosen);
    UpdateWindow(tyx::Window::GetHandle());
    if (!confirmed) {
        MessageBox(refusalText(typed, registry, &document).c_str(), appText(IDS_SAVE_AS_CAPTION).c_str(),
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const std::string fullPath =
        chosenFolder + (result->separator ? result->separator : "\\") + pathnames::fileName(*confirmed);
    if (refusedAsOpenElsewhere(fullPath, &document, this, appText(IDS_SAVE_AS_CAPTION))) return false;
    if (!AskFormatOptions(registry, fullPath, options)) {
        options.setFileName("");
        return false;
    }
    if (app) app->SetUserProperty("last.image.save.file.path", chosenFolder.c_str());
    options.setFileName(fullPath.c_str());
    return true;
}

bool AppFrame::AskFormatOptions(const hssdk::ImageFormatRegistry& registry, const std::string& path,
                                hssdk::ImageSaveOptions& options) {
    hssdk::FormatRecord* record = registry.findByExtension(pathnames::extension(path).c_str());
    const SaveDialogFunction dialog = record ? saveDialogOf(record) : nullptr;
    if (!dialog) return true;
    if (dialog(static_cast<tyx::Window*>(this), options.handle) != 1) return false;
    UpdateWindow(tyx::Window::GetHandle());
    return true;
}

bool AppFrame::StartSave(ImageDoc& document, SaveChoice& choice, int flags, int async, FileCallback callback,
                         void* data) {
    if (choice.type.empty()) choice.type = pathnames::extension(choice.path);
    const bool withCurves = (flags & SaveWritesCurves) && document.HasCurves() && document.CurvesToSave();
    const std::string software = tyx::String::Load(112, static_cast<const tyx::Module*>(nullptr)).CStr();
    const std::string title =
        formatText(tyx::String::Load(IDS_SAVE_PROGRESS, static_cast<const tyx::Module*>(nullptr)).CStr(),
                   pathnames::fileName(choice.path).c_str());
    document.AddPendingAction();
    std::unique_ptr<hssdk::AppProgress> progress;
    if ((flags & SaveShowsTask) && hssdk::appProgressServices) {
        progress = std::make_unique<hssdk::AppProgress>(async == 1);
        progress->setText(title.c_str());
        progress->begin();
    }
    hssdk::Curve curves[3] = {document.GetCurve(0), document.GetCurve(1), document.GetCurve(2)};
    hssdk::ImageSaveAction* save = nullptr;
    try {
        save = new hssdk::ImageSaveAction(document.GetImage(), withCurves ? curves : nullptr, choice.file,
                                          choice.path.c_str(), choice.type.c_str(), choice.options, &document,
                                          reinterpret_cast<void*>(intptr_t(flags)),
                                          progress ? progress->handle : nullptr, software.c_str());
    } catch (const std::exception&) {
        document.RemovePendingAction();
        return false;
    }
    RunFileAction(save, async, callback, data, &AppFrame::OnSaveActionDone, this);
    pendingFileActions.fetch_add(1);
    return true;
}

void AppFrame::OnSaveActionDone(void* /*owner*/, hssdk::ImageAction* action, bool cancelled) {
    auto* save = dynamic_cast<hssdk::ImageSaveAction*>(action);
    if (!save) return;
    auto* document = static_cast<ImageDoc*>(hssdk::imageSaveActionServices->getContext(save->handle));
    const int flags = int(reinterpret_cast<intptr_t>(hssdk::imageSaveActionServices->getContext2(save->handle)));
    if (document) document->RemovePendingAction();
    pendingFileActions.fetch_sub(1);
    // An earlier save of the file that ended midway, found by this one. The
    // torn saves that the text and the error tell of are settled once the
    // last of their boxes was answered (boxes come one after the other).
    const char* notice = save->getText();
    const bool warns = notice && *notice;
    const auto told = [](void* action, hssdk::TornSaveAnswer answer) {
        hssdk::imageSaveActionServices->settle(action, answer);
        hssdk::imageSaveActionServices->release(action);
    };
    if (save->isFailed()) {
        if (warns) PostTornSaveWarning(notice, false, nullptr, nullptr);
        const char* message = save->getErrorMessage();
        const char* target = hssdk::imageSaveActionServices->getFileName(save->handle);
        const std::string text = SaveErrorText(target ? target : "", save->getSaveError(), message ? message : "");
        if (save->getSaveError() == hssdk::SaveError::leftTorn && document && target &&
            helioscribe::system::isSameFile(target, document->GetPath()))
            document->LoseSavedState();
        hssdk::imageSaveActionServices->addRef(save->handle);
        PostError(appText(flags & SaveAsks ? IDS_SAVE_AS_CAPTION : IDS_SAVE_CAPTION).c_str(), text.c_str(), told,
                  save->handle);
        return;
    }
    if (warns) {
        hssdk::imageSaveActionServices->addRef(save->handle);
        PostTornSaveWarning(notice, false, told, save->handle);
    }
    // A save dropped unrun wrote nothing: the document keeps its path and flags.
    if (cancelled || save->isCancelled() || !document) return;
    if (flags & SaveTakesPath) {
        const char* name = hssdk::imageSaveActionServices->getFileName(save->handle);
        document->SetSavedPath(name ? name : "");
    }
    if (flags & SaveWritesCurves) document->ClearCurveFlag();
}

std::string AppFrame::SaveErrorText(const std::string& target, hssdk::SaveError code, const std::string& message) {
    // The save failed and left the target as it was: the box says so
    // before the reason (a folder in which no file can be made, a full disk).
    if (code == hssdk::SaveError::failed && !target.empty())
        return formatText(appText(IDS_SAVE_FAILED).c_str(), target.c_str()) + "\n\n" + message;
    if (code != hssdk::SaveError::refused) return message;
    // The new file could not take the target's place. A target marked
    // read-only refuses that as one that another program holds does; the
    // box says which of the two it is.
    const DWORD attributes = target.empty() ? INVALID_FILE_ATTRIBUTES : fileAttributes(target);
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    return formatText(appText(readOnly ? IDS_FILE_READ_ONLY : IDS_FILE_LOCKED).c_str(), message.c_str());
}

SaveRequest CloseAfterSave(HWND window) {
    return SaveRequest{[](void* data, int64_t, int64_t cancelled) {
                           if (!cancelled) PostMessageW(static_cast<HWND>(data), WM_CLOSE, 0, 0);
                       },
                       window};
}

LRESULT AppFrame::OnSaveDocument(WPARAM completion, LPARAM lParam) {
    auto* document = tyx::DispatchCast::To<ImageDoc>(reinterpret_cast<tyx::Document*>(lParam));
    if (!document) return 0;
    if (document->GetKind() == ImageDoc::Untitled && document->IsModified()) return OnSaveDocumentAs(completion, lParam);
    const auto* record = reinterpret_cast<const SaveRequest*>(completion);
    return SaveImage(document, 1, record ? record->callback : nullptr, record ? record->data : nullptr) ? 1 : 0;
}

LRESULT AppFrame::OnSaveDocumentAs(WPARAM completion, LPARAM lParam) {
    auto* document = tyx::DispatchCast::To<ImageDoc>(reinterpret_cast<tyx::Document*>(lParam));
    if (!document) return 0;
    const auto* record = reinterpret_cast<const SaveRequest*>(completion);
    return SaveImageAs(document, nullptr, nullptr, SaveTakesPath | SaveWritesCurves | SaveShowsTask | SaveAsks, 1,
                       record ? record->callback : nullptr, record ? record->data : nullptr)
               ? 1
               : 0;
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
