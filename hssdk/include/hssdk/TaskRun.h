#pragma once
// A child program that a plug-in runs for the user, shown as a cancelable
// task of the editor's task list for as long as it runs. Each run has a
// batch of its own, so a run that hangs holds up no other, and cancelling
// its task terminates the child and every process the child started. The
// listener hears the run as on the application's batch (mode 1: the run
// owns it from start on).
//
// A thread of the plug-in watches the tasks while runs go on; start may be
// called on any thread. A plug-in calls cancelAll from its exit, before its
// code goes: it terminates what still runs and returns once every listener
// has had its last call and the watcher has ended.

#include "hssdk/Batch.h"

namespace hssdk {

class TaskRun {
public:
    // Queues the command line (UTF-8) on a new batch and shows the task with
    // the text. False when nothing was started; the listener has then been
    // deleted and hears nothing. Without the editor's progress table the
    // run has no task but runs all the same.
    static bool start(const char* commandLine, BatchListener* listener, const char* taskText);
    // Terminates the runs still going and waits for their ends.
    static void cancelAll();
};

} // namespace hssdk
