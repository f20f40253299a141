// Where the main frame shows its running tasks: one alone in the status
// bar, more in the task-list pane, the rest moved back into the status bar
// when only one is left; removals that ask for it delete the task. The
// pane goes with the tasks only when they brought it: one the user opened
// or took over stays.

#include "app/TaskList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FakeTask : public hssdk::Progress {
public:
    FakeTask(std::string name, int* deleted = nullptr) : name(std::move(name)), deleted(deleted) {}
    ~FakeTask() override {
        if (deleted) ++*deleted;
    }
    void begin() override {}
    void end() override {}
    void cancel() override { cancelled = true; }
    void setText(const char*) override {}
    const char* getText() override { return "working"; }
    float getProgress() override { return 0.25f; }
    void setProgress(float) override {}
    void addProgress(float) override {}
    bool isCancelled() override { return cancelled; }
    bool isCancelable() override { return true; }

    std::string name;
    int* deleted;
    bool cancelled = false;
};

// Records what is shown, one word line per call.
class Display : public TaskDisplay {
public:
    explicit Display(bool pane) : pane_(pane) {}
    bool HasPane() const override { return pane_; }
    void AddRow(hssdk::Progress* t) override { log.push_back("row+ " + name(t)); }
    void RemoveRow(hssdk::Progress* t) override { log.push_back("row- " + name(t)); }
    void RefreshRow(hssdk::Progress* t) override { log.push_back("row " + name(t)); }
    bool IsPaneVisible() const override { return paneVisible; }
    void ShowPane(bool show) override {
        paneVisible = show;
        log.push_back(show ? "pane shown" : "pane hidden");
    }
    bool HasStatusDisplay() const override { return !status.empty(); }
    void ShowInStatusBar(hssdk::Progress* t) override {
        status = name(t);
        log.push_back("status " + status);
    }
    void HideFromStatusBar() override {
        if (status.empty()) return;
        status.clear();
        log.push_back("status ready");
    }
    void SetStatusProgress(float f) override { log.push_back("status progress " + std::to_string(int(f * 100))); }
    void SetStatusText(const char* text) override { log.push_back(std::string("status text ") + text); }
    void ShowStatusCancelling(hssdk::Progress* t) override { log.push_back("status cancelling " + name(t)); }

    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    std::string status;
    bool paneVisible = false;

private:
    static std::string name(hssdk::Progress* t) { return static_cast<FakeTask*>(t)->name; }
    bool pane_;
};

using Lines = std::vector<std::string>;

TEST(TaskList, OneTaskInTheStatusBarMoreInThePane) {
    Display display(true);
    TaskList list(display);
    int deleted = 0;
    auto* first = new FakeTask("first", &deleted);
    auto* second = new FakeTask("second", &deleted);

    list.Added(first);
    EXPECT_EQ(display.Take(), (Lines{"row+ first", "status first"}));
    list.ProgressChanged(first);
    list.TextChanged(first);
    EXPECT_EQ(display.Take(), (Lines{"row first", "status progress 25", "row first", "status text working"}));

    list.Added(second);
    EXPECT_EQ(display.Take(), (Lines{"row+ second", "status ready", "pane shown"}));
    list.Added(second);  // told twice: no second row
    EXPECT_EQ(display.Take(), Lines{});

    // Back to one: the pane goes, the one left moves into the status bar.
    list.Removed(first, false);
    EXPECT_EQ(display.Take(), (Lines{"row- first", "pane hidden", "status second"}));
    EXPECT_EQ(deleted, 0);

    list.Removed(second, true);
    EXPECT_EQ(display.Take(), (Lines{"row- second", "status ready"}));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(list.Tasks().empty());
    delete first;
}

TEST(TaskList, WithoutAPaneTwoTasksLeaveTheStatusBarReady) {
    Display display(false);
    TaskList list(display);
    FakeTask first("first"), second("second");
    list.Added(&first);
    list.Added(&second);
    EXPECT_EQ(display.Take(), (Lines{"status first", "status ready"}));
    list.Removed(&second, false);
    EXPECT_EQ(display.Take(), (Lines{"status first"}));
}

TEST(TaskList, StrangersAndNullChangeNothingButAskedDeletionsHappen) {
    Display display(true);
    TaskList list(display);
    FakeTask running("running");
    list.Added(&running);
    display.Take();

    int deleted = 0;
    list.Removed(new FakeTask("stranger", &deleted), true);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(display.Take(), (Lines{"row- stranger"}));
    list.Added(nullptr);
    list.Removed(nullptr, true);
    EXPECT_EQ(display.Take(), Lines{});
    EXPECT_EQ(list.Tasks(), (std::vector<hssdk::Progress*>{&running}));
    EXPECT_EQ(display.status, "running");
}

TEST(TaskList, CancelReachesTheFirstTaskOnly) {
    Display display(true);
    TaskList list(display);
    list.CancelFirst();  // none: nothing
    FakeTask first("first"), second("second");
    list.Added(&first);
    list.Added(&second);
    list.CancelFirst();
    EXPECT_TRUE(first.cancelled);
    EXPECT_FALSE(second.cancelled);
}

// A cancelled task shows so wherever it is shown, at its cancel (told as a
// change of its text) and when it moves into the status bar.
TEST(TaskList, ACancelledTaskShowsItselfBeingCancelled) {
    Display display(true);
    TaskList list(display);
    FakeTask first("first"), second("second");
    list.Added(&first);
    display.Take();
    first.cancel();
    list.TextChanged(&first);
    EXPECT_EQ(display.Take(), (Lines{"row first", "status cancelling first"}));

    list.Added(&second);
    second.cancel();
    list.TextChanged(&second);
    display.Take();
    list.Removed(&first, false);
    EXPECT_EQ(display.Take(), (Lines{"row- first", "pane hidden", "status second", "status cancelling second"}));
}

// Cancelling all reaches every task, also when a cancel ends its task on
// the spot; the others stay listed until their owners remove them.
TEST(TaskList, CancelAllReachesEveryTaskAndKeepsThemListed) {
    Display display(true);
    TaskList list(display);
    list.CancelAll();  // none: nothing
    class EndingTask : public FakeTask {
    public:
        EndingTask(TaskList& list) : FakeTask("ending"), list(list) {}
        void cancel() override {
            FakeTask::cancel();
            list.Removed(this, false);
        }
        TaskList& list;
    } ending(list);
    FakeTask first("first"), last("last");
    list.Added(&first);
    list.Added(&ending);
    list.Added(&last);
    list.CancelAll();
    EXPECT_TRUE(first.cancelled && ending.cancelled && last.cancelled);
    EXPECT_EQ(list.Tasks(), (std::vector<hssdk::Progress*>{&first, &last}));
}

// Tasks come and go around the user's choices; whether the pane is shown
// once all tasks ended, and once again after a second round of two tasks.
TEST(TaskList, APaneTheUserOpenedOrTookOverStaysWhenTheTasksEnd) {
    enum class Choice { none, openFirst, showHideAgain, hideWhileShownForTasks, hideThenOpenWhileRunning };
    const struct {
        const char* what;
        Choice choice;
        bool shownAfter;
    } cases[] = {
        {"shown for two tasks and hidden with them", Choice::none, false},
        {"opened by the user before one task", Choice::openFirst, true},
        {"shown for the tasks, hidden and shown again from the View menu", Choice::showHideAgain, true},
        {"shown for the tasks and closed by the user", Choice::hideWhileShownForTasks, false},
        {"closed by its button and opened from the View menu while they run", Choice::hideThenOpenWhileRunning,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Display display(true);
        TaskList list(display);
        // The user's View command.
        auto choose = [&](bool show) {
            display.paneVisible = show;
            list.PaneChosenByUser();
        };
        FakeTask first("first"), second("second");
        if (c.choice == Choice::openFirst) {
            choose(true);
            list.Added(&first);
            list.Removed(&first, false);
            EXPECT_TRUE(display.paneVisible) << "a task alone";
        }
        list.Added(&first);
        list.Added(&second);
        EXPECT_TRUE(display.paneVisible);
        EXPECT_EQ(list.PaneShownForTasks(), c.choice != Choice::openFirst);
        if (c.choice == Choice::showHideAgain) {
            choose(false);
            choose(true);
        } else if (c.choice == Choice::hideWhileShownForTasks) {
            display.paneVisible = false;  // its close button
        } else if (c.choice == Choice::hideThenOpenWhileRunning) {
            display.paneVisible = false;  // its close button
            choose(true);                 // and View > Task list
        }
        list.Removed(&second, false);
        list.Removed(&first, false);
        EXPECT_EQ(display.paneVisible, c.shownAfter);
        EXPECT_FALSE(list.PaneShownForTasks());

        // A hidden pane shows itself for the next two tasks again and goes
        // with them; a shown one stays.
        list.Added(&first);
        list.Added(&second);
        EXPECT_TRUE(display.paneVisible);
        list.Removed(&first, false);
        EXPECT_EQ(display.paneVisible, c.shownAfter);
        list.Removed(&second, false);
    }
}

} // namespace
