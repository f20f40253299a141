/*
 * Runs command lines on a host batch and brings their output and end back to a BatchListener.
 * Batch::add hands the host the listener, the client and a static callback table; the forward
 * functions cast both pointers back and call the matching virtual method. The App functions at the
 * end do the same work on the application's own batch, wrapping its handle in a short-lived Batch.
 */
#include "hssdk/Batch.h"
#include "hssdk/App.h"
#include "hssdk/Exceptions.h"

#include <new>

#include "CountedClient.h"

namespace hssdk {

const BatchServices* batchServices = nullptr;

namespace {

const BatchServices& table() { return requireService(batchServices, "hssdk::Batch"); }

// Relies on add having passed a BatchListener*, since a void pointer carries no type to check.
BatchListener* listenerOf(void* listener) { return static_cast<BatchListener*>(listener); }
Batch* clientOf(void* client) { return static_cast<Batch*>(client); }

// The entries run on the core's threads, which cannot take a listener's
// exception: it ends here.
void forwardStdoutLine(void* listener, void* client, const char* line) {
    try {
        listenerOf(listener)->stdoutLine(clientOf(client), line);
    } catch (...) {
    }
}

void forwardStderrLine(void* listener, void* client, const char* line) {
    try {
        listenerOf(listener)->stderrLine(clientOf(client), line);
    } catch (...) {
    }
}

void forwardFinished(void* listener, void* client, int exitCode) {
    try {
        listenerOf(listener)->finished(clientOf(client), exitCode);
    } catch (...) {
    }
}

void forwardExited(void* listener, void* client, int exitCode) {
    try {
        listenerOf(listener)->exited(clientOf(client), exitCode);
    } catch (...) {
    }
}

void forwardError(void* listener, void* client, const char* text) {
    try {
        listenerOf(listener)->error(clientOf(client), text);
    } catch (...) {
    }
}

// Lets the host end a listener it owns with this deliverable's own delete, the counterpart of the
// new that made it.
void deleteListener(void* listener) { delete listenerOf(listener); }

} // namespace

// The entries are matched to the fields by position alone, so their order must follow
// BatchListenerCallbacks; forwardExited therefore stands last, after the delete entry.
const BatchListenerCallbacks batchListenerCallbacks = {
    forwardStdoutLine, forwardStderrLine, forwardFinished, forwardError, deleteListener, forwardExited,
};

Batch::Batch() {
    const BatchServices& services = table();
    handle = services.addRef(services.create());
    if (!handle) throw std::bad_alloc();
}

// Adds a reference to a batch that already exists; with null the client stays without one, and add
// then returns false.
Batch::Batch(void* existing) {
    if (existing) handle = table().addRef(existing);
}

Batch::Batch(const Batch& other) : Object() {
    if (other.handle) handle = table().addRef(other.handle);
}

Batch& Batch::operator=(const Batch& other) {
    if (this == &other) return *this;
    assignCountedHandle(table(), handle, other.handle);
    return *this;
}

Batch::~Batch() {
    // A client that holds a batch was made through a bound table.
    if (!handle || !batchServices) return;
    // Destructors are noexcept, so an exception passing this point would end the program.
    try {
        batchServices->release(handle);
    } catch (...) {
        // An interrupt of this thread while the batch thread was joined; the
        // batch is gone all the same.
    }
}

bool Batch::add(const char* commandLine, BatchListener* listener, int mode) {
    const BatchServices& services = table();
    if (!handle) {
        // The listener was given to a batch that does not exist.
        if (mode == 1) delete listener;
        return false;
    }
    // The exited flag goes with every add, as the callback table always has that entry. Mode 1
    // sets the owned flag as well; any other mode leaves the listener with the caller.
    const uint64_t flags = batchListenerExited | (mode == 1 ? batchListenerOwned : 0);
    // Only a result of exactly 1 counts as added.
    return services.add(handle, commandLine, listener, this, &batchListenerCallbacks, flags) == 1;
}

void Batch::cancel() { table().cancel(handle); }
bool Batch::isBusy() const { return table().isBusy(handle); }
void Batch::wait() const { table().wait(handle); }

// The client returned holds its own reference, so it can be kept and copied like any other Batch.
Batch App::getBatch() { return Batch(requireService(appServices, "hssdk::App").getBatch()); }
bool App::isBatchBusy() { return requireService(appServices, "hssdk::App").isBatchBusy() == 1; }

bool App::addToBatch(const char* commandLine, BatchListener* listener, int mode) {
    void* handle = requireService(appServices, "hssdk::App").getBatch();
    return handle && Batch(handle).add(commandLine, listener, mode);
}

void App::cancelBatch() {
    // Does nothing when the application has no batch.
    if (void* handle = requireService(appServices, "hssdk::App").getBatch()) Batch(handle).cancel();
}

void App::waitBatch() {
    // The temporary Batch holds its reference until the statement ends, which keeps the batch in
    // being for the whole wait.
    if (void* handle = requireService(appServices, "hssdk::App").getBatch()) Batch(handle).wait();
}

} // namespace hssdk
