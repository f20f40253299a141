/*
 * Keeps the list of services that PublishedService constructors fill during static initialisation,
 * and adds them to the host's naming service or removes them. A flag on each entry records what
 * the host holds, so both directions can be repeated. The rest are helpers for the entries: error
 * text, counted handles and open modes.
 */
#include "Services.h"

#include "helioscribe/system/CountedRef.h"
#include "hssdk/FormatError.h"
#include "hssdk/ServiceBinding.h"

#include <vector>

namespace hsimageio {
namespace {

struct Publication {
    const char* name;
    const void* table;
    void* object;
    bool added;
};

// Built on first use, so units may list their names in any order of static
// initialisation.
std::vector<Publication>& publications() {
    static std::vector<Publication> list;
    return list;
}

} // namespace

PublishedService::PublishedService(const char* name, const void* table, void* object) {
    // Only the pointer to the name is kept, so its text must last as long as the table.
    publications().push_back({name, table, object, false});
}

bool publishServices() {
    const hssdk::NamingServices* host = hssdk::namingServices;
    if (!host) {
        reportFailure("hsimageio : no naming service");
        return false;
    }
    for (Publication& each : publications()) {
        // A repeated call adds only what the host does not hold yet.
        if (each.added) continue;
        if (!host->add(each.name, const_cast<void*>(each.table), each.object)) {
            // Takes back all names marked as added, including those from an earlier successful
            // call.
            withdrawServices();
            reportFailure(("hsimageio : the name '" + std::string(each.name) + "' is already taken").c_str());
            return false;
        }
        each.added = true;
    }
    return true;
}

void withdrawServices() {
    const hssdk::NamingServices* host = hssdk::namingServices;
    for (Publication& each : publications()) {
        if (each.added && host) host->remove(each.name);
        each.added = false;
    }
}

void reportFailure(const char* text) noexcept {
    try {
        if (hssdk::formatErrorServices) hssdk::FormatError::setMessage(text);
    } catch (...) {
        // The error slot is the only way to say why; nothing is left to try.
    }
}

void* objectPointer(void* handle, const char* area) {
    auto* block = static_cast<helioscribe::system::CountedRefBlock*>(handle);
    if (!block || !block->object) throw FormatFailure(std::string(area) + " : no object");
    return block->object;
}

void* newCountedHandle(void* object, int32_t (*deleter)(void*)) {
    void* handle = helioscribe::system::createCountedHandle(object, deleter);
    if (!handle) {
        // No handle took over the object, so it is deleted here or it would leak.
        deleter(object);
        throw std::bad_alloc();
    }
    return handle;
}

bool isReadMode(const std::string& mode) {
    // "r" and "rbM" pass, while "rw" fails on its "w"; the hint letters may come in any order and
    // repeat.
    return !mode.empty() && mode[0] == 'r' && mode.find_first_not_of("bML", 1) == std::string::npos;
}

bool isOwnScratchMode(const std::string& mode) { return mode.find('s') != std::string::npos; }

} // namespace hsimageio
