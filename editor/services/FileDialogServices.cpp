/*
 * Shows the Windows open, save, folder and colour dialogs for callers that speak UTF-8. Open and
 * save share runFileDialog, which passes a HookRecord through lCustData to the hook procedure;
 * that places the dialog and forwards its notices to the caller's hook. A ModalLoop spans each
 * showing, and file and folder choices are then copied into one allocator block. The installed
 * calls, the first-dialog flag and the custom colours are process-wide and used without a lock, so
 * the entries belong on the GUI thread.
 */
#include "services/FileDialogServices.h"

#include "app/HelioscribeApp.h"
#include "app/PathNames.h"
#include "app/ResourceIds.h"
#include "services/ModalLoop.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/Allocator.h"
#include "tyx/Dialog.h"
#include "tyx/Window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;

namespace {

CommonDialogCalls& calls() {
    // Built on first use, so the calls are ready even when another unit's static initialiser asks
    // for them.
    static CommonDialogCalls installed;
    return installed;
}

bool centred = false;

// Result blocks point to this static text, so it is not part of the block and stays valid after
// the block is freed.
const char* const separator = "\\";

enum Mode { OpenMode = 1, SaveMode = 2 };

// lCustData of the dialog: what the hook procedure needs, and the dialog's
// frame once the hook has seen it.
struct HookRecord {
    hssdk::FileDialogHook hook;
    void* data;
    // Made by the hook procedure when the framework has no window object for the dialog;
    // runFileDialog deletes it after the dialog has closed.
    tyx::Window* temporary;
    int mode;
    // Null until CDN_INITDONE arrives, so readers must expect null early in the modal loop.
    HWND frame;
};

HWND ownerWindow(void* owner) {
    // The qualified name calls Window's own GetHandle, even if the owner's class overrides it.
    if (owner) return static_cast<tyx::Window*>(owner)->tyx::Window::GetHandle();
    return HelioscribeApp::MainWindowHandle();
}

std::string narrow(const wchar_t* text, size_t length) {
    // WideCharToMultiByte rejects a length of 0, so empty text is answered here. The length is
    // given explicitly in both calls below, so no terminator is counted or needed.
    if (length == 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace

POINT fileDialogPlace(const RECT& frame, const RECT* owner, const RECT& screen) {
    const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
    const RECT& over = owner ? *owner : screen;
    // Half of the spare room goes on each side. A 400 by 300 frame over an owner from (100, 100)
    // to (900, 700) starts at x = 100 + (800 - 400) / 2 = 300 and y = 100 + (600 - 300) / 2 = 250.
    // The spare room may be negative when the frame is the larger one.
    POINT at{over.left + ((over.right - over.left) - width) / 2, over.top + ((over.bottom - over.top) - height) / 2};
    // Kept on the screen, its top-left corner first.
    at.x = std::max(std::min(at.x, screen.right - width), screen.left);
    // The maximum is taken last so that the top edge wins for an oversized frame: height 1200 on a
    // screen from 0 to 1080 gives -120, which becomes 0 and keeps the title bar in reach.
    at.y = std::max(std::min(at.y, screen.bottom - height), screen.top);
    return at;
}

namespace {

// The dialog's frame centred over its owner, or over the screen without a
// shown owner; the size is kept.
void placeOverOwner(HWND frame, HWND owner) {
    RECT r{};
    GetWindowRect(frame, &r);
    // The primary screen in full is the fallback. With a shown owner it gives way to the work area
    // of the owner's monitor, whose coordinates may be negative.
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT ownerRect{};
    // A minimised window still counts as visible to IsWindowVisible, hence the IsIconic test.
    // ownerRect is meaningful just when the whole chain holds.
    const bool shown = owner && IsWindowVisible(owner) && !IsIconic(owner) && GetWindowRect(owner, &ownerRect);
    if (shown) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) screen = monitor.rcWork;
    }
    const POINT at = fileDialogPlace(r, shown ? &ownerRect : nullptr, screen);
    MoveWindow(frame, at.x, at.y, r.right - r.left, r.bottom - r.top, TRUE);
}

// The file-name box of the dialog's frame.
constexpr int fileNameBox = 1148;

UINT_PTR CALLBACK hookProcedure(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    // Returning 0 leaves a message to the dialog's default handling, which is the answer for
    // everything not dealt with below.
    if (message != WM_NOTIFY || !lParam) return 0;
    try {
        const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
        const UINT code = notify->hdr.code;
        if (code != CDN_INITDONE && code != CDN_TYPECHANGE && code != CDN_FILEOK) return 0;
        OPENFILENAMEW* ofn = notify->lpOFN;
        if (!ofn) return 0;
        // The record lies on runFileDialog's stack and is valid because the dialog is modal within
        // that call.
        auto* record = reinterpret_cast<HookRecord*>(ofn->lCustData);
        if (code == CDN_INITDONE) {
            // In an Explorer-style dialog the hook receives a child window; the visible frame is
            // its parent.
            if (record) record->frame = GetParent(dialog);
            // Every dialog comes up over its owner; the hook hears of the
            // first one of the process only once it changes.
            placeOverOwner(GetParent(dialog), ofn->hwndOwner);
            if (!centred) {
                // The first dialog of either mode uses up the flag, even one without a hook, since
                // the hook is tested further down.
                centred = true;
                return 0;
            }
        }
        if (!record || !record->hook) return 0;
        tyx::Window* window = tyx::lookupWindow(dialog);
        if (!window) {
            // One wrapper is kept in the record and reused for later notices, so it is not created
            // again with each event.
            if (!record->temporary) record->temporary = new tyx::Window(dialog, HelioscribeApp::Current());
            window = record->temporary;
        }
        const int64_t sdkCode = code == CDN_INITDONE ? hssdk::fileDialogReady
                                : code == CDN_TYPECHANGE ? hssdk::fileDialogTypeChanged
                                                         : hssdk::fileDialogConfirmed;
        // The scan stops at the first NUL and never passes nMaxFile. With several files chosen the
        // hook therefore gets the leading folder alone.
        std::string text = narrow(ofn->lpstrFile, ofn->lpstrFile ? wcsnlen(ofn->lpstrFile, ofn->nMaxFile) : 0);
        HWND box = GetDlgItem(GetParent(dialog), fileNameBox);
        // On a type change while saving, the hook gets what stands in the name box, and may edit
        // it, for instance to swap the extension.
        const bool typeChangeOnSave = code == CDN_TYPECHANGE && record->mode == SaveMode;
        if (typeChangeOnSave && box) {
            wchar_t typed[fileDialogBufferLength]{};
            GetWindowTextW(box, typed, int(fileDialogBufferLength));
            text = wideToUtf8(typed);
        }
        // The zero fill and the copy limit of one byte less than fileDialogBufferLength keep the
        // text terminated within the length the event announces.
        std::vector<char> buffer(std::max(fileDialogBufferLength, text.size() + 1), '\0');
        std::memcpy(buffer.data(), text.data(), std::min(text.size(), fileDialogBufferLength - 1));
        // Windows counts filters from 1 and the SDK from 0, so 3 becomes 2; an index of 0 stays 0.
        // The event and its buffer last just for the hook call.
        hssdk::FileDialogEvent event{ofn->nFilterIndex ? uint64_t(ofn->nFilterIndex - 1) : 0, fileDialogBufferLength,
                                     buffer.data(), record->data};
        const intptr_t result = record->hook(window, sdkCode, &event);
        // The hook's edited text goes back into the box, reduced to its file name. An emptied
        // buffer leaves the box as it is.
        if (typeChangeOnSave && box && buffer[0])
            SetWindowTextW(box, utf8ToWide(pathnames::fileName(buffer.data())).c_str());
        if (result == 0) return 0;
        // The return value only says that the message was handled; the refusal itself must be in
        // DWLP_MSGRESULT before returning 1, or the dialog would close.
        if (result == hssdk::fileDialogRefuse) SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
        return 1;
    } catch (...) {
        // An exception must not pass through the Windows code that called this procedure, so the
        // dialog goes on by default.
        return 0;
    }
}

hssdk::FileDialogResult* runFileDialog(int mode, void* owner, const char* folder, const char* name,
                                       const char* filter, uint64_t filterIndex, uint32_t flags,
                                       hssdk::FileDialogHook hook, void* hookData) {
    HWND ownerHandle = ownerWindow(owner);
    std::unique_ptr<wchar_t[]> file(new (std::nothrow) wchar_t[fileDialogBufferLength]);
    if (!file) return nullptr;
    // The zeros do real work: an open dialog starts with an empty name, the copied save name stays
    // terminated, and the scan of several names finds its end.
    std::memset(file.get(), 0, fileDialogBufferLength * sizeof(wchar_t));
    const std::wstring initialFolder = folder ? utf8ToWide(folder) : std::wstring();
    std::wstring filterText;
    try {
        filterText = win32Filter(filter);
    } catch (const std::bad_alloc&) {
        // Running out of memory for the filter costs just the filter; the dialog still comes up.
        filterText.clear();
    }
    // A save yields one name, so the multiple-choice flag is dropped whatever the caller asked.
    if (mode == SaveMode) flags &= ~uint32_t(hssdk::fileDialogMultiSelect);

    OPENFILENAMEW ofn{};
    const DWORD version = calls().getVersion();
    // The major version is the lowest byte: 0x0106 is version 6.1 and takes the full structure,
    // while 0x0004 is version 4.0 and takes the short one. The size must match what the system
    // knows, or the call is rejected.
    const bool shortStructure = LOBYTE(LOWORD(version)) <= 4 || (version & 0x80000000u);
    ofn.lStructSize = shortStructure ? OPENFILENAME_SIZE_VERSION_400W : sizeof(OPENFILENAMEW);
    ofn.Flags = OFN_HIDEREADONLY | OFN_LONGNAMES | OFN_EXPLORER | OFN_ENABLESIZING;
    if (!shortStructure) ofn.Flags |= OFN_DONTADDTORECENT;
    // Set even when the caller passes no hook, because the procedure also places the dialog and
    // records its frame.
    ofn.Flags |= OFN_ENABLEHOOK;
    if (flags & hssdk::fileDialogPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
    if (flags & hssdk::fileDialogFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
    if (flags & hssdk::fileDialogMultiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
    ofn.hwndOwner = ownerHandle;
    ofn.lpstrInitialDir = folder ? initialFolder.c_str() : nullptr;
    // This record, the folder and filter strings and the file buffer are handed over as bare
    // pointers, so they must all live until the dialog call returns.
    HookRecord record{hook, hookData, nullptr, mode, nullptr};
    ofn.lCustData = reinterpret_cast<LPARAM>(&record);
    ofn.lpfnHook = &hookProcedure;
    if (mode == SaveMode && name) {
        const std::wstring wide = utf8ToWide(name);
        wcsncpy(file.get(), wide.c_str(), fileDialogBufferLength - 1);
    }
    if (!filterText.empty()) {
        ofn.lpstrFilter = filterText.c_str();
        // Back to counting from 1, so the caller's 0 selects the first filter. Without filter text
        // both fields stay zero.
        ofn.nFilterIndex = DWORD(filterIndex + 1);
    }
    ofn.lpstrFile = file.get();
    ofn.nMaxFile = DWORD(fileDialogBufferLength);

    BOOL confirmed = FALSE;
    {
        // The inner scope ends the modal loop as soon as the dialog is gone, before the result is
        // built. The frame is read through the record because it is unknown at this point.
        const ModalLoop loop(programText(mode == OpenMode ? IDS_DIALOG_OPEN_FILE : IDS_DIALOG_SAVE_FILE),
                             [&record] { return record.frame; });
        confirmed = mode == OpenMode ? calls().getOpenFileName(&ofn) : calls().getSaveFileName(&ofn);
    }
    // Done before the test for confirmation, so a cancelled dialog frees the wrapper too.
    delete record.temporary;
    if (!confirmed) return nullptr;

    const std::string first = wideToUtf8(file.get());
    const DWORD attributes = GetFileAttributesW(file.get());
    // Several chosen files come as the folder followed by bare names, a single one as a full path.
    // So "C:\data", "a.txt", "b.txt" takes the list branch, while "C:\data\a.txt" is no directory
    // and is split into folder and name.
    const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    std::string resultFolder;
    std::vector<std::string> names;
    if (mode == OpenMode && isFolder) {
        resultFolder = first;
        const wchar_t* next = file.get() + wcslen(file.get()) + 1;
        const wchar_t* end = file.get() + fileDialogBufferLength;
        // Each name ends with a NUL and an empty one ends the list; the bound on next stops the
        // walk at the end of the buffer.
        while (next < end && *next) {
            names.push_back(wideToUtf8(next));
            next += wcslen(next) + 1;
        }
    } else {
        resultFolder = pathnames::folder(first);
        names.push_back(pathnames::fileName(first));
    }
    hssdk::FileDialogResult* result =
        makeFileDialogResult(uint64_t(uint32_t(ofn.nFilterIndex - 1)), resultFolder, names);
    // Repaints at once what the dialog had covered, but just for an owner the caller named, not
    // for the main window used in its place.
    if (owner && ownerHandle) UpdateWindow(ownerHandle);
    return result;
}

hssdk::FileDialogResult* openEntry(void* owner, const char* folder, const char* filter, uint64_t filterIndex,
                                   uint32_t flags, hssdk::FileDialogHook hook, void* hookData) {
    try {
        return runFileDialog(OpenMode, owner, folder, nullptr, filter, filterIndex, flags, hook, hookData);
    } catch (...) {
        // To the caller a failure looks the same as a cancelled dialog.
        return nullptr;
    }
}

hssdk::FileDialogResult* saveEntry(void* owner, const char* folder, const char* name, const char* filter,
                                   uint64_t filterIndex, uint32_t flags, hssdk::FileDialogHook hook, void* hookData) {
    try {
        return runFileDialog(SaveMode, owner, folder, name, filter, filterIndex, flags, hook, hookData);
    } catch (...) {
        return nullptr;
    }
}

int CALLBACK browseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    // TRUE tells the browser that data is a path string and not an item list. It points into
    // browseEntry's local start text, which outlives the dialog.
    if (message == BFFM_INITIALIZED) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

hssdk::FileDialogResult* browseEntry(void* owner, const char* folder, const char* title) {
    try {
        const std::wstring wideTitle = title ? utf8ToWide(title) : std::wstring();
        const std::wstring start = folder ? utf8ToWide(folder) : std::wstring();
        std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[MAX_PATH]);
        IMalloc* shellMalloc = nullptr;
        // Everything that can fail is fetched before the dialog shows. A missing path buffer ends
        // the test first, so no allocator is left to release.
        if (!path || FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return nullptr;
        BROWSEINFOW info{};
        info.hwndOwner = ownerWindow(owner);
        info.lpszTitle = title ? wideTitle.c_str() : nullptr;
        info.ulFlags = BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
        if (folder) {
            info.lpfn = &browseCallback;
            info.lParam = reinterpret_cast<LPARAM>(start.c_str());
        }
        PIDLIST_ABSOLUTE list = nullptr;
        {
            const ModalLoop loop(programText(IDS_DIALOG_FOLDER));
            // Must exist before the browser opens and go after it closes, hence the same scope as
            // the modal loop.
            const tyx::NextDialogCentred overOwner(info.hwndOwner);
            list = calls().browseForFolder(&info);
        }
        if (!list) {
            shellMalloc->Release();
            return nullptr;
        }
        // The new buffer is uninitialised, and a chosen item without a file system path yields no
        // text; the NUL makes that an empty folder.
        path[0] = 0;
        SHGetPathFromIDListW(list, path.get());
        // The item list belongs to the caller and must go back to the shell's allocator before
        // that is released.
        shellMalloc->Free(list);
        shellMalloc->Release();
        // The chosen path travels as the folder, with a count of 0 and a null name array.
        return makeFileDialogResult(0, wideToUtf8(path.get()), {});
    } catch (...) {
        return nullptr;
    }
}

int32_t chooseEntry(void* owner, uint32_t* colour, const uint32_t* initial) {
    try {
        CHOOSECOLORW choose{};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = ownerWindow(owner);
        choose.lpCustColors = chooseColorCustomColours();
        choose.Flags = CC_FULLOPEN | CC_SHOWHELP | CC_ANYCOLOR;
        if (initial) {
            choose.rgbResult = *initial;
            // Without CC_RGBINIT the dialog would ignore the colour set in rgbResult.
            choose.Flags |= CC_RGBINIT;
        }
        BOOL chosen = FALSE;
        {
            const ModalLoop loop(programText(IDS_DIALOG_COLOUR));
            const tyx::NextDialogCentred overOwner(choose.hwndOwner);
            chosen = calls().chooseColor(&choose);
        }
        // Answers 2 for a cancelled dialog and leaves the caller's colour untouched; 1 means a
        // colour was chosen.
        if (!chosen) return 2;
        if (colour) *colour = choose.rgbResult;
        return 1;
    } catch (...) {
        return 2;
    }
}

} // namespace

const hssdk::FileDialogServices editorFileDialogServices = {&openEntry, &saveEntry};
const hssdk::FolderDialogServices editorFolderDialogServices = {&browseEntry};
const hssdk::ChooseColorDialogServices editorChooseColorDialogServices = {&chooseEntry};

CommonDialogCalls setCommonDialogCalls(const CommonDialogCalls& installed) {
    // Copied before the overwrite, so a caller can later put the earlier calls back.
    const CommonDialogCalls before = calls();
    calls() = installed;
    return before;
}

void resetFileDialogCentring() { centred = false; }

COLORREF* chooseColorCustomColours() {
    // ChooseColor requires exactly 16 entries and writes the user's changes into them, so the
    // static array carries them to the next showing.
    static COLORREF colours[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    };
    return colours;
}

std::wstring win32Filter(const char* filter) {
    if (!filter || !*filter) return std::wstring();
    std::string items(filter);
    // "Text_files *.txt\nAll *.*" becomes the items "Text files", "*.txt", "All" and "*.*".
    // Replacing single bytes before the conversion is sound, as these ASCII values never occur
    // inside a longer UTF-8 sequence.
    for (char& c : items) {
        if (c == ' ' || c == '\n')
            c = '\0';
        else if (c == '_')
            c = ' ';
    }
    std::wstring out;
    if (!items.empty()) {
        // The length is passed because the items now contain NULs, at which a terminated-string
        // conversion would stop.
        const int length = MultiByteToWideChar(CP_UTF8, 0, items.data(), int(items.size()), nullptr, 0);
        out.resize(size_t(length));
        MultiByteToWideChar(CP_UTF8, 0, items.data(), int(items.size()), out.data(), length);
    }
    out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

hssdk::FileDialogResult* makeFileDialogResult(uint64_t filterIndex, const std::string& folder,
                                              const std::vector<std::string>& names) {
    // The block holds the structure, the pointer array, the names and then the folder, each text
    // with its NUL. For "a.txt", "b.txt" and "C:\data" with 8-byte pointers that is 16 + 6 + 6 + 8
    // = 36 bytes after the structure.
    size_t size = sizeof(hssdk::FileDialogResult) + names.size() * sizeof(char*) + folder.size() + 1;
    for (const std::string& name : names) size += name.size() + 1;
    if (!hssdk::allocatorServices) return nullptr;
    auto* block = static_cast<char*>(hssdk::allocatorServices->allocate(size));
    if (!block) return nullptr;
    auto* result = reinterpret_cast<hssdk::FileDialogResult*>(block);
    // The pointers come straight after the structure, where they are aligned; the texts need no
    // alignment and follow them.
    auto** array = reinterpret_cast<const char**>(block + sizeof(hssdk::FileDialogResult));
    char* text = block + sizeof(hssdk::FileDialogResult) + names.size() * sizeof(char*);
    result->filterIndex = filterIndex;
    result->count = names.size();
    result->separator = separator;
    result->names = names.empty() ? nullptr : array;
    for (size_t i = 0; i < names.size(); ++i) {
        std::memcpy(text, names[i].c_str(), names[i].size() + 1);
        array[i] = text;
        text += names[i].size() + 1;
    }
    std::memcpy(text, folder.c_str(), folder.size() + 1);
    result->folder = text;
    return result;
}

namespace {

// Registered at start-up while the names are free; the naming service is
// held until this unit's statics go.
struct Registration {
    // As a member it is constructed before the constructor's body runs, so the service is already
    // held when instance() is called.
    helioscribe::system::NamingServiceUser user;
    Registration() {
        helioscribe::system::NamingService* names = helioscribe::system::NamingService::instance();
        names->add("hssdk::FileDialog", const_cast<hssdk::FileDialogServices*>(&editorFileDialogServices));
        names->add("hssdk::FolderDialog", const_cast<hssdk::FolderDialogServices*>(&editorFolderDialogServices));
        names->add("hssdk::ChooseColorDialog",
                   const_cast<hssdk::ChooseColorDialogServices*>(&editorChooseColorDialogServices));
    }
} registration;

} // namespace
