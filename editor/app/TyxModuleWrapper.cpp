/*
 * Pairs a Module over a plug-in's instance with a window class registered for that same instance,
 * and undoes both in unwrap.
 */
#include "app/TyxModuleWrapper.h"

#include "tyx/Module.h"

void* TyxModuleWrapper::wrap(HMODULE module) {
    auto* wrapped = new tyx::Module("", module, false);
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kControlClass;
    RegisterClassW(&windowClass);
    return wrapped;
}

void TyxModuleWrapper::unwrap(void* wrapped) {
    auto* module = static_cast<tyx::Module*>(wrapped);
    if (!module) return;
    // Goes before the delete, as the instance the class was registered for is read from the
    // Module.
    UnregisterClassW(kControlClass, module->GetInstance());
    delete module;
}
