#pragma once
// What the report of a stuck run (stuck_run.cpp) lets the testing library's
// own tests reach: its symbol reader, a call on the report's thread at the
// point where a thread of the run may end unseen, and a call in the listing
// of the windows, where the window system may not answer.

#include <string>
#include <utility>
#include <vector>

namespace helioscribe::testing::stuck_run {

// The function names of the module whose image is mapped at `image` and
// whose file is `path`, by address (RVA), sorted: the COFF symbols of the
// file when it is the image's own build and its symbol table fits in it,
// else the image's exports.
std::vector<std::pair<unsigned long, std::string>> moduleSymbols(const void* image, const std::wstring& path);

// Called on the report's thread once the threads of the process are
// listed, before any of them is opened; null but in tests.
extern void (*threadsListed)();

// Called on the thread that lists the windows, for each window of the
// process before its line is made; null but in tests.
extern void (*windowListed)();

} // namespace helioscribe::testing::stuck_run
