#pragma once
// What the console programs ask of the file names on their command lines
// before they read or write anything: whether two names reach one file, and
// whether a name can be written at all; and how they tell of an earlier
// save of an output that was torn.
//
// Threads: no shared state; any thread.

#include <string>
#include <vector>

#include "helioscribe/system/ScratchFile.h"

namespace helioscribe::programs {

// True when the two UTF-8 names reach the same file (system::isSameFile):
// both exist and are one file (another spelling, a short name, a second
// link), or, where either does not exist, their full paths are equal
// ignoring letter case (".\in.tif" and "IN.TIF" are "in.tif").
bool sameFile(const std::string& first, const std::string& second);

// The torn saves of an output found before the program writes it
// (system::TornSave), held while it writes, so that no one else tells them
// meanwhile, and told on the error stream when the object goes, however the
// write ended: each as the output then is (an output written whole since,
// by this program or another, is said to be kept), after the lead
// ("warning: "), then settled as kept.
class TornSaveWarnings {
public:
    TornSaveWarnings(std::vector<system::TornSave> found, std::string lead);
    ~TornSaveWarnings();
    // The program has written the output whole: no look is needed.
    void outputWritten();
    TornSaveWarnings(const TornSaveWarnings&) = delete;
    TornSaveWarnings& operator=(const TornSaveWarnings&) = delete;

private:
    std::vector<system::TornSave> found_;
    std::string lead_;
};

// Why a file of this name cannot be created or replaced, or empty when
// nothing speaks against it: its folder does not exist, it names a folder,
// or its last component holds a character that no file name may hold.
// Permissions and free space are found only when the file is written.
std::string outputNameProblem(const std::string& path);

} // namespace helioscribe::programs
