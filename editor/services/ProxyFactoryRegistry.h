#pragma once
// Which host object stands behind a plug-in window. A plug-in that creates
// a window names an SDK class ("hssdk::Button"): the creator registered
// under that name makes a new proxy, and a name without one makes a plain
// WindowProxy. A window that already exists (a dialog template's control)
// is wrapped by its Win32 class name through the aliases, which the child
// lookup of the window service hands to a framework control registry.
// sdkClassNameOf maps a window's Win32 class back to the SDK class name
// the host reports.
//
// The registry owns its creators; names are compared exactly (case
// matters); the first creator of an SDK class name is kept; aliases are
// appended without a check. Units register from their static initialisers
// (ProxyRegistration) and the registry lives until the last of them is
// gone. GUI thread only after static initialisation.

#include "hssdk/App.h"
#include "tyx/ControlRegistry.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tyx {
class Module;
class Window;
} // namespace tyx

// Makes a new proxy window (no Win32 window yet); its window handle.
class WindowProxyCreator {
public:
    virtual ~WindowProxyCreator() = default;
    virtual tyx::Window* Create(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y,
                                int32_t width, int32_t height, uint32_t style, tyx::Module* module,
                                hssdk::WindowEventCallback callback) = 0;
};

// T's new-window constructor (parent, id, title, x, y, width, height,
// style, module, callback).
template <typename T>
class WindowProxyCreatorT : public WindowProxyCreator {
public:
    tyx::Window* Create(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint32_t style, tyx::Module* module,
                        hssdk::WindowEventCallback callback) override {
        return static_cast<tyx::Window*>(new T(parent, id, title, x, y, width, height, style, module, callback));
    }
};

class ProxyFactoryRegistry {
public:
    ProxyFactoryRegistry() = default;
    ProxyFactoryRegistry(const ProxyFactoryRegistry&) = delete;
    ProxyFactoryRegistry& operator=(const ProxyFactoryRegistry&) = delete;

    // The process's registry, made on first use.
    static ProxyFactoryRegistry& Instance();

    // Appends {Win32 class name, creator}; takes the creator.
    void AddAlias(const wchar_t* className, tyx::AliasCreator* creator);
    // Takes the creator; false, deleting it, when the name has one.
    bool AddCreator(const char* sdkClassName, WindowProxyCreator* creator);
    // The creator of the UTF-8 or UTF-16 SDK class name, or null.
    WindowProxyCreator* FindCreator(const char* sdkClassName) const;
    WindowProxyCreator* FindCreator(const wchar_t* sdkClassName) const;

    // The aliases in registration order.
    size_t AliasCount() const { return aliases_.size(); }
    const wchar_t* AliasName(size_t index) const { return aliases_[index].first.c_str(); }
    tyx::AliasCreator* AliasCreatorAt(size_t index) const { return aliases_[index].second.get(); }

private:
    std::vector<std::pair<std::wstring, std::unique_ptr<tyx::AliasCreator>>> aliases_;
    std::map<std::string, std::unique_ptr<WindowProxyCreator>> creators_;
};

// A unit's registration in the process's registry: an alias (null name:
// none) and a creator (null name: none).
struct ProxyRegistration {
    ProxyRegistration(const wchar_t* alias, tyx::AliasCreator* aliasCreator, const char* sdkClassName,
                      WindowProxyCreator* creator);
};

// The SDK class name of a Win32 class name ("Edit" -> "hssdk::Edit");
// "hssdk::Window" for any other and for null.
const char* sdkClassNameOf(const wchar_t* win32ClassName);
// The same for a window's class; "hssdk::Window" for a null window.
const char* sdkClassNameOf(HWND hwnd);
