/*
 * Runs threads whose state lives in a reference-counted ThreadData record, and lets their waits be
 * interrupted. A thread-local storage slot leads each thread to its record: start passes the
 * record to the new thread, where threadEntry stores it in the slot, runs it and finally releases
 * it. A thread that was not started here gets an ExternalThreadData when current is first called
 * on it. The record also heads a linked list of values found by key, on which the thread text
 * functions are built.
 */
#include "helioscribe/system/Thread.h"

#include <windows.h>
#include <process.h>

#include <memory>
#include <string>

namespace helioscribe::system {
namespace {

// Constant-initialised so that a static initialiser of another unit that
// starts a thread or waits before this unit's own initialiser ran still
// finds the slot (slotIndex() allocates on first use).
DWORD slot = TLS_OUT_OF_INDEXES;
// Set once the slot has been freed at exit: from then on every thread is
// treated as having no record, and no slot is taken again (it would never be
// freed, and the records it found would outlive the library).
bool slotFreed = false;

DWORD slotIndex() {
    if (slot == TLS_OUT_OF_INDEXES && !slotFreed) slot = TlsAlloc();
    return slot;
}

struct SlotOwner {
    SlotOwner() { slotIndex(); }
    ~SlotOwner() {
        if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
        slot = TLS_OUT_OF_INDEXES;
        slotFreed = true;
    }
} slotOwner;

ThreadData* slotValue() {
    DWORD index = slotIndex();
    if (index == TLS_OUT_OF_INDEXES) return nullptr;
    return static_cast<ThreadData*>(TlsGetValue(index));
}

void setSlotValue(ThreadData* record) {
    DWORD index = slotIndex();
    if (index != TLS_OUT_OF_INDEXES) TlsSetValue(index, record);
}

bool valid(NativeHandle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

unsigned __stdcall nativeEntry(void* argument) {
    return threadEntry(static_cast<ThreadData*>(argument));
}

} // namespace

// The interrupt event is manual-reset and starts unset, so an interrupt sent while the thread is
// not waiting stays pending until a waitInterruptible call consumes it.
ThreadData::ThreadData()
    : handle(INVALID_HANDLE_VALUE),
      interruptEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      waitEvent(nullptr), locals(nullptr), threadId(0), refCount(0) {}

ThreadData::ThreadData(NoInterrupt)
    : handle(INVALID_HANDLE_VALUE), interruptEvent(nullptr), waitEvent(nullptr),
      locals(nullptr), threadId(0), refCount(0) {}

ThreadData::~ThreadData() {
    if (interruptEvent) CloseHandle(interruptEvent);
    if (waitEvent) CloseHandle(waitEvent);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

void ThreadData::release() {
    // fetch_sub returns the count before the subtraction, so 1 means the last reference has gone.
    // Being atomic, it lets just one of two racing threads delete the record.
    if (refCount.fetch_sub(1) == 1) delete this;
}

void ThreadData::interrupt() {
    if (interruptEvent) SetEvent(interruptEvent);
}

// The single reference belongs to the slot and is dropped by releaseCallingThread. With no
// interrupt event, interrupt has no effect on this record.
ExternalThreadData::ExternalThreadData() : ThreadData(NoInterrupt{}) {
    refCount = 1;
    threadId = GetCurrentThreadId();
}

ThreadData* ThreadData::current() {
    if (slotIndex() == TLS_OUT_OF_INDEXES) return nullptr;
    ThreadData* record = slotValue();
    if (!record) {
        record = new ExternalThreadData();
        setSlotValue(record);
    }
    return record;
}

// Unlike current, this creates no record, so lookups and cleanups can leave a thread that has none
// untouched.
bool ThreadData::hasCurrent() { return slotValue() != nullptr; }

// Returns 1 when the handle is signalled, 2 on an interrupt and 0 on timeout or failure. An ms of
// -1 converts to INFINITE. Without a usable handle the call becomes a sleep that an interrupt can
// cut short.
int ThreadData::waitInterruptible(ThreadData* record, NativeHandle handle, int ms) {
    HANDLE list[2];
    DWORD n = 0;
    DWORD handleIndex = MAXDWORD, interruptIndex = MAXDWORD;
    if (valid(handle)) { handleIndex = n; list[n++] = handle; }
    NativeHandle interrupt = record ? record->interruptEvent : nullptr;
    if (valid(interrupt)) { interruptIndex = n; list[n++] = interrupt; }
    if (n == 0) {
        Sleep(static_cast<DWORD>(ms));
        return 0;
    }
    // The lowest signalled index is reported and the handle is listed first. If both are signalled
    // the result is 1, and the interrupt stays pending for the next wait.
    DWORD r = WaitForMultipleObjects(n, list, FALSE, static_cast<DWORD>(ms));
    // WAIT_FAILED equals WAIT_OBJECT_0 + MAXDWORD, the index of a missing entry.
    if (r == WAIT_FAILED) return 0;
    if (r == WAIT_OBJECT_0 + handleIndex) return 1;
    if (r == WAIT_OBJECT_0 + interruptIndex) {
        ResetEvent(interrupt);
        return 2;
    }
    return 0;
}

int waitInterruptible(NativeHandle handle, int ms) {
    return ThreadData::waitInterruptible(ThreadData::current(), handle, ms);
}

ThreadBase::~ThreadBase() { detach(); }

void ThreadBase::detach() {
    if (data_) {
        ThreadData* record = data_;
        // Clearing the pointer first turns a repeated detach into a no-op. A running thread
        // carries on, because it holds a reference of its own.
        data_ = nullptr;
        record->release();
    }
}

// The record has to arrive with one reference, which belongs to the new thread and is dropped when
// that thread ends, or here if creation fails. The addRef below adds a second one for this object,
// which detach drops.
void ThreadBase::start(ThreadData* record) {
    unsigned id = 0;
    // Creating the thread suspended lets the id, the handle and the second reference be in place
    // before the body runs. Otherwise a short body could finish and delete the record while it is
    // still being filled in.
    uintptr_t h = _beginthreadex(nullptr, 0, nativeEntry, record, CREATE_SUSPENDED, &id);
    if (h == 0) {
        // The error is saved before release, whose destructor may close handles and so overwrite
        // it.
        DWORD error = GetLastError();
        record->release();
        throw ThreadException(error);
    }
    record->threadId = id;
    record->addRef();
    record->handle = reinterpret_cast<HANDLE>(h);
    data_ = record;
    SetHandleInformation(record->handle, HANDLE_FLAG_INHERIT, 0);
    ResumeThread(record->handle);
}

void ThreadBase::setPriority(int priority) {
    if (!data_ || !SetThreadPriority(data_->handle, priority)) throw ThreadException(GetLastError());
}

int ThreadBase::priority() const {
    if (!data_) throw ThreadException(ERROR_INVALID_HANDLE);
    int p = GetThreadPriority(data_->handle);
    if (p == THREAD_PRIORITY_ERROR_RETURN) throw ThreadException(GetLastError());
    return p;
}

void ThreadBase::join() {
    if (!data_ || !valid(data_->handle)) return;
    // The wait watches the calling thread's own interrupt event, so the exception means that the
    // caller was interrupted; the joined thread is not affected.
    if (waitInterruptible(data_->handle, -1) == 2) throw InterruptException(0);
}

void ThreadBase::joinUninterruptibly() {
    if (data_ && valid(data_->handle)) WaitForSingleObject(data_->handle, INFINITE);
}

unsigned threadEntry(ThreadData* record) {
    if (slotIndex() != TLS_OUT_OF_INDEXES) setSlotValue(record);
    try {
        record->run();
    } catch (const InterruptException&) {
        // A body that gives up because it was interrupted ends normally.
    }
    releaseCurrentThread(record);
    return 0;
}

void releaseCurrentThread(ThreadData* record) {
    if (record) {
        // Each entry is unlinked before its cleanup runs and the head is read afresh every time,
        // so a value that a cleanup stores is released too.
        while (ThreadLocalEntry* entry = record->locals) {
            record->locals = entry->next;
            if (entry->cleanup && entry->value) entry->cleanup(entry->value);
            delete entry;
        }
        record->release();
    }
    if (slotIndex() != TLS_OUT_OF_INDEXES) setSlotValue(nullptr);
}

void releaseCallingThread() {
    if (ThreadData::hasCurrent()) releaseCurrentThread(slotValue());
}

ThreadLocalEntry* findThreadLocal(const void* key) {
    ThreadData* record = ThreadData::current();
    if (!record) return nullptr;
    for (ThreadLocalEntry* e = record->locals; e; e = e->next)
        if (e->key == key) return e;
    return nullptr;
}

// With destroyOld the old value is cleaned up and null is returned; without it the old value goes
// back to the caller, who then has to dispose of it. Null is also the result for a new key and
// when there is no record.
void* setThreadLocal(const void* key, void* value, void (*cleanup)(void*), bool destroyOld) {
    ThreadData* record = ThreadData::current();
    if (!record) return nullptr;
    if (ThreadLocalEntry* e = findThreadLocal(key)) {
        void* result = nullptr;
        if (destroyOld) {
            if (e->cleanup && e->value) e->cleanup(e->value);
        } else {
            result = e->value;
        }
        e->value = value;
        e->cleanup = cleanup;
        return result;
    }
    record->locals = new ThreadLocalEntry{key, value, cleanup, record->locals};
    return nullptr;
}

void* getThreadLocal(const void* key) {
    ThreadLocalEntry* e = findThreadLocal(key);
    return e ? e->value : nullptr;
}

void releaseThreadLocal(const void* key) {
    if (!ThreadData::hasCurrent()) return;
    if (ThreadLocalEntry* e = findThreadLocal(key)) {
        if (e->cleanup && e->value) e->cleanup(e->value);
        // The entry stays in the list with a null value, and a later setThreadLocal for the same
        // key reuses it.
        e->value = nullptr;
    }
}

namespace {

void deleteText(void* text) { delete static_cast<std::string*>(text); }

} // namespace

void setThreadText(const void* key, const char* text) {
    if (!text) return;
    try {
        if (auto* kept = static_cast<std::string*>(getThreadLocal(key))) {
            *kept = text;
            return;
        }
        // Without a record setThreadLocal returns null, just as it does on success, and the string
        // given up below would leak.
        if (!ThreadData::current()) return;
        auto fresh = std::make_unique<std::string>(text);
        setThreadLocal(key, fresh.get(), deleteText, true);
        // Ownership is given up only after the entry exists; if allocating the entry throws, fresh
        // still frees the string.
        fresh.release();
    } catch (...) {
        // Out of memory: the previous text stays.
    }
}

// The pointer refers to the stored string, so it holds only until this thread sets or clears the
// text for the key or releases its values.
const char* threadText(const void* key) {
    if (!ThreadData::hasCurrent()) return "";
    auto* kept = static_cast<std::string*>(getThreadLocal(key));
    return kept ? kept->c_str() : "";
}

void clearThreadText(const void* key) {
    if (!ThreadData::hasCurrent()) return;
    if (auto* kept = static_cast<std::string*>(getThreadLocal(key))) kept->clear();
}

} // namespace helioscribe::system
