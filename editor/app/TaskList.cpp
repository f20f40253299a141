/*
 * Tracks running tasks in order of arrival and moves their display between status bar and pane as
 * their number goes from one to two and back. Reports update the pane's row first, where there is
 * a pane, and then the status bar. Tasks are held as plain pointers, so a task has to be reported
 * removed before it is destroyed elsewhere.
 */
#include "app/TaskList.h"

#include <algorithm>

void TaskList::Added(hssdk::Progress* task) {
    if (!task) return;
    if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) {
        tasks_.push_back(task);
        if (display_.HasPane()) display_.AddRow(task);
    }
    if (tasks_.size() > 1) {
        display_.HideFromStatusBar();
        if (display_.HasPane() && !display_.IsPaneVisible()) {
            display_.ShowPane(true);
            paneShownForTasks_ = true;
        }
    } else if (!display_.HasStatusDisplay()) {
        ShowInStatusBar(task);
    }
}

void TaskList::ProgressChanged(hssdk::Progress* task) {
    if (!task) return;
    if (display_.HasPane()) display_.RefreshRow(task);
    if (display_.HasStatusDisplay()) display_.SetStatusProgress(task->getProgress());
}

void TaskList::TextChanged(hssdk::Progress* task) {
    if (!task) return;
    if (display_.HasPane()) display_.RefreshRow(task);
    if (!display_.HasStatusDisplay()) return;
    if (task->isCancelled())
        display_.ShowStatusCancelling(task);
    else
        display_.SetStatusText(task->getText());
}

void TaskList::Removed(hssdk::Progress* task, bool deleteTask) {
    if (!task) return;
    if (display_.HasPane()) display_.RemoveRow(task);
    const auto found = std::find(tasks_.begin(), tasks_.end(), task);
    if (found != tasks_.end()) {
        tasks_.erase(found);
        // Only a pane shown for the tasks goes with them; one closed
        // meanwhile is the user's again.
        if (paneShownForTasks_ && tasks_.size() < 2) {
            paneShownForTasks_ = false;
            if (display_.HasPane() && display_.IsPaneVisible()) display_.ShowPane(false);
        }
        display_.HideFromStatusBar();
        // From three tasks to two nothing returns to the status bar; from two to one the task left
        // takes it over.
        if (tasks_.size() == 1 && !display_.HasStatusDisplay()) ShowInStatusBar(tasks_.front());
    }
    // Last, since the row and the list entry are found by this pointer.
    if (deleteTask) delete task;
}

void TaskList::ShowInStatusBar(hssdk::Progress* task) {
    display_.ShowInStatusBar(task);
    // A task cancelled while it was only in the pane had no status display to mark then, so it is
    // marked here.
    if (task->isCancelled()) display_.ShowStatusCancelling(task);
}

void TaskList::CancelFirst() {
    if (!tasks_.empty()) tasks_.front()->cancel();
}

void TaskList::CancelAll() {
    // A cancel may end its task at once, which changes the list.
    const std::vector<hssdk::Progress*> tasks = tasks_;
    for (hssdk::Progress* task : tasks) task->cancel();
}
