#include "helioscribe/plugin/HostNamingServices.h"

#include "helioscribe/system/NamingService.h"

#include <cstdlib>

namespace helioscribe::plugin {
namespace {

using system::NamingService;

hssdk::NamingServices table = {};

int32_t addEntry(const char* name, void* services, void* object) {
    return NamingService::instance()->add(name, services, object) ? 1 : 0;
}

int32_t removeEntry(const char* name) {
    return NamingService::instance()->remove(name) ? 1 : 0;
}

void* lookupEntry(const char* name) { return NamingService::instance()->lookup(name); }

void* lookupObjectEntry(const char* name) { return NamingService::instance()->lookupObject(name); }

char** listEntry(const char* fragment) {
    try {
        return NamingService::instance()->list(fragment);
    } catch (...) {
        return nullptr;
    }
}

// The array comes from this program's malloc, so only this program frees it.
void freeListEntry(char** list) { std::free(list); }

// Declared in this order: the acquire happens before the registration and
// the release after everything else of this unit at exit.
system::NamingServiceUser namingServiceUser;

struct Registration {
    Registration() { registerNamingServices(); }
} registration;

} // namespace

void registerNamingServices() {
    table.add = addEntry;
    table.remove = removeEntry;
    table.lookup = lookupEntry;
    table.lookupObject = lookupObjectEntry;
    table.list = listEntry;
    table.freeList = freeListEntry;
    NamingService::instance()->add("hssdk::NamingService", &table);
}

const hssdk::NamingServices* namingServicesTable() { return &table; }

} // namespace helioscribe::plugin
