/*
 * Maps names to counted directory handles, one reference for each slot. set and keepNew both store
 * through keep; get and find add no reference, so a handle they return may die once its slot is
 * replaced.
 */
#include "NamedDirectories.h"

#include "Directory.h"
#include "Services.h"

#include "helioscribe/system/CountedRef.h"

namespace hsimageio {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

NamedDirectories::~NamedDirectories() {
    for (auto& [name, handle] : directories_) releaseCountedHandle(handle);
}

void NamedDirectories::set(const char* name, void* directory) {
    if (!name || !*name) throw FormatFailure(area_ + " : no directory name");
    directoryOf(directory);
    keep(name, directory);
}

void* NamedDirectories::get(const char* name) const {
    void* found = name ? find(name) : nullptr;
    if (!found) throw FormatFailure(area_ + " : no directory '" + (name ? name : "") + "'");
    return found;
}

void* NamedDirectories::find(const std::string& name) const {
    auto found = directories_.find(name);
    return found == directories_.end() ? nullptr : found->second;
}

void* NamedDirectories::keepNew(const std::string& name, void* handle) {
    if (!handle) handle = newDirectoryHandle();
    // Holds a new handle through keep: the count goes from 0 to 1, keep makes it 2, and the
    // release below leaves the slot's 1. If keep throws, the release brings it to 0.
    addRefCountedHandle(handle);
    try {
        keep(name, handle);
    } catch (...) {
        releaseCountedHandle(handle);
        throw;
    }
    releaseCountedHandle(handle);
    return handle;
}

// Takes a reference of its own, only once the slot exists: a failed
// insertion would leave a reference nobody releases.
void NamedDirectories::keep(const std::string& name, void* handle) {
    auto [at, added] = directories_.emplace(name, nullptr);
    // Added before the old one is released: setting the same handle again goes 1, 2, 1 instead of
    // touching 0.
    addRefCountedHandle(handle);
    if (!added) releaseCountedHandle(at->second);
    at->second = handle;
}

} // namespace hsimageio
