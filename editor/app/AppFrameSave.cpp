// The save side of the main frame: the save options, the Save As dialog's
// hook, and saving a document (Save, Save As and the messages with which
// image windows ask for saves).

#include "app/AppFrame.h"
#include "app/FileFilters.h"
#include "app/FileParts.h"
#include "app/FormatText.h"
#include "app/HelioscribeApp.h"
#include "app/PathNames.h"
#include "app/ResourceIds.h"
#include "app/TornQuestions.h"
#include "document/ImageDoc.h"
#include "services/FileDialogServices.h"
#include "views/ImageView.h"

#include "hssdk/FormatError.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/ImageSaveOptions.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"

#include "tyx/String.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

using namespace appfiles;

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
    // The file is no longer the file this window read or last saved (another
    // program or editor wrote it, replaced it, or put its old picture back):
    // saving over it is the user's choice, never silent.
    if (!(flags & SaveAsks) && helioscribe::system::changedSince(document->GetPath(), document->GetFileStamp()) &&
        MessageBox(formatText(appText(IDS_SAVE_OVER_CHANGED).c_str(), document->GetPath().c_str()).c_str(),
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
    fileActionStarted();
    return true;
}

void AppFrame::OnSaveActionDone(void* /*owner*/, hssdk::ImageAction* action, bool cancelled) {
    auto* save = dynamic_cast<hssdk::ImageSaveAction*>(action);
    if (!save) return;
    auto* document = static_cast<ImageDoc*>(hssdk::imageSaveActionServices->getContext(save->handle));
    const int flags = int(reinterpret_cast<intptr_t>(hssdk::imageSaveActionServices->getContext2(save->handle)));
    if (document) document->RemovePendingAction();
    fileActionEnded();
    // An earlier save of the file that ended midway, found by this one. The
    // torn saves that the text and the error tell of are settled once the
    // last of their boxes was answered (boxes come one after the other).
    const char* notice = save->getText();
    const bool warns = notice && *notice;
    const auto told = [](void* action, hssdk::TornSaveAnswer answer) {
        hssdk::imageSaveActionServices->settle(action, answer);
        hssdk::imageSaveActionServices->release(action);
    };
    const char* target = hssdk::imageSaveActionServices->getFileName(save->handle);
    const hssdk::FileStamp stamp = save->getFileStamp();
    if (save->isFailed()) {
        if (warns) TornQuestions::Warn(notice, nullptr, nullptr);
        const char* message = save->getErrorMessage();
        const std::string text = SaveErrorText(target ? target : "", save->getSaveError(), message ? message : "");
        // The document's file changed under it all the same (torn, or
        // written before a later part of the save failed): the window knows
        // it as it is now.
        if (document && target && stamp.known && helioscribe::system::isSameFile(target, document->GetPath())) {
            document->SetFileStamp(stamp);
            if (save->getSaveError() == hssdk::SaveError::leftTorn) document->LoseSavedState();
        }
        hssdk::imageSaveActionServices->addRef(save->handle);
        PostError(appText(flags & SaveAsks ? IDS_SAVE_AS_CAPTION : IDS_SAVE_CAPTION).c_str(), text.c_str(), told,
                  save->handle);
        return;
    }
    if (warns) {
        hssdk::imageSaveActionServices->addRef(save->handle);
        TornQuestions::Warn(notice, told, save->handle);
    }
    // A save dropped unrun wrote nothing: the document keeps its path and flags.
    if (cancelled || save->isCancelled() || !document) return;
    if (flags & SaveTakesPath) {
        document->SetSavedPath(target ? target : "");
        document->SetFileStamp(stamp);
    }
    if (flags & SaveWritesCurves) document->ClearCurveFlag();
}

std::string AppFrame::SaveErrorText(const std::string& target, hssdk::SaveError code, const std::string& message) {
    // The save failed and left the target as it was: the box says so
    // before the reason (a folder in which no file can be made, a full disk,
    // a file another program held all the while the save waited for it).
    const std::string notSaved =
        target.empty() ? std::string() : formatText(appText(IDS_SAVE_FAILED).c_str(), target.c_str()) + "\n\n";
    if (code == hssdk::SaveError::failed) return notSaved + message;
    if (code != hssdk::SaveError::refused) return message;
    // The new file could not take the target's place. A target marked
    // read-only refuses that as one that another program holds does; the
    // box says which of the two it is.
    const DWORD attributes = target.empty() ? INVALID_FILE_ATTRIBUTES : fileAttributes(target);
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    return notSaved + formatText(appText(readOnly ? IDS_FILE_READ_ONLY : IDS_FILE_LOCKED).c_str(), message.c_str());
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

