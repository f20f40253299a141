#pragma once
// The size negotiation that the editor's two dockable panes (text output
// and task list) share: each remembers a floating size, a size for the left
// and right sides and one for the top and bottom, and answers the docking's
// size requests from them by mode:
//
//   mode    top or bottom                 left or right                 floating
//   0, 2    width := available width      out := available, remembered  out unchanged
//           when the available height is
//           0; out := remembered
//   1, 3    out := available, remembered  height := available height    out unchanged
//                                         when the available width is
//                                         0; out := remembered
//   8       out := remembered             out := remembered             out := floating size
//   10, 11  floating size := available, out := available (some panes only while floating)
//   12      out := floating size; 13: the floating size turned sideways
//   others  out unchanged
//
// Modes 0 to 3, 8, 10 and 11 then apply the pane's least width (0, 2) or
// height (1, 3) or both. Every request writes two lines to the trace
// channel, the request first and the answer last.
//
// Both panes also write in the same font.
//
// GUI thread only.

#include <windows.h>

namespace tyx {
class Font;
}

struct PaneSizes {
    SIZE floating{};
    SIZE sides{};      // docked left or right
    SIZE topBottom{};  // docked at the top or bottom

    // All three become size (when the pane's window is made).
    void SetAll(SIZE size) { floating = sides = topBottom = size; }
};

struct PaneSizeRules {
    // Applied in modes 0 to 3, 8, 10 and 11 when above 0.
    int minWidth = 0;
    int minHeight = 0;
    // Modes 10 and 11 store the available size also while docked.
    bool storeDockedToo = true;
};

// side: the dockable's area flags (1 top, 8 bottom, 2 left, 4 right, 16
// floating); a pane on no side counts as floating.
void calcPaneSize(PaneSizes& sizes, const PaneSizeRules& rules, int side, const SIZE* available, SIZE* out, int mode);

// The window's rectangle (screen) at its floating size.
RECT floatingPaneRect(HWND window, const PaneSizes& sizes);

// The panes' font: "MS Sans Serif", LOGPIXELSY / -9 high (integer
// division: -10 at 96 dpi), normal weight, the default character set. The
// caller owns it.
tyx::Font* newPaneFont();
