// The file-name rules of Save As. A path's extension is what follows the
// last '.' of its file-name part (a '.' in a folder name does not count);
// every rule replaces that extension alone.

#include "app/AppFrame.h"

namespace {

// Position of the '.' before the extension, or npos.
size_t extensionDot(const std::string& path) {
    const size_t nameStart = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return std::string::npos;
    return dot;
}

std::string withoutExtension(const std::string& path) { return path.substr(0, extensionDot(path)); }

std::string withExtension(const std::string& path, const std::string& extension) {
    std::string name = withoutExtension(path);
    if (!extension.empty()) name += "." + extension;
    return name;
}

} // namespace

std::string AppFrame::SaveAsFileName(const std::string& name, const FilterLists& filterLists,
                                     const std::string& chosenExtension) {
    const size_t dot = extensionDot(name);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (!extension.empty() && filterLists && filterLists(extension)) return name;
    if (chosenExtension.empty()) return name;
    return withExtension(name, chosenExtension);
}

std::string AppFrame::TypeChangeFileName(const std::string& name, const std::string& chosenExtension) {
    return withExtension(name, chosenExtension);
}

std::string AppFrame::DefaultSaveName(const std::string& title, const std::string& extension) {
    const size_t nameStart = title.find_last_of("/\\");
    return withExtension(nameStart == std::string::npos ? title : title.substr(nameStart + 1), extension);
}

std::string AppFrame::CurveFileName(const std::string& imagePath) { return withoutExtension(imagePath) + ".crv"; }
