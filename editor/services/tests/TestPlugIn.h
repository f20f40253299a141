#pragma once
// The window tests' plug-in (gui_test_plugin.dll beside the tests) loaded
// through the host's loader, its module wrapped as a framework module that
// the window services find by the plug-in's module token.

#include "services/WindowService.h"

#include "app/AppFrameMessage.h"

#include "helioscribe/plugin/Registry.h"
#include "hssdk/gui/WindowEvents.h"
#include "tyx/Module.h"

#include <windows.h>

#include <memory>
#include <string>

class FrameworkModules : public helioscribe::plugin::ModuleWrapper {
public:
    void* wrap(HMODULE module) override { return new tyx::Module("gui_test_plugin", module, false); }
    void unwrap(void* wrapped) override { delete static_cast<tyx::Module*>(wrapped); }
};

// Loads the plug-in on the calling (GUI) thread and keeps it until the end.
class TestPlugIn {
public:
    explicit TestPlugIn(const std::string& folder, const std::string& name = "gui_test_plugin") : name_(name) {
        registry_.loadPlugIns((folder + "\\" + name + ".dll").c_str(), "1.0", &modules_, nullptr);
        addModuleSource(&registry_);
    }
    ~TestPlugIn() { removeModuleSource(&registry_); }

    // The plug-in's module token: its "plug-in" class table.
    const void* Token() const {
        return registry_.records().empty() ? nullptr : registry_.records().begin()->first;
    }
    tyx::Module* ModuleOf() const { return moduleOfToken(Token()); }
    template <typename Function>
    Function Export(const char* name) const {
        return reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA((name_ + ".dll").c_str()), name)));
    }

private:
    std::string name_;
    FrameworkModules modules_;
    helioscribe::plugin::Registry registry_;
};

// Runs function() on the editor's GUI thread through the main frame's
// window-callback message; back when it ran (or after 30 s).
template <typename Function>
void onGuiThread(HWND frame, Function function) {
    hssdk::WindowCallbackRecord record{frame, 0, reinterpret_cast<intptr_t>(&function),
                                       [](void*, uint64_t, intptr_t f) -> intptr_t {
                                           (*reinterpret_cast<Function*>(f))();
                                           return 0;
                                       }};
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(frame, AppFrameMessage::CallWindowCallback, 0, reinterpret_cast<LPARAM>(&record), SMTO_BLOCK,
                        30000, &answer);
}
