#include "tyx/Module.h"

#include "tyx/Buffers.h"

namespace tyx {

namespace {

Module* libraryModule = nullptr;

} // namespace

TYX_DISPATCH_TOKEN(Module)

void Module::RegisterEvents() {}

void* Module::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

Module::XInvalidModule::XInvalidModule() : XTyx(kStringInvalidModule, Module::LibraryModule()) {}

Module::Module(const char* name, HINSTANCE instance, bool owns)
    : name_(name), instance_(instance), ownsLibrary_(owns) {
    InitResources();
}

Module::~Module() {
    if (ownsLibrary_ && instance_) FreeLibrary(instance_);
}

Module* Module::LibraryModule() { return libraryModule; }

void Module::InitResources() {
    wchar_t path[2048] = {};
    GetModuleFileNameW(instance_, path, DWORD(std::size(path)));
    path_ = path;
}

// The library entry: makes the library module over this DLL's instance once,
// and destroys it when the library leaves the process. It runs under the
// loader lock, so it only records values.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        if (!libraryModule) {
            try {
                libraryModule = new Module(nullptr, instance, false);
            } catch (...) {
                return FALSE;
            }
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        delete libraryModule;
        libraryModule = nullptr;
    }
    return TRUE;
}

} // namespace tyx
