// DocManager: its part in closing, command routing and command states.

#include "tyx/DocManager.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"

namespace tyx {

TYX_DISPATCH_TOKEN(DocManager)

// No bindings of its own: applications derive and add theirs.
void DocManager::RegisterEvents() {}

void* DocManager::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

DocManager::DocManager() : application_(currentApplication()) {}

DocManager::DocManager(Application* application) : application_(application) {}

DocManager::~DocManager() = default;

void DocManager::UpdateMenus(HMENU) {}

bool DocManager::CanCloseAll(bool) { return true; }

DispatchResult DocManager::OnCommand(UINT id, UINT code) {
    return DispatchEvent(WM_COMMAND, MAKEWPARAM(id, code), 0);
}

DispatchResult DocManager::OnCommandEnable(CommandEnabler* enabler) {
    auto request = reinterpret_cast<LPARAM>(enabler);
    if (Link* link = FindLink(0x7FFF, enabler->id, request))
        return {1, InvokeLink(link, 0, request)};
    return {0, 0};
}

} // namespace tyx
