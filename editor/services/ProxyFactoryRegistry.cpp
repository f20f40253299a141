/*
 * Keeps the makers of plug-in window proxies, aliases in an ordered list and creators in a map by
 * SDK class name. ProxyRegistration objects fill both through Instance, which builds the registry
 * on first call, so it exists whichever unit initialises first. A separate fixed table translates
 * Win32 class names back to SDK names.
 */
#include "services/ProxyFactoryRegistry.h"

#include "tyx/Window.h"

ProxyFactoryRegistry& ProxyFactoryRegistry::Instance() {
    static ProxyFactoryRegistry registry;
    return registry;
}

void ProxyFactoryRegistry::AddAlias(const wchar_t* className, tyx::AliasCreator* creator) {
    // Owned before the list grows, so the creator is freed if emplace_back throws.
    std::unique_ptr<tyx::AliasCreator> owned(creator);
    aliases_.emplace_back(className ? className : L"", std::move(owned));
}

bool ProxyFactoryRegistry::AddCreator(const char* sdkClassName, WindowProxyCreator* creator) {
    std::unique_ptr<WindowProxyCreator> owned(creator);
    // For a name already present, try_emplace leaves owned unmoved, so the new creator is deleted
    // on return and the first one stays.
    return creators_.try_emplace(sdkClassName ? sdkClassName : "", std::move(owned)).second;
}

WindowProxyCreator* ProxyFactoryRegistry::FindCreator(const char* sdkClassName) const {
    auto found = creators_.find(sdkClassName ? sdkClassName : "");
    return found == creators_.end() ? nullptr : found->second.get();
}

WindowProxyCreator* ProxyFactoryRegistry::FindCreator(const wchar_t* sdkClassName) const {
    return FindCreator(tyx::wideToUtf8(sdkClassName).c_str());
}

ProxyRegistration::ProxyRegistration(const wchar_t* alias, tyx::AliasCreator* aliasCreator,
                                     const char* sdkClassName, WindowProxyCreator* creator) {
    // Each pointer is either handed to the registry or deleted here, so the caller never frees
    // one.
    ProxyFactoryRegistry& registry = ProxyFactoryRegistry::Instance();
    if (alias)
        registry.AddAlias(alias, aliasCreator);
    else
        delete aliasCreator;
    if (sdkClassName)
        registry.AddCreator(sdkClassName, creator);
    else
        delete creator;
}

const char* sdkClassNameOf(const wchar_t* win32ClassName) {
    static const std::map<std::wstring, const char*> names = {
        {L"Edit", "hssdk::Edit"},
        {L"Button", "hssdk::Button"},
        {L"Static", "hssdk::Label"},
        {L"ScrollBar", "hssdk::ScrollBar"},
        {L"ComboBox", "hssdk::ComboBox"},
        {L"SysListView32", "hssdk::GridControl"},
        {L"msctls_progress32", "hssdk::Progress"},
        {L"SysTabControl32", "hssdk::TabControl"},
        {L"msctls_trackbar32", "hssdk::Slider"},
        {L"TYX:Form", "hssdk::Form"},
    };
    if (!win32ClassName) return "hssdk::Window";
    auto found = names.find(win32ClassName);
    return found == names.end() ? "hssdk::Window" : found->second;
}

const char* sdkClassNameOf(HWND hwnd) {
    // A null window leaves the name empty, which matches no entry and gives the default.
    wchar_t name[2048] = L"";
    if (hwnd) GetClassNameW(hwnd, name, 2048);
    return sdkClassNameOf(name);
}
