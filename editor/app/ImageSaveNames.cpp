// The file-name rules of Save As. A path's extension is what follows the
// last '.' of its file-name part (a '.' in a folder name does not count);
// a rule that replaces an extension replaces that one alone.

#include "app/AppFrame.h"
#include "app/PathNames.h"

using pathnames::extensionDot;
using pathnames::withExtension;
using pathnames::withoutExtension;

std::optional<std::string> AppFrame::SaveAsFileName(const std::string& name, const ExtensionTest& filterLists,
                                                    const ExtensionTest& knownFormat,
                                                    const std::string& chosenExtension) {
    const size_t dot = extensionDot(name);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (!extension.empty() && filterLists && filterLists(extension)) return name;
    // The filter lists every format that can hold the image, so the one
    // named cannot: writing the chosen type instead, under that name or
    // another, would not be the file asked for.
    if (!extension.empty() && knownFormat && knownFormat(extension)) return std::nullopt;
    if (chosenExtension.empty()) return name;
    if (extension.empty()) return withExtension(name, chosenExtension);
    return name + "." + chosenExtension;
}

std::string AppFrame::TypeChangeFileName(const std::string& name, const std::string& chosenExtension) {
    return withExtension(name, chosenExtension);
}

std::string AppFrame::DefaultSaveName(const std::string& title, const std::string& extension) {
    const size_t nameStart = title.find_last_of("/\\");
    return withExtension(nameStart == std::string::npos ? title : title.substr(nameStart + 1), extension);
}

std::string AppFrame::CurveFileName(const std::string& imagePath) { return withoutExtension(imagePath) + ".crv"; }
