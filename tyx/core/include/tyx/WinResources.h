#pragma once
// The Win32 side of resource lookup: WinResourceContainer reads one module's
// Win32 resources under the framework's type names, and the "WIN" factory
// registry turns what it finds into what a module's loaders hand out.
//
//   type name       id  factory result (owned by the caller)
//   "CURSOR"         1  nothing: no template is made
//   "Bitmap"         2  a new RcDibContext over the locked resource
//   "ICON"           3  nothing
//   "MENU"           4  the HMENU (LoadMenuA at lookup)
//   "Dialog"         5  a malloc'ed copy of the template, or the window a
//                       WindowCreator given as context made from it
//   "String"         6  a new String of the entry; null for an empty entry
//   "FONT"           8  nothing
//   "Accelerators"   9  the HACCEL
//   "FrameWindow"   11  a frame window (with the frame windows)
//   anything else   10  "RCDATA": nothing
//
// Type names compare case-sensitively. Resource names are UTF-8 and go to
// the ANSI Win32 functions unchanged. Templates do not own their handles.
// Nothing here throws; GUI thread only.

#include "tyx/Resources.h"

namespace tyx {

// A found Win32 resource: an HRSRC, or an HMENU or HACCEL already loaded.
class TYX_API WinResourceTemplate : public ResourceTemplate {
public:
    WinResourceTemplate(const char* typeName, const void* data, HINSTANCE instance, uint32_t id)
        : typeName_(typeName), data_(data), instance_(instance), id_(id) {}
    const char* GetTypeName() const override { return typeName_; }
    const void* GetData() const override { return data_; }
    HINSTANCE GetInstance() const { return instance_; }
    // The string or frame-window id (0 for other types).
    uint32_t GetId() const { return id_; }

private:
    const char* typeName_;
    const void* data_;
    HINSTANCE instance_;
    uint32_t id_;
};

class TYX_API WinResourceContainer : public ResourceContainer {
public:
    explicit WinResourceContainer(HINSTANCE instance = nullptr) : instance_(instance) {}

    HINSTANCE GetInstance() const { return instance_; }
    void SetInstance(HINSTANCE instance) { instance_ = instance; }

    int GetTypeId(const char* typeName) override;
    const char* GetTypeName(int typeId) override;
    const char* GetParentTypeName(const char*) override { return nullptr; }
    int GetAttributeIndex(int, const char*) override { return 0; }
    int GetAttributeIndex(const char*, const char*) override { return 0; }
    int GetAttributeKind(int, int) override { return 0; }
    const char* GetKind() const override { return "WIN"; }
    ResourceTemplate* FindTemplate(const char* typeName, const char* resourceName) override;
    ResourceTemplate* FindTemplate(const char* typeName, unsigned number) override;

    // A new template for the type id and the name (or MAKEINTRESOURCE id),
    // or null.
    ResourceTemplate* CreateTemplate(int typeId, const char* nameOrId);

private:
    HINSTANCE instance_;
};

// The "WIN" factories, one per type name.
class TYX_API WinResourceFactoryRegistry : public ResourceFactoryRegistry {
public:
    WinResourceFactoryRegistry();
    const char* GetKind() const override { return "WIN"; }
};

} // namespace tyx
