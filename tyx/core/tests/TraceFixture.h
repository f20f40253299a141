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

// Runs an action and returns the trace texts it wrote.
template <typename Action>
std::vector<std::string> tracesOf(Action action, size_t expected) {
    helioscribe::testing::TraceViewer& viewer = traceViewer();
    viewer.Clear();
    action();
    viewer.WaitForWrites(expected, expected ? 5000 : 100);
    viewer.WaitForWrites(expected + 1, 50);  // one more would show here
    return viewer.Writes();
}

} // namespace tyx::testing
