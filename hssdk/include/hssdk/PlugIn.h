#pragma once
// The DLL side of the plug-in interface. Linking the SDK gives a plug-in DLL
// the exports getPlugInHandles, getPlugInVersion and getPlugInClass, a
// per-DLL map of named class tables, and the PlugInClass table registered
// in it under "plug-in", through which the host drives every plug-in object.
//
// Plug-in objects derive from hssdk::PlugIn (or hssdk::ClassPlugIn) and are
// static objects of their DLL: each constructor links the object into the
// DLL's handle list, which the host walks. The DLL owns its objects; the host
// only calls them through PlugInClass, on the thread that loads plug-ins.
//
// The class map is shared by every unit of the DLL through a nifty counter:
// a unit that registers a class holds a PlugInClassMapUser (or a
// ClassRegistration) at namespace scope, so the map exists before the unit
// uses it and outlives it.

#include "hssdk/NamingServices.h"
#include "hssdk/ServiceBinding.h"

#include <cstdint>
#include <map>
#include <string>

namespace hssdk {

class PlugIn;

// One node of the DLL's list of plug-in objects. The host sets object to
// null when the object's init fails, so such an object is never used again.
struct PlugInHandle {
    PlugIn* object;
    PlugInHandle* next;
};

// Base of every client and plug-in object: handle is the service-side
// object the client stands for.
class Object {
public:
    Object() = default;
    virtual ~Object() = default;
    void* handle = nullptr;
};

class PlugIn : public Object {
public:
    // Links the object at the head of the DLL's handle list.
    PlugIn();
    ~PlugIn() override = default;
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

    // Nonzero when the object is ready. The SDK is bound before the first
    // init of the DLL runs, so lookups through hssdk::namingServices work.
    virtual int32_t init() = 0;
    virtual int32_t exit() = 0;
    virtual const char* description() = 0;
    // "class" for objects that publish services, or the command kinds
    // "filter", "create" and "tonemap".
    virtual const char* kind() = 0;

    PlugInHandle plugInHandle;
};

// A plug-in that publishes named classes or services at its init instead of
// adding menu commands; the host initialises these before all others.
class ClassPlugIn : public PlugIn {
public:
    const char* kind() override { return "class"; }
};

// The table registered under "plug-in"; every entry takes the object as its
// first argument, and no exception leaves an entry.
struct PlugInClass {
    const char* (*description)(PlugIn* object);
    const char* (*kind)(PlugIn* object);
    // The first call in the DLL stores the naming table and binds the SDK.
    int32_t (*init)(PlugIn* object, const NamingServices* services);
    int32_t (*exit)(PlugIn* object);
};

// Named class tables of one DLL; a name once registered is never replaced.
class PlugInClassMap {
public:
    // False, changing nothing, when the name is taken.
    bool add(const char* name, void* table);
    void* find(const char* name) const;
    void remove(const char* name);

private:
    std::map<std::string, void*> classes_;
};

// The DLL's class map; null outside the acquire/release span.
PlugInClassMap* getPlugInClassMap();
void acquirePlugInClassMap();
void releasePlugInClassMap();

struct PlugInClassMapUser {
    PlugInClassMapUser() { acquirePlugInClassMap(); }
    ~PlugInClassMapUser() { releasePlugInClassMap(); }
    PlugInClassMapUser(const PlugInClassMapUser&) = delete;
    PlugInClassMapUser& operator=(const PlugInClassMapUser&) = delete;
};

// Registers a static class table when constructed; a namespace-scope object
// next to the table it registers.
struct ClassRegistration {
    ClassRegistration(const char* name, void* table) {
        acquirePlugInClassMap();
        getPlugInClassMap()->add(name, table);
    }
    ~ClassRegistration() { releasePlugInClassMap(); }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;
};

// Fills the DLL's PlugInClass table and registers it under "plug-in"; the
// SDK's own static initialiser calls it.
void registerPlugInClass();

// The address of the DLL's "plug-in" table once a plug-in object exists,
// else null. The host maps it to the DLL's module; SDK calls that must name
// their DLL pass it.
extern const void* moduleIdentity;

// The version text every plug-in of this SDK reports.
inline constexpr const char* plugInVersion = "1.0";

// The exports as the host calls them.
using GetPlugInHandlesFunction = PlugInHandle* (*)();
using GetPlugInVersionFunction = const char* (*)();
using GetPlugInClassFunction = void* (*)(const char* name);
using UpdateServicesFunction = void (*)();

} // namespace hssdk

extern "C" {
__declspec(dllexport) hssdk::PlugInHandle* getPlugInHandles();
__declspec(dllexport) const char* getPlugInVersion();
__declspec(dllexport) void* getPlugInClass(const char* name);
}
