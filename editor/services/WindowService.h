#pragma once
// The window service's helpers that the other plug-in window services
// share: the main window the tables fall back to, the framework module of
// a plug-in's module token, the child lookup that wraps a dialog's
// controls in proxies, and the message box owned by a plug-in window.
// GUI thread only.

#include <windows.h>

#include <cstdint>

namespace helioscribe::plugin {
class Registry;
}
namespace tyx {
class Module;
class Window;
} // namespace tyx

// The current application's main window, or null.
tyx::Window* applicationMainWindow();

// The plug-in registries whose module wrappers made framework modules: a
// module token (a plug-in's "plug-in" class table) names the module that
// one of them holds for it.
void addModuleSource(const helioscribe::plugin::Registry* registry);
void removeModuleSource(const helioscribe::plugin::Registry* registry);
// The framework module of the token; the current application for a token
// that names no loaded plug-in.
tyx::Module* moduleOfToken(const void* token);

// The window handle of a plug-in window handle, null for null.
HWND hwndOf(void* handle);

// The proxy-wrapped child control with the id of a proxy window, its
// callback replaced by the window's; null without child, for a child made
// before by other code, and (with a box) for a window that is no proxy.
void* lookupChildControl(tyx::Window* window, int32_t id);

// A box owned by the window, by the main window for null; a modal loop
// named by its caption while it is up.
int32_t windowMessageBox(tyx::Window* owner, const char* text, const char* caption, uint32_t flags);
