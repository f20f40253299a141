#pragma once
// The editor's look of the framework's dock close buttons (the close
// buttons of docked panes and the task cancel button of the status bar):
// the button's glyph, or the default close glyph (bitmap 118 of the current
// module), centred on the background colour, with a shadow along its right
// and bottom edges; a pressed button shows the glyph one pixel right and
// down without the shadow. Drawn off-screen, then copied to the button.
//
// The default glyph is loaded on the first draw that needs it and kept
// until the process ends. GUI thread only.

#include <windows.h>

struct CloseButtonDrawing {
    UINT itemState;  // ODS_SELECTED (bit 0) while the button is pressed
    RECT item;       // the button's client rectangle
    HDC dc;          // the button's device context
    HBITMAP glyph;   // the button's own glyph, or null for the default one
    COLORREF background;
};

// The shadow: 0x30 less in each colour channel, stopping at 0.
COLORREF closeButtonShadow(COLORREF background);

void paintCloseButton(const CloseButtonDrawing& drawing);

// Registers the painter as the framework's "dock.close.button" drawing
// object, so that every dock close button made afterwards is drawn by
// paintCloseButton; it stays registered until the process ends. Called once
// at start-up, before the first frame is made.
void registerDockButtonUI();
