/*
 * Gives console programs their checks on files: whether two paths name one file, why an output
 * path is refused, and a stderr warning for each torn save when the TornSaveWarnings object is
 * destroyed.
 */
#include "helioscribe/programs/ProgramFiles.h"

#include "helioscribe/system/Paths.h"
#include "hssdk/TornSaveText.h"
#include "helioscribe/system/Utf.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace helioscribe::programs {

bool sameFile(const std::string& first, const std::string& second) { return system::isSameFile(first, second); }

TornSaveWarnings::TornSaveWarnings(std::vector<system::TornSave> found, std::string lead)
    : found_(std::move(found)), lead_(std::move(lead)) {}

void TornSaveWarnings::outputWritten() {
    for (system::TornSave& torn : found_) torn.overwritten();
}

TornSaveWarnings::~TornSaveWarnings() {
    for (system::TornSave& torn : found_) {
        // The try sits inside the loop, so a failure with one file doesn't silence the rest, and
        // no std::exception leaves the destructor.
        try {
            if (torn.state() != system::TornState::writtenSince) torn.examine();
            std::fprintf(stderr, "%s%s\n", lead_.c_str(), hssdk::tornSaveWarning(torn.facts()).c_str());
            std::fflush(stderr);
            torn.settle(system::TornSaveAnswer::keep);
        } catch (const std::exception&) {
            // Untold, it is told by the next program that meets the file.
        }
    }
}

// The first problem found is returned; an empty text means none. An existing ordinary file is no
// problem.
std::string outputNameProblem(const std::string& path) {
    const std::string name = system::fileName(path);
    if (name.empty()) return "no file name";
    // As unsigned char, UTF-8 bytes from 128 up don't turn negative and pass for control
    // characters.
    for (const unsigned char c : name) {
        if (c < 32) return "a control character is not allowed in a file name";
        if (std::string_view("<>\"|?*").find(char(c)) != std::string_view::npos)
            return std::string("'") + char(c) + "' is not allowed in a file name";
    }
    const std::string folder = system::directory(path);
    // A bare name has no folder part to look up.
    if (!folder.empty() && system::fileType(folder) != system::FileTypeDirectory)
        return "folder '" + folder + "' not found";
    if (system::fileType(path) == system::FileTypeDirectory) return "it is a folder";
    return {};
}

} // namespace helioscribe::programs
