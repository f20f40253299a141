#pragma once
// The parts of a file path the editor names documents and files by. A
// path's extension is what follows the last '.' of its file-name part (a
// '.' in a folder name does not count); both separators are taken.
//
// Pure; any thread.

#include <string>

namespace pathnames {

// Position of the '.' before the extension, or npos.
inline size_t extensionDot(const std::string& path) {
    const size_t nameStart = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return std::string::npos;
    return dot;
}

// The extension as written, empty when there is none.
inline std::string extension(const std::string& path) {
    const size_t dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// The part after the last separator.
inline std::string fileName(const std::string& path) {
    const size_t nameStart = path.find_last_of("/\\");
    return nameStart == std::string::npos ? path : path.substr(nameStart + 1);
}

// The folder part before the last separator, empty when there is none.
inline std::string folder(const std::string& path) {
    const size_t nameStart = path.find_last_of("/\\");
    return nameStart == std::string::npos ? std::string() : path.substr(0, nameStart);
}

inline std::string withoutExtension(const std::string& path) { return path.substr(0, extensionDot(path)); }

// The path with its extension replaced by (or, without one, followed by)
// "." and extension; an empty extension leaves none.
inline std::string withExtension(const std::string& path, const std::string& extension) {
    std::string name = withoutExtension(path);
    if (!extension.empty()) name += "." + extension;
    return name;
}

// ASCII lower case.
inline std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

} // namespace pathnames
