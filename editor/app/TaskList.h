#pragma once
// The main frame's list of running tasks and where they are shown: one
// task alone in the status bar (progress, text and, when it can be
// cancelled, a cancel button), two or more in the task-list pane. A task
// cancelled shows so at once (its text changes: the frame hears TaskText),
// while its work ends. A hidden
// pane shows itself for two tasks and hides again when fewer than two are
// left; a pane the user opened (or one the list opened and the user took
// over by showing or hiding it) stays until the user closes it. The frame
// reports the task messages (TaskAdded to TaskRemoved of AppFrameMessage)
// here; what is shown goes through TaskDisplay, which the frame implements
// with its status bar and pane.
//
// The list does not own the tasks; a removal asked to delete its task
// deletes it, also one the list never held. GUI thread only.

#include "hssdk/Progress.h"

#include <vector>

class TaskDisplay {
public:
    virtual ~TaskDisplay() = default;
    // The task-list pane: whether there is one, its rows, its visibility.
    virtual bool HasPane() const = 0;
    virtual void AddRow(hssdk::Progress* task) = 0;
    virtual void RemoveRow(hssdk::Progress* task) = 0;
    virtual void RefreshRow(hssdk::Progress* task) = 0;
    virtual bool IsPaneVisible() const = 0;
    virtual void ShowPane(bool show) = 0;
    // The status bar's display of one task.
    virtual bool HasStatusDisplay() const = 0;
    virtual void ShowInStatusBar(hssdk::Progress* task) = 0;
    // Nothing without a display.
    virtual void HideFromStatusBar() = 0;
    virtual void SetStatusProgress(float fraction) = 0;
    virtual void SetStatusText(const char* text) = 0;
    // The display shows its task being cancelled: the text marked, no
    // cancel button to press.
    virtual void ShowStatusCancelling(hssdk::Progress* task) = 0;
};

class TaskList {
public:
    explicit TaskList(TaskDisplay& display) : display_(display) {}
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    // A null task changes nothing (and is not deleted).
    void Added(hssdk::Progress* task);
    void ProgressChanged(hssdk::Progress* task);
    void TextChanged(hssdk::Progress* task);
    void Removed(hssdk::Progress* task, bool deleteTask);
    // Cancels the first task; nothing when none runs.
    void CancelFirst();
    // Cancels every task in list order; all stay listed.
    void CancelAll();
    // The user showed or hid the pane: it is the user's from now on, and
    // no task's end hides it.
    void PaneChosenByUser() { paneShownForTasks_ = false; }
    // Whether the pane is shown only because tasks run.
    bool PaneShownForTasks() const { return paneShownForTasks_; }

    const std::vector<hssdk::Progress*>& Tasks() const { return tasks_; }

private:
    void ShowInStatusBar(hssdk::Progress* task);

    TaskDisplay& display_;
    std::vector<hssdk::Progress*> tasks_;
    bool paneShownForTasks_ = false;
};
