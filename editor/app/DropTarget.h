#pragma once
// Files dragged from the shell onto a window. DropTarget is the window's OLE
// drop target (IDropTarget): it hands each step of a drag to its listener
// as a DropEvent. DropTargetFileListener turns the shell's file list
// (CF_HDROP) into a FileList of UTF-8 paths when the drag enters, asks
// acceptFiles whether the files are wanted, and on the drop gives the list
// to dropFiles; the main frame is such a listener.
//
// FileList: one malloc'ed block, an array of n + 1 pointers (the last null)
// followed by the n NUL-terminated UTF-8 paths; freed with free. Paths are
// read whole, however long.
//
// Ownership: the target's owner (the frame embeds it) deletes it; Release
// never does. OLE calls the target on the thread that registered it, the
// GUI thread; only the reference count is changed atomically.

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <atomic>
#include <string>
#include <vector>

using FileList = char**;

// A FileList of the paths (UTF-8), or null when memory runs out.
FileList makeFileList(const std::vector<std::string>& paths);
// The paths a shell file list (HDROP) names, each read at its full length.
std::vector<std::string> droppedPaths(HDROP drop);

struct DropEvent {
    IDataObject* data;
    DWORD keyState;
    POINTL point;
    DWORD allowed;
    DWORD effect;
    bool accepted;
    HRESULT result;
};

class DropTargetListener {
public:
    virtual ~DropTargetListener() = default;
    virtual void dragEnter(DropEvent& event) = 0;
    virtual void dragOver(DropEvent& event) = 0;
    virtual void drop(DropEvent& event) = 0;
    virtual void dragLeave() = 0;
};

class DropTarget : public IDropTarget {
public:
    DropTarget() = default;
    // Revokes a registration that still holds.
    virtual ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // IUnknown: IID_IUnknown and IID_IDropTarget; Release never deletes.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDropTarget: each fills a DropEvent for the listener and answers with
    // its effect and result.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // RegisterDragDrop of the window (OLE initialised on this thread);
    // false for a null window or listener, a second registration or when
    // OLE refuses.
    bool registerWindow(HWND window, DropTargetListener* listener);
    // RevokeDragDrop; refused (false) while others than the registration
    // still hold the target, or when nothing is registered.
    bool revoke();

    ULONG references() const { return references_; }
    HWND window() const { return window_; }

private:
    // One step of the drag for the listener: the event filled from the
    // stored data object and the accepted flag given, its outcome kept.
    HRESULT pass(void (DropTargetListener::*step)(DropEvent&), DWORD keyState, POINTL point, DWORD* effect,
                 bool accepted);

    std::atomic<ULONG> references_{0};
    bool accepted_ = false;
    HWND window_ = nullptr;
    IDataObject* data_ = nullptr;
    DropTargetListener* listener_ = nullptr;
};

class DropTargetFileListener : public DropTargetListener {
public:
    DropTargetFileListener() = default;
    // Frees a list still held.
    ~DropTargetFileListener() override;
    DropTargetFileListener(const DropTargetFileListener&) = delete;
    DropTargetFileListener& operator=(const DropTargetFileListener&) = delete;

    void dragEnter(DropEvent& event) override;
    void dragOver(DropEvent& event) override;
    void drop(DropEvent& event) override;
    void dragLeave() override {}

    // Whether the files are wanted; the list stays the listener's.
    virtual bool acceptFiles(FileList files) = 0;
    // The dropped files: true lets the listener free the list, false hands
    // it over to the callee.
    virtual bool dropFiles(FileList files) = 0;

    // The list of the running drag, or null.
    FileList heldFiles() const { return files_; }

private:
    static void copyEffect(DropEvent& event);
    FileList files_ = nullptr;
};

// The allocation of file lists; tests make it fail. Returns the previous.
using FileListAllocator = void* (*)(size_t bytes);
FileListAllocator setFileListAllocator(FileListAllocator allocator);
