#pragma once
// The editor's "hssdk::App" table: the entries that reach the application
// and its main window (main window, tool frames, wait cursor, text output,
// message boxes, strings, the shell, drop-file handlers). It is registered
// during static initialisation, only while the name is free; the core
// plug-in's entries (properties, batch, last error text) are null until the
// program's entry merges the two tables.
//
// No exception leaves an entry: a failing entry answers 0 or null and
// leaves its text as the calling thread's failure text.
//
// Threads: print and clearOutput from any thread; the other entries on the
// GUI thread.

#include "hssdk/App.h"

// The editor's table; the core's slots are null before the merge.
extern hssdk::AppServices editorAppServices;

// Copies the core's entries (properties, user properties loading, batch,
// last error text) into editor, then all of editor over core, so every
// holder of either table sees the merged entries.
void mergeAppServices(hssdk::AppServices& editor, hssdk::AppServices& core);

// The calling thread's text of the last entry that failed; "" when none.
const char* appServiceFailure();

namespace tyx {
class Module;
}

// The framework module of the loaded plug-in whose "plug-in" class table is
// the token, or null; the plug-in registry of the main frame answers it.
using PlugInModuleLookup = tyx::Module* (*)(const void* token);
// Installs the lookup (null: none) and returns the previous one. The
// string entry reads a plug-in's own strings through it and the
// application's for any other token.
PlugInModuleLookup setPlugInModuleLookup(PlugInModuleLookup lookup);
