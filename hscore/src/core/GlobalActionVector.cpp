#include "helioscribe/core/GlobalActionVector.h"

#include <windows.h>

namespace helioscribe::core {

helioscribe::system::ActionVector* globalActionVector = nullptr;

void startGlobalActionVector(int cpuCount) {
    stopGlobalActionVector();
    if (cpuCount > 1) globalActionVector = new helioscribe::system::ActionVector(cpuCount, THREAD_PRIORITY_IDLE);
}

void stopGlobalActionVector() {
    helioscribe::system::ActionVector* pool = globalActionVector;
    globalActionVector = nullptr;
    try {
        delete pool;
    } catch (...) {
        // Interrupted while joining: every worker has still ended and the
        // pool is freed, so there is nothing left to undo.
    }
}

} // namespace helioscribe::core
