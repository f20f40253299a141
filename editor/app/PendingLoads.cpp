/*
 * Keeps raw load actions in a map by path, with one mutex guarding insert, take and drop; Take
 * looks up and erases under a single lock, so two callers cannot both get the same entry.
 */
#include "app/PendingLoads.h"

#include "app/HelioscribeApp.h"

#include <map>
#include <mutex>

namespace {

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, hssdk::ImageLoadAction*>& loads() {
    static std::map<std::string, hssdk::ImageLoadAction*> map;
    return map;
}

} // namespace

void PendingLoads::Put(const std::string& path, hssdk::ImageLoadAction* load) {
    const std::lock_guard<std::mutex> guard(lock());
    loads()[path] = load;
}

hssdk::ImageLoadAction* PendingLoads::Take(const std::string& path) {
    const std::lock_guard<std::mutex> guard(lock());
    const auto found = loads().find(path);
    if (found == loads().end()) return nullptr;
    hssdk::ImageLoadAction* load = found->second;
    loads().erase(found);
    return load;
}

// Compares the pointer without following it: once a second Put has replaced the path's action,
// dropping the first leaves the second in place.
void PendingLoads::Drop(const std::string& path, const hssdk::ImageLoadAction* load) {
    const std::lock_guard<std::mutex> guard(lock());
    const auto found = loads().find(path);
    if (found != loads().end() && found->second == load) loads().erase(found);
}

hssdk::ImageLoadAction* HelioscribeApp::TakePendingLoad(const char* path) {
    return PendingLoads::Take(path ? path : "");
}
