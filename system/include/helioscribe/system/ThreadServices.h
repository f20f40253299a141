#pragma once
// The function tables through which plug-ins and the editor use the
// library's threads, mutexes and condition variables: "hssdk::ThreadBase",
// "hssdk::Mutex" and "hssdk::ConditionVariable". Their unit registers them in
// the deliverable's naming service from its static initialiser; a deliverable
// that publishes them calls one of the accessors below, which also makes the
// linker keep the unit (and so its registration).
//
// Handles are plain pointers to the library objects; the caller owns each
// handle it creates and gives it back through destroy. Creation and priority
// failures leave the entries as the system exceptions; interrupted waits and
// joins return -1. Every entry may be called from any thread.

#include "hssdk/ThreadServices.h"

namespace helioscribe::system {

const hssdk::MutexServices& mutexServices();
const hssdk::ConditionVariableServices& conditionVariableServices();
const hssdk::ThreadBaseServices& threadBaseServices();

} // namespace helioscribe::system
