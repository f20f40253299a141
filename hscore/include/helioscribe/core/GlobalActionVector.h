#pragma once
// The global worker pool of the core plug-in: "cpu.count" workers at idle
// priority, made by the plug-in's init only when there is more than one
// processor to share work with, and stopped by its exit. Its users (image
// copies with format conversion) hand work over with tryExecute, which
// declines while another thread's batch holds the pool, and then run the
// work on their own thread.
//
// Threads: start and stop on the thread that initialises the plug-ins; the
// pointer is read from any thread while the plug-in is initialised.

#include "helioscribe/system/Action.h"

namespace helioscribe::core {

// Null while the plug-in is not initialised or "cpu.count" is 1 or less.
extern helioscribe::system::ActionVector* globalActionVector;

// Creates the pool with cpuCount idle-priority workers when cpuCount > 1;
// otherwise leaves the pointer null. A running pool is stopped first.
// ThreadException passes on (the pointer then stays null).
void startGlobalActionVector(int cpuCount);
// Cancels, wakes and joins every worker and frees the pool; the pointer is
// null afterwards, also when the stopping thread was interrupted.
void stopGlobalActionVector();

} // namespace helioscribe::core
