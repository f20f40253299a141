#pragma once
// A child program that a plug-in runs for the user, shown as a cancelable
// task of the editor's task list for as long as it runs. Each run has a
// batch of its own, so a run that hangs holds up no other, and cancelling
// its task terminates the child and every process the child started. The
// listener hears the run as on the application's batch (mode 1: the run
// owns it from start on), except that a run ended by its cancel is told as
// cancelled, never as finished: a child's own exit code, -100 included, is
// always its own.
//
// A thread of the plug-in watches the tasks while runs go on; start may be
// called on any thread. A plug-in calls cancelAll from its exit, before its
// code goes: it terminates what still runs and returns once every listener
// has had its last call and the watcher has ended.

#include "hssdk/Batch.h"
#include "hssdk/Progress.h"

namespace hssdk {

// What a run tells: lines, then exactly one of finished (the child ended by
// itself), cancelled (the run was cancelled and its child terminated) or
// error (it was not started).
class TaskRunListener : public BatchListener {
public:
    virtual void cancelled(Batch* client) = 0;
    // The run's task, whose bar showProgress moves; start attaches it
    // before the run begins and it outlives the listener. Null: no task.
    void attachTask(Progress* task) { task_ = task; }

protected:
    // Puts the task's bar at the fraction of the run done (0 to 1). Any
    // thread; nothing without a task.
    void showProgress(float fraction) {
        if (task_) task_->setProgress(fraction);
    }

private:
    Progress* task_ = nullptr;
};

// "hssdk::TaskRun": the editor's count of the runs going in the process.
// Every plug-in's copy of TaskRun keeps it, so each sees the others' runs.
// Any thread.
struct TaskRunServices {
    void (*started)();
    void (*ended)();
    int32_t (*running)();
};

// Bound with the image group; null while the editor is not there (the runs
// are then not counted).
extern const TaskRunServices* taskRunServices;

class TaskRun {
public:
    // Queues the command line (UTF-8) on a new batch and shows the task with
    // the text. False when nothing was started; the listener has then been
    // deleted and hears nothing. Without the editor's progress table the
    // run has no task but runs all the same.
    static bool start(const char* commandLine, TaskRunListener* listener, const char* taskText);
    // Terminates the runs still going and waits for their ends.
    static void cancelAll();
    // Whether a run of any plug-in of the process is going (started and
    // not yet ended).
    static bool anyRunning();
};

} // namespace hssdk
