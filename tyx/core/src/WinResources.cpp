/*
 * Looks up Windows resources by type name and by name or number, and makes usable objects from
 * what it finds. FindTemplate turns the type name into a number, and CreateTemplate wraps the
 * located resource in a WinResourceTemplate. A factory's Create then takes that template and
 * returns a handle, bitmap, dialog or string. What the template's data pointer holds depends on
 * the type: a loaded handle for menus and accelerators, a resource location for bitmaps, dialogs
 * and strings. Lookup and factory must therefore agree on the type.
 */
#include "tyx/WinResources.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "DialogResult.h"
#include "StringTable.h"
#include "tyx/CoreHooks.h"
#include "tyx/DibContext.h"

namespace tyx {

namespace {

// Read in both directions, by GetTypeId and by GetTypeName.
struct TypeEntry {
    const char* name;
    int id;
};

// In the order the names are compared.
constexpr TypeEntry kTypes[] = {
    {"String", 6}, {"Dialog", 5}, {"Accelerators", 9}, {"ICON", 3},         {"Bitmap", 2},
    {"FONT", 8},   {"CURSOR", 1}, {"MENU", 4},         {"FrameWindow", 11},
};
// The answer for a type name not in the table. CreateTemplate has no case for it, so such a lookup
// finds nothing.
constexpr int kRcData = 10;

// Accelerators, menus, icons, fonts and cursors: the template's handle.
class WinHandleRF : public ResourceFactory {
public:
    explicit WinHandleRF(const char* typeName) : typeName_(typeName) {}
    void* Create(const ResourceSource&, ResourceTemplate* found, void*) const override {
        return found ? const_cast<void*>(found->GetData()) : nullptr;
    }
    const char* GetTypeName() const override { return typeName_; }

private:
    // Only the pointer is kept, so the name must outlive the factory; the registry below passes
    // literals.
    const char* typeName_;
};

// The cast is unchecked: a template that reaches these factories must really be a
// WinResourceTemplate.
const WinResourceTemplate* winTemplate(ResourceTemplate* found) {
    return found && found->GetData() ? static_cast<const WinResourceTemplate*>(found) : nullptr;
}

// Valid only where the data came from FindResourceA, as for bitmaps, dialogs and strings; a menu's
// data is a menu handle.
HRSRC resourceOf(const WinResourceTemplate* found) {
    return static_cast<HRSRC>(const_cast<void*>(found->GetData()));
}

class WinBitmapRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void*) const override {
        const WinResourceTemplate* bitmap = winTemplate(found);
        if (!bitmap) return nullptr;
        DWORD size = SizeofResource(bitmap->GetInstance(), resourceOf(bitmap));
        HGLOBAL handle = LoadResource(bitmap->GetInstance(), resourceOf(bitmap));
        const void* data = handle ? LockResource(handle) : nullptr;
        if (!data) return nullptr;
        // The handle goes along with the data and is not released here, unlike in the dialog
        // factory, which works on a copy.
        return new (std::nothrow) RcDibContext(data, size, handle);
    }
    const char* GetTypeName() const override { return "Bitmap"; }
};

// The dialog template copied with malloc; with a creator, the window it
// makes from the copy (the copy is freed afterwards).
class WinDialogRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void* context) const override {
        const WinResourceTemplate* dialog = winTemplate(found);
        if (!dialog) return nullptr;
        DWORD size = SizeofResource(dialog->GetInstance(), resourceOf(dialog));
        HGLOBAL handle = LoadResource(dialog->GetInstance(), resourceOf(dialog));
        const void* data = handle ? LockResource(handle) : nullptr;
        // A missing or empty resource leaves copy null, and dialogResult still gets called with
        // it.
        void* copy = data && size ? std::malloc(size) : nullptr;
        if (copy) std::memcpy(copy, data, size);
        // Must follow the memcpy, since data points into the loaded resource.
        if (handle) FreeResource(handle);
        return detail::dialogResult(copy, context);
    }
    const char* GetTypeName() const override { return "Dialog"; }
};

class WinStringRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void*) const override {
        const WinResourceTemplate* block = winTemplate(found);
        if (!block) return nullptr;
        std::wstring units = detail::readStringBlockEntry(block->GetInstance(), resourceOf(block), block->GetId());
        // A missing string and an empty one look the same to the caller: both give null.
        return units.empty() ? nullptr : new (std::nothrow) String(units.data(), units.size());
    }
    const char* GetTypeName() const override { return "String"; }
};

} // namespace

// The comparison is case-sensitive: "ICON" gives 3, but "Icon" falls through to kRcData, as a null
// name does.
int WinResourceContainer::GetTypeId(const char* typeName) {
    for (const TypeEntry& type : kTypes)
        if (typeName && std::strcmp(type.name, typeName) == 0) return type.id;
    return kRcData;
}

const char* WinResourceContainer::GetTypeName(int typeId) {
    for (const TypeEntry& type : kTypes)
        if (type.id == typeId) return type.name;
    return "RCDATA";
}

ResourceTemplate* WinResourceContainer::FindTemplate(const char* typeName, const char* resourceName) {
    return CreateTemplate(GetTypeId(typeName), resourceName);
}

ResourceTemplate* WinResourceContainer::FindTemplate(const char* typeName, unsigned number) {
    // Packs the number into a pointer, so that names and numbers share CreateTemplate; only the
    // low 16 bits survive.
    return CreateTemplate(GetTypeId(typeName), MAKEINTRESOURCEA(number));
}

ResourceTemplate* WinResourceContainer::CreateTemplate(int typeId, const char* nameOrId) {
    const char* typeName = GetTypeName(typeId);
    // A real name leaves id at 0.
    uint32_t id = IS_INTRESOURCE(nameOrId) ? uint32_t(uintptr_t(nameOrId)) : 0;
    const void* data = nullptr;
    HINSTANCE instance = instance_;
    switch (typeId) {
    case 2:
        data = FindResourceA(instance_, nameOrId, MAKEINTRESOURCEA(2));
        break;
    case 4:
        // This loads the menu at once, so data is a menu handle that WinHandleRF can pass on as it
        // is.
        data = LoadMenuA(instance_, nameOrId);
        break;
    case 5:
        data = FindResourceA(instance_, nameOrId, MAKEINTRESOURCEA(5));
        break;
    // String tables are stored in blocks of 16, numbered from 1: string 100 lies in block 100 / 16
    // + 1 = 7. Type 11 shares this lookup, so its data is a string block too.
    case 6:
    case 11:
        // Strings are numbered: a name finds nothing.
        if (IS_INTRESOURCE(nameOrId)) data = FindResourceA(instance_, MAKEINTRESOURCEA(id / 16 + 1), MAKEINTRESOURCEA(6));
        break;
    case 9:
        data = LoadAcceleratorsA(instance_, nameOrId);
        instance = nullptr;
        break;
    default:
        return nullptr;
    }
    if (!data) return nullptr;
    // The block alone does not tell which of its 16 strings is meant, so the template also carries
    // the id for types 6 and 11.
    return new (std::nothrow) WinResourceTemplate(typeName, data, instance, typeId == 6 || typeId == 11 ? id : 0);
}

WinResourceFactoryRegistry::WinResourceFactoryRegistry() {
    Add(new WinHandleRF("Accelerators"));
    Add(new WinHandleRF("ICON"));
    Add(new WinBitmapRF);
    Add(new WinHandleRF("FONT"));
    Add(new WinHandleRF("CURSOR"));
    Add(new WinHandleRF("MENU"));
    Add(new WinDialogRF);
    Add(new WinStringRF);
    // The frame-window factory comes through a hook and is added only when the hook is set.
    if (auto make = coreHooks().winFrameWindowFactory) Add(make());
}

} // namespace tyx
