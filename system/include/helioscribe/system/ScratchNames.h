#pragma once
// Every name the system gives its scratch files, made here alone. They all
// begin with "~~helio~", and their forms never collide:
//
//   "~~helio~<n>~<name>" and "~~helio~<n>~<name>.lock": a save's scratch
//       file (or the copy of its target's old data) beside the target
//       "<name>", and its mark; n is digits only (ScratchFile).
//   "~~helio~save~<n>": a save's note in the temporary folder.
//   "~~helio~session~<process id>-<n>" and its ".lock": a running program's
//       folder of scratch files (SessionFolder).
//   "~~helio~<kind>~<n>": a numbered scratch file of one kind (undo backups,
//       image spill files, the files of the memory-file helper); a kind that
//       is digits only, which would make it a save's name, gets a "#" before it.
//
// Any thread.

#include <string>

namespace helioscribe::system {

// The prefix every scratch name begins with.
inline constexpr char scratchPrefix[] = "~~helio~";

// The name (no folder) of scratch file n of a kind: "~~helio~<kind>~<n>".
std::string numberedScratchName(const std::string& kind, int n);

} // namespace helioscribe::system
