/*
 * Keeps one process-wide map from host handles to reference-counted client objects. Registering a
 * handle gives the map a reference to the object, a lookup hands out a plain pointer the map still
 * owns, and removing the handle drops that reference. A null handle can be looked up but not
 * registered.
 */
#include "hssdk/gui/ObjectUtil.h"

#include "hssdk/SharedRef.h"

#include <map>

namespace hssdk {

namespace {

std::map<void*, SharedRef<Object>>& objects() {
    static std::map<void*, SharedRef<Object>> map;
    return map;
}

// Made at static initialisation, so it outlives every static client.
[[maybe_unused]] const bool mapMade = (objects(), true);

} // namespace

void ObjectUtil::add(void* handle, Object* object) {
    if (!handle || !object) throw ObjectUtilException("object util: invalid parameter");
    if (find(handle)) throw ObjectUtilException("object util: handle already registered");
    // Both checks come before this reference is taken, so a refused object still belongs to the
    // caller.
    SharedRef<Object> owned(object);
    objects().emplace(handle, std::move(owned));
}

Object* ObjectUtil::find(void* handle) {
    if (!handle) return nullptr;
    auto found = objects().find(handle);
    return found == objects().end() ? nullptr : found->second.get();
}

void ObjectUtil::remove(void* handle) {
    auto found = objects().find(handle);
    if (found == objects().end()) return;
    // The reference is moved out first, so the object is released after its entry is gone. A
    // destructor that looks the handle up again finds nothing.
    SharedRef<Object> last = std::move(found->second);
    objects().erase(found);
}

} // namespace hssdk
