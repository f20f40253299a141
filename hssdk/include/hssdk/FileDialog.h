#pragma once
// What the editor's file dialogs and folder browser hand back: one block,
// allocated by the host through the allocator service, holding the chosen
// folder and file names. The plug-in owns the block from then on; the SDK
// keeps it behind a SharedRef<FileDialogResult> whose last owning release
// gives it back to the allocator service. The dialogs themselves are opened
// through the window clients.
//
// Threads: a result is read by one thread at a time; freeing needs the
// allocator table bound.

#include "hssdk/SharedRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hssdk {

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

// A shared result's last owning release frees the block (FileDialog::freeResult).
template <>
struct SharedRefDeleter<FileDialogResult> {
    static void destroy(FileDialogResult* result) noexcept;
};

class FileDialog {
public:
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
};

} // namespace hssdk
