// The message table of the tests' docking frame.

#include "PaneFixtures.h"

namespace tyx::testing {

TYX_DISPATCH_TOKEN(DockingFrame)

void DockingFrame::RegisterEvents() {
    static LinkParamL<DockingFrame> relayout(&DockingFrame::OnRelayout);
    AddLink(DOCKM_RELAYOUT, &relayout);
    Window::RegisterEvents();
}

void* DockingFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

} // namespace tyx::testing
