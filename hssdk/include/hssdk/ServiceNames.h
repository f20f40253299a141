#pragma once
// Scans of the names registered in the host's naming service, for services
// found by a common prefix rather than one fixed name (image formats under
// "helioscribe::format::", tone-mapping factories). Neither function clears
// the vector; a host out of memory yields no names.
//
// Threads: the thread that loads plug-ins, or any thread once binding is done.

#include <string>
#include <vector>

namespace hssdk {

// Appends every registered name containing the prefix, without its first
// strlen(prefix) characters (every name, uncut, for null).
void listServiceSuffixes(const char* prefix, std::vector<std::string>& names);
// Appends every registered name containing the fragment, whole.
void listServiceNames(const char* fragment, std::vector<std::string>& names);

} // namespace hssdk
