/*
 * Sorts paths by extension alone, in any letter case, so "A.TIF" counts as "tif" but "a.tiff"
 * matches nothing in the list.
 */
#include "helioscribe/programs/FileTypes.h"

#include "helioscribe/system/Paths.h"

#include <cctype>

namespace helioscribe::programs {

std::string lowerCaseExtension(const std::string& path) {
    std::string extension = system::extension(path);
    // tolower must not get a negative value, which a plain char above 7F can be.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool isHdrFileType(const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    for (const char* type : {"pfm", "pic", "hdr", "tif", "exr"})
        if (extension == type) return true;
    return false;
}

} // namespace helioscribe::programs
