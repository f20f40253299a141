#pragma once
// The control registry: makes the framework object for a child window that
// has none yet (a control of a dialog template, asked for by
// Window::GetItemObject) from its Win32 class name. Creators are kept by
// lower-cased class name; a registry frees the creators it owns and never
// those it borrows. One registry is the process-wide current one: the
// library's own TyxControlRegistry, made while the library loads, unless
// setControlRegistry installs another; when the current registry is
// destroyed, the library's own becomes current again. GUI-thread code:
// nothing is locked.

#include "tyx/CountedRef.h"
#include "tyx/Tyx.h"

#include <map>
#include <string>

namespace tyx {

class Window;

// Makes a new framework object wrapping an existing HWND, or null.
class TYX_API AliasCreator {
public:
    virtual ~AliasCreator();
    virtual Window* Create(HWND hwnd) = 0;
};

// Makes a T (a control wrapper with an attach constructor (HWND,
// Application*)) over the window; the object joins the window's parent.
template <typename T>
class AliasCreatorT : public AliasCreator {
public:
    Window* Create(HWND hwnd) override { return new T(hwnd, nullptr); }
};

class TYX_API ControlRegistry {
public:
    // Becomes the current registry when there is none yet.
    ControlRegistry();
    // Releases every creator (frees the owned ones); when this registry is
    // the current one, the library's own registry becomes current (none
    // while the library unloads).
    virtual ~ControlRegistry();
    ControlRegistry(const ControlRegistry&) = delete;
    ControlRegistry& operator=(const ControlRegistry&) = delete;

    // False, and nothing taken over, when the name is present already.
    bool RegisterCreator(const wchar_t* className, AliasCreator* creator, bool owned);
    bool UnregisterCreator(const wchar_t* className);
    // The creator under the name (still the registry's), or null.
    AliasCreator* FindCreator(const wchar_t* name) const;
    // The object the creator of the class name makes, or null.
    Window* CreateControl(HWND hwnd, const wchar_t* className);

private:
    std::map<std::wstring, CountedRef<AliasCreator>> creators_;
};

// The library's creators, owned: "EDIT" Edit, "BUTTON" Button, "STATIC"
// Static, "SCROLLBAR" ScrollBar, "COMBOBOX" ComboBox, "SysListView32"
// ListView, "msctls_progress32" ProgressBar, "ReBarWindow32" Rebar,
// "SysTabControl32" TabControl. A track bar gets no Slider: it becomes
// what "item.default.factory" makes, or a plain Window.
class TYX_API TyxControlRegistry : public ControlRegistry {
public:
    TyxControlRegistry();
};

// The current registry, or null.
TYX_API ControlRegistry* getControlRegistry();
// Makes the argument current unless it is null; the previous registry.
TYX_API ControlRegistry* setControlRegistry(ControlRegistry* registry);

} // namespace tyx
