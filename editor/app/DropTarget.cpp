/*
 * Turns a drag from the shell into calls on a listener and, for file listeners, into one list of
 * UTF-8 paths. OLE calls DropTarget, where pass packs the arguments into a DropEvent, runs the
 * listener's step and copies the outcome back. Acceptance decided in dragEnter is carried into
 * dragOver and drop, so those steps depend on it. No listener is set until registerWindow
 * succeeds.
 */
#include "app/DropTarget.h"

#include "helioscribe/system/Utf.h"

#include <shellapi.h>

#include <cstdlib>
#include <cstring>

namespace hs = helioscribe::system;

namespace {

void* systemAllocate(size_t bytes) { return std::malloc(bytes); }
FileListAllocator allocateList = &systemAllocate;

} // namespace

FileListAllocator setFileListAllocator(FileListAllocator allocator) {
    FileListAllocator previous = allocateList;
    // Null brings back malloc. Lists are released with std::free, so a replacement must return
    // memory that free can take.
    allocateList = allocator ? allocator : &systemAllocate;
    return previous;
}

FileList makeFileList(const std::vector<std::string>& paths) {
    // Pointers come first, then the text: with 8-byte pointers, "a" and "bc" need 3 * 8 + 2 + 3 =
    // 29 bytes, with texts at offsets 24 and 26. An empty vector gives just the closing null.
    size_t bytes = (paths.size() + 1) * sizeof(char*);
    for (const std::string& path : paths) bytes += path.size() + 1;
    auto* list = static_cast<char**>(allocateList(bytes));
    if (!list) return nullptr;
    char* text = reinterpret_cast<char*>(list + paths.size() + 1);
    for (size_t i = 0; i < paths.size(); ++i) {
        list[i] = text;
        std::memcpy(text, paths[i].c_str(), paths[i].size() + 1);
        text += paths[i].size() + 1;
    }
    list[paths.size()] = nullptr;
    return list;
}

std::vector<std::string> droppedPaths(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length first: a path may be longer than MAX_PATH.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(size_t(length) + 1, L'\0');
        // The length excludes the terminator, so a path of 8 characters gets a buffer of 9 and is
        // then cut back to 8.
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        paths.push_back(hs::wideToUtf8(path));
    }
    return paths;
}

// --- DropTarget ------------------------------------------------------------------------

DropTarget::~DropTarget() { revoke(); }

HRESULT DropTarget::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        AddRef();
        *object = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DropTarget::AddRef() { return ++references_; }

ULONG DropTarget::Release() { return --references_; }

HRESULT DropTarget::pass(void (DropTargetListener::*step)(DropEvent&), DWORD keyState, POINTL point, DWORD* effect,
                         bool accepted) {
    // The effect starts at 0, DROPEFFECT_NONE, so a step that sets nothing refuses the drop; what
    // the source permits travels separately in allowed.
    DropEvent event{data_, keyState, point, effect ? *effect : 0, 0, accepted, S_OK};
    if (listener_) (listener_->*step)(event);
    accepted_ = event.accepted;
    if (effect) *effect = event.effect;
    return event.result;
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    data_ = data;
    return pass(&DropTargetListener::dragEnter, keyState, point, effect, false);
}

HRESULT DropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    return pass(&DropTargetListener::dragOver, keyState, point, effect, accepted_);
}

HRESULT DropTarget::DragLeave() {
    if (listener_) listener_->dragLeave();
    return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    data_ = data;
    return pass(&DropTargetListener::drop, keyState, point, effect, accepted_);
}

bool DropTarget::registerWindow(HWND window, DropTargetListener* listener) {
    if (!window || !listener || window_) return false;
    if (RegisterDragDrop(window, this) != S_OK) return false;
    window_ = window;
    listener_ = listener;
    return true;
}

bool DropTarget::revoke() {
    if (!window_ || !listener_) return false;
    // OLE holds one reference for the registration: any more belong to
    // someone still using the target.
    const bool onlyRegistration = Release() == 0;
    // Release was only a probe, so the count is restored at once: 1 drops to 0 and passes, 2 drops
    // to 1 and is refused.
    AddRef();
    if (!onlyRegistration) return false;
    if (RevokeDragDrop(window_) != S_OK) return false;
    window_ = nullptr;
    listener_ = nullptr;
    return true;
}

// --- DropTargetFileListener ------------------------------------------------------------

DropTargetFileListener::~DropTargetFileListener() { std::free(files_); }

void DropTargetFileListener::copyEffect(DropEvent& event) {
    if (event.accepted && (event.allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE))) event.effect = DROPEFFECT_COPY;
}

void DropTargetFileListener::dragEnter(DropEvent& event) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!event.data || event.data->QueryGetData(&format) != S_OK || event.data->GetData(&format, &medium) != S_OK) {
        event.result = E_INVALIDARG;
        return;
    }
    // dragLeave keeps the list, so one from an earlier drag is freed here. The pointer is cleared
    // before the new list is built because that can throw, and the destructor would otherwise free
    // the old block again.
    std::free(files_);
    files_ = nullptr;
    // Out of memory: no list, and the drag is not accepted.
    files_ = makeFileList(droppedPaths(static_cast<HDROP>(medium.hGlobal)));
    if (files_) {
        if (acceptFiles(files_)) {
            event.accepted = true;
        } else {
            std::free(files_);
            files_ = nullptr;
        }
    }
    // Reached whether or not the files were wanted, since the caller of GetData must release the
    // medium; the paths are already copied out.
    ReleaseStgMedium(&medium);
    copyEffect(event);
}

void DropTargetFileListener::dragOver(DropEvent& event) { copyEffect(event); }

void DropTargetFileListener::drop(DropEvent& event) {
    if (!event.accepted || !(event.allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE))) return;
    event.effect = DROPEFFECT_COPY;
    // Whichever side ends up with the list, the pointer is cleared next, so neither a later drag
    // nor the destructor frees it again.
    if (files_ && dropFiles(files_)) std::free(files_);
    files_ = nullptr;
}
