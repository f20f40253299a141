#pragma once
// What the editor's file dialogs and folder browser hand back: one block,
// allocated by the host through the allocator service, holding the chosen
// folder and file names. The plug-in owns the block from then on; the SDK
// keeps it behind a SharedRef<FileDialogResult> whose last owning release
// gives it back to the allocator service. FileDialog::open and save run the
// editor's dialogs; they take and hand out SDK windows, so they live in the
// GUI half of the SDK (hssdk_gui) and a plug-in calling them links it.
//
// Threads: a result is read by one thread at a time; freeing needs the
// allocator table bound. The dialogs are modal on the calling (GUI) thread.

#include "hssdk/SharedRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hssdk {

class Window;

// The host's block (little-endian, 64-bit pointers): after these fields the
// names array (count pointers), then each name's UTF-8 text, then the
// folder's. Every pointer but separator points into the block.
struct FileDialogResult {
    // The zero-based filter chosen, 4294967295 when the dialog reported
    // none; 0 for the folder browser.
    uint64_t filterIndex;
    // 0 for the folder browser.
    uint64_t count;
    const char* folder;
    // "\", a constant of the host.
    const char* separator;
    // Null when count is 0.
    const char* const* names;
};

static_assert(offsetof(FileDialogResult, filterIndex) == 0);
static_assert(offsetof(FileDialogResult, count) == 8);
static_assert(offsetof(FileDialogResult, folder) == 16);
static_assert(offsetof(FileDialogResult, separator) == 24);
static_assert(offsetof(FileDialogResult, names) == 32);
static_assert(sizeof(FileDialogResult) == 40);

// What the host passes to a file-dialog hook (32 bytes).
struct FileDialogEvent {
    // Zero-based; 0 when the dialog reports none.
    uint64_t filterIndex;
    // Size of the text buffer in bytes: 41600.
    uint64_t length;
    // A writable UTF-8 buffer of length bytes holding the dialog's file text.
    char* text;
    // As given to open or save.
    void* data;
};

static_assert(sizeof(FileDialogEvent) == 32);

// Hook codes and results.
enum : int64_t {
    fileDialogReady = 1,        // the dialog is ready
    fileDialogTypeChanged = 2,  // the user chose another filter line
    fileDialogConfirmed = 3,    // the user confirms the file
};
// A hook answering this to fileDialogConfirmed keeps the dialog open; 0
// means not handled, any other value handled.
inline constexpr intptr_t fileDialogRefuse = 2;

// Flags of open and save.
enum : uint32_t {
    fileDialogPathMustExist = 1,
    fileDialogFileMustExist = 2,
    fileDialogMultiSelect = 4,  // cleared by save
};

// The hook: (dialog window handle, code, event) -> result.
using FileDialogHook = intptr_t (*)(void* dialog, int64_t code, FileDialogEvent* event);

// "hssdk::FileDialog", in slot order. Owners are window handles (null: the
// application's main window); the result block is the caller's.
struct FileDialogServices {
    FileDialogResult* (*open)(void* owner, const char* folder, const char* filter, uint64_t filterIndex,
                              uint32_t flags, FileDialogHook hook, void* hookData);
    FileDialogResult* (*save)(void* owner, const char* folder, const char* name, const char* filter,
                              uint64_t filterIndex, uint32_t flags, FileDialogHook hook, void* hookData);
};

// "hssdk::FolderDialog": a result with no names and the chosen folder.
struct FolderDialogServices {
    FileDialogResult* (*browse)(void* owner, const char* folder, const char* title);
};

// "hssdk::ChooseColorDialog": 1 chosen (written to colour), 2 cancelled.
struct ChooseColorDialogServices {
    int32_t (*choose)(void* owner, uint32_t* colour, const uint32_t* initial);
};

// Bound with the GUI clients; null while the editor is not there.
extern const FileDialogServices* fileDialogServices;

// A plug-in's hook: (the dialog as a window client that lives for the call,
// code, event) -> result, as FileDialogHook answers. The event's data is the
// plug-in's hook data; text changes reach the dialog.
using FileDialogClientHook = intptr_t (*)(Window* dialog, int64_t code, FileDialogEvent* event);

// A shared result's last owning release frees the block (FileDialog::freeResult).
template <>
struct SharedRefDeleter<FileDialogResult> {
    static void destroy(FileDialogResult* result) noexcept;
};

class FileDialog {
public:
    // The editor's open and save dialogs (hssdk_gui). The owner's handle, or
    // null for the application's main window, goes to the host; a hook is
    // called through hookAdapter. The result, empty when the user cancelled
    // or the host had no memory; ServiceException while the table is not
    // bound, and what allocation throws. Save clears fileDialogMultiSelect.
    static SharedRef<FileDialogResult> open(Window* owner, const char* folder, const char* filter,
                                            uint64_t filterIndex, uint32_t flags,
                                            FileDialogClientHook hook = nullptr, void* hookData = nullptr);
    static SharedRef<FileDialogResult> save(Window* owner, const char* folder, const char* name,
                                            const char* filter, uint64_t filterIndex, uint32_t flags,
                                            FileDialogClientHook hook = nullptr, void* hookData = nullptr);
    // What the host calls in place of a plug-in hook: the event's data is
    // the client's record {FileDialogClientHook, data}; the hook gets a copy
    // of the event carrying its own data and the dialog wrapped in a Window.
    // A hook's exception ends the call with 0 (not handled): none crosses
    // the host.
    static intptr_t hookAdapter(void* dialog, int64_t code, FileDialogEvent* event) noexcept;

    // Gives a host block back to the allocator service; null is ignored, and
    // so is every block while the allocator table is not bound.
    static void freeResult(FileDialogResult* result) noexcept;
    // Takes over a block the host returned: one owning reference, whose last
    // release frees it; empty for null. Throws what allocation throws (the
    // block is freed first).
    static SharedRef<FileDialogResult> adoptResult(FileDialogResult* result);

    // Name i of the result; empty when i is negative or not below the count,
    // or for an empty result.
    static std::string getName(const SharedRef<FileDialogResult>& result, int64_t index);
    // The folder, followed, when the result holds names, by the separator
    // and getName(result, index). Empty for an empty result.
    static std::string getPath(const SharedRef<FileDialogResult>& result, int64_t index);

    // Filter texts: lines separated by '\n', each a display text ('_' for
    // blanks) ending in "_(*.ext;...)" when it names extensions, one blank
    // and the patterns separated by ';'.

    // The first extension of line index (0 or less: the first line) in
    // lower case; empty past the last line or without "_(*.".
    static std::string getFilterExtension(const char* filter, int64_t index);
    // The line whose patterns, stripped of leading '*' and '.', hold the
    // extension (case ignored); -1 for null, none or a line without blank.
    static int64_t findFilterIndex(const char* filter, const char* extension);
    static bool hasFilterExtension(const char* filter, const char* extension);
};

} // namespace hssdk
