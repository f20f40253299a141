// The control registry: creators by lower-cased window-class name, so a
// creator registered as "EDIT" serves a window whose class reads "Edit".
// The current registry makes the objects of dialog items for
// Window::GetItemObject.

#include "tyx/ControlRegistry.h"

#include "tyx/Button.h"
#include "tyx/ComboBox.h"
#include "tyx/Edit.h"
#include "tyx/ListView.h"
#include "tyx/ProgressBar.h"
#include "tyx/Rebar.h"
#include "tyx/ScrollBar.h"
#include "tyx/Static.h"
#include "tyx/TabControl.h"

#include "tyx/CoreHooks.h"
#include "tyx/Trace.h"
#include "tyx/Utility.h"

#include <cwctype>

namespace tyx {

namespace {

ControlRegistry* current = nullptr;
// The library's own registry while it lives.
ControlRegistry* library = nullptr;

std::wstring lowerCase(const wchar_t* name) {
    std::wstring lower = name ? name : L"";
    for (wchar_t& c : lower)
        c = wchar_t(std::towlower(c));
    return lower;
}

int32_t keepCreator(void*) { return 0; }

// The creator of the item's class, else the one named
// "item.default.factory"; null (the item gets a plain Window) when neither
// makes one or there is no registry.
Window* makeItemObject(HWND item) {
    ControlRegistry* registry = getControlRegistry();
    if (!registry) {
        trace("Dialog::GetItemObject : there is no ControlRegistry instance\n");
        return nullptr;
    }
    if (Window* made = registry->CreateControl(item, getWindowClassName(item).CStr()))
        return made;
    AliasCreator* fallback = registry->FindCreator(L"item.default.factory");
    return fallback ? fallback->Create(item) : nullptr;
}

[[maybe_unused]] const bool installed = (coreHooks().itemObject = &makeItemObject, true);

} // namespace

AliasCreator::~AliasCreator() = default;

ControlRegistry::ControlRegistry() {
    if (!current)
        current = this;
}

ControlRegistry::~ControlRegistry() {
    // A registry that goes stops being current: GetItemObject would use it.
    if (library == this)
        library = nullptr;
    if (current == this)
        current = library;
}

bool ControlRegistry::RegisterCreator(const wchar_t* className, AliasCreator* creator, bool owned) {
    std::wstring key = lowerCase(className);
    if (creators_.count(key))
        return false;
    creators_.emplace(key, CountedRef<AliasCreator>(creator, owned ? &deleteObject<AliasCreator> : &keepCreator));
    return true;
}

bool ControlRegistry::UnregisterCreator(const wchar_t* className) {
    return creators_.erase(lowerCase(className)) != 0;
}

AliasCreator* ControlRegistry::FindCreator(const wchar_t* name) const {
    auto found = creators_.find(lowerCase(name));
    return found == creators_.end() ? nullptr : found->second.get();
}

Window* ControlRegistry::CreateControl(HWND hwnd, const wchar_t* className) {
    AliasCreator* creator = FindCreator(className);
    return creator ? creator->Create(hwnd) : nullptr;
}

// --- The library's registry -----------------------------------------------------

TyxControlRegistry::TyxControlRegistry() {
    RegisterCreator(L"EDIT", new AliasCreatorT<Edit>, true);
    RegisterCreator(L"BUTTON", new AliasCreatorT<Button>, true);
    RegisterCreator(L"STATIC", new AliasCreatorT<Static>, true);
    RegisterCreator(L"SCROLLBAR", new AliasCreatorT<ScrollBar>, true);
    RegisterCreator(L"COMBOBOX", new AliasCreatorT<ComboBox>, true);
    RegisterCreator(L"SysListView32", new AliasCreatorT<ListView>, true);
    RegisterCreator(L"msctls_progress32", new AliasCreatorT<ProgressBar>, true);
    RegisterCreator(L"ReBarWindow32", new AliasCreatorT<Rebar>, true);
    RegisterCreator(L"SysTabControl32", new AliasCreatorT<TabControl>, true);
}

namespace {

// Made while the library loads, after the pointers above (constant
// initialisation), so it becomes current; destroyed when it unloads.
TyxControlRegistry libraryRegistry;
[[maybe_unused]] const bool adopted = (library = &libraryRegistry, true);

} // namespace

ControlRegistry* getControlRegistry() { return current; }

ControlRegistry* setControlRegistry(ControlRegistry* registry) {
    ControlRegistry* previous = current;
    if (registry)
        current = registry;
    return previous;
}

} // namespace tyx
