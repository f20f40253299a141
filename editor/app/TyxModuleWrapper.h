#pragma once
// The editor's stand-in for each plug-in DLL the registry loads: a framework
// Module over the DLL's instance (the DLL stays the registry's), in which
// the window class "hssdk::Control" is registered, so plug-in windows can be
// made in the plug-in's own instance. The window services and the string
// and bitmap loaders take the wrapped handle as the plug-in's module.
//
// GUI thread only (the registry loads and unloads plug-ins there).

#include "helioscribe/plugin/Registry.h"

class TyxModuleWrapper : public helioscribe::plugin::ModuleWrapper {
public:
    // The class plug-in windows are made of.
    static constexpr const wchar_t* kControlClass = L"hssdk::Control";

    // A tyx::Module (not owning the library) with the class registered;
    // a failed registration is ignored.
    void* wrap(HMODULE module) override;
    // The class unregistered and the Module deleted.
    void unwrap(void* wrapped) override;
};
