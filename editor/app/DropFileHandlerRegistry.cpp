/*
 * Keeps one shared handler map alive by counting references, and lets callers add, remove, query
 * and run the handlers in it. Instance gives null until Acquire has run.
 */
#include "app/DropFileHandlerRegistry.h"

namespace {

// Both start from constants, so they are set before any unit's static constructor can call
// Acquire.
int references = 0;
DropFileHandlerRegistry* instance = nullptr;

} // namespace

void DropFileHandlerRegistry::Acquire() {
    if (references++ == 0) instance = new DropFileHandlerRegistry();
}

void DropFileHandlerRegistry::Release() {
    if (references == 0) return;
    if (--references == 0) {
        delete instance;
        instance = nullptr;
    }
}

DropFileHandlerRegistry* DropFileHandlerRegistry::Instance() { return instance; }

bool DropFileHandlerRegistry::Add(const char* owner, const char* label, void* userData,
                                  const hssdk::DropFileHandlerCallbacks* callbacks) {
    if (!owner) return false;
    // emplace leaves an existing entry as it was, so the first registration of a name wins.
    return entries_.emplace(owner, Entry{label ? label : "", userData, callbacks}).second;
}

bool DropFileHandlerRegistry::Remove(const char* owner) { return owner && entries_.erase(owner) == 1; }

std::vector<DropFileHandlerRegistry::Entry> DropFileHandlerRegistry::ListAccepting(const char* const* files) const {
    // Copies keep their labels after a later Remove; user data and callbacks still belong to the
    // owner.
    std::vector<Entry> accepting;
    for (const auto& [owner, entry] : entries_)
        if (entry.callbacks && entry.callbacks->accept && entry.callbacks->accept(entry.userData, files) != 0)
            accepting.push_back(entry);
    return accepting;
}

void DropFileHandlerRegistry::Deliver(const Entry& entry, const char* const* files) {
    if (entry.callbacks && entry.callbacks->handle) entry.callbacks->handle(entry.userData, files);
}
