#pragma once
// The plug-in registry and loader. A registry finds plug-in DLLs by a path
// pattern, checks each one's exports and version, keeps every accepted DLL
// loaded in a PlugInModule record, initialises its plug-in objects with the
// host's naming table ("class" objects before all others) and, at the end,
// exits every initialised object, the DLL loaded last first, before it frees
// the DLLs.
//
// Ownership: the registry owns its records (keyed by the address of the
// DLL's "plug-in" class table); a record owns its module. The plug-in objects
// and their handle lists belong to the DLLs.
//
// Threads: none. Registries, records and the load sequence counter are used
// only on the thread that loads plug-ins.

#include "helioscribe/plugin/PlugInException.h"
#include "helioscribe/system/Module.h"
#include "hssdk/PlugIn.h"

#include <map>
#include <memory>
#include <set>

namespace helioscribe::plugin {

// Lets each plug-in DLL be represented by an object of the caller's choice
// (the editor's module wrapper registers window classes in the DLL).
class ModuleWrapper {
public:
    // A value standing for the DLL, or null to refuse.
    virtual void* wrap(HMODULE module) = 0;
    // Releases what wrap returned.
    virtual void unwrap(void* wrapped) = 0;

protected:
    // The registry never deletes a wrapper; the caller owns it.
    ~ModuleWrapper() = default;
};

// One accepted DLL.
struct PlugInModule {
    PlugInModule() = default;
    // Unwraps and frees the DLL; a DLL that still has an initialised object
    // is pinned instead of freed, so its code outlives every use.
    ~PlugInModule();
    PlugInModule(const PlugInModule&) = delete;
    PlugInModule& operator=(const PlugInModule&) = delete;

    system::Module module;
    void* moduleHandle = nullptr;
    ModuleWrapper* wrapper = nullptr;
    hssdk::GetPlugInClassFunction getPlugInClass = nullptr;
    hssdk::UpdateServicesFunction updateServices = nullptr;
    hssdk::PlugInHandle* handles = nullptr;
    int32_t sequence = 0;
    // 1 once binding has been tried for an object of the DLL.
    int32_t bound = 0;
    // The objects whose init succeeded and whose exit has not run: exactly
    // these are exited, and while one is left the DLL is never freed.
    std::set<hssdk::PlugIn*> initialised;

    const hssdk::PlugInClass* plugInClass() const;
    // Calls exit of every initialised object in handle-list order.
    void exitObjects();
};

// The library at path, checked to be a plug-in of the version; throws
// PlugInException with the loader's message otherwise.
system::Module loadPlugInModule(const char* path, const char* version);

// Whether loadPlugInModule succeeds; the library is released again.
bool isValidPlugIn(const char* path, const char* version);

class Registry {
public:
    using Records = std::map<const void*, std::shared_ptr<PlugInModule>>;

    Registry() = default;
    // unloadAll.
    virtual ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Loads every DLL the pattern matches ("dir/*.dll", "dir/name*.dll", a
    // directory, or "dir/**" for dir and its direct sub-directories whose
    // names do not begin with '.'), then binds "class" objects, then objects
    // of the kind (null: every other kind). Throws one PlugInException with
    // every DLL's message, one per line; the good DLLs stay loaded and bound.
    void loadPlugIns(const char* pattern, const char* version, ModuleWrapper* wrapper,
                     const char* kind);
    // Enters the record and initialises its objects of the kind (null: every
    // kind but "class"). The outcome of the last object bound, or true for a
    // null or "class" kind when none was.
    bool bindHandles(const std::shared_ptr<PlugInModule>& record, const char* kind);
    // Calls every DLL's updateServices export, in map order.
    void updateServices();
    // Whether a DLL of the same file name is registered.
    bool isLoaded(const char* path) const;
    // The moduleHandle of the DLL whose "plug-in" table this is, or null.
    void* moduleHandle(const void* plugInClass) const;
    // Exits and removes the first DLL of that file name; false when none.
    bool unload(const char* path);
    // Exits every initialised object, the DLL loaded last first, then frees
    // every DLL.
    void unloadAll();

    const Records& records() const { return records_; }

private:
    Records records_;
};

} // namespace helioscribe::plugin
