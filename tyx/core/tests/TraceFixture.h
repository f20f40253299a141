#pragma once
// One in-process trace viewer for a whole test executable, with tracing on:
// the channel keeps its first connection for the life of the process.

#include "tyx/Trace.h"

#include "helioscribe/testing/TraceViewer.h"

#include <string>
#include <vector>

namespace tyx::testing {

inline helioscribe::testing::TraceViewer& traceViewer() {
    static helioscribe::testing::TraceViewer* viewer = [] {
        auto* made = new helioscribe::testing::TraceViewer;  // lives until process exit
        setTraceEnabled(1);
        return made;
    }();
    return *viewer;
}

inline const char* const traceMarker = "\x01trace marker\n";

// Writes a marker and waits until it is read: the pipe keeps order, so
// everything written before it has arrived too. Not at all when tracing
// was turned off.
inline void waitForTraceMarker(helioscribe::testing::TraceViewer& viewer) {
    trace("%s", traceMarker);
    viewer.WaitForWrite(traceMarker);
}

// Runs an action and returns the trace texts it wrote: writes of earlier
// actions still in the pipe are drained first, and the action's own are
// all in once a marker written after them has arrived.
template <typename Action>
std::vector<std::string> tracesOf(Action action) {
    helioscribe::testing::TraceViewer& viewer = traceViewer();
    viewer.Clear();  // no earlier marker may answer for this one
    waitForTraceMarker(viewer);
    viewer.Clear();
    action();
    waitForTraceMarker(viewer);
    std::vector<std::string> writes = viewer.Writes();
    std::erase(writes, std::string(traceMarker));
    return writes;
}

} // namespace tyx::testing
