#pragma once
// What tests under Wine do from the host system's side: symbolic links,
// which Wine's own calls only stand in for, and removals outside the
// Windows sharing rules. Elsewhere the system's own calls are used where
// there are any. Paths are UTF-8 Windows paths.

#include <functional>
#include <string>
#include <vector>

namespace helioscribe::testing {

// The host's name of a path under Wine, empty elsewhere.
std::string hostPath(const std::string& path);

// Starts a program of the host system under Wine (false elsewhere, or when
// it cannot be started). Its end cannot be waited for: callers wait for its
// effect (waitUntil).
bool startOnHost(const std::vector<std::string>& arguments);

// Polls the condition every 50 ms for up to a minute; its last answer.
bool waitUntil(const std::function<bool()>& condition);

// Makes link a symbolic link to target (a file or a folder); false when
// none could be made here.
bool makeSymbolicLink(const std::string& target, const std::string& link, bool folder);

// Makes link a symbolic link to a file named by text, relative to the
// link's folder with '/' between names, which need not exist: it may name a
// missing file, or lead round in a circle. False when none could be made.
bool makeLinkTo(const std::string& text, const std::string& link);

// A drive letter that names a folder while the object lives, the first
// free one from 'Y' down: "Y:" for the folder, so that "Y:\name" is the
// folder's file "name". Under Wine a link in the prefix's drive folder (as
// winecfg makes one), elsewhere the system's DefineDosDevice (as "subst"
// does). Empty when none could be made. Not to be copied.
class DriveLetter {
public:
    explicit DriveLetter(const std::string& folder);
    ~DriveLetter();
    DriveLetter(const DriveLetter&) = delete;
    DriveLetter& operator=(const DriveLetter&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string hostLink_;
};

// The names that lead to a file of a folder (name, a file name) besides
// its own, each with how it leads there: in capitals, through a sub-folder
// and back, with '/', by its short form, by a second link ("linked" and its
// extension) and, when drive has a name, through that drive letter. Makes
// the sub-folder "sub" and the link; empty when either, or the short form,
// cannot be made.
struct OtherName {
    std::string how;
    std::string path;
};
std::vector<OtherName> otherNamesOf(const std::string& folder, const std::string& name, const DriveLetter& drive);

} // namespace helioscribe::testing
