#pragma once
// Where the commands of the command plug-ins go in the main frame's menu
// bar (menu 112): "create" commands in File > New (position 0 of File),
// "tonemap" commands in Image > Tone-Mapping (position 2 of Image),
// "filter" commands in the Filter menu (position 3 of the bar). Each of the
// three holds a placeholder item until the plug-ins are placed.
//
//   none of a kind    New or Tone-Mapping grayed, the Filter menu removed
//   one               New replaced by the command and a separator; the
//                     Tone-Mapping pop-up replaced by the command, which
//                     reads string 33021; the filter in the Filter menu
//   several           inside the pop-ups (and the Filter menu)
//
// A command with a sub-menu gets a pop-up of its children; a command
// without children whose shortcut text names a key gets an accelerator
// added to the frame's table ("ctrl+t", " Shift + Ctrl + S "; "ctrl+f5"
// names no one-character key and adds none). The first command of each
// kind present is handed to the tool-button callback.
//
// GUI thread only.

#include "helioscribe/plugin/PlugInCommandTree.h"

#include <windows.h>

#include <functional>
#include <string>

namespace tyx {
class Window;
}

// The accelerator of a shortcut text: tokens separated by blanks, tabs and
// '+', upper-cased; CTRL, SHIFT and ALT add their flags, a one-character
// token is the key. False when there is no key.
bool parseShortcut(const char* text, ACCEL& accelerator);

// The allocation of the accelerator entries; tests make it fail. Returns
// the previous one (null: the run-time library's).
using AcceleratorAllocator = void* (*)(size_t bytes);
AcceleratorAllocator setAcceleratorAllocator(AcceleratorAllocator allocator);

class PlugInMenus {
public:
    using ToolButtonSink = std::function<void(const char* kind, helioscribe::plugin::PlugInCommand* first)>;

    // The frame whose menu bar and accelerators change; the tree the
    // commands come from.
    PlugInMenus(tyx::Window& frame, const helioscribe::plugin::PlugInCommandTree& commands,
                ToolButtonSink toolButton);

    void BuildCreateMenu();
    void BuildToneMapMenu();
    void BuildFilterMenu();
    // The chain from first on at position, position + 1, ... of menu.
    void InsertPlugInItems(HMENU menu, helioscribe::plugin::PlugInCommand* first, int position);
    // The frame's table with one more entry for the command; "mem error
    // accel" in a box of the frame when the entries cannot be had.
    void AddAccelerator(const helioscribe::plugin::PlugInCommand& command);

private:
    HMENU Bar() const;
    tyx::Window& frame_;
    const helioscribe::plugin::PlugInCommandTree& commands_;
    ToolButtonSink toolButton_;
};

// The bitmap resource of the bitmap text ("#115;#116") that makes the tool
// button: the first that loads from the instance at exactly 24 x 24; 0 when
// none does.
int toolButtonBitmap(HINSTANCE instance, const char* bitmapText);
