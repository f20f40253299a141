#pragma once
// Scratch files that programs of the system make for one job in a folder
// that others share: a set of numbered names ("#<n>...") claimed so that no
// two jobs, of one process or of several, ever hold the same set, and no
// file that was there before is taken for the job's or overwritten.
//
// Stateless; any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace helioscribe::system {

// The paths of job number n, UTF-8; empty paths are left out of the claim.
using NumberedNames = std::function<std::vector<std::string>(int32_t n)>;

// Claims the files of the first number from n on whose first file can be
// created, empty and exclusively (the check and the creation one step), while
// none of the others exists: the first file marks the number as held until
// its owner deletes it, the others are written later by the job. At most
// 10000 numbers are tried. True with n set to the number taken; false when
// the first file cannot be created for another reason than a name taken (or
// every number tried was), with the Win32 last error set and n unchanged.
bool claimNumberedFiles(int32_t& n, const NumberedNames& names);

} // namespace helioscribe::system
