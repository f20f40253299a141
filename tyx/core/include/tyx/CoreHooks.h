#pragma once
// What the core of the library needs of its upper parts (frames and menus,
// controls): each part installs its functions here from a static
// initialiser of its own unit while the library loads, before any program
// code runs. So the core includes none of their headers, and a new part
// adds files of its own instead of changing the core's. A hook left empty
// gives the core's plain answer, named with each hook. Read on the GUI
// thread only; used inside the library, not exported.

#include "tyx/Tyx.h"

#include <vector>

namespace tyx {

class Application;
class FrameCreator;
class ResourceFactory;
class Window;

struct CoreHooks {
    // The application's default main window, not created yet. Empty: no
    // main window, so Application::ShowMainWindow throws XInvalidMainWindow.
    Window* (*mainWindow)(Application& application) = nullptr;
    // The command-state requests for the items of a popup menu about to
    // open (the WM_INITMENUPOPUP binding of every window). Empty: none.
    void (*enableMenuItems)(Window& window, HMENU menu, UINT position, BOOL systemMenu) = nullptr;
    // The object made for a dialog item that has none yet, or null. Empty
    // or null: Window::GetItemObject attaches a plain Window.
    Window* (*itemObject)(HWND item) = nullptr;
    // The "FrameWindow" factory that every "WIN" registry adds after its
    // own. Empty: Win32 frame-window lookups find nothing.
    ResourceFactory* (*winFrameWindowFactory)() = nullptr;
    // The creator of frames with that parent (null: top-level) that
    // Module::LoadFrameWindow hands to a lookup when the caller gives a
    // parent. Empty: those loaders make no frame.
    FrameCreator* (*frameCreator)(Window* parent) = nullptr;
};

CoreHooks& coreHooks();

// A factory of the framework resource file that an upper part provides:
// every "TYX" registry adds one made by each maker after the core's own.
using TyxFactoryMaker = ResourceFactory* (*)();
void addTyxFactoryMaker(TyxFactoryMaker maker);
// In the order added.
const std::vector<TyxFactoryMaker>& tyxFactoryMakers();

} // namespace tyx
