/*
 * Sorts dropped paths by the extensions of the open filter and passes the images on to be opened.
 * accept fills the two member lists and handle consumes the image list, so handle works on the
 * latest accept call and ignores its own arguments. Each Host callback may be unset and is tested
 * before it is called.
 */
#include "app/EditorDropHandler.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The text after the last '.' of the path's file-name part; empty without.
std::string extensionOf(const std::string& path) {
    const size_t name = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "C:\a.b\scan" has no extension.
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return {};
    return path.substr(dot + 1);
}

} // namespace

bool EditorDropHandler::FilterListsExtension(const std::string& filter, const std::string& extension) {
    if (extension.empty()) return false;
    const std::string wanted = lowered(extension);
    size_t lineStart = 0;
    while (lineStart < filter.size()) {
        size_t lineEnd = filter.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = filter.size();
        const std::string line = filter.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const size_t blank = line.find(' ');
        // A line without a blank ends the whole search, so lines after it are not looked at.
        if (blank == std::string::npos) return false;
        for (size_t start = blank + 1; start <= line.size();) {
            size_t end = line.find(';', start);
            if (end == std::string::npos) end = line.size();
            std::string pattern = line.substr(start, end - start);
            start = end + 1;
            // "*.PFM" becomes "PFM". A pattern of only '*' and '.' becomes empty and cannot match,
            // since wanted is not empty.
            pattern.erase(0, pattern.find_first_not_of("*."));
            if (lowered(pattern) == wanted) return true;
        }
    }
    return false;
}

bool EditorDropHandler::accept(int64_t count, const char* const* files) {
    // Cleared first, so that a refused drop leaves nothing of an earlier one behind.
    images_.clear();
    plugIns_.clear();
    const std::string filter = host_.systemProperty ? host_.systemProperty("read.all.filter") : std::string();
    const bool imageActive = host_.hasActiveDocument && host_.hasActiveDocument();
    // A null entry ends the list even when count is larger.
    for (int64_t i = 0; files && i < count && files[i]; ++i) {
        const std::string path = files[i];
        if (!filter.empty() && FilterListsExtension(filter, extensionOf(path)))
            images_.push_back(path);
        else if (!imageActive && host_.isPlugInLoaded && host_.isPlugInLoaded(path.c_str()))
            plugIns_.push_back(path);
    }
    return !images_.empty() || !plugIns_.empty();
}

void EditorDropHandler::handle(int64_t, const char* const*) {
    // Moved to a local list, so that an accept call made while an image opens cannot change the
    // list being walked.
    const std::vector<std::string> images = std::move(images_);
    images_.clear();
    if (host_.openImage)
        for (const std::string& path : images) host_.openImage(path);
}
