// The control registry: creators by lower-cased window-class name, so a
// creator registered as "EDIT" serves a window whose class reads "Edit".
// The current registry makes the objects of dialog items for
// Window::GetItemObject.

#include "tyx/ControlRegistry.h"

#include "tyx/CoreHooks.h"
#include "tyx/Trace.h"
#include "tyx/Utility.h"

#include <cwctype>

namespace tyx {

namespace {

ControlRegistry* current = nullptr;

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
    if (current == this)
        current = nullptr;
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

ControlRegistry* getControlRegistry() { return current; }

ControlRegistry* setControlRegistry(ControlRegistry* registry) {
    ControlRegistry* previous = current;
    if (registry)
        current = registry;
    return previous;
}

} // namespace tyx
