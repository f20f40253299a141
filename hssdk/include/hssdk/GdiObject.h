#pragma once
// The editor's "hssdk::GdiObject" table: the counted GDI objects and device
// contexts of the window framework as opaque handles. Only the editor
// registers it; in the console programs the pointer stays null. Entries are
// called on the GUI thread.

#include "hssdk/PlugIn.h"

namespace hssdk {

struct GdiObjectServices {
    void (*addRef)(void* object);
    // The object goes with its last reference.
    void (*release)(void* object);
    // The Win32 handle behind the object (a GDI handle, or the HDC of a
    // device-context object), null when it has none. Borrowed: the caller
    // never releases it.
    void* (*getHandle)(void* object);
};

// Bound by bindWindowServices; null while the table is not registered.
extern const GdiObjectServices* gdiObjectServices;

// Base of the SDK's GDI clients: one reference to an editor GDI object.
// ServiceException when the table is not bound.
class GdiObject : public Object {
public:
    GdiObject() = default;
    // Takes one reference to the object (null stays null).
    explicit GdiObject(void* object);
    GdiObject(const GdiObject& other);
    GdiObject& operator=(const GdiObject& other);
    // Releases this client's reference.
    ~GdiObject() override;

    void addRef();
    void release();
    // The Win32 handle behind the object, borrowed; null when none.
    void* getHandle() const;
};

} // namespace hssdk
