#include "helioscribe/system/ActionPipeline.h"

#include <windows.h>

#include <cstring>
#include <exception>
#include <memory>

namespace helioscribe::system {
namespace {

std::atomic_ref<int32_t> atomic(int32_t& word) { return std::atomic_ref<int32_t>(word); }

int32_t read(int32_t& word) { return atomic(word).fetch_add(0); }

void exchange(int32_t& word, int32_t from, int32_t to) { atomic(word).compare_exchange_strong(from, to); }

void setEnabled(RingBuffer<CountedRef<ActionPipeline::Stage>>& stages, const char* name, int32_t enabled) {
    for (uint64_t i = 0; i < stages.size(); ++i) {
        ActionPipeline::Stage* stage = stages.at(i).get();
        if (stage->name == name) stage->enabled = enabled;
    }
}

} // namespace

int32_t deleteStage(void* object) {
    auto stage = static_cast<ActionPipeline::Stage*>(object);
    if (stage->ownsActions == 1) {
        if (stage->actions) {
            for (Action* action : *stage->actions) delete action;
            delete stage->actions;
        }
        delete stage->prologue;
        delete stage->completion;
    }
    delete stage;
    return 0;
}

ActionPipeline::ActionPipeline(int threadCount, ActionPipelineListener* listener) : listener_(listener) {
    workers_ = new ActionVector(threadCount, THREAD_PRIORITY_IDLE);
    try {
        coordinator_ = new Thread<ActionPipeline>();
        auto record = new MethodThreadData<ActionPipeline>(this, &ActionPipeline::run);
        record->addRef();
        coordinator_->start(record);
    } catch (...) {
        delete coordinator_;
        delete workers_;
        throw;
    }
}

ActionPipeline::~ActionPipeline() noexcept(false) {
    // Nothing may stop this before the coordinator has ended: it uses the
    // object to the last. An interrupt is reported at the end.
    bool interrupted = false;
    for (;;) {
        try {
            clear();
            break;
        } catch (const InterruptException&) {
            interrupted = true;
        }
    }
    {
        Lock lock(mutex_);
        stopFlag_ = 1;
        condition_.notifyAll();
    }
    try {
        coordinator_->join();
    } catch (const InterruptException&) {
        interrupted = true;
        coordinator_->joinUninterruptibly();
    }
    delete coordinator_;
    try {
        delete workers_;
    } catch (const InterruptException&) {
        interrupted = true;
    }
    if (interrupted) throw InterruptException(0);
}

int32_t ActionPipeline::addStage(void (*function)(void*), void* context, const char* name) {
    try {
        auto actions = std::make_unique<std::vector<Action*>>();
        actions->reserve(1);
        auto action = std::make_unique<FunctionAction>(function, context);
        actions->push_back(action.release());
        auto stage = new Stage{name ? name : "", 1, 1, nullptr, nullptr, actions.get()};
        actions.release();
        CountedRef<Stage> ref(stage, deleteStage);  // deletes the stage when it cannot be held
        Lock lock(mutex_);
        bool added = stages_.pushBack(ref);
        // The count is plain, and the held copy is released by others under
        // this lock.
        ref.release();
        return added ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool ActionPipeline::appendStages(std::vector<CountedRef<Stage>>&& stages) {
    // The counts of stage references are plain integers that a concurrent
    // clear or the destructor change under the mutex: the caller's
    // references are given up under it too, never after it is released.
    Lock lock(mutex_);
    uint64_t before = stages_.size();
    bool added = true;
    for (const auto& stage : stages) {
        if (!stages_.pushBack(stage)) {
            added = false;
            break;
        }
    }
    if (!added) {
        // All or none: take back what this call added (the newest).
        std::vector<CountedRef<Stage>> kept;
        for (uint64_t i = 0; i < before; ++i) kept.push_back(stages_.at(i));
        stages_.clear();
        for (auto& k : kept) stages_.pushBack(k);
    }
    stages.clear();
    return added;
}

void ActionPipeline::enableStage(const char* name) {
    if (!name) return;
    Lock lock(mutex_);
    setEnabled(stages_, name, 1);
}

void ActionPipeline::disableStage(const char* name) {
    if (!name) return;
    Lock lock(mutex_);
    setEnabled(stages_, name, 0);
}

void ActionPipeline::waitIdle(Lock& lock) {
    while (read(running_) == 1) condition_.wait(lock, -1);
}

void ActionPipeline::start() {
    exchange(runFlag_, 1, 0);
    workers_->cancel();
    // The wake-up of the coordinator is given with the mutex held: it checks
    // the flags and parks under the mutex, and a notify between the two
    // would be lost.
    Lock lock(mutex_);
    waitIdle(lock);
    if (coordinatorEnded_) return;
    // The run flag first: a cancel that lands in between then clears it and
    // the run does not happen, where the other order let the cancel reach
    // only the workers and gave an empty run reported as a normal one.
    exchange(running_, 0, 1);
    exchange(runFlag_, 0, 1);
    workers_->resetCancel();
    condition_.notifyAll();
}

void ActionPipeline::cancel() {
    exchange(runFlag_, 1, 0);
    workers_->cancel();
}

void ActionPipeline::wait() {
    Lock lock(mutex_);
    waitIdle(lock);
}

bool ActionPipeline::isRunning() { return read(running_) == 1; }

void ActionPipeline::clear() {
    cancel();
    {
        Lock lock(mutex_);
        waitIdle(lock);
    }
    Lock lock(mutex_);
    stages_.clear();
}

uint64_t ActionPipeline::stageCount() {
    Lock lock(mutex_);
    return stages_.size();
}

void ActionPipeline::run() {
    Lock lock(mutex_);
    try {
        for (;;) {
            while (read(runFlag_) != 1 && stopFlag_ == 0) {
                exchange(running_, 1, 0);
                condition_.notifyAll();
                condition_.wait(lock, -1);
            }
            if (stopFlag_ != 0) return;
            if (listener_) listener_->started(&runFlag_);
            for (uint64_t i = 0; i < stages_.size(); ++i) {
                if (read(runFlag_) != 1) break;
                Stage* stage = stages_.at(i).get();
                if (stage->enabled != 1) continue;
                if (stage->prologue) stage->prologue->run();
                if (stage->actions) workers_->execute(*stage->actions);
                if (stage->completion) stage->completion->run();
            }
            exchange(runFlag_, 1, 0);
            exchange(running_, 1, 0);
            if (listener_) listener_->finished();
        }
    } catch (const std::exception&) {
        // A prologue, completion or listener failed: the coordinator ends,
        // and every waiter is let go instead of waiting for a run that will
        // never end; later starts do nothing.
        if (!lock.locked) lock.lock();
        coordinatorEnded_ = true;
        exchange(runFlag_, 1, 0);
        exchange(running_, 1, 0);
        condition_.notifyAll();
    }
}

} // namespace helioscribe::system
