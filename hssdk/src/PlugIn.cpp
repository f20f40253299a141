/*
 * Exposes the module's plug-in objects and class table to a host through three functions at global
 * scope. When the module loads, sdkUnit creates the class map and registers the entry functions
 * under "plug-in". Each PlugIn constructed adds itself to a linked list, and the entry functions
 * call its virtual methods while keeping exceptions inside the module.
 */
#include "hssdk/PlugIn.h"

#include "hssdk/ServiceBinding.h"

namespace hssdk {
namespace {

// Constant-initialised, so they are valid before any dynamic initialiser of
// the DLL runs, whatever the order of its units.
PlugInClassMap* classMap = nullptr;
int64_t classMapUsers = 0;
PlugInHandle* handleList = nullptr;
PlugInClass plugInClass = {};
int32_t sdkBound = 0;

const char* descriptionEntry(PlugIn* object) {
    try {
        return object->description();
    } catch (...) {
        return nullptr;
    }
}

const char* kindEntry(PlugIn* object) {
    try {
        return object->kind();
    } catch (...) {
        return nullptr;
    }
}

int32_t initEntry(PlugIn* object, const NamingServices* services) {
    try {
        // Only the first successful binding counts, and later calls ignore their services
        // argument. If bindServices throws, sdkBound stays 0 and the next init tries again.
        if (!sdkBound) {
            namingServices = services;
            bindServices();
            sdkBound = 1;
        }
        return object->init();
    } catch (...) {
        // Exceptions never cross the table; a throwing init has failed.
        return 0;
    }
}

int32_t exitEntry(PlugIn* object) {
    try {
        return object->exit();
    } catch (...) {
        return 0;
    }
}

struct SdkUnit {
    SdkUnit() {
        acquirePlugInClassMap();
        registerPlugInClass();
    }
    ~SdkUnit() { releasePlugInClassMap(); }
} sdkUnit;

} // namespace

const void* moduleIdentity = nullptr;

PlugIn::PlugIn() : plugInHandle{this, handleList} {
    handle = this;
    // Pushes onto the front, so the plug-in constructed last comes first in the list.
    handleList = &plugInHandle;
    if (!moduleIdentity) moduleIdentity = &plugInClass;
}

// Returns false for a null name or one already present, and the existing table then stays.
bool PlugInClassMap::add(const char* name, void* table) {
    return name && classes_.emplace(name, table).second;
}

void* PlugInClassMap::find(const char* name) const {
    if (!name) return nullptr;
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

void PlugInClassMap::remove(const char* name) {
    if (name) classes_.erase(name);
}

PlugInClassMap* getPlugInClassMap() { return classMap; }

void acquirePlugInClassMap() {
    // The first user creates the map and the last release deletes it, so acquire and release calls
    // must be paired.
    if (classMapUsers++ == 0) classMap = new PlugInClassMap();
}

void releasePlugInClassMap() {
    if (--classMapUsers == 0) {
        delete classMap;
        classMap = nullptr;
    }
}

void registerPlugInClass() {
    plugInClass.description = descriptionEntry;
    plugInClass.kind = kindEntry;
    plugInClass.init = initEntry;
    plugInClass.exit = exitEntry;
    getPlugInClassMap()->add("plug-in", &plugInClass);
}

} // namespace hssdk

hssdk::PlugInHandle* getPlugInHandles() { return hssdk::handleList; }

const char* getPlugInVersion() { return hssdk::plugInVersion; }

void* getPlugInClass(const char* name) {
    hssdk::PlugInClassMap* map = hssdk::getPlugInClassMap();
    return map ? map->find(name) : nullptr;
}
