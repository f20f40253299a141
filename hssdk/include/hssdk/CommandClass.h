#pragma once
// What a command plug-in (kind "filter", "create" or "tonemap") gives the
// host: one CommandClass table, registered in the DLL's class map under each
// of the three kind names, and a tree of PlugInMenuItem records describing
// its menu entries.
//
// The records and every text they point to belong to the plug-in and stay
// valid and unchanged from the menu call until the object's exit; the host
// keeps pointers into them and never writes or frees them. All calls come
// from the host's GUI thread.

#include <cstdint>

namespace hssdk {

class PlugIn;

// A fixed 80-byte record shared with the host. A plug-in zero-fills it
// before setting the fields it uses.
struct PlugInMenuItem {
    void* key;                     // the plug-in's own tag; the host never reads it
    int64_t commandId;             // -1: the host numbers its commands itself
    const char* menuText;          // null: empty
    const char* statusText;        // null: empty
    void* reserved;
    const char* bitmapIds;         // "#115;#116": bitmaps of the plug-in's module
    const char* shortcut;          // "ctrl+t"
    PlugInMenuItem* dropDownItems; // second child list: the tool-bar drop-down
    PlugInMenuItem* subItems;      // child list: a sub-menu
    PlugInMenuItem* next;          // next record of the same chain
};

static_assert(sizeof(PlugInMenuItem) == 80, "PlugInMenuItem crosses the DLL boundary");

struct CommandClass {
    // The object's first top-level record, or null for no entries.
    PlugInMenuItem* (*menu)(PlugIn* object);
    // Runs the entry on the document (a null handle when none is active).
    void (*execute)(PlugIn* object, PlugInMenuItem* item, void* document);
    // 1 when the entry is enabled, else 0.
    int32_t (*isEnabled)(PlugIn* object, PlugInMenuItem* item, void* document);
};

} // namespace hssdk
