#pragma once
// The caption of an owned window that follows its owner's activation
// (FrameWindow::kFollowsOwner): tool frames and popup menus bind their
// WM_NCCREATE, window-state and WM_NCACTIVATE handlers to these. While the
// flag is set the caption shows what the window-state message last said,
// never the window's own activation. GUI thread only.

#include "tyx/Tyx.h"

namespace tyx {

class Window;

namespace ownerCaption {

// WM_NCCREATE: default processing first (a refusal stops the creation);
// then, following the owner, the caption starts as the family in the
// foreground has it: active when the window's top level is the foreground
// window, or when the foreground window is that top level's last active
// popup and keeps the family's caption active itself.
int OnNcCreate(Window& window);
// The window-state message: hides, shows, enables or disables the window
// and sets its caption as the bits say; answers the query whether the
// caption follows the owner.
LRESULT OnWindowState(Window& window, UINT state);
// WM_NCACTIVATE: answered without default processing while following the
// owner.
BOOL OnNcActivate(Window& window);

} // namespace ownerCaption

} // namespace tyx
