/*
 * Reads file dialog results and searches filter strings. A result is owned by a SharedRef, whose
 * deleter gives the block back to the allocator table. A filter string holds one filter per line,
 * numbered from 0: getFilterExtension goes from a line to its extension, findFilterIndex from an
 * extension to its line.
 */
#include "hssdk/FileDialog.h"

#include "hssdk/Allocator.h"

#include <algorithm>

namespace hssdk {

void SharedRefDeleter<FileDialogResult>::destroy(FileDialogResult* result) noexcept { FileDialog::freeResult(result); }

void FileDialog::freeResult(FileDialogResult* result) noexcept {
    // Tested directly, since a noexcept function can't report an unbound table.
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

// A count of 0 gives the folder alone. Otherwise the separator, a backslash if the result has
// none, and the name follow.
std::string FileDialog::getPath(const SharedRef<FileDialogResult>& result, int64_t index) {
    if (!result) return std::string();
    std::string path = result->folder ? result->folder : "";
    if (result->count != 0) {
        path += result->separator ? result->separator : "\\";
        path += getName(result, index);
    }
    return path;
}

namespace {

std::string lower(std::string text) {
    // Only A to Z change, so the result doesn't depend on the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

} // namespace

// Takes the first extension after "_(*." in lower case. For "TIFF_(*.TIF;*.tiff) *.tif;*.tiff" the
// marker is at 4, the extension starts at 8 and ends before the semicolon at 11: "tif". A line
// that doesn't exist gives an empty string.
std::string FileDialog::getFilterExtension(const char* filter, int64_t index) {
    if (!filter) return std::string();
    const std::string text(filter);
    size_t start = 0;
    for (int64_t line = 0; line < index; ++line) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return std::string();
        start = end + 1;
    }
    const size_t end = std::min(text.find('\n', start), text.size());
    const size_t marker = text.find("_(*.", start);
    // A marker beyond the line's end belongs to a later filter.
    if (marker == std::string::npos || marker >= end) return std::string();
    const size_t first = marker + 4;
    const size_t stop = std::min(text.find_first_of(");\n", first), end);
    return lower(text.substr(first, stop - first));
}

// Compares the patterns after a line's first blank, split at semicolons. In the line "PNG_(*.png)
// *.png" the extension "png" matches, but ".png" doesn't, as only the pattern loses its star and
// dot. A line without a blank ends the search with -1.
int64_t FileDialog::findFilterIndex(const char* filter, const char* extension) {
    if (!filter || !extension) return -1;
    const std::string wanted = lower(extension);
    const std::string text(filter);
    size_t start = 0;
    for (int64_t line = 0; start <= text.size(); ++line) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const size_t blank = text.find(' ', start);
        if (blank == std::string::npos || blank >= end) return -1;
        size_t pattern = blank + 1;
        while (pattern <= end) {
            const size_t stop = std::min(text.find(';', pattern), end);
            // "*.*" shrinks to nothing here, so an empty extension finds it.
            size_t from = pattern;
            while (from < stop && (text[from] == '*' || text[from] == '.')) ++from;
            if (lower(text.substr(from, stop - from)) == wanted) return line;
            pattern = stop + 1;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return -1;
}

bool FileDialog::hasFilterExtension(const char* filter, const char* extension) {
    return extension && findFilterIndex(filter, lower(extension).c_str()) != -1;
}

} // namespace hssdk
