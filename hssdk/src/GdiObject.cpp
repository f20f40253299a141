/*
 * Keeps a counted reference to a GDI object: taken when a handle is wrapped or copied, given back
 * when it is replaced or the client ends. Empty clients are built, copied and destroyed without
 * touching the table.
 */
#include "hssdk/GdiObject.h"

#include "hssdk/Exceptions.h"

namespace hssdk {

namespace {

const GdiObjectServices& table() { return requireService(gdiObjectServices, "hssdk::GdiObject"); }

} // namespace

GdiObject::GdiObject(void* object) {
    handle = object;
    if (handle) addRef();
}

GdiObject::GdiObject(const GdiObject& other) : Object() {
    handle = other.handle;
    if (handle) addRef();
}

GdiObject& GdiObject::operator=(const GdiObject& other) {
    if (this == &other) return *this;
    if (other.handle) table().addRef(other.handle);
    if (handle) release();
    handle = other.handle;
    return *this;
}

GdiObject::~GdiObject() {
    // Tests the pointer itself, so an object that outlives the table ends quietly.
    if (handle && gdiObjectServices) gdiObjectServices->release(handle);
}

void GdiObject::addRef() { table().addRef(handle); }
void GdiObject::release() { table().release(handle); }
void* GdiObject::getHandle() const { return handle ? table().getHandle(handle) : nullptr; }

} // namespace hssdk
