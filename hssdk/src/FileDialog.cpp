#include "hssdk/FileDialog.h"

#include "hssdk/Allocator.h"

namespace hssdk {

void SharedRefDeleter<FileDialogResult>::destroy(FileDialogResult* result) noexcept { FileDialog::freeResult(result); }

void FileDialog::freeResult(FileDialogResult* result) noexcept {
    if (result && allocatorServices) allocatorServices->free(result);
}

SharedRef<FileDialogResult> FileDialog::adoptResult(FileDialogResult* result) {
    return SharedRef<FileDialogResult>(result);
}

std::string FileDialog::getName(const SharedRef<FileDialogResult>& result, int64_t index) {
    if (!result || index < 0 || uint64_t(index) >= result->count || !result->names) return std::string();
    const char* name = result->names[index];
    return name ? name : "";
}

std::string FileDialog::getPath(const SharedRef<FileDialogResult>& result, int64_t index) {
    if (!result) return std::string();
    std::string path = result->folder ? result->folder : "";
    if (result->count != 0) {
        path += result->separator ? result->separator : "\\";
        path += getName(result, index);
    }
    return path;
}

} // namespace hssdk
