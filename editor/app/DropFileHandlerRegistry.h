#pragma once
// The process-wide drop-file handlers: owner name -> {label, user data,
// callback table}. Plug-ins register theirs through the App service, the
// main frame its own; a drop goes to the first handler, in byte order of
// owner names, whose accept wants the files.
//
// The map exists from the first Acquire to the last Release: every unit
// that uses it takes a reference during its static initialisation and
// gives it back at process exit, so no unit outlives it.
//
// Ownership: the registry keeps the user data and tables, never owns them;
// owners keep them alive while registered. GUI thread only.

#include "hssdk/App.h"

#include <map>
#include <string>
#include <vector>

class DropFileHandlerRegistry {
public:
    struct Entry {
        std::string label;
        void* userData = nullptr;
        const hssdk::DropFileHandlerCallbacks* callbacks = nullptr;
    };
    using Map = std::map<std::string, Entry>;

    static void Acquire();
    static void Release();
    // The map, or null outside Acquire and the last Release.
    static DropFileHandlerRegistry* Instance();

    // False when the owner name is taken (or null).
    bool Add(const char* owner, const char* label, void* userData, const hssdk::DropFileHandlerCallbacks* callbacks);
    // False when the owner has no entry.
    bool Remove(const char* owner);
    // The entries whose accept answers non-zero for the null-terminated
    // list, in owner-name order; every entry is asked.
    std::vector<Entry> ListAccepting(const char* const* files) const;
    // The entry's handle with its user data and the list.
    static void Deliver(const Entry& entry, const char* const* files);

    const Map& Entries() const { return entries_; }

private:
    Map entries_;
};

// Holds one reference for the life of a unit's static objects.
struct DropFileHandlerRegistryUse {
    DropFileHandlerRegistryUse() { DropFileHandlerRegistry::Acquire(); }
    ~DropFileHandlerRegistryUse() { DropFileHandlerRegistry::Release(); }
    DropFileHandlerRegistryUse(const DropFileHandlerRegistryUse&) = delete;
    DropFileHandlerRegistryUse& operator=(const DropFileHandlerRegistryUse&) = delete;
};
