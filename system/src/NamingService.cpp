/*
 * Keeps one shared registry that maps a name to a table pointer and, optionally, an object
 * pointer. The instance lives from the first acquire to the last matching release, so these calls
 * must pair up; outside that span instance() returns null. The pointers are stored as given, and
 * what they point to is not freed here.
 */
#include "helioscribe/system/NamingService.h"

#include <cstdlib>
#include <cstring>

namespace helioscribe::system {
namespace {

// Constant-initialised, so both are valid before any dynamic initialiser runs.
NamingService* theInstance = nullptr;
int32_t users = 0;

bool matches(const std::string& name, const char* fragment) {
    return !fragment || name.find(fragment) != std::string::npos;
}

} // namespace

NamingService* NamingService::instance() { return theInstance; }

void NamingService::acquire() {
    if (users++ == 0) theInstance = new NamingService();
}

void NamingService::release() {
    if (--users == 0) {
        NamingService* gone = theInstance;
        // Cleared before the teardown, so instance() already returns null while the maps are
        // emptied.
        theInstance = nullptr;
        if (gone) {
            gone->objects_.clear();
            gone->tables_.clear();
            delete gone;
        }
    }
}

bool NamingService::add(const char* name, void* table, void* object) {
    if (!name) return false;
    auto [it, inserted] = tables_.emplace(name, table);
    // A name already present keeps its old table and object.
    if (!inserted) return false;
    if (object) objects_[it->first] = object;
    return true;
}

bool NamingService::remove(const char* name) {
    if (!name) return false;
    objects_.erase(name);
    return tables_.erase(name) > 0;
}

void* NamingService::lookup(const char* name) const {
    if (!name) return nullptr;
    auto it = tables_.find(name);
    return it == tables_.end() ? nullptr : it->second;
}

void* NamingService::lookupObject(const char* name) const {
    if (!name) return nullptr;
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second;
}

void NamingService::listNames(std::vector<std::string>& names) const {
    for (const auto& [name, table] : tables_) names.push_back(name);
}

char** NamingService::list(const char* fragment) const {
    size_t count = 0;
    for (const auto& entry : tables_)
        if (matches(entry.first, fragment)) ++count;
    // The caller frees this array but not the strings, which are the map's own keys and last only
    // as long as their entries. Two matches need three slots, the last for the null that ends the
    // list.
    auto result = static_cast<char**>(std::malloc((count + 1) * sizeof(char*)));
    if (!result) return nullptr;
    size_t i = 0;
    for (const auto& entry : tables_)
        if (matches(entry.first, fragment)) result[i++] = const_cast<char*>(entry.first.c_str());
    result[i] = nullptr;
    return result;
}

} // namespace helioscribe::system
