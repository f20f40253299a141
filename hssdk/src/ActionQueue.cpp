/*
 * Forwards action queues and pipelines to the host through two tables of function pointers, with
 * one counted handle per client object. Constructing or copying a client takes a reference through
 * addRef and destroying it gives one back through release, so copies work on the same host object.
 * In the other direction the host gets plain function pointers and a void pointer, which the small
 * functions here cast back to call the virtual method.
 */
#include "hssdk/ActionQueue.h"

#include "hssdk/Exceptions.h"

#include <memory>
#include <new>

#include "CountedClient.h"

namespace hssdk {

const ActionQueueServices* actionQueueServices = nullptr;
const ActionPipelineServices* actionPipelineServices = nullptr;

namespace {

// The table pointer is read anew on each call and not kept in the client, so a later binding takes
// effect at the next call.
const ActionQueueServices& queueTable() { return requireService(actionQueueServices, "hssdk::ActionQueue"); }
const ActionPipelineServices& pipelineTable() {
    return requireService(actionPipelineServices, "hssdk::ActionPipeline");
}

// The cast is right only for a pointer that became void* as an Action*, as in add; a derived class
// pointer converted directly could differ in address.
void executeAction(void* action) { static_cast<Action*>(action)->execute(); }
void deleteAction(void* action) { delete static_cast<Action*>(action); }

void listenerStarted(void* listener, int32_t* runFlag) {
    static_cast<ActionPipelineListener*>(listener)->started(runFlag);
}
void listenerFinished(void* listener) { static_cast<ActionPipelineListener*>(listener)->finished(); }

} // namespace

const ActionCallbacks actionCallbacks = {executeAction, deleteAction};
const ActionPipelineListenerCallbacks actionPipelineListenerCallbacks = {listenerStarted, listenerFinished};

ActionQueue::ActionQueue(uint64_t threadCount) {
    const ActionQueueServices& table = queueTable();
    // The reference that the destructor's release gives back. A null result throws, so a queue
    // that was constructed has a handle.
    handle = table.addRef(table.create(threadCount));
    if (!handle) throw std::bad_alloc();
}

ActionQueue::ActionQueue(const ActionQueue& other) : Object() {
    if (other.handle) handle = queueTable().addRef(other.handle);
}

ActionQueue& ActionQueue::operator=(const ActionQueue& other) {
    if (this != &other) assignCountedHandle(queueTable(), handle, other.handle);
    return *this;
}

ActionQueue::~ActionQueue() {
    // Tests the pointer itself because queueTable may throw when nothing is bound, and an
    // exception leaving a destructor ends the program.
    if (handle && actionQueueServices) actionQueueServices->release(handle);
}

bool ActionQueue::add(Action* action, bool owned) {
    return queueTable().add(handle, action, &actionCallbacks, owned ? 1 : 0) != 0;
}
void ActionQueue::clear() { queueTable().clear(handle); }
void ActionQueue::wait() { queueTable().wait(handle); }
bool ActionQueue::isBusy() { return queueTable().isBusy(handle) != 0; }
uint64_t ActionQueue::threadCount() { return queueTable().threadCount(handle); }

ActionPipeline::ActionPipeline(uint64_t threadCount, ActionPipelineListener* listener) {
    const ActionPipelineServices& table = pipelineTable();
    // Without a listener the callback table is null too. The callbacks have no delete entry, so
    // the listener's lifetime stays with the caller.
    handle = table.addRef(table.create(threadCount, listener ? &actionPipelineListenerCallbacks : nullptr, listener));
    if (!handle) throw std::bad_alloc();
}

ActionPipeline::ActionPipeline(void* pipelineHandle) {
    // Takes a reference of its own, leaving the caller's as it was; a null handle needs no table.
    if (pipelineHandle) handle = pipelineTable().addRef(pipelineHandle);
}

ActionPipeline::ActionPipeline(const ActionPipeline& other) : Object() {
    if (other.handle) handle = pipelineTable().addRef(other.handle);
}

ActionPipeline& ActionPipeline::operator=(const ActionPipeline& other) {
    if (this != &other) assignCountedHandle(pipelineTable(), handle, other.handle);
    return *this;
}

ActionPipeline::~ActionPipeline() {
    if (handle && actionPipelineServices) actionPipelineServices->release(handle);
}

void ActionPipeline::clear() { pipelineTable().clear(handle); }
bool ActionPipeline::addStage(void (*function)(void*), void* context, const char* name) {
    return pipelineTable().addStage(handle, function, context, name) != 0;
}

bool ActionPipeline::processImages(const std::vector<ImageBuffer>& buffers, RegionFunction function, void* context,
                                   const char* stageName, uint32_t flags, void* p1, void* p2, void* p3, void* p4) {
    if (buffers.empty()) return false;
    const ActionPipelineServices& table = pipelineTable();
    // Running out of memory is reported as false here, not thrown as in the constructors.
    std::unique_ptr<void*[]> handles(new (std::nothrow) void*[buffers.size()]);
    if (!handles) return false;
    // Keeps the order of the buffers and adds no references: three buffers give handles[0] to
    // handles[2] and a count of 3. The array is freed when this call returns.
    for (size_t i = 0; i < buffers.size(); ++i) handles[i] = buffers[i].handle;
    return table.processImages(handle, buffers.size(), handles.get(), function, context, stageName, flags, p1, p2,
                               p3, p4) != 0;
}

void ActionPipeline::enableStage(const char* name) { pipelineTable().enableStage(handle, name); }
void ActionPipeline::disableStage(const char* name) { pipelineTable().disableStage(handle, name); }
void ActionPipeline::start() { pipelineTable().start(handle); }
void ActionPipeline::cancel() { pipelineTable().cancel(handle); }
void ActionPipeline::wait() { pipelineTable().wait(handle); }
bool ActionPipeline::isRunning() { return pipelineTable().isRunning(handle) != 0; }

} // namespace hssdk
