#pragma once
// Processes told apart over time and machines, for records that outlive
// the process that wrote them (a save's mark names the program that saves,
// and the one that tells what a stopped save left). An identity is "<id>
// <start> <machine>": the process id, when the process started (FILETIME
// units) and the machine's name, so that a later process given the same id
// is never taken for it. Any thread; nothing is thrown.

#include <windows.h>

#include <string>

namespace helioscribe::system {

// This process.
const std::string& processIdentity();
// The process of a handle opened with PROCESS_QUERY_LIMITED_INFORMATION;
// empty where the system tells nothing of it.
std::string processIdentity(HANDLE process);
// Whether the process of an identity still runs. One of another machine
// counts as running (it cannot be told from here), and so does one this
// machine refuses to show (another user's): only a process known to have
// ended, or an id no process has, counts as ended. An identity that is no
// identity counts as ended.
bool processRuns(const std::string& identity);

} // namespace helioscribe::system
